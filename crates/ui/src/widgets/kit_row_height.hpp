#pragma once
// The height of a short text's layout, known without shaping it: for long lists that must place
// every row exactly while laying out only the rows that show.

#include <optional>

#include "quorvant_toolkit/text.hpp"

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::widgets::kit {

// The height `lay_out` gives `job` when the job is sure to lie on one row: one section of
// printable ASCII without letter spacing, every character drawn by the first face of its
// family, and the characters' advances summed, with a margin that covers kerning, well inside
// the wrapping width. Otherwise (or without the window's text engine) nothing: the caller
// lays the job out. Each character is laid out once per font and engine state.
std::optional<float> one_row_height(quorvant_toolkit::Context& ctx,
                                    const quorvant_toolkit::text::LayoutJob& job);

}  // namespace quorvant_ui::widgets::kit
