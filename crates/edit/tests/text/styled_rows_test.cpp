// Preparing a paragraph of several looks: ranges checked and cut into runs, the wrap width, the
// width calibration, the rows that stay as they were and the rows whose scripts cannot be split.

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/styled.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include "line_maker.hpp"
#include "text_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace styled_rows_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace styled = quorvant_edit::text::regions::styled;
namespace blocks = quorvant_edit::text::blocks;
using blocks::BlockStyle;
using blocks::RangeStyle;
using blocks::StandardFace;
using blocks::TextBlock;
using quorvant_edit::added::types::Family;
using quorvant_edit::text::TextLine;

// NaN compares false with everything, so a limit written as "refuse if below or above" would let
// it through; the cases that use it check that it is refused as well.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// One message serves every refusal of ranges, so the tests below name the failing case themselves.
constexpr const char* kBadRanges = "text style ranges must be disjoint UTF-8 boundaries with "
                                   "finite formatting (at most 1024 ranges)";

// A range over the bytes from start up to but not including end, with no look set; callers add the
// attribute under test.
RangeStyle range(std::uint64_t start, std::uint64_t end) {
    RangeStyle r;
    r.start = start;
    r.end = end;
    return r;
}

// Encodes one code point in one, two or three bytes, which is enough up to U+FFFF. U+4E00, for
// example, gives E4 B8 80: the top four bits go into the first byte and six bits into each of the
// other two.
std::string utf8(char32_t c) {
    std::string s;
    const auto v = static_cast<std::uint32_t>(c);
    const auto byte = [&](std::uint32_t b) { s.push_back(static_cast<char>(b)); };
    if (v < 0x80) {
        byte(v);
    } else if (v < 0x800) {
        byte(0xC0 | (v >> 6));
        byte(0x80 | (v & 0x3F));
    } else {
        byte(0xE0 | (v >> 12));
        byte(0x80 | ((v >> 6) & 0x3F));
        byte(0x80 | (v & 0x3F));
    }
    return s;
}

// A page with one content stream and the fonts of resources(), among them F1, which is Helvetica.
// Tests that only need a document and a font draw a single "x".
Doc page_of(std::string_view content) {
    Doc doc = edit_test::one_page(fmt::format("/Resources {}", resources()));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// Each case differs from an acceptable style in one thing, so a refusal can be put down to it. The
// text is 11 bytes long, which makes 4 to 11 the last range that fits and 4 to 12 the first that
// does not.
TEST(StyledRanges, RefusalsAndWhatPasses) {
    // "aé" then text: é takes bytes 1 and 2.
    const std::string text = "a\xC3\xA9 bcdefgh";
    struct Case {
        const char* what;
        std::vector<RangeStyle> ranges;
        bool ok;
    };
    // The value helpers all use bytes 0 to 1, a valid place, so only the number decides the
    // outcome.
    auto sized = [](double size) {
        RangeStyle r = range(0, 1);
        r.size = size;
        return r;
    };
    // Only the middle component varies; the other two are in range, so a check of the first alone
    // would not pass these cases.
    auto coloured = [](double v) {
        RangeStyle r = range(0, 1);
        r.color = blocks::Rgb{0.5, v, 0.5};
        return r;
    };
    auto scaled = [](double v) {
        RangeStyle r = range(0, 1);
        r.scale = v;
        return r;
    };
    // The limits are inclusive where they can be reached: 14400 passes as a size and 14400.5 does
    // not, while 0 is refused. Minus zero passes as a colour because it compares equal to zero.
    // Ranges that touch, such as 0 to 4 and 4 to 9, share no byte and are disjoint in whatever
    // order they are listed.
    const std::vector<Case> cases = {
        {"none", {}, true},
        {"empty range", {range(3, 3)}, false},
        {"past the end", {range(4, 12)}, false},
        {"to the end", {range(4, 11)}, true},
        {"starts inside a character", {range(2, 4)}, false},
        {"ends inside a character", {range(0, 2)}, false},
        {"around the character", {range(1, 3)}, true},
        {"size 0", {sized(0)}, false},
        {"size 14400", {sized(14400)}, true},
        {"size 14400.5", {sized(14400.5)}, false},
        {"size NaN", {sized(kNaN)}, false},
        {"colour 1.2", {coloured(1.2)}, false},
        {"colour -0.1", {coloured(-0.1)}, false},
        {"colour -0.0", {coloured(-0.0)}, true},
        {"colour NaN", {coloured(kNaN)}, false},
        {"scale infinite", {scaled(INFINITY)}, false},
        {"touching", {range(0, 4), range(4, 9)}, true},
        {"touching, listed backwards", {range(4, 9), range(0, 4)}, true},
        {"overlapping", {range(0, 5), range(4, 9)}, false},
        {"overlapping, listed backwards", {range(4, 9), range(0, 5)}, false},
    };
    for (const Case& c : cases) {
        BlockStyle style;
        style.ranges = c.ranges;
        const auto got = styled::validated_ranges(style, text);
        EXPECT_EQ(got.has_value(), c.ok) << c.what;
        if (!got) {
            EXPECT_EQ(got.error().message(), kBadRanges) << c.what;
        }
    }
}

TEST(StyledRanges, SortedStablyAndAtMost1024) {
    BlockStyle style;
    // Listed as 5, 0, 3, so the sorted order must be the second, third and first element.
    style.ranges = {range(5, 6), range(0, 1), range(3, 3 + 1)};
    const auto got = styled::validated_ranges(style, "0123456789");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);
    // The result holds pointers into the style's own list, not copies. The style must therefore
    // outlive it, and its list must not be changed in the meantime.
    EXPECT_EQ((*got)[0], &style.ranges[1]);
    EXPECT_EQ((*got)[1], &style.ranges[2]);
    EXPECT_EQ((*got)[2], &style.ranges[0]);

    // With 1025 ranges the last is 2048 to 2049, still inside the text, so the count alone causes
    // the refusal.
    const std::string text(2050, 'x');
    for (std::size_t n : {1024u, 1025u}) {
        BlockStyle many;
        for (std::size_t i = 0; i < n; ++i)
            many.ranges.push_back(range(2 * i, 2 * i + 1));
        EXPECT_EQ(styled::validated_ranges(many, text).has_value(), n == 1024) << n;
    }
}

