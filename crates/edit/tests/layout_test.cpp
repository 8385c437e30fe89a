// The layout of added text boxes: widths, wrapping, pieces for the shaping faces and the
// characters nothing can draw. Most cases run against stand-in faces whose coverage the test
// chooses, so that one build checks both a face that is present and one that is missing; the
// compiled-in faces are checked against HarfBuzz's own command-line shaper.

#include "quorvant_edit/added/layout.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace layout_test {

namespace {

namespace layout = quorvant_edit::added::layout;
using layout::GlyphError;
using layout::Piece;
using layout::ShapedCluster;
using layout::ShapedScript;
using layout::TextBox;
using layout::WrappedLine;
using quorvant_edit::added::Family;

// Faces that map the characters the test gives them and shape one cluster per character,
// 0.5 em wide, with the character as its glyph id; right-to-left runs come out reversed.
class StandIn final : public layout::Faces {
  public:
    // A key's presence is what makes a face exist: a script without an entry has no face, and an
    // entry maps exactly the characters in its string. Tests add or erase entries to choose
    // between the two failures shape() can give.
    std::map<ShapedScript, std::u32string> covered;

    bool has(ShapedScript script, char32_t c) const override {
        const auto it = covered.find(script);
        return it != covered.end() && it->second.find(c) != std::u32string::npos;
    }
    // All or nothing: one character outside the coverage fails the whole run with NoGlyph, and the
    // clusters gathered so far are dropped. The face is checked first, so without an entry the
    // answer is NoFace whatever the text holds; empty text with a face gives no clusters.
    quorvant_core::Result<std::vector<ShapedCluster>, GlyphError>
    shape(std::string_view text, bool rtl, ShapedScript script) const override {
        // Recorded before either check, so calls that fail are listed too, in the order the layout
        // made them.
        calls.push_back({std::string(text), rtl, script});
        if (!covered.contains(script)) return std::unexpected(GlyphError{GlyphError::Kind::NoFace});
        std::vector<ShapedCluster> out;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t start = pos;
            const char32_t c = quorvant_fonts::detail::next_char(text, pos);
            if (!has(script, c)) return std::unexpected(GlyphError{GlyphError::Kind::NoGlyph});
            out.push_back(ShapedCluster{{{static_cast<std::uint32_t>(c), 0, 0}},
                                        std::string(text.substr(start, pos - start)),
                                        0.5,
                                        script});
        }
        // Only the order of the clusters turns round; the bytes inside each stay as they are.
        // "שלום" comes back as ם, ו, ל, ש, which is why the expected strings of right-to-left
        // pieces read backwards in the tests below.
        if (rtl) std::reverse(out.begin(), out.end());
        return out;
    }

    struct Call {
        std::string text;
        bool rtl;
        ShapedScript script;
        friend bool operator==(const Call&, const Call&) = default;
    };
    // mutable because shape() is const. The list grows over the object's life and is copied with
    // it, so a test that compares it needs a fresh StandIn and a single layout call.
    mutable std::vector<Call> calls;
};

// No space, digit or punctuation stands in these three strings, so such characters go to plain
// pieces unless a test appends them to a face, as some do with "!" or a space.
const std::u32string kHebrewLetters = U"אבגדהוזחטיכלמנסעפצקרשתםןףךץ";
const std::u32string kArabicLetters = U"ابتثجحخدذرزسشصضطظعغفقكلمنهوي";
const std::u32string kThaiLetters = U"กขคงจฉชซญดตถทนบปผพฟมยรลวศษสหอฮะาำิีึืุูเแโใไ็่้๊๋์";

// The left edge is fixed at 100 and the right one follows the width, so width 0 gives a box with
// no horizontal extent. Family, style and spacing keep TextBox's defaults; the widths expected
// below are Helvetica's unless a test sets another family.
TextBox box(std::string text, double width = 200, double size = 12) {
    TextBox b;
    b.text = std::move(text);
    b.rect = {100, 100, 100 + width, 300};
    b.size = size;
    return b;
}

