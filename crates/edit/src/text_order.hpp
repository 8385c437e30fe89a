#pragma once
// What the text-order modules share: UTF-8 text decoded with the byte span of every character
// (so that bytes which are not valid UTF-8 are copied, never changed), and the Unicode
// Bidirectional Algorithm (UAX #9) run with a paragraph level the caller gives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvant_edit::text_order {

// One character of a text and the bytes it was decoded from; an invalid sequence reads as
// U+FFFD but keeps its own bytes.
struct Char {
    char32_t c = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::vector<Char> decode(std::string_view text);

// A visual run: a byte range of the text, in logical order inside, and whether its embedding
// level is odd (right-to-left).
struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool rtl = false;
};

// The visual runs, left to right, of the text taken as one paragraph with embedding level
// `level` (0 or 1, not detected) and reordered as one line.
std::vector<Run> visual_runs(std::string_view text, std::uint8_t level);

// Whether the paragraph's first strong character (UAX #9 rule P2, isolates skipped) is
// right-to-left; false when it has none.
bool first_strong_rtl(std::string_view text);

// The Unicode Alphabetic or Numeric property.
bool alphanumeric(char32_t c);
bool alphabetic(char32_t c);

// A paragraph separator of UAX #9 (bidirectional class B).
bool paragraph_separator(char32_t c);

// The other half of one of the five bracket pairs a right-to-left run mirrors: () <> [] {} «».
std::optional<char32_t> bracket_partner(char32_t c);

} // namespace quorvant_edit::text_order
