// Right-to-left lines between reading order and drawing order, checked against hand-worked
// lines and against fribidi on generated ones.

#include "quorvant_edit/bidi.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bidi_test {

namespace {

namespace bidi = quorvant_edit::bidi;
using Class = bidi::Cluster::Class;

TEST(Bidi, LinesBetweenReadingAndDrawingOrder) {
    const struct {
        const char* what;
        const char* logical;
        const char* visual;
    } cases[] = {
        {"Hebrew with an English word", "שלום עולם world", "world םלוע םולש"},
        {"Arabic with a time", "الساعة 12:30 الآن", "نآلا 12:30 ةعاسلا"},
        {"brackets face the reading direction", "שלום (עולם)", "(םלוע) םולש"},
        {"guillemets and angle brackets", "שלום «עולם» <אב>", "<בא> «םלוע» םולש"},
        {"points stay after their letters", "\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd",
         "\u05dd\u05d5\u05b9\u05dc\u05e9\u05c1\u05b8"},
        {"a Hebrew word in an English line", "see שלום here", "see םולש here"},
        {"a number inside a left-to-right line", "total שלום 250 עולם okay",
         "total םלוע 250 םולש okay"},
        {"Arabic-Indic digits keep their order", "رقم ١٢٣ هنا", "انه ١٢٣ مقر"},
        {"plain Latin", "Hello, world (1)", "Hello, world (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bidi::to_visual(c.logical), c.visual);
        EXPECT_EQ(bidi::to_logical(c.visual), c.logical);
    }
}

TEST(Bidi, ToVisualDropsDirectionalControls) {
    EXPECT_EQ(bidi::to_visual("\u200f"), "");
    EXPECT_EQ(bidi::to_visual("a\u200eb\u2066c\u2069\u202ad\u202c"), "abcd");
    // An Arabic letter mark disappears even where it is the only right-to-left character.
    EXPECT_EQ(bidi::to_visual("x\u061cy"), "xy");
    EXPECT_EQ(bidi::to_visual(""), "");
}

TEST(Bidi, ToVisualReordersEachParagraphOnItsOwn) {
    EXPECT_EQ(bidi::to_visual("אב גד\nהו"), "דג בא\nוה");
}

TEST(Bidi, ToLogicalMirrorsBracketsAsALastResort) {
    // A page that stored the brackets as drawn rather than mirrored: neither reading pairs
    // them, the mirrored one does.
    EXPECT_EQ(bidi::to_logical(")םלוע( םולש"), "שלום (עולם)");
    // Unpaired brackets that no mirroring can pair stay as read.
    EXPECT_EQ(bidi::to_logical("(םולש"), "שלום)");
}

TEST(Bidi, ToLogicalLeavesLeftToRightTextAlone) {
    const std::string bad = "ab\xff\xfe(c";
    EXPECT_EQ(bidi::to_logical(bad), bad);
    EXPECT_EQ(bidi::to_visual(bad), bad);
    EXPECT_EQ(bidi::to_logical("12:30 (x)"), "12:30 (x)");
}

TEST(Bidi, InvalidBytesSurviveReordering) {
    // A byte that is not UTF-8 inside a right-to-left run is moved, never replaced.
    const std::string line = "אב\xff";
    const std::string v = bidi::to_visual(line);
    EXPECT_EQ(v, "\xff"
                 "בא");
}

TEST(Bidi, BaseDirectionCountsLetters) {
    const struct {
        const char* text;
        bool rtl;
    } cases[] = {
        {"אב ab", false}, // a tie is left to right
        {"אבג ab", true},
        {"abc אב", false},
        {"123 ٤٥ !?", false}, // digits and neutrals count for neither
        {"", false},
        {"\u05b8\u05b8\u05b8 a", false}, // marks count for neither
        {"\u05d0\u05b8\u05b8 a", false},
        {"\u05d0\u05d1\u05b8 a", true},
        {"ab \u0627\u0644\u0639", true},
        {"é ש", false}, // a Latin letter beyond ASCII
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bidi::rtl_base(c.text), c.rtl);
    }
}

TEST(Bidi, ClustersKeepMarksWithTheirBase) {
    const auto cs = bidi::clusters("\u05b8\u05d0\u05b8\u05c1a\u0301 1(");
    ASSERT_EQ(cs.size(), 6u);
    EXPECT_EQ(cs[0], (bidi::Cluster{"\u05b8", Class::Rtl})); // a mark at the start stands alone
    EXPECT_EQ(cs[1], (bidi::Cluster{"\u05d0\u05b8\u05c1", Class::Rtl}));
    EXPECT_EQ(cs[2], (bidi::Cluster{"a\u0301", Class::Ltr}));
    EXPECT_EQ(cs[3].cls, Class::Neutral);
    EXPECT_EQ(cs[4].cls, Class::Digit);
    EXPECT_EQ(cs[5].mirror(), (bidi::Cluster{")", Class::Neutral}));
    EXPECT_EQ((bidi::Cluster{"\u00ab\u0301", Class::Neutral}).mirror().text, "\u00bb\u0301");
    EXPECT_EQ((bidi::Cluster{"x", Class::Ltr}).mirror().text, "x");
}

TEST(Bidi, CharacterClasses) {
    const struct {
        char32_t c;
        Class cls;
    } cases[] = {
        {U'7', Class::Digit},     {0x0663, Class::Digit},   {0x06F5, Class::Digit},
        {0x05D0, Class::Rtl},     {0x0627, Class::Rtl},     {0xFB1D, Class::Rtl},
        {0xFEFC, Class::Rtl},     {0x10900, Class::Rtl},    {0x1E900, Class::Rtl},
        {U'Q', Class::Ltr},       {0x00AA, Class::Ltr},     {0x4E2D, Class::Ltr},
        {0x0E01, Class::Ltr},     {U' ', Class::Neutral},   {U'(', Class::Neutral},
        {0x00A9, Class::Neutral}, {0x2192, Class::Neutral}, {0xFEFF, Class::Neutral},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
        EXPECT_EQ(bidi::class_of(c.c), c.cls);
    }
}

TEST(Bidi, Balanced) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {")(", false}, {"([]{})", true}, {"([)]", false},     {"((", false},
        {"<<>", true}, {"", true},       {"a(b[c]d)e", true}, {"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bidi::balanced(c.text), c.ok);
    }
}

