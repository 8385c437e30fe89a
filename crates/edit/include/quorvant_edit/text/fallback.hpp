#pragma once
// The program's own Type 3 fallback fonts, and the font and paint comparisons that joining runs
// into lines and grouping lines use.

#include <string_view>

#include "quorvant_cos/object.hpp"
#include "quorvant_edit/text/interp.hpp"

namespace quorvant_edit::text {
struct TextLine;
}  // namespace quorvant_edit::text

namespace quorvant_edit::text::fallback {

// A Type 3 font whose /Name, read from the dictionary itself without resolving, is QVLatin,
// QVHebrew or QVJapanese.
bool is_type3_fallback(const quorvant_cos::Dict& font);

// Whether two BaseFont names name the same font once a subset tag (six capitals and "+") is
// dropped from each; empty names are never the same.
bool same_base_font(std::string_view a, std::string_view b);

// Whether text shown with `state` is painted like the line's first run as far as the stroke and
// the rendering mode go: fill-only text matches whatever its stroke settings, stroked and filled
// text never match, and invisible or clipping modes match any mode.
bool same_paint(const TextLine& line, const interp::Ts& state);

}  // namespace quorvant_edit::text::fallback