// A paragraph of one line "Hello wonderful world" on a page, read back as its lines.
struct OneLine {
    // Declared first and so built first: the constructor reads the lines and the block from it.
    Doc doc = page_of("BT /F1 10 Tf 72 700 Td (Hello wonderful world) Tj ET");
    std::vector<TextLine> lines;
    TextBlock block;
    OneLine() {
        // The member has the same name as the namespace, but a name before "::" is looked up only
        // among namespaces, types and templates, so the call still reaches the namespace.
        lines = *lines::text_lines(doc, 0);
        block = blocks::text_blocks(doc, 0)->at(0);
    }
};

// The range covers "wonderful" and sets nearly every attribute at once. The text is cut into three
// pieces, of which only the middle one gets a new run; both others point back at run 0, the page's
// own line.
TEST(StyledRuns, CutsAtRangesAndGivesStyledPiecesRunsOfTheirOwn) {
    OneLine p;
    ASSERT_EQ(p.lines.size(), 1u);
    const std::string text = p.block.line_text;
    ASSERT_EQ(text, "Hello wonderful world");

    BlockStyle style;
    RangeStyle bold = range(6, 15);
    bold.standard = StandardFace{true, Family::Times, true};
    bold.size = 14;
    bold.color = blocks::Rgb{1, 0, 0};
    bold.char_spacing = 2;
    bold.scale = 500;
    bold.underline = true;
    style.ranges = {bold};
    auto sorted = styled::validated_ranges(style, text);
    ASSERT_TRUE(sorted);
    // The runs come with two maps keyed by run index, one to the range behind a run and one to its
    // underline. The first holds pointers into the style, so the style has to stay alive while
    // they are used.
    const auto out = styled::styled_runs(text, p.block, p.lines, p.lines[0], style, *sorted);
    ASSERT_EQ(out.runs.size(), 2u);
    // Each segment is start, end and run: "Hello " is 0 to 6, "wonderful" 6 to 15 and " world" 15
    // to 21. Together they cover the text without gaps.
    const std::vector<styled::Segment> want = {{0, 6, 0}, {6, 15, 1}, {15, 21, 0}};
    EXPECT_EQ(out.segments, want);
    const TextLine& run = out.runs[1];
    EXPECT_EQ(run.font_key, "QVRangeTimesBoldItalic");
    EXPECT_EQ(run.base_font, "Times-BoldItalic");
    EXPECT_TRUE(run.bold);
    EXPECT_TRUE(run.italic);
    EXPECT_EQ(run.size, 14);
    ASSERT_EQ(run.origin.state.fill_ops.size(), 1u);
    EXPECT_EQ(run.origin.state.fill_ops[0].name, "rg");
    // Spacing is asked for in page units but kept in the text state's own, so it is divided by the
    // line's vertical scale; the floor of 1e-6 avoids a division by zero.
    EXPECT_NEAR(run.origin.state.char_spacing, 2 / std::max(run.y_scale, 1e-6), 1e-12);
    // A range gives its scale in percent and the state holds a factor, so 500 becomes 5.
    EXPECT_EQ(run.origin.state.scale, 5);
    EXPECT_EQ(out.range_of.at(1), &style.ranges[0]);
    EXPECT_TRUE(out.underline_of.at(1));
    // The page's own line is left as it was.
    EXPECT_EQ(out.runs[0].font_key, "F1");
    EXPECT_EQ(out.runs[0].origin.state.scale, p.lines[0].origin.state.scale);
}

// A range's font decides the resource key and its standard face decides the base font, even when
// both are given. The scale is held between 0.1 and 10: 5000 percent would be 50 and becomes 10, 1
// percent would be 0.01 and becomes 0.1.
TEST(StyledRuns, FacesKeysAndScales) {
    OneLine p;
    const std::string text = p.block.line_text;
    struct Case {
        const char* what;
        std::optional<StandardFace> face;
        std::optional<std::string> font;
        std::optional<double> scale;
        const char* key;
        const char* base;
        double want_scale;
    };
    // The scale of the page's line, which a range without a scale must hand on unchanged.
    const double own = p.lines[0].origin.state.scale;
    const std::vector<Case> cases = {
        {"Helvetica",
         StandardFace{false, Family::Helvetica, false},
         {},
         {},
         "QVRangeHelvetica",
         "Helvetica",
         own},
        {"with a font",
         StandardFace{true, Family::Times, true},
         "F7",
         {},
         "F7",
         "Times-BoldItalic",
         own},
        {"font alone", {}, "F7", 5000, "F7", "Helvetica", 10},
        {"scale 1", {}, {}, 1, "F1", "Helvetica", 0.1},
    };
    for (const Case& c : cases) {
        BlockStyle style;
        RangeStyle r = range(0, 5);
        r.standard = c.face;
        r.font = c.font;
        r.scale = c.scale;
        style.ranges = {r};
        auto sorted = styled::validated_ranges(style, text);
        ASSERT_TRUE(sorted);
        const auto out = styled::styled_runs(text, p.block, p.lines, p.lines[0], style, *sorted);
        // The page's line and one new run for the range; the rest of the text needs none.
        ASSERT_EQ(out.runs.size(), 2u) << c.what;
        EXPECT_EQ(out.runs[1].font_key, c.key) << c.what;
        EXPECT_EQ(out.runs[1].base_font, c.base) << c.what;
        EXPECT_EQ(out.runs[1].origin.state.scale, c.want_scale) << c.what;
        EXPECT_TRUE(out.underline_of.empty()) << c.what;
    }
}