TEST(Bidi, ReadingVariantsDifferBetweenALetterAndADigit) {
    // Right-to-left base: "abc" and "12" separated by a space. Variant 1 turns them back as one
    // run, variant 0 as two.
    const auto cs = bidi::clusters("12 abc םולש");
    EXPECT_EQ(bidi::reading(cs, true, 1), "שלום 12 abc");
    EXPECT_EQ(bidi::reading(cs, true, 0), "שלום abc 12");
    // Left-to-right base: a digit inside a Hebrew stretch ends the run in variant 0.
    const auto ltr = bidi::clusters("ab בא 12 גד cd");
    EXPECT_EQ(bidi::reading(ltr, false, 1), "ab דג 12 אב cd");
    EXPECT_EQ(bidi::reading(ltr, false, 0), "ab אב 12 דג cd");
}

// Generated lines mixing Hebrew, Arabic, Latin, digits, spaces, punctuation and brackets.
// `readable` keeps to lines whose reading order the visual line still tells: brackets come in
// pairs around a word, and no two numbers stand next to each other with only neutrals between
// (in a right-to-left line "12 34" is drawn "34 12", the same as "34 12" would be), and numbers
// are written in European digits (an Arabic-Indic number that opens a right-to-left stretch of a
// left-to-right line is drawn where no reading looks for it).
std::vector<std::string> generated_lines(std::size_t count, bool readable, unsigned seed) {
    const std::vector<std::string> hebrew = {"א", "ב", "ג", "ד", "ה", "ו", "ש", "ם", "ל"};
    // No lam: fribidi writes lam-alef as one ligature, which would not line up.
    const std::vector<std::string> arabic = {"ا", "ب", "ت", "ث", "ج", "ح", "د", "ر",
                                             "س", "ع", "م", "ن", "ه", "و", "ي"};
    const std::vector<std::string> latin = {"a", "b", "c", "x", "y", "Z"};
    const std::vector<std::string> digits = {"0", "1", "2", "5", "9", "٣", "٧"};
    const std::vector<std::string> punct = {".", ",", "!", "?", ":", ";", "(", ")",
                                            "<", ">", "[", "]", "{", "}", "«", "»"};
    const std::vector<std::string> stops = {".", ",", "!", "?", ":", ";"};
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"(", ")"}, {"[", "]"}, {"{", "}"}, {"<", ">"}, {"«", "»"}};
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < count; ++n) {
        std::string line;
        const int words = 1 + static_cast<int>(rng() % 7);
        bool last_number = false;
        for (int w = 0; w < words; ++w) {
            if (w > 0) line += rng() % 5 == 0 ? "  " : " ";
            auto kind = rng() % 10;
            if (readable && last_number) kind %= 8;
            last_number = kind >= 8;
            const auto& set = kind < 3 ? hebrew : kind < 6 ? arabic : kind < 8 ? latin : digits;
            const int len = 1 + static_cast<int>(rng() % 5);
            std::string word;
            for (int k = 0; k < len; ++k) {
                std::string c = set[rng() % set.size()];
                if (readable && (c == "٣" || c == "٧")) c = "5";
                word += c;
            }
            if (!readable) {
                if (rng() % 4 == 0) line += punct[rng() % punct.size()];
                line += word;
                if (rng() % 3 == 0) line += punct[rng() % punct.size()];
            } else if (rng() % 4 == 0) {
                const auto& p = pairs[rng() % pairs.size()];
                line += p.first + word + p.second;
            } else {
                line += word;
                if (rng() % 3 == 0) line += stops[rng() % stops.size()];
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// fribidi's visual order of each line with the given base direction. Its command line shapes
// Arabic into presentation forms; those characters are put back from the logical position its
// visual-to-logical map gives.
std::vector<std::string> fribidi_visual(const std::vector<std::string>& lines, bool rtl) {
    quorvant_testkit::TempDir dir;
    std::string input;
    for (const auto& l : lines)
        input += l + "\n";
    quorvant_testkit::write_file(dir.file("in.txt"), input);
    const std::string dirflag = rtl ? "--rtl" : "--ltr";
    const auto shown = quorvant_testkit::run_tool(
        {"fribidi", "--nopad", "--nobreak", dirflag, dir.file("in.txt")});
    const auto maps = quorvant_testkit::run_tool(
        {"fribidi", "--nopad", "--nobreak", dirflag, "--vtol", "--novisual", dir.file("in.txt")});
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(maps.exit_code, 0) << maps.err;
    const auto vis = split_lines(shown.out);
    const auto map = split_lines(maps.out);
    std::vector<std::string> out;
    if (vis.size() != lines.size() || map.size() != lines.size()) {
        ADD_FAILURE() << "fribidi gave " << vis.size() << " and " << map.size() << " lines";
        return out;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u32string logical = quorvant_fonts::detail::chars_of(lines[i]);
        const std::u32string drawn = quorvant_fonts::detail::chars_of(vis[i]);
        std::vector<std::size_t> vtol;
        std::istringstream in(map[i]);
        for (std::size_t v; in >> v;)
            vtol.push_back(v);
        std::string line;
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            char32_t c = drawn[k];
            const bool presentation = (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
            if (presentation && k < vtol.size() && vtol[k] < logical.size()) c = logical[vtol[k]];
            quorvant_fonts::detail::append_utf8(line, c);
        }
        out.push_back(std::move(line));
    }
    return out;
}

// The characters of a text as a sorted list of their bytes, each bracket counted as its pair's
// opening member and the directional formatting characters left out: what reordering and
// mirroring keep.
std::vector<std::string> kept_characters(std::string_view text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            continue;
        std::string bytes(text.substr(start, pos - start));
        if (bytes == ")") bytes = "(";
        if (bytes == ">") bytes = "<";
        if (bytes == "]") bytes = "[";
        if (bytes == "}") bytes = "{";
        if (bytes == "»") bytes = "«";
        out.push_back(bytes);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Bidi, ReorderingKeepsEveryCharacterOfAnyInput) {
    // Pieces of hostile lines: controls, marks with no base, bytes that are not UTF-8, a
    // truncated sequence, separators, supplementary right-to-left letters.
    const std::vector<std::string> pool = {
        "א",      "ב",      "ש",          "\u05b8",     "\u05c1", "ب",      "م",        "\u064e",
        "\u0670", "a",      "Z",          "é",          "1",      "٣",      " ",        "(",
        ")",      "[",      "]",          "{",          "}",      "<",      ">",        "«",
        "»",      ":",      ".",          "-",          "\u200f", "\u200e", "\u202e",   "\u202b",
        "\u202c", "\u2067", "\u2069",     "\u061c",     "\xff",   "\xc2",   "\xe0\xa4", "\n",
        "\r",     "\u2029", "\U00010900", "\U0001e900", "\u0301", "\t",     "\u4e2d"};
    std::mt19937 rng(4242);
    for (int n = 0; n < 3000; ++n) {
        std::string line;
        const int len = static_cast<int>(rng() % 24);
        for (int k = 0; k < len; ++k)
            line += pool[rng() % pool.size()];
        SCOPED_TRACE(line);
        const std::string v = bidi::to_visual(line);
        ASSERT_EQ(kept_characters(v), kept_characters(line));
        const std::string l = bidi::to_logical(line);
        ASSERT_EQ(kept_characters(l), kept_characters(line));
        // A drawn line has no directional controls left, so its reading keeps all of it.
        ASSERT_EQ(kept_characters(bidi::to_logical(v)), kept_characters(v));
    }
}

TEST(Bidi, VisualOrderMatchesFribidi) {
    if (!quorvant_testkit::tool_exists("fribidi")) GTEST_SKIP() << "fribidi is not installed";
    for (const bool readable : {false, true}) {
        const auto lines = generated_lines(300, readable, readable ? 17 : 20261228);
        std::vector<std::string> rtl_lines;
        std::vector<std::string> ltr_lines;
        for (const auto& l : lines)
            (bidi::rtl_base(l) ? rtl_lines : ltr_lines).push_back(l);
        ASSERT_GT(rtl_lines.size(), 50u);
        ASSERT_GT(ltr_lines.size(), 50u);
        for (const bool rtl : {true, false}) {
            const auto& group = rtl ? rtl_lines : ltr_lines;
            const auto expected = fribidi_visual(group, rtl);
            ASSERT_EQ(expected.size(), group.size());
            for (std::size_t i = 0; i < group.size(); ++i) {
                SCOPED_TRACE(group[i]);
                EXPECT_EQ(bidi::to_visual(group[i]), expected[i]);
            }
        }
    }
}

TEST(Bidi, DrawnLinesReadBack) {
    for (const auto& line : generated_lines(300, true, 17)) {
        SCOPED_TRACE(line);
        const std::string v = bidi::to_visual(line);
        EXPECT_EQ(bidi::to_visual(bidi::to_logical(v)), v);
    }
}

} // namespace

}  // namespace bidi_test
