#pragma once
// Where a paragraph being edited will lie once rewritten. Plain data, for the editor's view.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quorvant_edit::text::session {

// One row of the rewritten paragraph as written, page space.
struct WrittenRow {
    // Bytes of the laid-out text: from the row's first character to where the next row's
    // starts, or to the line feed that ends the row. A line feed inside the range is one the
    // rewrite ran on from.
    std::size_t begin = 0, end = 0;
    double baseline = 0;
    double x0 = 0, x1 = 0;  // where the row's ink starts and ends
    // Where each word of the range starts, in text order; empty when the written words could
    // not be told apart (a word drawn in pieces that do not touch).
    std::vector<double> words;
    friend bool operator==(const WrittenRow&, const WrittenRow&) = default;
};

struct SessionLayout {
    using Box = std::array<double, 4>; // x0, y0, x1, y1, page space
    // The rewritten paragraph's lines; none when it keeps no line of its own (an empty text).
    std::optional<Box> bounds;
    // The paragraph's box before the edit.
    Box block_bounds{};
    // `bounds` reaches more than 0.5 beyond `block_bounds` on some side.
    bool grows = false;
    // The rewritten rows, top to bottom, covering the whole text; none when the written lines
    // do not read back as the text (a substitute that extracts otherwise, turned or
    // right-to-left rows, an empty line).
    std::vector<WrittenRow> rows;
    friend bool operator==(const SessionLayout&, const SessionLayout&) = default;
};

} // namespace quorvant_edit::text::session