// What a piece shows, for comparing whole lines: "T:" and the text of a plain piece, or the
// script letter and the clusters' texts of a shaped one.
std::string describe(const Piece& p) {
    if (const Piece::Text* t = p.text()) return "T:" + t->text;
    std::string out;
    const auto& cs = p.shaped()->clusters;
    // The first cluster speaks for the whole piece. Anything but Arabic and Hebrew becomes 'S',
    // which in these tests means Thai, and a shaped piece with no clusters shows as "?:".
    out += cs.empty()                             ? '?'
           : cs[0].script == ShapedScript::Arabic ? 'A'
           : cs[0].script == ShapedScript::Hebrew ? 'H'
                                                  : 'S';
    out += ':';
    for (const auto& c : cs)
        out += c.text;
    return out;
}

std::vector<std::string> describe(const std::vector<Piece>& pieces) {
    std::vector<std::string> out;
    for (const Piece& p : pieces)
        out.push_back(describe(p));
    return out;
}

std::vector<std::string> texts(const std::vector<WrappedLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.text);
    return out;
}

TEST(AddedLayout, StandardWidthByFaceWithSpacingPerCharacter) {
    // Published standard-14 advance widths, in thousandths of an em.
    const struct {
        Family family;
        bool bold, italic;
        const char* text;
        int units;
    } cases[] = {
        {Family::Helvetica, false, false, "i", 222},
        {Family::Helvetica, true, false, "i", 278},
        {Family::Helvetica, false, true, "i", 222},
        {Family::Times, false, false, "f", 333},
        {Family::Times, false, true, "f", 278},
        {Family::Times, true, false, "a", 500},
        {Family::Times, false, false, "a", 444},
        {Family::Courier, true, true, "W", 600},
        {Family::Times, false, false, "\t", 250},     // a tab is a space
        {Family::Helvetica, false, false, "\r", 556}, // a character WinAnsi lacks is "?"
        {Family::Helvetica, false, false, "\u0378", 556}, // and one no face covers
        {Family::Helvetica, false, false, "\u20ac", 556},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextBox b = box("");
        b.family = c.family;
        b.bold = c.bold;
        b.italic = c.italic;
        EXPECT_DOUBLE_EQ(layout::standard_width(b, c.text), 12.0 * c.units / 1000.0);
        b.char_spacing = 1.5;
        EXPECT_DOUBLE_EQ(layout::standard_width(b, c.text), 12.0 * c.units / 1000.0 + 1.5);
    }
    // Spacing is counted per character, not per byte, and after the last one too.
    TextBox b = box("");
    b.char_spacing = 2;
    EXPECT_DOUBLE_EQ(layout::standard_width(b, "\u00e9\u00e9"), 2 * (12.0 * 556 / 1000 + 2));
}

