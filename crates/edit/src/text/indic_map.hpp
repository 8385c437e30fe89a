#pragma once
// Whether text or a font's codes stand for Indic characters: such runs are kept in visual order
// in page content, so reading and writing them reorders.

#include <cstdint>
#include <string_view>

#include "quorvant_fonts/pdf/metrics.hpp"
#include "text/chars.hpp"

namespace quorvant_edit::text::chars {

inline bool indic_char(char32_t c) { return c >= 0x0900 && c <= 0x0D7F; }

inline bool indic_text(std::string_view text) { return any_of(text, indic_char); }

// Whether any code of the font stands for an Indic character. Read once per font.
inline bool maps_indic(const quorvant_fonts::pdf::Metrics& m) {
    if (m.legacy_indic) return true;
    const auto& u = m.unicode;
    for (const auto& [code, e] : u.explicit_map) {
        if (indic_text(e.text)) return true;
    }
    for (const auto& [code, t] : u.encoding_texts) {
        if (indic_text(t)) return true;
    }
    for (const auto& r : u.ranges) {
        if (r.units.empty() || r.hi < r.lo) continue;
        // A range steps its last unit through hi - lo values.
        const std::uint32_t first = r.units.back();
        const std::uint64_t last = std::uint64_t{first} + (r.hi - r.lo);
        if (r.units.size() == 1 && first <= 0x0D7F && last >= 0x0900) return true;
        if (indic_text(r.text_at(r.lo))) return true;
    }
    return false;
}

}  // namespace quorvant_edit::text::chars
