#pragma once
// Values worked out from a label's text and font (its layout, its width), kept from pass to pass
// while the text engine's layouts stay valid: the keys hold the text and the font whole, and a
// change of faces, definitions, scale or engine switches (Fonts::layout_epoch) drops them all.

#include "quorvant_toolkit/label_painter.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvant_toolkit {

template <class V>
class LabelMemo {
public:
    // The value kept for the label, or null; `epoch` is the engine's layout epoch now.
    const V* find(std::uint64_t epoch, std::string_view text, const LabelFont& font, float wrap) {
        if (epoch != epoch_) {
            entries_.clear();
            epoch_ = epoch;
        }
        auto it = entries_.find(View{text, font.family, font.size, wrap, font.strong});
        return it == entries_.end() ? nullptr : &it->second;
    }
    // Keeps a value for the label at the epoch of the last find.
    void put(std::string_view text, const LabelFont& font, float wrap, V value) {
        // Bounded: a window shows far fewer labels than this; new ones start over.
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_.insert_or_assign(Key{std::string(text), font.family, font.size, wrap, font.strong},
                                  std::move(value));
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;
    struct View {
        std::string_view text, family;
        float size, wrap;
        bool strong;
    };
    struct Key {
        std::string text, family;
        float size, wrap;
        bool strong;
        operator View() const { return {text, family, size, wrap, strong}; }
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const View& v) const noexcept {
            std::size_t h = std::hash<std::string_view>{}(v.text);
            h = h * 31 + std::hash<std::string_view>{}(v.family);
            h = h * 31 + std::bit_cast<std::uint32_t>(v.size);
            h = h * 31 + std::bit_cast<std::uint32_t>(v.wrap);
            return h * 2 + (v.strong ? 1 : 0);
        }
        std::size_t operator()(const Key& k) const noexcept { return (*this)(View(k)); }
    };
    struct Equal {
        using is_transparent = void;
        // Sizes compared bit for bit: a size that differs in any way is another label.
        static bool same(const View& a, const View& b) {
            return a.text == b.text && a.family == b.family && a.strong == b.strong &&
                   std::bit_cast<std::uint32_t>(a.size) == std::bit_cast<std::uint32_t>(b.size) &&
                   std::bit_cast<std::uint32_t>(a.wrap) == std::bit_cast<std::uint32_t>(b.wrap);
        }
        bool operator()(const View& a, const View& b) const { return same(a, b); }
        bool operator()(const Key& a, const View& b) const { return same(a, b); }
        bool operator()(const View& a, const Key& b) const { return same(a, b); }
        bool operator()(const Key& a, const Key& b) const { return same(a, b); }
    };
    std::unordered_map<Key, V, Hash, Equal> entries_;
    std::uint64_t epoch_ = ~std::uint64_t{0};
};

}  // namespace quorvant_toolkit