// With no shaping faces, everything is measured by the standard widths, here Helvetica at 12
// points. "extraordinarily" is 75.348 points and overflows its 40-point box, yet it is neither cut
// nor dropped; its neighbours "a" and "b" get lines of their own.
TEST(AddedLayout, WrapsByWords) {
    const StandIn none;
    const struct {
        const char* what;
        const char* text;
        double width;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty text", "", 200, {""}},
        {"a trailing line feed gives a last empty line", "a\n", 200, {"a", ""}},
        {"empty paragraphs", "\n\nb", 200, {"", "", "b"}},
        {"a carriage return is no break", "a\rb", 200, {"a\rb"}},
        // "i i" is 8.664 points: it fits the one em a box is never narrower than.
        {"a box narrower than the font size wraps at one em", "i i i", 0, {"i i", "i"}},
        // "aaa " is 23.352 points and "aaa  bbb" 46.704: the first space stays, the second
        // breaks and vanishes.
        {"two spaces at a break", "aaa  bbb", 30, {"aaa ", "bbb"}},
        {"leading spaces vanish", "  abc", 200, {"abc"}},
        {"a word wider than the box stands alone",
         "a extraordinarily b",
         40,
         {"a", "extraordinarily", "b"}},
        {"spaces at the end stay while they fit", "ab   ", 200, {"ab   "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = layout::wrapped(box(c.text, c.width), none);
        EXPECT_EQ(texts(lines), c.lines);
        for (const auto& l : lines)
            EXPECT_FALSE(l.rtl);
        EXPECT_EQ(layout::lines(box(c.text, c.width), none), c.lines);
    }
}

TEST(AddedLayout, CarriageReturnIsMeasuredAsQuestionMarkAndUndrawable) {
    const StandIn none;
    // Three characters of 6.672 points make 20.016. Had the carriage return split the paragraph,
    // the widest part would be a single letter of 6.672, so this also pins down that it doesn't.
    EXPECT_DOUBLE_EQ(layout::text_width(box("a\rb"), none), layout::standard_width(box(""), "a?b"));
    EXPECT_EQ(layout::first_undrawable(box("ab\rc"), none), U'\r');
}

// Times-Roman advance widths of the lowercase letters and the space, from the font's published
// metrics, kept apart from the library's own table.
int times_units(char c) {
    static const int letters[26] = {444, 500, 444, 500, 444, 333, 500, 500, 278,
                                    278, 500, 278, 778, 500, 500, 500, 500, 333,
                                    389, 278, 500, 500, 722, 500, 500, 444};
    // Takes only 'a' to 'z' and the space; any other character would index outside the table. 'm'
    // is entry 12, 778 units.
    return c == ' ' ? 250 : letters[c - 'a'];
}

TEST(AddedLayout, LatinBoxBreaksWhereAGreedyFillBreaks) {
    // A fixed seed and plain remainders rather than a standard distribution: the C++ standard
    // fixes mt19937's output but not how distributions use it, so each platform gets the same
    // words.
    std::mt19937 rng(500);
    std::vector<std::string> words;
    std::string text;
    for (int i = 0; i < 500; ++i) {
        std::string w;
        const int len = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k)
            w += static_cast<char>('a' + rng() % 26);
        // Words 5, 102, 199, 296, 393 and 490 become 40 letters of 778 units, 373.44 points
        // against a limit of 200. The random letters are drawn before being replaced, so the words
        // that follow don't change.
        if (i % 97 == 5) w = std::string(40, 'm'); // wider than the box
        words.push_back(w);
        text += (i ? " " : "") + w;
    }
    TextBox b = box(text, 200, 12);
    b.family = Family::Times;
    const double limit = 200;
    const auto width = [](const std::string& s) {
        int units = 0;
        for (const char c : s)
            units += times_units(c);
        return 12.0 * units / 1000.0;
    };
    std::vector<std::string> expected;
    std::string line;
    for (const auto& w : words) {
        const std::string candidate = line.empty() ? w : line + " " + w;
        // The reference fill: a word joins the line while the joined text still fits. An empty
        // line takes its word without measuring it, so the 373.44-point words stand alone instead
        // of being lost.
        if (line.empty() || width(candidate) <= limit) {
            line = candidate;
        } else {
            expected.push_back(line);
            line = w;
        }
    }
    expected.push_back(line);
    const auto got = layout::lines(b, StandIn{});
    EXPECT_EQ(got, expected);
    EXPECT_GT(got.size(), 20u);
    for (const auto& l : got) {
        SCOPED_TRACE(l);
        // A line with a space holds at least two words and so must fit; a line without one may be
        // a single over-wide word. The 0.001 absorbs rounding.
        if (l.find(' ') != std::string::npos) {
            EXPECT_LE(layout::standard_width(b, l), limit + 0.001);
        }
        EXPECT_NE(l.front(), ' ');
    }
}

TEST(AddedLayout, RightToLeftRunsBecomePiecesInDrawingOrder) {
    StandIn hebrew;
    hebrew.covered[ShapedScript::Hebrew] = kHebrewLetters;
    // The sets let "!" belong to the Hebrew face, to the Arabic face or to neither. The table
    // below holds references to them, so they have to be named objects that outlive it.
    StandIn hebrew_mark = hebrew;
    hebrew_mark.covered[ShapedScript::Hebrew] += U"!";
    StandIn arabic_mark = hebrew;
    arabic_mark.covered[ShapedScript::Arabic] = kArabicLetters + U"!";
    const StandIn none;
    const struct {
        const char* what;
        const StandIn& faces;
        const char* text;
        bool rtl;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a mark the Hebrew face has joins the Hebrew segment",
         hebrew_mark,
         "שלום!",
         true,
         {"H:!םולש"}},
        {"else it goes to the Arabic face when that has it",
         arabic_mark,
         "שלום!",
         true,
         {"A:!", "H:םולש"}},
        {"else it is a plain piece", hebrew, "שלום!", true, {"T:!", "H:םולש"}},
        {"brackets of a plain right-to-left run are swapped", none, "[-)", true, {"T:(-]"}},
        {"Latin and digits keep their order",
         hebrew,
         "שלום abc 12",
         true,
         {"T:abc 12", "T: ", "H:םולש"}},
        {"a Hebrew word in a left-to-right line",
         hebrew,
         "ab שלום cd",
         false,
         {"T:ab ", "H:םולש", "T: cd"}},
        // The right-to-left mark still makes a run of its own, which ends up with no piece.
        {"directional controls are dropped", hebrew, "a\u200fb\u202a", false, {"T:a", "T:b"}},
        {"a mark after a plain piece stays plain", hebrew_mark, "!שלום", true, {"H:םולש", "T:!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto laid = layout::shaped_layout(box(c.text), c.text, c.rtl, c.faces);
        ASSERT_TRUE(laid.has_value()) << laid.error().message();
        EXPECT_EQ(describe(laid->pieces), c.pieces);
        // Pieces come in drawing order, but the line keeps its text in reading order with the
        // dropped controls still in it, as the row with the right-to-left mark shows.
        EXPECT_EQ(laid->text, c.text);
        EXPECT_EQ(laid->rtl, c.rtl);
    }
}

TEST(AddedLayout, ShapedRunsGoToTheirFaceInTheirDirection) {
    StandIn faces;
    faces.covered[ShapedScript::Hebrew] = kHebrewLetters;
    // Only the Arabic face gets the space, so both spaces in the line go to it: the one after the
    // Arabic word joins that segment, and the one between Hebrew and Thai makes an Arabic piece by
    // itself.
    faces.covered[ShapedScript::Arabic] = kArabicLetters + U" ";
    faces.covered[ShapedScript::Thai] = kThaiLetters;
    const auto laid = layout::shaped_layout(box(""), "سلام שלום ไทย", true, faces);
    ASSERT_TRUE(laid.has_value()) << laid.error().message();
    // Thai is always shaped left to right, even inside a right-to-left line; a space the Arabic
    // face has joins the Arabic segment whatever came before it.
    EXPECT_EQ(faces.calls, (std::vector<StandIn::Call>{{"ไทย", false, ShapedScript::Thai},
                                                       {" ", true, ShapedScript::Arabic},
                                                       {"שלום", true, ShapedScript::Hebrew},
                                                       {"سلام ", true, ShapedScript::Arabic}}));
    // The line runs right to left, so its last word is drawn first. The space that ends the Arabic
    // segment leads it after the reversal, while the Thai clusters keep their order.
    EXPECT_EQ(describe(laid->pieces),
              (std::vector<std::string>{"S:ไทย", "A: ", "H:םולש", "A: مالس"}));
}

TEST(AddedLayout, WidthCountsAdvancesAndSpacing) {
    StandIn faces;
    faces.covered[ShapedScript::Hebrew] = kHebrewLetters;
    TextBox b = box("");
    b.char_spacing = 0.25;
    const auto laid = layout::shaped_layout(b, "ab שלום", false, faces);
    ASSERT_TRUE(laid.has_value());
    // "ab " in Helvetica 12 with spacing per character, then four clusters of 0.5 em.
    const double plain = 12.0 * (556 + 556 + 278) / 1000.0 + 3 * 0.25;
    // The plain part is 16.68 + 0.75 = 17.43 and the shaped part 4 * 6.25 = 25, together 42.43
    // points. Spacing is counted after the last cluster too.
    EXPECT_DOUBLE_EQ(laid->width, plain + 4 * (0.5 * 12 + 0.25));
    EXPECT_DOUBLE_EQ(layout::shaped_width(b, "ab שלום", false, faces), laid->width);
    const auto empty = layout::shaped_layout(b, "", true, faces);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->pieces.empty());
    EXPECT_EQ(empty->width, 0);
}

TEST(AddedLayout, ShapingFailuresEndTheLayoutWithTheirMessage) {
    StandIn some;
    // Each face holds one letter, so a two-letter word fails on its second; the message quotes the
    // whole segment, "بت", rather than just the letter that is missing.
    some.covered[ShapedScript::Arabic] = U"ب";
    some.covered[ShapedScript::Hebrew] = U"ש";
    some.covered[ShapedScript::Thai] = U"ก";
    const StandIn none;
    const struct {
        const char* what;
        const StandIn& faces;
        const char* text;
        std::string message;
    } cases[] = {
        {"no Arabic face", none, "مرحبا",
         "Arabic text needs Quorvant's Arabic font, which this build doesn't include (to build "
         "it in, set MORVO_FONTS_DIR to a morvo-fonts checkout that has an Arab face)"},
        {"no Hebrew face", none, "שלום",
         "Hebrew text needs Quorvant's Hebrew font, which this build doesn't include (to build "
         "it in, set MORVO_FONTS_DIR to a morvo-fonts checkout that has a Hebr face)"},
        {"no Thai face", none, "ไทย",
         "Thai text needs a Thai font in this build; rebuild with MORVO_FONTS_DIR pointing to "
         "morvo-fonts with a Thai face"},
        {"an Arabic letter the face lacks", some, "بت", "the Arabic font can't show \"بت\""},
        {"a Hebrew letter the face lacks", some, "שא", "the Hebrew font can't show \"שא\""},
        {"a Thai letter the face lacks", some, "กข", "the Thai font can't show \"กข\""},
        {"the first failing segment wins", none, "שלום مرحبا",
         "Arabic text needs Quorvant's Arabic font, which this build doesn't include (to build "
         "it in, set MORVO_FONTS_DIR to a morvo-fonts checkout that has an Arab face)"},
    };
    // In the last row the text begins with Hebrew, yet the Arabic message is expected: segments
    // are shaped in drawing order, and in a right-to-left line the last word comes first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = box(c.text);
        const auto laid = layout::shaped_layout(b, c.text, true, c.faces);
        ASSERT_FALSE(laid.has_value());
        EXPECT_EQ(laid.error(), quorvant_edit::EditError::message_of(c.message));
        // The width falls back to the standard font's.
        EXPECT_DOUBLE_EQ(layout::shaped_width(b, c.text, true, c.faces),
                         layout::standard_width(b, c.text));
        EXPECT_DOUBLE_EQ(layout::text_width(b, c.faces), layout::standard_width(b, c.text));
    }
    // StandIn can't return TooComplex, so this message is asked for directly. The text "x" doesn't
    // appear in it, unlike in the NoGlyph messages.
    EXPECT_EQ(layout::thai_error(GlyphError::Kind::TooComplex, "x").message(),
              "the Thai glyphs are too complex; use a shorter text box");
}