// Bold is set for the whole paragraph and the range sets nothing, yet it still cuts the text into
// 0 to 4, 4 to 5 and 5 to 7. The page's font is Courier-Oblique, so the chosen face has to keep
// both the family and the slant and add only the weight.
TEST(StyledRuns, StyleBoldGivesEverySegmentItsOwnRun) {
    Doc doc = edit_test::one_page(
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique "
        "/Encoding /WinAnsiEncoding >> >> >>");
    edit_test::set_contents(doc,
                            {edit_test::add_stream(doc, "BT /F1 10 Tf 72 700 Td (abc def) Tj ET")});
    const auto page_lines = *lines::text_lines(doc, 0);
    const TextBlock block = blocks::text_blocks(doc, 0)->at(0);
    ASSERT_TRUE(page_lines.at(0).italic);
    BlockStyle style;
    style.bold = true;
    style.ranges = {range(4, 5)};
    auto sorted = styled::validated_ranges(style, block.line_text);
    ASSERT_TRUE(sorted);
    const auto out =
        styled::styled_runs(block.line_text, block, page_lines, page_lines[0], style, *sorted);
    ASSERT_EQ(out.segments.size(), 3u);
    for (const auto& s : out.segments) {
        // Run 0 stays as the page's line, so restyled segments start at 1.
        ASSERT_GE(s.run, 1u);
        EXPECT_EQ(out.runs.at(s.run).font_key, "QVRangeCourierBoldOblique");
        EXPECT_EQ(out.runs.at(s.run).base_font, "Courier-BoldOblique");
    }
    // Only the piece under a range is mapped to it.
    EXPECT_EQ(out.range_of.size(), 1u);
    // That is the middle segment, 4 to 5; the other two are bold through the paragraph's style and
    // have no range behind them.
    EXPECT_EQ(out.range_of.begin()->first, out.segments[1].run);
}

// From x = 72 there are 540 units to the crop box's edge, and the expected 504 is 36 less. A move
// by 100 takes as much off, giving 404. A move by 500 would leave 4, less than the paragraph's own
// 100, so that width is kept.
TEST(StyledGeometry, WrapWidthsAndRefusals) {
    // A crop box ending at 612; the paragraph is 100 wide at x0 = 72.
    Doc doc = page_of("BT /F1 10 Tf 72 700 Td (x) Tj ET");
    const auto record = lines::page_dict(doc, 0);
    ASSERT_TRUE(record);
    // Built by hand rather than read from the page, so that the row count, the visibility and the
    // box can be varied separately.
    TextBlock one;
    one.bounds = {72, 700, 172, 710};
    one.rows = {{0}};
    one.all_invisible = false;
    TextBlock two = one;
    two.rows = {{0}, {1}};
    struct Case {
        const char* what;
        const TextBlock* block;
        std::optional<double> width;
        std::optional<std::pair<double, double>> offset;
        double want;
    };
    // Like a single row, a wholly invisible paragraph may grow, although it has two rows.
    TextBlock invisible_two = two;
    invisible_two.all_invisible = true;
    TextBlock unmeasured = one;
    unmeasured.bounds = {kNaN, 700, kNaN, 710};
    // A width that is asked for wins over the measured one but is held between 1 and 14400, as the
    // cases with 20000 and 0.5 show.
    const std::vector<Case> cases = {
        {"one row grows to the crop box", &one, {}, {}, 504},
        {"moved right, less room", &one, {}, std::pair{100.0, -5.0}, 404},
        {"no room: keeps its own width", &one, {}, std::pair{500.0, 0.0}, 100},
        {"two rows keep theirs", &two, {}, {}, 100},
        {"all invisible grows", &invisible_two, {}, {}, 504},
        {"width 20000", &two, 20000, {}, 14400},
        {"width 0.5", &two, 0.5, {}, 1},
        {"no measurable box: as wide as allowed", &unmeasured, {}, {}, 14400},
    };
    for (const Case& c : cases) {
        BlockStyle style;
        style.width = c.width;
        style.offset = c.offset;
        const auto g = styled::paragraph_geometry(doc, *record, *c.block, style);
        ASSERT_TRUE(g) << c.what;
        EXPECT_DOUBLE_EQ(g->width, c.want) << c.what;
        if (c.offset) {
            // The move is handed on exactly as given; it affects the width but is not itself
            // limited.
            EXPECT_EQ(std::pair(g->dx, g->dy), *c.offset) << c.what;
        }
    }

    // Gives the error's message, or an empty string when the style is accepted, which is how the
    // last check below shows acceptance.
    const auto refused = [&](BlockStyle style) {
        const auto g = styled::paragraph_geometry(doc, *record, one, style);
        return g ? std::string() : g.error().message();
    };
    const std::string formatting = "the paragraph's formatting must use finite numbers";
    BlockStyle s;
    s.size = kNaN;
    EXPECT_EQ(refused(s), formatting);
    // Every check starts from an empty style, so that a value left over from the one before cannot
    // cause the refusal.
    s = {};
    s.color = blocks::Rgb{0, INFINITY, 0};
    EXPECT_EQ(refused(s), formatting);
    s = {};
    s.width = INFINITY;
    EXPECT_EQ(refused(s), formatting);
    s = {};
    s.line_spacing = kNaN;
    // Both the spacing and the move are bad here, so the message tells which of the two is looked
    // at first.
    s.offset = std::pair{kNaN, 0.0};
    EXPECT_EQ(refused(s), formatting) << "the formatting is checked before the move";
    s = {};
    s.offset = std::pair{0.0, INFINITY};
    EXPECT_EQ(refused(s), "the paragraph's position and width must be finite");
    s = {};
    s.cover = blocks::Rgb{kNaN, 0, 0};
    EXPECT_EQ(refused(s), "") << "the cover is not the paragraph's formatting";
}

