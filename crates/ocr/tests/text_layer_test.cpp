// The invisible text layer's bytes: the worked lines, the words left out, the escapes, the
// extents chosen from the characters, and how numbers are written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_ocr/text_layer.hpp"

namespace {

using quorvant_ocr::PlacedWord;

constexpr std::string_view kHeader = "/OCR BMC\nq\nBT\n3 Tr\n/QVHelv 1 Tf\n";
constexpr std::string_view kTrailer = "ET\nQ\nEMC\n";

std::string layer(const std::vector<PlacedWord>& words) {
    const auto bytes = quorvant_ocr::text_layer(words);
    return {bytes.begin(), bytes.end()};
}

// The layer of one word without its header and trailer.
std::string line_of(const PlacedWord& word) {
    const auto all = layer({word});
    EXPECT_TRUE(all.starts_with(kHeader) && all.ends_with(kTrailer)) << all;
    if (all.size() < kHeader.size() + kTrailer.size()) return {};
    return all.substr(kHeader.size(), all.size() - kHeader.size() - kTrailer.size());
}

TEST(TextLayer, WorkedLinesByteForByte) {
    struct Row {
        PlacedWord word;
        std::string_view line;
    };
    const Row rows[] = {
        {{"Hi", {100, 700}, {20, 0}, {0, 10}}, "21.1864 0 0 13.9276 100 700 Tm (Hi) Tj\n"},
        {{"gap", {100, 700}, {30, 0}, {0, 10}}, "17.9856 0 0 13.6426 100 702.8649 Tm (gap) Tj\n"},
        {{"you", {72, 720}, {18, 0}, {0, 8}}, "11.1663 0 0 10.9141 72 722.292 Tm (you) Tj\n"},
        {{"-", {50.5, 600.25}, {5, 0}, {0, 9.3}}, "15.015 0 0 10 50.5 602.35 Tm (-) Tj\n"},
        {{"Hi", {100, 700}, {0, 20}, {-10, 0}}, "0 21.1864 -13.9276 0 100 700 Tm (Hi) Tj\n"},
    };
    std::vector<PlacedWord> all;
    std::string lines;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word.text);
        EXPECT_EQ(line_of(row.word), row.line);
        all.push_back(row.word);
        lines += row.line;
    }
    // Together: one header, the lines in order, one trailer; 32 bytes of header.
    EXPECT_EQ(kHeader.size(), 32u);
    EXPECT_EQ(layer(all), std::string(kHeader) + lines + std::string(kTrailer));
}

TEST(TextLayer, EmptyListAndWordsLeftOut) {
    const std::string empty = std::string(kHeader) + std::string(kTrailer);
    EXPECT_EQ(layer({}), empty);
    EXPECT_EQ(empty, "/OCR BMC\nq\nBT\n3 Tr\n/QVHelv 1 Tf\nET\nQ\nEMC\n");
    // No height, no text, or a placement that is not a finite number: nothing written for the
    // word, the words around it as usual.
    const PlacedWord hi{"Hi", {100, 700}, {20, 0}, {0, 10}};
    const std::vector<PlacedWord> words{
        hi,
        {"flat", {100, 700}, {20, 0}, {0, 0}},
        {"", {100, 700}, {20, 0}, {0, 10}},
        {"nan", {NAN, 700}, {20, 0}, {0, 10}},
        {"inf", {100, 700}, {INFINITY, 0}, {0, 10}},
        hi,
    };
    const std::string hi_line = "21.1864 0 0 13.9276 100 700 Tm (Hi) Tj\n";
    EXPECT_EQ(layer(words), std::string(kHeader) + hi_line + hi_line + std::string(kTrailer));
    EXPECT_EQ(layer({words[1], words[2]}), empty);
}

TEST(TextLayer, EncodingEscapesAndExtents) {
    struct Row {
        std::string_view name;
        PlacedWord word;
        std::string_view line;
    };
    // Helvetica widths: ? 556, space 278, ( ) 333, \ 278, É 667, a b e 556, % 889.
    const Row rows[] = {
        // Nothing WinAnsi can encode: question marks, 556 each. Greek letters are letters
        // outside ASCII, so the word is tall, without descent.
        {"unencodable", {"\xCE\xA9\xCE\xB2", {0, 0}, {11.12, 0}, {0, 7.18}}, "10 0 0 10 0 0 Tm (\?\?) Tj\n"},
        {"tab", {"a\tb", {0, 0}, {11.12, 0}, {0, 7.18}}, "8 0 0 10 0 0 Tm (a b) Tj\n"},
        // Parentheses make a word tall and descending, and are escaped; so is the backslash.
        {"parentheses", {"(a)", {0, 0}, {12.22, 0}, {0, 9.28}},
         "10 0 0 10 0 2.1 Tm (\\(a\\)) Tj\n"},
        {"backslash", {"\\", {0, 0}, {2.78, 0}, {0, 9.3}}, "10 0 0 10 0 2.1 Tm (\\\\) Tj\n"},
        // A capital E with acute accent: top 0.718; a small e: 0.523 over 0; a percent sign:
        // 0.72 over -0.21.
        {"E acute", {"\xC3\x89", {0, 0}, {6.67, 0}, {0, 7.18}}, "10 0 0 10 0 0 Tm (\xC9) Tj\n"},
        {"e", {"e", {0, 0}, {5.56, 0}, {0, 5.23}}, "10 0 0 10 0 0 Tm (e) Tj\n"},
        {"percent", {"%", {0, 0}, {8.89, 0}, {0, 9.3}}, "10 0 0 10 0 2.1 Tm (%) Tj\n"},
        // Entries under 1e-9 in magnitude are 0, never "-0" nor an exponent; tiny but larger
        // ones round to 4 decimals.
        {"tiny", {"e", {1e-10, -1e-12}, {5.56, -1e-10}, {-4e-10, 5.23}}, "10 0 0 10 0 0 Tm (e) Tj\n"},
        {"rounds to zero", {"e", {-0.00004, 0.00006}, {5.56, 0}, {0, 5.23}},
         "10 0 0 10 0 0.0001 Tm (e) Tj\n"},
        {"large", {"e", {123456789.5, 0}, {5.56e9, 0}, {0, 5.23}},
         "10000000000 0 0 10 123456789.5 0 Tm (e) Tj\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(line_of(row.word), row.line);
    }
}

}  // namespace
