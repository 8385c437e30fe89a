// Text blocks: finding a paragraph again by key, mapping an edited text to its source lines,
// words, wrapping, and the style record's equality.

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/grouping.hpp"

#include "line_maker.hpp"
#include "text_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace blocks_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
using blocks::BlockKey;
using blocks::LineSpan;
using blocks::TextBlock;

// Only the text and the four bounds are filled, the parts a BlockKey is checked to carry below.
// The other fields keep their defaults.
TextBlock block(std::string text, quorvant_edit::Rect bounds) {
    TextBlock b;
    b.text = std::move(text);
    b.bounds = bounds;
    return b;
}

TEST(BlockKey, Find) {
    const quorvant_edit::Rect box{10, 20, 110, 40};
    const BlockKey key = BlockKey::of(block("Hello world", box));
    EXPECT_EQ(key.text, "Hello world");
    EXPECT_EQ(key.bounds, box);
    // Shifts one edge of a fresh copy of the box and leaves the rest, so a case shows the effect
    // of that bound alone. Indices 0 to 3 are x0, y0, x1 and y1.
    const auto moved = [&](std::size_t i, double by) {
        auto b = box;
        b[i] += by;
        return block("Hello world", b);
    };
    struct Case {
        const char* name;
        std::vector<TextBlock> list;
        // An index to try first, no more than a hint: it may lie past the end of the list or point
        // at another paragraph.
        std::size_t remembered;
        std::optional<std::size_t> want;
    };
    const TextBlock same = block("Hello world", box);
    const TextBlock other = block("Other", box);
    // The remembered index settles a tie between equal paragraphs, as in {same, other, same} with
    // 2 giving 2. When it points at `other`, the search falls back to the first match, index 0.
    // Each bound may be off by 0.01 but not by 0.011, in either direction, while the text must be
    // equal to the last space.
    const std::vector<Case> cases = {
        {"empty list", {}, 0, std::nullopt},
        {"the remembered one", {other, same}, 1, 1},
        {"remembered outside the list still scans", {other, same}, 9, 1},
        {"remembered but different: the first match", {same, other, same}, 1, 0},
        {"of two identical the remembered wins", {same, other, same}, 2, 2},
        {"within 0.01", {moved(0, 0.01), moved(3, -0.01)}, 5, 0},
        {"x0 moved by 0.011", {moved(0, 0.011)}, 0, std::nullopt},
        {"y0 moved by 0.011", {moved(1, -0.011)}, 0, std::nullopt},
        {"x1 moved by 0.011", {moved(2, 0.011)}, 0, std::nullopt},
        {"y1 moved by 0.011", {moved(3, 0.011)}, 0, std::nullopt},
        {"another text", {block("Hello world ", box)}, 0, std::nullopt},
        {"a bound not a number", {moved(1, NAN)}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlockKey::find(key, c.list, c.remembered), c.want);
    }
    // A key holding not-a-number never matches, even its own paragraph.
    const TextBlock odd = block("x", {NAN, 0, 1, 1});
    // The difference between NaN and itself is NaN, and comparing that with a tolerance is false.
    // The check has to take false as "no match", or a broken bound would match every box.
    EXPECT_EQ(BlockKey::find(BlockKey::of(odd), {odd}, 0), std::nullopt);
}

TEST(TextBlocks, Words) {
    // Each pair is a half-open range of character offsets, and the ranges follow one another
    // without gaps, so they cover the whole text.
    const auto w = [](std::u32string s) { return blocks::words(s); };
    using W = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(w(U""), W{});
    // White space belongs to the word before it: "a" and its two spaces are 0 to 3, and "b" starts
    // at 3.
    EXPECT_EQ(w(U"a  b"), (W{{0, 3}, {3, 4}}));
    // Leading spaces have no word before them and form a range of their own, 0 to 2.
    EXPECT_EQ(w(U"  a b "), (W{{0, 2}, {2, 4}, {4, 6}}));
    EXPECT_EQ(w(U"ab\ncd"), (W{{0, 3}, {3, 5}}));
    // U+3000 ends a word here, although wrapping does not treat it as a separator.
    EXPECT_EQ(w(U"x\u3000y"), (W{{0, 2}, {2, 3}}));
    EXPECT_EQ(w(U" "), (W{{0, 1}}));
}