TEST(AddedLayout, TextWidthTakesTheWidestParagraphInItsOwnDirection) {
    StandIn faces;
    faces.covered[ShapedScript::Hebrew] = kHebrewLetters;
    // "ab" in Helvetica is 13.344 points, "שלום" four 0.5 em clusters.
    EXPECT_DOUBLE_EQ(layout::text_width(box("ab\nשלום\n"), faces), 24);
    // Shaped and standard widths compete with each other: here the Latin paragraph wins, 33.36
    // points against 6. In the check before, the Hebrew one does, and the final line feed adds
    // only an empty paragraph.
    EXPECT_DOUBLE_EQ(layout::text_width(box("aaaaa\nש"), faces), 12.0 * 5 * 556 / 1000);
    EXPECT_EQ(layout::text_width(box(""), faces), 0);
    EXPECT_EQ(layout::text_width(box("abc", 200, std::nan("")), faces), 0);
    // A right-to-left paragraph takes level 1, so its neutral stays on the right-to-left side:
    // the brackets of "(ש" are measured as one plain piece whichever way, the same width.
    const auto ltr = layout::shaped_layout(box(""), "(ש", false, faces);
    const auto rtl = layout::shaped_layout(box(""), "(ש", true, faces);
    ASSERT_TRUE(ltr && rtl);
    EXPECT_EQ(describe(ltr->pieces), (std::vector<std::string>{"T:(", "H:ש"}));
    // The direction argument decides both the order and the shape of the bracket: left to right it
    // is drawn first as "(", right to left it is drawn last and mirrored to ")".
    EXPECT_EQ(describe(rtl->pieces), (std::vector<std::string>{"H:ש", "T:)"}));
}

