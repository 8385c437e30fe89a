#pragma once
// Output of a region kept from one pass and given again in the next while nothing it shows can
// have changed: its geometry (with clips and textures), access nodes, keyboard stops and the
// eased values it asked about. A still window then pays for a copy instead of laying out and
// painting every widget of its chrome again.
//
// The caller's key names everything the region's contents read from outside the toolkit (its
// texts, selection, scroll offsets, widths, language). The toolkit adds the rest: the region's
// place, clip, layer, opacity and layout state, the style and scale, the modifiers, popups and
// modals, and it draws afresh whenever the pointer is over the region, an event other than a
// pointer move outside it arrived, a widget inside is focused or pressed, something asked for a
// repaint while the region drew (an animation, a spinner), or a texture went since.
//
// What the contents do besides drawing (writing to memory or to the caller's state, answers in
// responses) does not happen in a repeated pass: contents that must hand something out keep it
// where the caller finds it in both cases, or leave that part outside the region.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "quorvant_toolkit/id.hpp"

namespace quorvant_toolkit {

class Context;
class Ui;

// A 64-bit key built from the values a region shows.
class RegionKey {
public:
    RegionKey& add(std::uint64_t v) {
        h_ = (h_ ^ v) * 0x100000001B3ull;
        h_ ^= h_ >> 29;
        return *this;
    }
    RegionKey& add(std::string_view s) {
        add(static_cast<std::uint64_t>(s.size()));
        std::uint64_t h = h_;
        for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ull;
        h_ = h;
        return *this;
    }
    RegionKey& add(float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return add(static_cast<std::uint64_t>(bits));
    }
    RegionKey& add(bool b) { return add(static_cast<std::uint64_t>(b ? 0x9Bu : 0x5Du)); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// Runs `contents(ui)`, or gives again what it gave in the last pass under `id` when that is
// sure to be what it would give now. Returns true when the output was repeated. Widgets of the
// region must stay inside ui.max_rect() and its clip.
bool replay_region(Ui& ui, Id id, std::uint64_t key, const std::function<void(Ui&)>& contents);

// Forgets every kept output (a change the keys cannot see).
void forget_replays(Context& ctx);
// Off: every region draws afresh and nothing is kept (tests compare with it; on by default).
void set_region_replay(Context& ctx, bool on);

// How many regions were repeated and drawn afresh in the last finished pass (tests, benchmarks).
struct ReplayCounts {
    std::uint32_t replayed = 0;
    std::uint32_t drawn = 0;
};
ReplayCounts last_replay_counts(const Context& ctx);

}  // namespace quorvant_toolkit