// The factor is the width a run was drawn at divided by the width its font's metrics give, held
// between 0.5 and 2. It is 1 when the look of the run was chosen anew, since the old drawing then
// says nothing about the new font.
TEST(StyledCalibration, OldDrawnWidthOverTheFontsWidth) {
    OneLine p;
    const std::string fonts_text = resources();
    const quorvant_cos::Dict res = dict(fonts_text);
    const quorvant_cos::Dict fonts = *res.get("Font")->as_dict();
    const auto helvetica =
        quorvant_fonts::pdf::Metrics::from_dict(p.doc, *fonts.get("F1")->as_dict());
    const styled::MetricsByKey metrics{{"F1", helvetica}};

    // The real line drawn in its own font's widths: factor 1.
    std::vector<TextLine> runs = {p.lines[0]};
    // The width as the page draws it, from the left to the right edge of the line's box.
    const double drawn = runs[0].bounds[2] - runs[0].bounds[0];
    struct Case {
        const char* what;
        double drawn_width;
        double want;
    };
    // Four times the drawn width would give 4 and is held at 2; a tenth of it would give 0.1 and
    // is held at 0.5.
    const std::vector<Case> cases = {
        {"as drawn", drawn, 1.0},
        {"computed twice as wide", drawn / 2, 0.5},
        {"computed at a quarter: clamped", drawn * 4, 2.0},
        {"computed at a tenth of it: clamped", drawn / 10, 0.5},
    };
    for (const Case& c : cases) {
        // Only the right edge moves. Text and font stay the same, so the computed width does too,
        // and the factor follows the box alone.
        runs[0].bounds[2] = runs[0].bounds[0] + c.drawn_width;
        styled::SpaceWidths spaces(p.doc, fonts);
        const auto f = styled::calibration_factors(runs, metrics, std::nullopt, {}, spaces);
        ASSERT_EQ(f.size(), 1u) << c.what;
        EXPECT_NEAR(f.at(0), c.want, 0.01) << c.what;
    }

    // A chosen font for the paragraph, or a chosen face or font for the run: 1.
    runs[0].bounds[2] = runs[0].bounds[0] + drawn * 4;
    styled::SpaceWidths spaces(p.doc, fonts);
    // Naming F1 counts as a choice even though the run is already in F1.
    EXPECT_EQ(styled::calibration_factors(runs, metrics, std::string("F1"), {}, spaces).at(0), 1);
    RangeStyle chosen = range(0, 1);
    chosen.font = "F1";
    EXPECT_EQ(
        styled::calibration_factors(runs, metrics, std::nullopt, {{0, &chosen}}, spaces).at(0), 1);
    // A colour leaves the widths as they are, so the run keeps its factor, unlike the run with a
    // font of its own.
    RangeStyle coloured = range(0, 1);
    coloured.color = blocks::Rgb{1, 0, 0};
    EXPECT_EQ(
        styled::calibration_factors(runs, metrics, std::nullopt, {{0, &coloured}}, spaces).at(0),
        2);
    // A run whose font is not measured gets no factor.
    runs[0].font_key = "F9";
    EXPECT_TRUE(styled::calibration_factors(runs, metrics, std::nullopt, {}, spaces).empty());
}