// A paragraph of three rows, lines 4, 7 and 9 of the page: "one two" / "three" / "four five".
TextBlock three_rows() {
    // Ten slots, so that the rows can sit at the scattered indices 4, 7 and 9. With indices 0, 1
    // and 2, a mix-up between a row's number and its line's index would go unseen.
    std::vector<TextLine> lines(10);
    lines[4] = make_line("one two", 100, 700);
    lines[7] = make_line("three", 100, 688);
    lines[9] = make_line("four five", 100, 676);
    std::vector<TextLine> members = {lines[4], lines[7], lines[9]};
    // Grouping sees only the three members and numbers them by their place in this list, 0, 1 and
    // 2.
    auto grouped = quorvant_edit::text::regions::grouping::group_layout(members, true);
    EXPECT_EQ(grouped.size(), 1u);
    TextBlock b = grouped.at(0);
    // As if read from the page: the member lines' indices there.
    const std::size_t page_index[] = {4, 7, 9};
    // Turns 0, 1 and 2 into 4, 7 and 9. The spans and the line list below use the same numbering,
    // so both must be mapped, and each only once, since a mapped value is no longer a valid index
    // into the table.
    for (auto& s : b.spans)
        s.line = page_index[s.line];
    for (auto& l : b.lines)
        l = page_index[l];
    return b;
}