TEST(AddedLayout, RightToLeftParagraphsWrapByShapedWords) {
    StandIn faces;
    faces.covered[ShapedScript::Hebrew] = kHebrewLetters;
    // Each letter 6 points wide, the space 3.336: "אב גד" is 27.336, three words 54.672.
    const auto lines = layout::wrapped(box("אב גד הו\nab אב\nאב ab", 30), faces);
    // Each paragraph takes its direction from its first letter, and both lines of the wrapped
    // first paragraph carry its flag. The mixed paragraphs stay whole, as 13.344 + 3.336 + 12 =
    // 28.68 points fit in 30.
    EXPECT_EQ(lines, (std::vector<WrappedLine>{
                         {"אב גד", true}, {"הו", true}, {"ab אב", false}, {"אב ab", true}}));
}

TEST(AddedLayout, ThaiBreaksBetweenClusters) {
    StandIn faces;
    faces.covered[ShapedScript::Thai] = kThaiLetters;
    // Five clusters of 6 points in a 14-point box: two to a line; the plain space is a unit of
    // its own and may open a line.
    const auto lines = layout::wrapped(box("กขคง จ", 14), faces);
    // "คง" is 12 points and the space 3.336, together 15.336, so the space moves down and " จ"
    // takes 9.336. Unlike in wrapping by words, it isn't dropped there.
    EXPECT_EQ(lines, (std::vector<WrappedLine>{{"กข", false}, {"คง", false}, {" จ", false}}));
    // Without a Thai face the paragraph is wrapped by words.
    const StandIn none;
    EXPECT_EQ(layout::wrapped(box("กขคง จ", 14), none),
              (std::vector<WrappedLine>{{"กขคง", false}, {"จ", false}}));
}