// The result holds one flag for each new row, true when the row still has the same text as an old
// row and breaks where that one did. Rows are matched from the changed place outwards, so an
// insertion shifts the later offsets without touching those rows.
TEST(StyledRows, UntouchedAfterAppendingAndInserting) {
    TextBlock block;
    block.line_text = "first row\nsecond row\nthird";
    block.rows = {{0}, {1}, {2}};
    using Rows = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* what;
        std::string text;
        Rows rows;
        std::vector<bool> want;
    };
    // With one letter inserted, "second row" moves from 10 to 20 to 11 to 21 and still counts as
    // untouched. When the first row breaks at 5 instead of 9, the second row starts early and is
    // touched too, while the third keeps its place.
    const std::vector<Case> cases = {
        {"unchanged", block.line_text, {{0, 9}, {10, 20}, {21, 26}}, {true, true, true}},
        {"appended to the last row",
         "first row\nsecond row\nthird one",
         {{0, 9}, {10, 20}, {21, 30}},
         {true, true, false}},
        {"one character inserted in the first row",
         "first grow\nsecond row\nthird",
         {{0, 10}, {11, 21}, {22, 27}},
         {false, true, true}},
        {"rows broken elsewhere",
         block.line_text,
         {{0, 5}, {6, 20}, {21, 26}},
         {false, false, true}},
        {"an extra row",
         "first row\nsecond row\nthird\nfourth",
         {{0, 9}, {10, 20}, {21, 26}, {27, 33}},
         {true, true, true, false}},
        {"an empty row", "\nsecond row\nthird", {{0, 0}, {1, 11}, {12, 17}}, {false, true, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(styled::untouched_rows(block, c.text, c.rows), c.want) << c.what;
    }
    // The paragraph's rows disagree with its lines' text: every row is touched.
    TextBlock odd = block;
    // Two rows against three lines of text cannot be paired, so nothing may be kept; there are
    // still three flags, one for each new row.
    odd.rows = {{0}, {1}};
    EXPECT_EQ(styled::untouched_rows(odd, block.line_text, cases[0].rows),
              (std::vector<bool>{false, false, false}));
    // Characters, not bytes: an accent earlier in the row shifts nothing.
    TextBlock accented;
    accented.line_text = "caf\xC3\xA9\nnext";
    accented.rows = {{0}, {1}};
    EXPECT_EQ(styled::untouched_rows(accented, "caf\xC3\xA9!\nnext", Rows{{0, 5}, {6, 10}}),
              (std::vector<bool>{false, true}));
}

// Letters that take their shape or order from their neighbours must share both run and font with
// them, or the row is refused. The cases mark the limits of that rule: a change of font at a space
// or between two scripts is accepted, and Latin may change at every letter.
TEST(StyledRows, ContextualTextAcrossRunsOrFonts) {
    using styled::PreparedChar;
    // Builds a row by pairing each character with its run index and font, so the list of looks
    // must be at least as long as the text.
    const auto row = [](std::u32string_view chars,
                        std::vector<std::pair<std::size_t, const char*>> looks) {
        std::vector<PreparedChar> out;
        for (std::size_t i = 0; i < chars.size(); ++i)
            out.push_back({chars[i], looks[i].first, looks[i].second});
        return out;
    };
    const std::u32string hebrew = U"\u05E9\u05DC\u05D5\u05DD";
    // The first row changes only its font and the second only its run, to show that either
    // difference is enough for a refusal.
    const auto two_fonts = row(hebrew, {{0, "F1"}, {0, "F1"}, {0, "F2"}, {0, "F2"}});
    const auto two_runs = row(hebrew, {{0, "F1"}, {0, "F1"}, {3, "F1"}, {3, "F1"}});
    const auto uniform = row(hebrew, {{2, "F1"}, {2, "F1"}, {2, "F1"}, {2, "F1"}});
    const auto latin = row(U"abcd", {{0, "F1"}, {1, "F2"}, {0, "F1"}, {1, "F2"}});
    // The joiner is in run 0 and the letter after it in run 1, so the change falls right beside
    // the joiner; this is refused although both letters are Latin.
    const auto joiner = row(U"a\u200Db", {{0, "F1"}, {0, "F1"}, {1, "F1"}});
    const std::string mixed =
        "contextual/bidi text across font or style boundaries needs a uniform full-face row; "
        "mixed contextual runs are not yet supported";
    struct Case {
        const char* what;
        std::vector<std::vector<PreparedChar>> rows;
        std::vector<bool> untouched;
        bool ok;
    };
    // An untouched row is not rewritten, so it may hold what would otherwise be refused. Only as
    // many rows are checked as there are flags, which is why the joiner row passes when a single
    // flag is given.
    const std::vector<Case> cases = {
        {"Hebrew in two fonts", {two_fonts}, {false}, false},
        {"Hebrew in two runs", {two_runs}, {false}, false},
        {"Hebrew in one run and font", {uniform}, {false}, true},
        {"an untouched row holds anything", {two_fonts}, {true}, true},
        {"Latin across fonts", {latin}, {false}, true},
        {"a Latin word then a Hebrew word in another font",
         {row(U"ab \u05E9\u05DC", {{0, "F1"}, {0, "F1"}, {0, "F1"}, {0, "F2"}, {0, "F2"}})},
         {false},
         true},
        {"Arabic touching Hebrew in another font",
         {row(U"\u0645\u05E9", {{0, "F1"}, {0, "F2"}})},
         {false},
         true},
        {"a joiner across runs", {latin, joiner}, {false, false}, false},
        {"rows past the flags are not looked at", {latin, joiner}, {false}, true},
        {"an empty row", {{}}, {false}, true},
    };
    for (const Case& c : cases) {
        const auto got = styled::validate_contextual_rows(c.rows, c.untouched);
        EXPECT_EQ(got.has_value(), c.ok) << c.what;
        if (!got) {
            EXPECT_EQ(got.error().message(), mixed) << c.what;
        }
    }
}

namespace prep {

using styled::PreparedChar;

// The inputs of one preparation over a page with Helvetica as F1, which each test adjusts.
struct Prep {
    Doc doc = page_of("BT /F1 10 Tf 72 700 Td (x) Tj ET");
    // A copy that belongs to this object. Preparation adds the fonts it brings in here and their
    // widths to the metrics, and the tests look in both places for them.
    quorvant_cos::Dict fonts = *dict(resources()).get("Font")->as_dict();
    styled::MetricsByKey metrics;
    std::vector<TextLine> runs;
    BlockStyle style;
    // Maps a run index to the range that styles it. The pointers are not owned, so a test keeps
    // its range alive until after the call.
    std::map<std::size_t, const RangeStyle*> ranges;
    Prep() {
        metrics.emplace("F1",
                        quorvant_fonts::pdf::Metrics::from_dict(doc, *fonts.get("F1")->as_dict()));
        runs.push_back(make_line("x", 72, 700));
    }
    // Without segments the whole text is one segment in run 0. The last argument sets how many
    // characters one Type 3 font may take before the next is begun. The first run also serves as
    // the default run.
    quorvant_edit::Result<styled::PreparedText> run(std::string_view text,
                                                    std::vector<styled::Segment> segments = {},
                                                    std::size_t codes = 240) {
        if (segments.empty()) segments = {{0, text.size(), 0}};
        return styled::CharacterPreparation{
            std::move(segments), doc, runs, runs[0], text, style, ranges, fonts, metrics, codes}
            .prepare();
    }
};

std::u32string chars_of(const styled::PreparedText& p) {
    std::u32string out;
    for (const auto& c : p.chars)
        out.push_back(c.ch);
    return out;
}

// A pair of carriage return and line feed stays as two characters, while a lone carriage return
// becomes a line feed. Both take the run's font without asking whether it can show them.
TEST(StyledPreparation, LineBreaksAndInvalidSegments) {
    Prep p;
    p.runs[0].font_key = "F9"; // not measured: line breaks take it unchecked
    auto crlf = p.run("a\r\nb");
    ASSERT_TRUE(crlf) << crlf.error().message();
    EXPECT_EQ(chars_of(*crlf), U"a\r\nb");
    EXPECT_EQ(crlf->chars[1].font, "F9");
    EXPECT_EQ(crlf->chars[2].font, "F9");
    auto lone = p.run("a\rb");
    ASSERT_TRUE(lone);
    EXPECT_EQ(chars_of(*lone), U"a\nb");

    Prep q;
    const std::string text = "a\xC3\xA9z";
    // The text is four bytes: the first segment starts inside the accented letter, the second runs
    // past the end, the third is empty and the fourth is reversed. Each is skipped without an
    // error, so no characters come out.
    auto invalid = q.run(text, {{2, 3, 0}, {0, 5, 0}, {3, 3, 0}, {3, 1, 0}});
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(invalid->chars.empty());
    EXPECT_FALSE(invalid->substitute);
    // A run index past the runs uses the default run and keeps its index.
    auto past = q.run(text, {{0, 4, 7}});
    ASSERT_TRUE(past);
    ASSERT_EQ(past->chars.size(), 3u);
    EXPECT_EQ(past->chars[0], (PreparedChar{U'a', 7, "F1"}));
    EXPECT_EQ(past->chars[1], (PreparedChar{U'\u00E9', 7, "F1"}));
    EXPECT_FALSE(past->substitute) << "the page's own font is no substitute";
}

// With a font chosen by name no other is tried: F1 could show "a", yet the missing F7 is an error.
// The message gives the first character that could not be shown.
TEST(StyledPreparation, AnExplicitFontIsTheOnlyOneTried) {
    Prep p;
    p.style.font = "F7";
    auto missing = p.run("ab");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "the selected font resource F7 cannot show U+0061");

    Prep q;
    RangeStyle r = range(0, 1);
    r.font = "F1";
    // Run 0 now has a font from a range and another from the paragraph; since only F1 exists,
    // success shows that the range's was taken.
    q.ranges[0] = &r;
    q.style.font = "F7"; // the range's font comes first
    auto cannot = q.run("a\u3042");
    ASSERT_FALSE(cannot);
    EXPECT_EQ(cannot.error().message(), "the selected font resource F1 cannot show U+3042");
    auto fine = q.run("ab c");
    ASSERT_TRUE(fine);
    for (const auto& c : fine->chars)
        EXPECT_EQ(c.font, "F1");
}

// With no metrics nothing on the page can be used, so a standard font is added. Its family comes
// from the run's base font and its weight and slant from the run's flags, which is how Times-Roman
// leads to Times-BoldItalic.
TEST(StyledPreparation, StandardFontForWhatThePageCannotShow) {
    Prep p;
    p.metrics.clear();
    p.runs[0].base_font = "Times-Roman";
    p.runs[0].bold = true;
    p.runs[0].italic = true;
    auto got = p.run("a\tb");
    ASSERT_TRUE(got) << got.error().message();
    for (const auto& c : got->chars)
        EXPECT_EQ(c.font, "QVEdTimesBoldItalic");
    EXPECT_EQ(got->substitute, "Times-BoldItalic");
    const auto* d = p.fonts.get("QVEdTimesBoldItalic")->as_dict();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->get("Encoding")->as_name(), "WinAnsiEncoding");
    // The new font is measured at once, so later characters and steps find it like a font of the
    // page.
    EXPECT_TRUE(p.metrics.contains("QVEdTimesBoldItalic"));
}