TEST(TextBlocks, EditedSpans) {
    const TextBlock b = three_rows();
    // The offsets in the cases are counted in this form of the text, with a line feed between
    // rows.
    ASSERT_EQ(b.line_text, "one two\nthree\nfour five");
    struct Case {
        const char* name;
        std::string text;
        std::vector<LineSpan> want;
    };
    const std::vector<Case> cases = {
        {"unchanged: one span per line, a line feed with the next row",
         "one two\nthree\nfour five",
         {{0, 7, 4}, {7, 13, 7}, {13, 23, 9}}},
        {"the rows joined by spaces: changed words take the line before them",
         "one two three four five",
         {{0, 14, 4}, {14, 23, 9}}},
        {"one word replaced takes the line before it",
         "one two\nTHREE\nfour five",
         {{0, 7, 4}, {7, 13, 7}, {13, 23, 9}}},
        {"a word of the first line replaced",
         "one TWO\nthree\nfour five",
         {{0, 7, 4}, {7, 13, 7}, {13, 23, 9}}},
        {"the first word replaced takes the first line",
         "ONE two\nthree\nfour five",
         {{0, 7, 4}, {7, 13, 7}, {13, 23, 9}}},
        {"a word inserted into the second row",
         "one two\nthree more\nfour five",
         {{0, 7, 4}, {7, 18, 7}, {18, 28, 9}}},
        {"everything gone but the end", "five", {{0, 4, 9}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.edited_spans(c.text), c.want);
    }
}

TEST(TextBlocks, EditedSpansStayBounded) {
    // 100 words on two rows; more than 64 word edits fall back to one changed region, whose
    // common prefix and suffix keep their lines.
    std::string first;
    std::string second;
    // The words are numbered, so each is unique and a comparison can match it in one place only.
    for (int i = 0; i < 50; ++i)
        first += (i ? " w" : "w") + std::to_string(i);
    for (int i = 50; i < 100; ++i)
        second += (i > 50 ? " w" : "w") + std::to_string(i);
    std::vector<TextLine> lines = {make_line(first, 100, 700, 10, 400),
                                   make_line(second, 100, 688, 10, 400)};
    const auto grouped = quorvant_edit::text::regions::grouping::group_layout(lines, true);
    ASSERT_EQ(grouped.size(), 1u);
    const TextBlock& b = grouped[0];
    // Every word from w1 to w98 changed: 98 deletions and 98 insertions, far beyond 64.
    std::string edited = "w0";
    // The new words differ from the old in their first letter only, so w98 and x98 still share the
    // ending "98".
    for (int i = 1; i < 99; ++i)
        edited += " x" + std::to_string(i);
    edited += " w99";
    const auto spans = b.edited_spans(edited);
    // The prefix "w0 " and the suffix "98 w99" keep their lines; the rest takes the line of the
    // character before the first difference (the space after w0, line 0).
    ASSERT_EQ(spans.size(), 2u);
    // The 6 is the length of "98 w99". The boundary falls inside x98, which shows that the
    // fallback compares characters and not whole words.
    EXPECT_EQ(spans[0], (LineSpan{0, edited.size() - 6, 0}));
    EXPECT_EQ(spans[1], (LineSpan{edited.size() - 6, edited.size(), 1}));
    // A few edits are still found word by word: w60 replaced keeps the second line around it.
    std::string one = b.text;
    // With one word replaced the edit count is far below 64, so the word comparison applies.
    one.replace(one.find("w60"), 3, "NEW");
    const auto few = b.edited_spans(one);
    // NEW merges with its unchanged neighbours into one span, as they all have the same line.
    ASSERT_EQ(few.size(), 2u);
    EXPECT_EQ(few[0].line, 0u);
    // The character that joins the two rows counts with the first row, hence the + 1. This differs
    // from a line feed in the edited text, which goes with the row after it.
    EXPECT_EQ(few[1], (LineSpan{first.size() + 1, one.size(), 1}));

    // Past 4,000,000 bytes: one span, no comparison.
    const std::string huge(4'000'001, 'a');
    // One byte past the limit is enough, and the whole text then goes to the first line.
    EXPECT_EQ(b.edited_spans(huge), (std::vector<LineSpan>{{0, huge.size(), 0}}));
    EXPECT_EQ(TextBlock{}.edited_spans("abc"), (std::vector<LineSpan>{{0, 3, 0}}));
}

// Widths of one unit per character, spaces included.
double units(std::string_view s) {
    double n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

TEST(TextBlocks, Wrap) {
    struct Case {
        const char* name;
        std::string text;
        double limit;
        std::vector<std::string> want;
    };
    // The limit is inclusive: "aaa bbb" is 7 wide and fits in 7. Spaces vanish only where a line
    // breaks, and a final line feed yields an empty last line. For the closing punctuation, the
    // first two characters would fit in 2, but the full stop would then begin the next line, so
    // the break moves one character forward and the second character goes with it.
    const std::vector<Case> cases = {
        {"empty", "", 10, {""}},
        {"a word and a line feed", "word\n", 10, {"word", ""}},
        {"fits", "a b c", 10, {"a b c"}},
        {"breaks at the limit", "aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
        {"runs of spaces kept", "a   b", 10, {"a   b"}},
        {"trailing spaces kept", "a b  ", 10, {"a b  "}},
        {"a tab is one space", "a\tb", 10, {"a b"}},
        {"leading spaces stay before the first word", "  a", 10, {"  a"}},
        {"the gap goes at a break", "aaa   bbb", 5, {"aaa", "bbb"}},
        {"a word wider than the limit stands alone", "a bbbbbbbbbb c", 4, {"a", "bbbbbbbbbb", "c"}},
        {"Latin words are never cut", "abcdefgh", 3, {"abcdefgh"}},
        {"U+3000 does not separate", "ab\u3000cd", 10, {"ab\u3000cd"}},
        {"CJK breaks between characters",
         "\u65e5\u672c\u8a9e\u6587",
         2,
         {"\u65e5\u672c", "\u8a9e\u6587"}},
        {"not before closing punctuation",
         "\u65e5\u672c\u3002\u6587",
         2,
         {"\u65e5", "\u672c\u3002", "\u6587"}},
        {"line feeds always break", "a\n\nb", 10, {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocks::wrap(c.text, units, c.limit), c.want);
    }
    // The first piece of a line is never measured.
    std::vector<std::string> measured;
    // Records each string the wrap asks about, then answers as `units` does so that the result is
    // not disturbed.
    const auto spy = [&](std::string_view s) {
        measured.emplace_back(s);
        return units(s);
    };
    (void)blocks::wrap("one two", spy, 100);
    for (const auto& m : measured)
        EXPECT_NE(m, "one") << "measured alone";
}

TEST(TextBlocks, WrapEqualsMeasuringWholeLines) {
    // The wrap keeps a line's width as it grows; for an advance that adds up this equals
    // measuring every candidate line whole.
    const auto reference = [](std::string_view text, double limit) {
        std::vector<std::string> out;
        std::string line;
        bool emitted = false;
        std::size_t i = 0;
        std::size_t gap = 0;
        // Runs one step past the last character. The end test in the condition below must come
        // first, as it keeps text[i] from being read at that position.
        while (i <= text.size()) {
            if (i == text.size() || text[i] == ' ') {
                ++gap;
                ++i;
                continue;
            }
            std::size_t w = i;
            while (w < text.size() && text[w] != ' ')
                ++w;
            const std::string word(text.substr(i, w - i));
            // The gap holds all spaces since the last word, so runs of spaces count towards the
            // width.
            const std::string cand = line + std::string(gap, ' ') + word;
            // An empty line takes any word, even one wider than the limit; otherwise an overlong
            // word could never be placed.
            if (line.empty() || units(cand) <= limit) {
                line = cand;
            } else {
                out.push_back(line);
                emitted = true;
                // The new line starts with the bare word, so the gap at the break is dropped.
                line = word;
            }
            gap = 0;
            i = w;
        }
        // A text without words still gives one empty line.
        if (!line.empty() || !emitted) out.push_back(line);
        return out;
    };
    std::string text;
    // A fixed seed gives the same text on each run, and unsigned arithmetic wraps by definition.
    std::uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += std::string(1 + (seed >> 16) % 9, 'a' + static_cast<char>(i % 26));
        text += (seed >> 8) % 5 == 0 ? "  " : " ";
    }
    // The reference drops trailing spaces while the wrap keeps them, so the one or two spaces
    // after the last word have to go before the two are compared.
    text.pop_back();
    if (text.back() == ' ') text.pop_back();
    // The limits span both extremes: at 1 every word stands alone, and at 1e9 the whole text, at
    // most a few thousand characters, is one line.
    for (double limit : {1.0, 12.0, 30.0, 79.0, 1e9}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(blocks::wrap(text, units, limit), reference(text, limit));
    }
}

TEST(TextBlocks, StyleEquality) {
    blocks::BlockStyle a;
    EXPECT_EQ(a.align, blocks::kAlignUnset);
    EXPECT_EQ(a, blocks::BlockStyle{});
    blocks::BlockStyle b = a;
    b.ranges.push_back({0, 3, 12.0, quorvant_edit::Rgb{1, 0, 0}});
    EXPECT_NE(a, b);
    blocks::BlockStyle c = b; // a deep copy
    EXPECT_EQ(b, c);
    // Changing the copy must leave `b` alone, which the check on b.ranges[0] confirms.
    c.ranges[0].underline = true;
    EXPECT_NE(b, c);
    EXPECT_FALSE(b.ranges[0].underline);
    blocks::BlockStyle nan;
    nan.size = NAN;
    // Equality follows floating-point rules, so a style with a NaN size differs even from itself.
    EXPECT_NE(nan, nan);
    blocks::BlockStyle with_face;
    with_face.standard =
        blocks::StandardFace{true, quorvant_edit::added::types::Family::Times, false};
    EXPECT_NE(with_face, a);
    EXPECT_EQ(with_face, with_face);
}

TEST(TextBlocks, OfAPage) {
    // A page without text lists nothing; a page past the last passes the lines' error through.
    const Doc empty = edit_test::one_page();
    const auto none = blocks::text_blocks(empty, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto past = blocks::text_blocks(empty, 3);
    ASSERT_FALSE(past);
    // The page argument counts from 0 but the message counts from 1, so 3 is reported as page 4.
    EXPECT_EQ(past.error().message(), "page 4 does not exist");

    Doc doc = edit_test::one_page("/Resources " + resources());
    // The second line lies 14 points below the first at size 12 and joins its paragraph, with a
    // space put between the two. The heading, 86 points further down and set in size 20, becomes a
    // block of its own.
    edit_test::set_contents(
        doc, {edit_test::add_stream(doc, "BT /F1 12 Tf 72 700 Td (First paragraph) Tj "
                                         "0 -14 Td (goes on here.) Tj ET "
                                         "BT /F1 20 Tf 72 600 Td (Heading) Tj ET")});
    const auto got = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].text, "First paragraph goes on here.");
    EXPECT_EQ((*got)[0].rows.size(), 2u);
    EXPECT_EQ((*got)[1].text, "Heading");
    EXPECT_EQ((*got)[1].font_name, "Helvetica");
    EXPECT_DOUBLE_EQ((*got)[1].size, 20);
}

} // namespace

}  // namespace blocks_test
