#pragma once
// Text lines made by hand, for the rules that read only a line's geometry and look.

#include "quorvant_edit/text/lines.hpp"

#include <string>

namespace text_test {

using quorvant_edit::text::TextLine;

// An upright line of `text` in Helvetica at `size` whose baseline starts at (x, y), `width`
// long (half an em per byte when not given). Each line is its own text object.
inline TextLine make_line(std::string text, double x, double y, double size = 10,
                          double width = -1) {
    static std::uint64_t next_bt = 0;
    if (width < 0) width = 0.5 * size * static_cast<double>(text.size());
    TextLine l;
    l.text = std::move(text);
    l.size = size;
    l.matrix = {size, 0, 0, size, x, y};
    l.line_matrix = l.matrix;
    l.start = {x, y};
    l.bounds = {x, y - 0.2 * size, x + width, y + 0.8 * size};
    l.oriented = {x, y - 0.2 * size, x + width, y + 0.8 * size};
    l.font_key = "F1";
    l.base_font = "Helvetica";
    l.bt_op = ++next_bt * 10;
    l.ops = {l.bt_op + 1};
    return l;
}

// The same line drawn invisibly (Tr 3).
inline TextLine invisible(TextLine l) {
    l.origin.state.render = 3;
    return l;
}

} // namespace text_test