TEST(StyledPreparation, SameFaceFirstThenAFaceEmbeddedOnce) {
    // A second font of the run's face serves a character its own font lacks.
    Prep p;
    p.runs[0].font_key = "F9";
    // The tag before the plus sign is ignored when faces are compared, so this run matches F1,
    // which is plain Helvetica.
    p.runs[0].base_font = "ABCDEF+Helvetica";
    auto same = p.run("ab");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->chars[0].font, "F1");

    // Hebrew in a run of a compiled-in face's name: the face goes in whole, once.
    Prep q;
    q.metrics.clear();
    q.runs[0].font_key = "F9";
    // The name is matched to the face "Noto Sans Hebrew" in spite of the tag and the missing
    // spaces.
    q.runs[0].base_font = "GHIJKL+NotoSansHebrew";
    const std::size_t before = q.fonts.size();
    auto embedded = q.run("\u05E9\u05DC\u05D5\u05DD");
    ASSERT_TRUE(embedded) << embedded.error().message();
    const std::string name = embedded->chars[0].font;
    EXPECT_TRUE(name.starts_with("QVFull")) << name << " " << embedded->substitute.value_or("");
    for (const auto& c : embedded->chars)
        EXPECT_EQ(c.font, name);
    // Four characters add a single font: the first one embeds the face and the others use it.
    EXPECT_EQ(q.fonts.size(), before + 1);
    EXPECT_TRUE(q.metrics.contains(name));
    // The run gets its own face back, so nothing is reported as substituted.
    EXPECT_FALSE(embedded->substitute);
}

TEST(StyledPreparation, Type3GlyphsGroupedCodedAndLimited) {
    // Japanese in a Latin paragraph whose fonts lack it: Type 3 glyphs from a compiled-in face.
    Prep p;
    // The repeated character and its neighbour share one Type 3 font, and the accented letter at
    // the end goes back to F1: the choice is made for each character, not for the rest of the run.
    auto jp = p.run("a\u3042\u3044\u3042\u00E9");
    ASSERT_TRUE(jp) << jp.error().message();
    ASSERT_EQ(jp->chars.size(), 5u);
    EXPECT_EQ(jp->chars[0].font, "F1");
    EXPECT_EQ(jp->chars[4].font, "F1");
    const std::string t3 = jp->chars[1].font;
    ASSERT_FALSE(t3.empty());
    EXPECT_EQ(jp->chars[2].font, t3);
    EXPECT_EQ(jp->chars[3].font, t3);
    ASSERT_TRUE(p.fonts.get(t3));
    EXPECT_TRUE(p.metrics.contains(t3));
    EXPECT_EQ(jp->substitute, "IPAex Mincho");

    // After a Type 3 character a standard font is used; the group still names the substitute.
    Prep q;
    // Without metrics the Latin letter needs a font as well. It gets a standard one, yet the name
    // reported is still that of the face behind the Type 3 glyph.
    q.metrics.clear();
    auto mixed = q.run("\u3042a");
    ASSERT_TRUE(mixed) << mixed.error().message();
    EXPECT_EQ(mixed->chars[1].font, "QVEdHelvetica");
    EXPECT_EQ(mixed->substitute, "IPAex Mincho");

    // Characters the Japanese face draws.
    const quorvant_edit::text::fallback::Face* mincho = nullptr;
    for (const auto* f : quorvant_edit::text::fallback::fallback_faces())
        if (f && f->family == "IPAex Mincho") mincho = f;
    ASSERT_TRUE(mincho);
    std::vector<std::string> drawn;
    // Collects characters in code order and passes over those the face lacks, since they would be
    // drawn from elsewhere and upset the counts below.
    for (char32_t c = 0x4E00; drawn.size() < 242 && c < 0x9FFF; ++c)
        if (quorvant_fonts::embedding::covers(mincho->data, utf8(c))) drawn.push_back(utf8(c));
    ASSERT_EQ(drawn.size(), 242u);

    // One glyph per font: 64 glyphs in all, the 65th refused.
    std::string cjk;
    for (std::size_t i = 0; i < 64; ++i)
        cjk += drawn[i];
    Prep r;
    // A limit of 0 characters still gives each font one glyph, so 64 characters make 64 fonts;
    // with one more the whole preparation is refused.
    auto limit = r.run(cjk, {}, 0);
    ASSERT_TRUE(limit) << limit.error().message();
    std::set<std::string> names;
    for (const auto& c : limit->chars)
        names.insert(c.font);
    EXPECT_EQ(names.size(), 64u);
    Prep s;
    const std::string over = cjk + drawn[64];
    auto refused = s.run(over, {}, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the replacement needs more than 64 fallback glyphs; "
                                         "edit a smaller paragraph or load a complete font");

    // The 241st distinct character lands in the group's second font.
    std::string many;
    for (std::size_t i = 0; i < 241; ++i)
        many += drawn[i];
    Prep t;
    // Although 1000 characters per font are asked for, a font takes no more than 240: indices 0
    // and 239 share one and index 240 begins the next.
    auto wide = t.run(many, {}, 1000);
    ASSERT_TRUE(wide) << wide.error().message();
    EXPECT_EQ(wide->chars[0].font, wide->chars[239].font);
    EXPECT_NE(wide->chars[240].font, wide->chars[0].font);
}

} // namespace prep