TEST(AddedLayout, FirstUndrawable) {
    StandIn all;
    all.covered[ShapedScript::Arabic] = kArabicLetters;
    all.covered[ShapedScript::Hebrew] = kHebrewLetters;
    all.covered[ShapedScript::Thai] = kThaiLetters;
    StandIn no_thai = all;
    no_thai.covered.erase(ShapedScript::Thai);
    StandIn no_arabic = all;
    no_arabic.covered.erase(ShapedScript::Arabic);
    const StandIn none;
    const struct {
        const char* what;
        const StandIn& faces;
        const char* text;
        std::optional<char32_t> first;
    } cases[] = {
        {"empty", none, "", std::nullopt},
        {"euro sign", none, "\u20ac", std::nullopt},
        {"an unassigned character", none, "a\u0378b", char32_t{0x0378}},
        {"tab and line feed", none, "a\tb\nc", std::nullopt},
        {"carriage return", none, "a\rb", U'\r'},
        {"an Arabic letter without its face", no_arabic, "abc مرحبا", U'م'},
        {"a face letter before an earlier WinAnsi gap", no_arabic, "\u2192 م", U'م'},
        {"covered Arabic and Hebrew", all, "مرحبا שלום", std::nullopt},
        {"an arrow beside them from a covering face", all, "مرحبا \u2192", std::nullopt},
        {"covered letters still leave an unassigned character", all, "مرحبا \u0378",
         char32_t{0x0378}},
        {"a Thai letter without its face comes first", no_thai, "\u2192 ก", U'ก'},
        {"covered Thai, then the rest of the text", all, "ก \u2192 \u0378", char32_t{0x0378}},
        {"covered Thai, then a missing Arabic face", no_arabic, "ก \u2192 م", U'م'},
        {"an Arabic letter mark is no letter: a covering face has it", all, "\u061c",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout::first_undrawable(box(c.text), c.faces), c.first);
    }
}

