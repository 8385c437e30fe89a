#pragma once
// Line breaking that knows which paragraphs run right to left: a greedy word wrap measured
// with the caller's font, with each paragraph's base direction from the Unicode bidirectional
// algorithm (UAX #9, rules P1–P3).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::bidi {

// One display line: a copy of a byte range of the input in logical order (not reordered for
// display), and whether its paragraph's base direction is right to left.
struct Line {
    std::string text;
    bool rtl = false;
    friend bool operator==(const Line&, const Line&) = default;
};

// The width of a piece of text laid out on one line without wrapping.
using Measure = std::function<float(std::string_view)>;

// Breaks `text` (UTF-8; a byte that is no UTF-8 counts as one character) into lines no wider
// than `max_width` where words allow: paragraphs end at each paragraph separator (CR LF once);
// lines break between words (white space runs), and a word wider than a line is cut between
// characters, each piece at least one character. Leading and trailing white space of a line is
// dropped; a paragraph without words gives one empty line; an empty text gives none. A width
// that is no number counts as too wide. Each candidate is measured whole from its line's start.
// Pure: keeps nothing between calls.
std::vector<Line> wrap(std::string_view text, float max_width, const Measure& measure);

// Whether `text` has a character of a right-to-left script (Hebrew, Arabic and the scripts
// near them, their presentation forms, and the right-to-left ranges of the supplementary
// planes), the test for laying a label out through `wrap`.
bool has_rtl(std::string_view text);

}  // namespace quorvant_ui::bidi