namespace rows {

using styled::PreparedChar;

// Every character gets run 0 and the same font, so rows made from it differ only in text and font.
std::vector<PreparedChar> prepared(std::u32string_view text, std::string font = "F1") {
    std::vector<PreparedChar> out;
    for (char32_t c : text)
        out.push_back({c, 0, font});
    return out;
}

std::vector<std::u32string> texts_of(const styled::WrappedRows& w) {
    std::vector<std::u32string> out;
    for (const auto& r : w.rows) {
        std::u32string s;
        for (const auto& c : r)
            s.push_back(c.ch);
        out.push_back(s);
    }
    return out;
}

// The width function counts 10 for each character, so the expected rows can be worked out by hand.
// The space at which a row breaks belongs to neither row: "abc def" gives 0 to 3 and 4 to 7.
TEST(StyledWrap, RowBreakingCases) {
    // Every character 10 wide.
    const styled::StyledWidth ten = [](std::span<const PreparedChar> cs) {
        return quorvant_edit::Result<double>(10.0 * static_cast<double>(cs.size()));
    };
    using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* what;
        std::u32string text;
        double width;
        std::vector<std::u32string> rows;
        Ranges ranges;
        // The share of the spaces' width that a row may give up to keep one more word; 0 means
        // that spaces are never narrowed.
        double space_give = 0.0;
    };
    // A row may exceed the width by 0.5: 70 fits into 69.5 but not into 69.4. In the CJK case two
    // characters fit into 25, but the comma would then begin the next row, so the character before
    // it moves down with it. At a width of 72 even the narrowed 73.3 is too much, so the last word
    // goes.
    const std::vector<Case> cases = {
        {"two words, room for one", U"abc def", 35, {U"abc", U"def"}, {{0, 3}, {4, 7}}},
        {"0.5 beyond still fits", U"abc def", 69.5, {U"abc def"}, {{0, 7}}},
        {"just beyond that breaks", U"abc def", 69.4, {U"abc", U"def"}, {{0, 3}, {4, 7}}},
        {"a word wider than the width stands alone",
         U"a abcdefgh b",
         30,
         {U"a", U"abcdefgh", U"b"},
         {{0, 1}, {2, 10}, {11, 12}}},
        {"a final line feed adds no row", U"ab\n", 100, {U"ab"}, {{0, 2}}},
        {"two line feeds give an empty row",
         U"ab\n\ncd",
         100,
         {U"ab", U"", U"cd"},
         {{0, 2}, {3, 3}, {4, 6}}},
        {"white space before a line feed stays",
         U"ab \ncd ",
         100,
         {U"ab ", U"cd "},
         {{0, 3}, {4, 7}}},
        {"CJK breaks between characters, never before U+3001",
         U"\u65E5\u672C\u3001\u8A9E",
         25,
         {U"\u65E5", U"\u672C\u3001", U"\u8A9E"},
         {{0, 1}, {1, 3}, {3, 4}}},
        // 80 wide with 20 of spaces: giving up a third of them leaves 73.3.
        {"narrowed spaces keep the last word", U"ab cd ef", 74, {U"ab cd ef"}, {{0, 8}}, 1.0 / 3},
        {"without narrowing it breaks", U"ab cd ef", 74, {U"ab cd", U"ef"}, {{0, 5}, {6, 8}}},
        {"narrowing goes no further than its share",
         U"ab cd ef",
         72,
         {U"ab cd", U"ef"},
         {{0, 5}, {6, 8}},
         1.0 / 3},
    };
    for (const Case& c : cases) {
        const auto chars = prepared(c.text);
        const auto got = styled::wrap_styled_rows(chars, ten, c.width, c.space_give);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(texts_of(*got), c.rows) << c.what;
        EXPECT_EQ(got->ranges, c.ranges) << c.what;
    }
    // A width that cannot be measured ends the wrapping with its error.
    const styled::StyledWidth refusing = [](std::span<const PreparedChar>) {
        // The function fails on any row, so the wrapping cannot go on with a guessed width and
        // must hand the error back.
        return quorvant_edit::Result<double>(
            std::unexpected(quorvant_edit::EditError::message_of("no")));
    };
    EXPECT_FALSE(styled::wrap_styled_rows(prepared(U"ab"), refusing, 100));
}

TEST(StyledPageFonts, MissingFontsAndTheFirst256) {
    Doc doc = page_of("BT /F1 10 Tf 72 700 Td (x) Tj ET");
    std::vector<TextLine> runs = {make_line("x", 72, 700)};
    // A run like those made for a range: its key is not among the page's fonts, so it must be
    // added from its base font.
    TextLine range_run = runs[0];
    range_run.font_key = "QVRangeTimesBold";
    range_run.base_font = "Times-Bold";
    runs.push_back(range_run);
    // The Font entry is a number, not a dictionary. That counts as having no fonts, and only the
    // range's face ends up in the resources.
    const auto none = styled::page_font_metrics(doc, dict("<< /Font 5 >>"), {}, runs);
    EXPECT_EQ(none.resources.size(), 1u);
    ASSERT_TRUE(none.metrics.contains("QVRangeTimesBold"));
    EXPECT_EQ(none.metrics.at("QVRangeTimesBold").name, "Times-Bold");

    // 300 fonts: the 257th and later are measured only for the paragraph's own lines.
    std::string many = "<< /Font << ";
    // Three digits make the order by name the same as the order by number, so the first 256 are
    // G000 to G255.
    for (int i = 0; i < 300; ++i)
        many += fmt::format("/G{:03} << /Type /Font /Subtype /Type1 /BaseFont /Courier >> ", i);
    many += ">> >>";
    std::vector<TextLine> own = {make_line("x", 72, 700)};
    own[0].font_key = "G290";
    const auto fonts = styled::page_font_metrics(doc, dict(many), {}, own);
    EXPECT_EQ(fonts.resources.size(), 300u);
    EXPECT_EQ(fonts.metrics.size(), 256u);
    EXPECT_TRUE(fonts.metrics.contains("G255"));
    EXPECT_FALSE(fonts.metrics.contains("G256"));
    // Index 5 is past the single line given and is passed over; index 0 leads to G290, which is
    // measured on top of the 256.
    const std::vector<std::size_t> lines_of_paragraph = {0, 5};
    const auto with_own = styled::page_font_metrics(doc, dict(many), lines_of_paragraph, own);
    EXPECT_EQ(with_own.metrics.size(), 257u);
    EXPECT_TRUE(with_own.metrics.contains("G290"));
}

