// Right-to-left aware line wrapping: the edge cases as a table over a measure of one point per
// character, a mixed Arabic and Latin text measured by the real text engine, and paragraph
// directions compared with fribidi's.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_ui/bidi/bidi.hpp"
#include "quorvant_ui/theme/fonts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace wrap_test {

namespace {

namespace bidi = quorvant_ui::bidi;
namespace qt = quorvant_toolkit;
using bidi::Line;

// One point per character (code point), so widths read as counts.
float chars(std::string_view s) {
    float n = 0;
    // A byte of the form 10xxxxxx continues a UTF-8 sequence and adds nothing. Alef is the bytes
    // D7 90: D7 adds one and 90 adds none, so the letter measures 1. The stray bytes FF and FE do
    // not have that form and add one each, which the broken UTF-8 row relies on.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1.0f : 0.0f;
    return n;
}

// Strings rather than literals, so that the rows can join them with +. All three are strong
// right-to-left letters, so one that comes first outside an isolate settles its paragraph's
// direction.
const std::string kAlef = "\u05D0", kShin = "\u05E9", kArabicSeen = "\u0633";

TEST(Wrap, EdgeCases) {
    struct Row {
        const char* name;
        std::string text;
        float width;
        std::vector<Line> want;
    };
    // Four characters with the space. The row that adds a space and a Latin letter measures 6, so
    // it stays on one line at width 10.
    const std::string hebrew = kShin + kAlef + " " + kAlef;
    const Row rows[] = {
        {"empty text", "", 10, {}},
        {"a single line feed", "\n", 10, {{"", false}}},
        {"a letter and a line feed", "a\n", 10, {{"a", false}}},
        {"two line feeds between letters", "a\n\nb", 10, {{"a", false}, {"", false}, {"b", false}}},
        {"CR LF ends a paragraph once", "ab\r\ncd", 10, {{"ab", false}, {"cd", false}}},
        {"a lone CR ends one too", "ab\rcd", 10, {{"ab", false}, {"cd", false}}},
        {"other separators", "a\u2029b\u001Cc\u0085d", 10,
         {{"a", false}, {"b", false}, {"c", false}, {"d", false}}},
        {"leading and trailing spaces", "   one two  ", 10, {{"one two", false}}},
        {"inner spaces kept", "ab   cd", 7, {{"ab   cd", false}}},
        {"exactly the width fits", "ab cd", 5, {{"ab cd", false}}},
        {"a word too many", "ab cd", 4.99f, {{"ab", false}, {"cd", false}}},
        {"a long word cut by characters", "abcdefg", 3, {{"abc", false}, {"def", false}, {"g", false}}},
        {"a cut word's rest takes the next word", "abcdefg h", 3,
         {{"abc", false}, {"def", false}, {"g h", false}}},
        {"narrower than any character", "abc", 0.5f, {{"a", false}, {"b", false}, {"c", false}}},
        {"only white space", " \t ", 10, {{"", false}}},
        {"Hebrew first", hebrew + " b", 10, {{hebrew + " b", true}}},
        {"Arabic letter wraps right to left", kArabicSeen + kArabicSeen + " abc", 3,
         {{kArabicSeen + kArabicSeen, true}, {"abc", true}}},
        {"digits then Latin", "123 abc " + kAlef, 20, {{"123 abc " + kAlef, false}}},
        {"no strong character", "123 456", 20, {{"123 456", false}}},
        {"an isolate is skipped", "\u2067" + kAlef + "\u2069 abc", 20,
         {{"\u2067" + kAlef + "\u2069 abc", false}}},
        {"Hebrew then English paragraphs", kAlef + kShin + " " + kShin + "\nab cd", 3,
         {{kAlef + kShin, true}, {kShin, true}, {"ab", false}, {"cd", false}}},
        {"broken UTF-8 counts per byte", "a\xFF\xFE" "b", 2, {{"a\xFF", false}, {"\xFE" "b", false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Line> got = bidi::wrap(row.text, row.width, chars);
        // Asserted rather than expected, because the loop below indexes row.want by the size of
        // got. A mismatch ends the test, and the rows after it do not run.
        ASSERT_EQ(got.size(), row.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].text, row.want[i].text);
            EXPECT_EQ(got[i].rtl, row.want[i].rtl);
        }
    }
}

TEST(Wrap, MeasuresEachCandidateWholeAndTakesNoNumberAsTooWide) {
    std::vector<std::string> asked;
    auto measure = [&](std::string_view s) {
        // Kept as copies, since the views handed to the measure need not stay valid after the
        // call.
        asked.emplace_back(s);
        return chars(s);
    };
    // The first two words measure exactly 5 and fit. The third takes the candidate to 10, so it
    // opens the second line, where its 4 characters fit.
    const auto lines = bidi::wrap("ab cd efgh", 5, measure);
    ASSERT_EQ(lines.size(), 2u);
    // The first word's second character, then each candidate from the line start (never a
    // sum of words), then the characters of each word that opens a line after the first.
    const std::vector<std::string> want = {"ab", "ab cd", "ab cd efgh", "ef", "efg", "efgh"};
    // Neither "a" nor "e" alone is in the list: a line takes its first character without measuring
    // it. That is also how a width narrower than any character still gets one character on each
    // line.
    EXPECT_EQ(asked, want);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An ordering comparison with NaN is false, so a plain test for "wider than" would let
    // everything through. Here each measured candidate must be refused instead: even at width 100
    // every line ends up with a single character, and the space is dropped at the break.
    const auto cut = bidi::wrap("abc de", 100, [&](std::string_view) { return nan; });
    std::vector<std::string> texts;
    for (const Line& l : cut) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(Wrap, ParagraphDirectionsAgreeWithFribidi) {
    if (!quorvant_testkit::tool_exists("fribidi")) GTEST_SKIP() << "fribidi is not installed";
    const std::vector<std::string> paragraphs = {
        "Hello world",
        "\u05E9\u05DC\u05D5\u05DD world",
        "123 \u05D0 abc",
        "123 456",
        "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 2024",
        "\u2067\u05D0\u2069 abc",
        "\u2066abc\u2069 \u05D0",
        "( \u05D0 )",
        "\u200F abc",
        "",
    };
    std::string text;
    // The last paragraph is closed by a line feed too. It opens no further line in wrap, so ten
    // paragraphs give ten lines, the empty one included.
    for (const auto& p : paragraphs) text += p + "\n";
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.txt"), text);
    const auto r = quorvant_testkit::run_tool({"fribidi", "--novisual", "--basedir", dir.file("in.txt")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<bool> want;
    for (std::size_t at = 0; (at = r.out.find("Base direction: ", at)) != std::string::npos;) {
        // The marker is 16 characters long, so this lands on the letter that names the direction.
        // It also moves the next search past this match; without it find would return the same
        // place again and the loop would not end.
        at += 16;
        want.push_back(r.out[at] == 'R');
    }
    // Both counts are checked before the loop at the end reads want and paragraphs by line index.
    ASSERT_EQ(want.size(), paragraphs.size());
    // At one point per character no paragraph comes near 1000, so each line is a whole paragraph
    // and can be set against the tool's answer of the same index.
    const auto lines = bidi::wrap(text, 1000, chars);
    ASSERT_EQ(lines.size(), paragraphs.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(paragraphs[i]);
        EXPECT_EQ(lines[i].text, paragraphs[i]);
        EXPECT_EQ(lines[i].rtl, want[i]);
    }
}

TEST(Wrap, MixedArabicAndLatinMeasuredByTheTextEngine) {
    qt::text::Fonts fonts(quorvant_ui::theme::font_definitions_for());
    fonts.begin_pass(1);
    qt::text::FontId font;
    font.size = 13;
    auto width = [&](std::string_view s) {
        auto job = qt::text::LayoutJob::simple(std::string(s), font, qt::text::kPlaceholderColor);
        // The string is laid out whole, and wrap and the checks below share this measure, so they
        // cannot disagree about a line's width.
        return fonts.layout(job)->rect.width();
    };
    const std::string text =
        "\u0645\u0633\u062A\u0646\u062F PDF \u062C\u062F\u064A\u062F \u0644\u0644\u0645\u0631\u0627"
        "\u062C\u0639\u0629 \u0642\u0628\u0644 \u0627\u0644\u062A\u0648\u0642\u064A\u0639 "
        "report-2024.pdf \u0648\u0627\u0644\u0625\u0631\u0633\u0627\u0644";
    const float max = 120;
    const auto lines = bidi::wrap(text, max, width);
    // Three lines mean at least two breaks, so the greedy check at the end has pairs to compare.
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        // The first strong letter of the text is Arabic, so a line that happens to open with a
        // Latin word must be marked right to left as well.
        EXPECT_TRUE(l.rtl);
        EXPECT_LE(width(l.text), max);
        EXPECT_FALSE(l.text.empty());
        // The lines are put back together with one space between them. A word cut in two would
        // gain a space here and a lost word would be missing, so the comparison with the text
        // catches both.
        joined += (joined.empty() ? "" : " ") + l.text;
    }
    EXPECT_EQ(joined, text) << "only single spaces were dropped at the breaks";
    // Greedy: no line could have taken the next line's first word.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // A line of one word has no space: find then gives npos and substr takes the whole line.
        const std::string next = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
        EXPECT_GT(width(lines[i].text + " " + next), max);
    }
}

}  // namespace

}  // namespace wrap_test