TEST(AddedLayout, WrappingLosesNothingButBreakingSpaces) {
    StandIn all;
    all.covered[ShapedScript::Arabic] = kArabicLetters + U" !";
    all.covered[ShapedScript::Hebrew] = kHebrewLetters;
    all.covered[ShapedScript::Thai] = kThaiLetters;
    const StandIn none;
    const std::vector<std::string> pool = {
        "a", "W", " ", "  ", "\n",   "\r", "\t", "ש",      "ב",      "م",           "ب",
        "ก", "ำ", "!", "(",  "\xff", "1",  "٣",  "\u2192", "\u0301", "mmmmmmmmmmmm"};
    // The text without spaces and line feeds. (No directional controls in the pool: Thai lines
    // are cut from the laid-out pieces, which drop them and put a right-to-left run they start
    // in drawing order.)
    const auto squeezed = [](std::string_view t) {
        std::string out;
        std::size_t pos = 0;
        while (pos < t.size()) {
            const std::size_t start = pos;
            const char32_t c = quorvant_fonts::detail::next_char(t, pos);
            // Copies the source bytes instead of encoding c again, so the stray "\xff" in the pool
            // is compared as that byte and not as what it decodes to.
            if (c != U' ' && c != U'\n') out.append(t.substr(start, pos - start));
        }
        return out;
    };
    std::mt19937 rng(77);
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const int len = static_cast<int>(rng() % 30);
        for (int k = 0; k < len; ++k)
            text += pool[rng() % pool.size()];
        SCOPED_TRACE(text);
        // The cast gives both list entries one type, as &all alone would point to a non-const
        // object. Each pass draws its own width, 0 to 79 points, so the two may wrap the same text
        // in different boxes; below 12 the one-em minimum applies.
        for (const StandIn* faces : {static_cast<const StandIn*>(&all), &none}) {
            TextBox b = box(text, static_cast<double>(rng() % 80));
            const auto lines = layout::wrapped(b, *faces);
            ASSERT_FALSE(lines.empty());
            std::string joined;
            for (const auto& l : lines) {
                EXPECT_EQ(l.text.find('\n'), std::string::npos);
                joined += l.text;
            }
            // The joined lines must match byte for byte and in order, so a lost, repeated or moved
            // character fails.
            EXPECT_EQ(squeezed(joined), squeezed(text));
            EXPECT_GE(lines.size(),
                      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
            const auto first = layout::first_undrawable(b, *faces);
            if (first) {
                EXPECT_NE(quorvant_fonts::detail::chars_of(text).find(*first),
                          std::u32string::npos);
            }
            // Fails for NaN too, since NaN compares false with 0.
            EXPECT_GE(layout::text_width(b, *faces), 0);
        }
    }
}

TEST(AddedLayout, NumsReadsNumericArrays) {
    edit_test::Doc doc = edit_test::one_page();
    quorvant_cos::Array a;
    a.push_back(quorvant_cos::Object::integer(3));
    a.push_back(quorvant_cos::Object::real(2.5));
    // The name is skipped and the numbers around it close up, so positions in the result needn't
    // match positions in the array: -7 moves from the fourth place to the third.
    a.push_back(quorvant_cos::Object::name("x"));
    a.push_back(quorvant_cos::Object::integer(-7));
    const quorvant_cos::Object array{a};
    const quorvant_cos::ObjRef ref = doc.add(array);
    EXPECT_EQ(layout::nums(doc, nullptr), std::vector<double>{});
    EXPECT_EQ(layout::nums(doc, &array), (std::vector<double>{3, 2.5, -7}));
    const quorvant_cos::Object r{ref};
    EXPECT_EQ(layout::nums(doc, &r), (std::vector<double>{3, 2.5, -7}));
    const quorvant_cos::Object n = quorvant_cos::Object::integer(4);
    EXPECT_EQ(layout::nums(doc, &n), std::vector<double>{});
    // A reference to an object the document hasn't got reads as empty, the same as a null pointer
    // and a bare number do, so the result alone doesn't tell these cases apart.
    const quorvant_cos::Object missing{quorvant_cos::ObjRef{99, 0}};
    EXPECT_EQ(layout::nums(doc, &missing), std::vector<double>{});
}

} // namespace

}  // namespace layout_test