TEST(StyledShaping, NeedsTheWholeFaceAndShapesOnceForAll) {
    Doc doc = page_of("BT /F1 10 Tf 72 700 Td (x) Tj ET");
    quorvant_cos::Dict fonts = *dict(resources()).get("Font")->as_dict();
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    // Latin needs no shaping; Hebrew in a font without a program is refused.
    auto latin = styled::shape_source(doc, fonts, "F1", "plain text");
    ASSERT_TRUE(latin);
    EXPECT_FALSE(*latin);
    auto refused = styled::shape_source(doc, fonts, "F1", hebrew);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "complex text needs the complete source "
                                         "TrueType/OpenType face; load that font before editing");
    auto no_font = styled::shape_source(doc, fonts, "F9", hebrew);
    ASSERT_FALSE(no_font);
    EXPECT_EQ(no_font.error().message(), "the shaped text has no font resource");

    // The whole Hebrew face embedded: shaped, the same through one shaper asked many times.
    const quorvant_edit::text::fallback::Face* face = nullptr;
    for (const auto* f : quorvant_edit::text::fallback::fallback_faces())
        if (f && f->family == "Noto Sans Hebrew") face = f;
    ASSERT_TRUE(face);
    // Adds the whole face to the font dictionary, which has to happen before anything is shaped
    // under the returned name.
    auto name = quorvant_fonts::embedding::embed(doc, fonts, face->data, "Noto Sans Hebrew");
    ASSERT_TRUE(name);
    auto once = styled::shape_source(doc, fonts, *name, hebrew);
    ASSERT_TRUE(once) << once.error().message();
    ASSERT_TRUE(*once);
    EXPECT_FALSE((*once)->run.glyphs.empty());
    styled::SourceShaper shaper(doc, fonts);
    // The same request three times over must give what the single call gave, whether or not the
    // shaper keeps its results.
    for (int i = 0; i < 3; ++i) {
        auto again = shaper.shape(*name, hebrew);
        ASSERT_TRUE(again && *again);
        ASSERT_EQ((*again)->run.glyphs.size(), (*once)->run.glyphs.size());
        for (std::size_t g = 0; g < (*once)->run.glyphs.size(); ++g) {
            EXPECT_EQ((*again)->run.glyphs[g].glyph, (*once)->run.glyphs[g].glyph);
            EXPECT_EQ((*again)->run.glyphs[g].x, (*once)->run.glyphs[g].x);
        }
        EXPECT_EQ((*again)->run.advance, (*once)->run.advance);
        // Both sides are dereferenced: the font programs must hold the same bytes but need not be
        // the same object.
        EXPECT_EQ(*(*again)->program, *(*once)->program);
    }

    // Rows: Latin segments are measured and not shaped, Hebrew ones shaped; the untouched row
    // is skipped. Each shaped segment gets a font of its own, in segment order.
    std::vector<TextLine> runs = {make_line("x", 72, 700)};
    const styled::MetricsByKey metrics{
        {"F1", quorvant_fonts::pdf::Metrics::from_dict(doc, *fonts.get("F1")->as_dict())}};
    styled::SpaceWidths spaces(doc, fonts);
    // Refers to the runs, metrics and space widths declared above, so they must outlive it. The
    // metrics cover only F1; the Hebrew font's widths come from shaping.
    const styled::MeasureContext measure{runs,     &runs[0], nullptr, nullptr,
                                         &metrics, &spaces,  nullptr};
    std::vector<std::vector<PreparedChar>> rows_in;
    auto hebrew_row = prepared(U"\u05E9\u05DC\u05D5\u05DD", *name);
    auto latin_row = prepared(U"ab ");
    latin_row.insert(latin_row.end(), hebrew_row.begin(), hebrew_row.end());
    rows_in = {latin_row, hebrew_row, hebrew_row};
    // Results are keyed by row and by the index of the segment's first character. Row 0 gives a
    // Latin segment at 0 and a Hebrew one at 3, row 1 a Hebrew one at 0, and the untouched row 2
    // gives nothing: three widths, two of them shaped.
    auto shaped = styled::prepare_shaped_rows(shaper, rows_in, {false, false, true}, measure);
    ASSERT_TRUE(shaped) << shaped.error().message();
    EXPECT_EQ(shaped->widths.size(), 3u);
    ASSERT_EQ(shaped->shaped.size(), 2u);
    EXPECT_TRUE(shaped->shaped.contains(styled::SegmentKey{0, 3}));
    EXPECT_TRUE(shaped->shaped.contains(styled::SegmentKey{1, 0}));
    EXPECT_GT(shaped->widths.at({0, 0}), 0);
    // Latin text is measured alone, never shaped.
    auto plain = measure.styled_width(prepared(U"ab "), shaper);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, measure.row_width(prepared(U"ab ")));

    const std::size_t before = fonts.size();
    // Takes the shaped segments and returns a font name under the same keys, so the writer can
    // look up the font of a segment by its row and start. The fonts themselves are added to the
    // dictionary passed in.
    auto embedded = styled::embed_shaped_resources(doc, fonts, shaped->shaped);
    ASSERT_TRUE(embedded) << embedded.error().message();
    ASSERT_EQ(embedded->fonts.size(), 2u);
    EXPECT_TRUE(embedded->fonts.at({0, 3}).starts_with("QVFull"));
    EXPECT_GE(fonts.size(), before + 1);
}

} // namespace rows

} // namespace

}  // namespace styled_rows_test
