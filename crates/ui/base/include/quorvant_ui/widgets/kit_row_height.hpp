#pragma once
// The height of a short text's layout, known without shaping it: for long lists that must place
// every row exactly while laying out only the rows that show.

#include <optional>

#include "quorvant_toolkit/text.hpp"

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::widgets::kit {

// The height `lay_out` gives `job` when the job is sure to lie on one row: one section without
// letter spacing, every character printable ASCII or a plain character of a simple script
// (Latin, Greek, Cyrillic, Han, kana, Hangul syllables, Bopomofo, common signs; no combining
// marks, joiners, controls, right-to-left or complex scripts), each drawn by one face of its
// family alone as in the text, and the characters' advances summed, with a margin that covers
// kerning, well inside the wrapping width. The height is that of the faces drawing the text,
// measured once for each face and each mix of faces. Otherwise (or without the window's text
// engine) nothing: the caller lays the job out. Each character is laid out once per font and
// engine state.
std::optional<float> one_row_height(quorvant_toolkit::Context& ctx,
                                    const quorvant_toolkit::text::LayoutJob& job);

}  // namespace quorvant_ui::widgets::kit
