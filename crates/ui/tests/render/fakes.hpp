/*
 * Lets tests drive the render cache without a window, a GPU or worker threads. A test pushes
 * finished images into `ready`, the cache code pulls them out through try_recv and uploads their
 * pixels to the sink, and the sink's `live` map then shows which textures still exist. FakePort
 * also records each queue and wait it is given, so a test can check what was asked for and in
 * which order. The builders at the end make requests, and finished images that carry the request
 * they answer.
 */
#pragma once
// A texture registry and a render pool that live in memory, for headless cache tests.

#include <quorvant_ui/canvas/cache.hpp>
#include <quorvant_ui/canvas/render_port.hpp>

#include <algorithm>
#include <chrono>
#include <span>

#include <deque>
#include <map>
#include <string>

namespace qv_render_test {

using namespace quorvant_ui::canvas::cache;
using quorvant_render::raster::RenderedPage;
using quorvant_render::raster::RenderRequest;
using quorvant_render::raster::Tile;

struct FakeSink final : TextureSink {
    struct Tex {
        std::string name;
        std::uint32_t w, h;
        std::vector<std::uint8_t> px;
    };
    std::uint32_t max_side = 8192;
    // Ids start at 1 and only rise, so a freed id is not handed out again and an old id cannot
    // match a newer texture.
    TextureId next = 1;
    std::map<TextureId, Tex> live;
    int repaints = 0;
    std::uint32_t max_texture_side() const override { return max_side; }
    TextureId upload(const std::string& name, std::uint32_t w, std::uint32_t h,
                     std::vector<std::uint8_t>&& rgba) override {
        // The pixel vector is stored as given, without comparing it to w × h × 4. Tests that care
        // only about sizes pass an empty one, and bytes() then counts 0 for that texture.
        live.emplace(next, Tex{name, w, h, std::move(rgba)});
        return next++;
    }
    void free(TextureId id) override { live.erase(id); }
    void request_repaint() override { ++repaints; }
    // Frees each live texture whose id is not in `held`; an empty span frees them all.
    void keep_only(std::span<const TextureId> held) override {
        std::erase_if(live, [&](const auto& kv) {
            return std::find(held.begin(), held.end(), kv.first) == held.end();
        });
    }
    std::uint64_t bytes() const {
        std::uint64_t b = 0;
        for (const auto& [id, t] : live)
            b += t.px.size();
        return b;
    }
};

struct FakePool final : ResultSource {
    std::deque<RenderedPage> ready;
    bool inline_mode = false;
    std::optional<RenderedPage> try_recv() override {
        if (ready.empty()) return std::nullopt;
        auto r = std::move(ready.front());
        ready.pop_front();
        return r;
    }
    bool renders_inline() const override { return inline_mode; }
};

// A pool that records the queues it is given; results are put in `ready` by the test.
struct FakePort final : RenderPort {
    std::deque<RenderedPage> ready;
    bool inline_mode = false;
    std::vector<std::vector<RenderRequest>> queues; // every set_queue call
    int polls = 0;
    std::vector<std::pair<RenderRequest, std::chrono::nanoseconds>> waits; // every wait asked for
    // Returns at once instead of sleeping for `limit`. True means that some result is ready, not
    // that it answers `r`.
    bool wait_for_result(const RenderRequest& r, std::chrono::nanoseconds limit) override {
        waits.emplace_back(r, limit);
        return !ready.empty();
    }
    void set_queue(std::span<const RenderRequest> wanted) override {
        queues.emplace_back(wanted.begin(), wanted.end());
    }
    std::optional<RenderedPage> try_recv() override {
        // Counted before the empty check, so a poll that finds nothing shows up too.
        ++polls;
        if (ready.empty()) return std::nullopt;
        auto r = std::move(ready.front());
        ready.pop_front();
        return r;
    }
    bool renders_inline() const override { return inline_mode; }
};

inline RenderRequest page_req(std::uint32_t page, std::uint64_t key = 65536, float scale = 1.0f) {
    RenderRequest q;
    q.page_index = page;
    q.scale = scale;
    q.scale_key = key;
    return q;
}

inline RenderRequest tile_req(std::uint32_t page, std::uint64_t key, std::uint32_t x,
                              std::uint32_t y, std::uint32_t side = 256) {
    // The scale follows from the key, with 65536 standing for 1.0: key 98304 gives 1.5.
    RenderRequest q = page_req(page, key, static_cast<float>(key) / 65536.0f);
    q.tile = Tile{x, y, side, side};
    return q;
}

// A finished image of w × h for `q`.
inline RenderedPage image(const RenderRequest& q, std::uint32_t w, std::uint32_t h,
                          std::uint64_t ms = 10) {
    RenderedPage r;
    r.request = q;
    r.width = w;
    r.height = h;
    // Four bytes per pixel, so 4 × 4 gives 64 bytes. Widening `w` first keeps the product out of
    // 32-bit arithmetic.
    r.pixels.assign(std::size_t{w} * h * 4, 0x80);
    r.elapsed_ms = ms;
    return r;
}

// A clock that moves by `step` each time it is read.
struct StepClock {
    std::chrono::nanoseconds t{0}, step{0};
    std::chrono::nanoseconds operator()() {
        // Hands back the time from before the step: with a step of 5 ns the reads give 0, 5, 10.
        auto v = t;
        t += step;
        return v;
    }
};

} // namespace qv_render_test
