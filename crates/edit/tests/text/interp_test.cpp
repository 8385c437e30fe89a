// The text content interpreter: shown runs, their words and geometry, the state it follows, and
// the limits that keep a hostile page small.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvant_edit/text/interp.hpp"
#include "text_support.hpp"

namespace interp_test {

namespace {

using namespace text_test;
using interp::Op;
using interp::Shown;

TEST(TextInterp, KernedStringsGiveSpacesAndWords) {
    const Doc doc = edit_test::one_page();
    struct Row {
        const char* shown;
        const char* text;
        std::size_t words;
    };
    // A TJ number moves the pen back by that many thousandths of the font size, so -250 at size 10
    // opens a gap of 2.5. In the third row the gaps are 1.5, 1.5 and 4.
    const Row rows[] = {
        // One gap, too few for a tracking estimate: 2.5 > 0.2 x 10 makes a word gap.
        {"[(A) -250 (B)] TJ", "A B", 2},
        // Tight kerning closes nothing up into spaces.
        {"[(W) 30 (o) 30 (r) 30 (d)] TJ", "Word", 1},
        // The typical gap 1.5 is tracking; only the gap of 4 breaks the word.
        {"[(a) -150 (b) -150 (e) -400 (f)] TJ", "abe f", 2},
        {"(A B) Tj", "A B", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        const auto got = read(doc, std::string("BT /F1 10 Tf ") + r.shown + " ET", resources());
        ASSERT_TRUE(got.runs) << got.runs.error().message();
        // One TJ array makes one run, whatever gaps it holds; the gaps show up only as spaces in
        // the text and as separate word boxes.
        ASSERT_EQ(got.runs->size(), 1u);
        EXPECT_EQ((*got.runs)[0].text, r.text);
        EXPECT_EQ((*got.runs)[0].word_boxes.size(), r.words);
    }
}

TEST(TextInterp, WhatIsShownAndWhatMoves) {
    const Doc doc = edit_test::one_page();
    // Before any Tf nothing is shown and nothing moves.
    auto got = read(doc, "BT (xxxx) Tj /F1 10 Tf (A) Tj ET", resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 1u);
    // Had the four x glyphs been measured with some default font, the A would start to the right
    // of 0.
    EXPECT_DOUBLE_EQ((*got.runs)[0].start[0], 0.0);

    // An empty string records nothing; a space records a run of one space and no word.
    got = read(doc, "BT /F1 10 Tf () Tj ( ) Tj ET", resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 1u);
    EXPECT_EQ((*got.runs)[0].text, " ");
    EXPECT_TRUE((*got.runs)[0].word_boxes.empty());
    // Operators are numbered from 0 and those that record nothing still count: BT 0, Tf 1, the
    // empty Tj 2, the space 3.
    EXPECT_EQ((*got.runs)[0].op, 3u);

    // A kerning-only TJ records nothing but still moves the pen.
    got = read(doc, "BT /F1 10 Tf [-1000] TJ (A) Tj ET", resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 1u);
    // -(-1000) / 1000 x 10 = 10 units to the right.
    EXPECT_DOUBLE_EQ((*got.runs)[0].start[0], 10.0);

    // A font missing from /Font is measured as Helvetica.
    got = read(doc, "BT /Nope 10 Tf (A) Tj ET", resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 1u);
    EXPECT_EQ((*got.runs)[0].base_font, "Helvetica");
    // The key stays as the content wrote it, even though the measuring font is a substitute.
    EXPECT_EQ((*got.runs)[0].font_key, "Nope");
}

TEST(TextInterp, GeometryOfARun) {
    const Doc doc = edit_test::one_page();
    const auto got = read(doc, "2 0 0 2 10 20 cm BT /F1 10 Tf 1 0 0 1 5 6 Tm 3 Ts (AB) Tj ET",
                          resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 1u);
    const Shown& r = (*got.runs)[0];
    // Page space doubles everything and shifts by (10, 20); the rise lifts the baseline.
    EXPECT_DOUBLE_EQ(r.start[0], 20.0);
    // The rise is added in text space before the page matrix applies: 20 + 2 x (6 + 3) = 38.
    EXPECT_DOUBLE_EQ(r.start[1], 20.0 + 2 * (6 + 3));
    // Helvetica's A and B are 667 thousandths wide each, so at size 10 the run is 2 x 6.67 = 13.34
    // long, and the page matrix doubles that.
    EXPECT_NEAR(r.end[0], 20.0 + 2 * 13.34, 1e-9);
    EXPECT_DOUBLE_EQ(r.size, 20.0);
    // The advance stays in text space units, unlike the end point and the size, which are doubled
    // by the page matrix.
    EXPECT_NEAR(r.advance, 13.34, 1e-9);
    EXPECT_NEAR(r.bounds[0], 20.0, 1e-9);
    EXPECT_NEAR(r.bounds[2], 20.0 + 2 * 13.34, 1e-9);
    // The span describes the baseline by its direction, where it starts along that direction, and
    // its distance across it. For a horizontal run these are (1, 0), the start's x and the start's
    // y.
    const auto s = r.span();
    EXPECT_DOUBLE_EQ(s.dx, 1.0);
    EXPECT_DOUBLE_EQ(s.from, 20.0);
    EXPECT_DOUBLE_EQ(s.offset, r.start[1]);
}

TEST(TextInterp, WordSpacingGoesToOneByteCode32Only) {
    Doc doc = edit_test::one_page();
    const std::string more =
        "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 /A] "
        ">> >> /F3 << /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Wide /DW 1000 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>";
    struct Row {
        const char* font;
        const char* shown;
        bool spaced;
    };
    // The rule depends on the code's length as well as its value: <0020> is also 32, but takes two
    // bytes in the Identity-H font and so gets no word spacing.
    const Row rows[] = {
        {"/F1", "( )", true},
        // The font says code 32 is "A": still white space, still word spacing.
        {"/F2", "( )", true},
        {"/F3", "<0020>", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.font);
        const auto got = read(doc, std::string("BT ") + r.font + " 10 Tf 5 Tw " + r.shown + " Tj ET",
                              resources(more));
        ASSERT_TRUE(got.runs);
        ASSERT_EQ(got.runs->size(), 1u);
        const Shown& run = (*got.runs)[0];
        // The expected width comes from the run's own font, since code 32 has a different width in
        // each row; what is left of the advance must be the word spacing of 5 or nothing.
        const double w = run.state->font->metrics->width(32) * 10.0;
        EXPECT_NEAR(run.advance, w + (r.spaced ? 5.0 : 0.0), 1e-9);
        // White space is judged by the code here, so even the font that names code 32 "A" must
        // give no word box.
        if (r.spaced) {
            EXPECT_TRUE(run.word_boxes.empty());
        }
    }
}

TEST(TextInterp, StateOperatorsAndTheirDefaults) {
    const Doc doc = edit_test::one_page();
    struct Row {
        const char* ops;
        double size, char_spacing, word_spacing, scale, leading, rise;
        std::uint64_t render;
    };
    // A missing or wrongly typed operand gives the operator's default, not the previous value: 0
    // for most, 1 for the scale, which is kept as a fraction (50 Tz is 0.5). For Tr, a whole real
    // such as 2.0 counts as 2, while a missing operand or 2.5 makes the mode unknown. 0 -15 TD
    // sets the leading to 15.
    const Row rows[] = {
        {"2 Tc 3 Tw 50 Tz 14 TL 1 Ts 1 Tr", 10, 2, 3, 0.5, 14, 1, 1},
        {"2 Tc 3 Tw 50 Tz 14 TL 1 Ts 1 Tr Tc Tw Tz TL Ts Tr", 10, 0, 0, 1, 0, 0,
         interp::kUnknownRender},
        {"(x) Tc /a Tw (y) Tz 2.0 Tr", 10, 0, 0, 1, 0, 0, 2},
        {"2.5 Tr", 10, 0, 0, 1, 0, 0, interp::kUnknownRender},
        // Tf with one operand keeps the size.
        {"/F1 Tf", 10, 0, 0, 1, 0, 0, 0},
        {"/F1 12 Tf 0 -15 TD", 12, 0, 0, 1, 15, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ops);
        const auto got =
            read(doc, std::string("BT /F1 10 Tf ") + r.ops + " (a) Tj ET", resources());
        ASSERT_TRUE(got.runs);
        ASSERT_EQ(got.runs->size(), 1u);
        const interp::Ts& t = *(*got.runs)[0].state;
        EXPECT_EQ(t.size, r.size);
        EXPECT_EQ(t.char_spacing, r.char_spacing);
        EXPECT_EQ(t.word_spacing, r.word_spacing);
        EXPECT_EQ(t.scale, r.scale);
        EXPECT_EQ(t.leading, r.leading);
        EXPECT_EQ(t.rise, r.rise);
        EXPECT_EQ(t.render, r.render);
    }
}

TEST(TextInterp, ColourOperatorsKeepTheirSpace) {
    const Doc doc = edit_test::one_page();
    const auto got = read(doc,
                          "/Cs1 cs 0.5 sc 0.7 sc 1 0 0 RG /CS2 CS 1 SCN 0.2 SCN "
                          "BT /F1 10 Tf (a) Tj ET",
                          resources());
    ASSERT_TRUE(got.runs);
    const interp::Ts& t = *(*got.runs)[0].state;
    std::vector<std::string> fill, stroke;
    for (const Op& op : t.fill_ops) fill.push_back(op.name);
    for (const Op& op : t.stroke_ops) stroke.push_back(op.name);
    // A colour operator has meaning only together with the space chosen before it, so cs is kept
    // and just the latest sc follows it. On the stroke side, CS replaces the earlier RG
    // altogether, because RG had set both space and colour.
    EXPECT_EQ(fill, (std::vector<std::string>{"cs", "sc"}));
    EXPECT_EQ(t.fill_ops[1].operands[0], Object::real(0.7));
    EXPECT_EQ(stroke, (std::vector<std::string>{"CS", "SCN"}));
}

TEST(TextInterp, ExtGStatesAreNamedEvenWhenMissing) {
    const Doc doc = edit_test::one_page();
    std::string content;
    // This names 33 states, G0 to G32, one more than are kept, so G0 must drop out. The names are
    // recorded in the order of use.
    for (int i = 0; i <= 32; ++i) content += "/G" + std::to_string(i) + " gs ";
    // The names are returned as a copy, because the runs that own them are gone when the lambda
    // ends.
    const auto names_after = [&](const std::string& more) {
        const auto got = read(doc, content + more + " BT /F1 10 Tf (a) Tj ET", resources());
        EXPECT_TRUE(got.runs);
        return (*got.runs)[0].state->ext_gstates.get();
    };
    std::vector<std::string> last32;
    for (int i = 1; i <= 32; ++i) last32.push_back("G" + std::to_string(i));
    EXPECT_EQ(names_after(""), last32);
    auto moved = last32;
    // Index 4 is G5, since the list begins at G1. Using a name again moves it to the end without a
    // second entry, so the list keeps its 32 names and G1 is not pushed out.
    moved.erase(moved.begin() + 4);
    moved.push_back("G5");
    EXPECT_EQ(names_after("/G5 gs"), moved);
}

TEST(TextInterp, ExtGStateEntries) {
    const Doc doc = edit_test::one_page();
    const std::string gs =
        "/ExtGState << /A << /ca 0.5 /CA 0.25 /BM [/Bogus /Multiply] /SMask << /S /Luminosity >> "
        "/LW 3 /D [[2 1] 4] /LC 1 >> /B << /BM /Compatible /SMask /None /LC 1.5 /ca (x) >> >>";
    // /B is applied on top of /A without a restore between them, so the second run shows which
    // entries B replaces and which it leaves alone.
    const auto got = read(doc, "/A gs BT /F1 10 Tf (a) Tj ET /B gs BT (b) Tj ET", resources("", gs));
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 2u);
    const interp::Ts& a = *(*got.runs)[0].state;
    EXPECT_EQ(a.transparency.fill_alpha, 0.5);
    EXPECT_EQ(a.transparency.stroke_alpha, 0.25);
    EXPECT_EQ(a.transparency.blend, "Bogus");  // the first name of the array
    // The mask counts as present although its dictionary holds only /S.
    ASSERT_TRUE(a.transparency.soft_mask.has_value());
    EXPECT_EQ(a.line_width, 3.0);
    EXPECT_EQ(a.dash.get(), (std::vector<double>{2, 1}));
    EXPECT_EQ(a.dash_phase, 4.0);
    EXPECT_EQ(a.line_cap, 1u);
    const interp::Ts& b = *(*got.runs)[1].state;
    // /Compatible is an older name for the normal mode and is stored as Normal.
    EXPECT_EQ(b.transparency.blend, "Normal");
    EXPECT_FALSE(b.transparency.soft_mask.has_value());
    // An entry of the wrong kind leaves the value set before: /LC 1.5 is no integer, so the cap
    // stays 1, and /ca (x) leaves the alpha at 0.5. The text operators, by contrast, fall back to
    // defaults.
    EXPECT_EQ(b.line_cap, 1u);
    EXPECT_EQ(b.transparency.fill_alpha, 0.5);
    EXPECT_EQ((*got.runs)[1].paint.blend, "Normal");
    EXPECT_EQ((*got.runs)[0].paint.fill_alpha, 0.5);
}

TEST(TextInterp, DashPatterns) {
    const Doc doc = edit_test::one_page();
    // 33 valid numbers are refused for their count alone.
    std::string long_array = "[";
    for (int i = 0; i < 33; ++i) long_array += "1 ";
    long_array += "]";
    struct Row {
        std::string array;
        const char* phase;
        bool valid;
    };
    // An empty array is a valid pattern, meaning a solid line. One bad element, a bad phase or
    // something other than an array refuses the whole pattern, so no partly read dash can result.
    const std::vector<Row> rows = {
        {"[3 1]", "0", true},   {"[]", "0", true},        {"[3 (x)]", "0", false},
        {"[3 1]", "(p)", false}, {long_array, "0", false}, {"5", "0", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.array);
        const Object a = obj(r.array);
        const Object p = obj(r.phase);
        EXPECT_EQ(interp::dash_pattern(doc, &a, &p).has_value(), r.valid);
    }
    const Object a = obj("[3 1]");
    // A missing phase is not taken as 0; the pattern is refused.
    EXPECT_FALSE(interp::dash_pattern(doc, &a, nullptr).has_value());
}

TEST(TextInterp, TypicalTracking) {
    struct Row {
        std::vector<double> gaps;
        double limit;
        double want;
    };
    const double nan = std::nan("");
    // The estimate is the sorted gap at position n/3, and 0 when there are too few gaps or that
    // gap is negative or above the limit. For 4.0, 1.5, 1.5 position 1 holds 1.5, so input order
    // does not matter; for 6, 7, 8 it holds 7, above 5. In the last row 1.0 is expected at
    // position 1, so the negative NaN must sort before the numbers.
    const Row rows[] = {
        {{2.5}, 5, 0},
        {{-0.3, -0.3, -0.3}, 5, 0},
        {{1.5, 1.5, 4.0}, 5, 1.5},
        {{4.0, 1.5, 1.5}, 5, 1.5},
        {{6, 7, 8}, 5, 0},
        // NaN orders above every number, so it is never taken at position n/3 here.
        {{nan, 1.0, 2.0, nan}, 5, 2.0},
        {{-nan, 1.0, 2.0}, 5, 1.0},
    };
    for (const auto& r : rows) {
        auto gaps = r.gaps;
        EXPECT_EQ(interp::typical_tracking(gaps, r.limit), r.want);
    }
}

TEST(TextInterp, SingleGlyphRunsShareTheirTracking) {
    const Doc doc = edit_test::one_page();
    std::string content = "BT /F1 10 Tf ";
    for (int i = 0; i < 5; ++i) {
        // Helvetica's a is 5.56 wide at size 10, so starts 6.56 apart leave a gap of 1.0 after
        // every glyph. Each Tm sets the position outright, so the gaps exist only between separate
        // runs.
        content += "1 0 0 1 " + std::to_string(100 + i * 6.56) + " 100 Tm (a) Tj ";
    }
    content += "ET";
    const auto got = read(doc, content, resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 5u);
    // No glyph comes before the first run, so it has no gap to take a tracking from.
    EXPECT_EQ((*got.runs)[0].tracking, 0.0);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_NEAR((*got.runs)[i].tracking, 1.0, 1e-6);
}

TEST(TextInterp, ActualTextMerges) {
    Doc doc = edit_test::one_page();
    // The same text as an indirect object: an inline property list that points to it must not
    // merge, as the fourth row expects.
    const auto str = doc.add(Object::string("fi"));
    // /Big holds 4,000,001 characters, too long a replacement to be used, so its runs keep their
    // own text.
    const Dict props = dict("<< /P0 << /ActualText (fi) >> /Big << /ActualText (" +
                            std::string(4'000'001, 'x') + ") >> >>");
    const Dict none;
    struct Row {
        std::string marked;
        const Dict* properties;
        std::vector<std::string> texts;
    };
    // An empty property dictionary and none at all differ: with a null pointer even an inline
    // ActualText is ignored and the two runs stay apart.
    const std::vector<Row> rows = {
        {"/Span <</ActualText (fi)>> BDC", &none, {"fi"}},
        {"/Span /P0 BDC", &props, {"fi"}},
        {"/Span <</ActualText (fi)>> BDC", nullptr, {"f", "i"}},
        {"/Span <</ActualText " + std::to_string(str.num) + " 0 R>> BDC", &none, {"f", "i"}},
        {"/Span /Big BDC", &props, {"f", "i"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.marked.substr(0, 40));
        const auto got =
            read(doc, "BT /F1 10 Tf " + r.marked + " (f) Tj (i) Tj EMC ET", resources(), r.properties);
        ASSERT_TRUE(got.runs);
        EXPECT_EQ(texts(*got.runs), r.texts);
        // The checks below concern a merged run, which exists only where a single text is
        // expected.
        if (r.texts.size() != 1) continue;
        const Shown& m = (*got.runs)[0];
        EXPECT_EQ(m.glyphs, 2u);
        EXPECT_TRUE(m.actual_text);
        EXPECT_FALSE(m.rtl);
        EXPECT_EQ(m.op, 3u);
        // The operators are BT 0, Tf 1, BDC 2, the two Tj 3 and 4, and EMC 5. The run keeps the
        // first Tj as its own; the list holds the other Tj first and then the pair that marked the
        // sequence.
        EXPECT_EQ(m.merged_ops, (std::vector<std::uint64_t>{4, 2, 5}));
        // The geometry still comes from the glyphs shown, f at 2.78 and i at 2.22, and not from
        // the replacement text.
        EXPECT_NEAR(m.end[0] - m.start[0], 0.278 * 10 + 0.222 * 10, 1e-9);
    }
}

TEST(TextInterp, MarkedContentKeysAndBlocks) {
    const Doc doc = edit_test::one_page();
    std::string pad;
    // The n operators paint nothing and serve only to raise the operator index.
    for (int i = 0; i < 15; ++i) pad += "n ";
    struct Row {
        std::string content;
        std::vector<std::string> layers;
        std::optional<std::uint64_t> block;
    };
    // A layer is keyed by its property name, or by @ and the operator's index when the property
    // list is inline; nested layers are listed from the outside in. The block is the index of the
    // operator that opened it, so /H2 inside a Span gives 1. OC, X and Span do not count as
    // blocks.
    const std::vector<Row> rows = {
        {"BT /F1 10 Tf /OC /MC0 BDC (a) Tj EMC ET", {"MC0"}, std::nullopt},
        // Op index 17: fifteen n, BT, Tf, then the BDC.
        {pad + "BT /F1 10 Tf /OC <</Type /OCMD>> BDC (a) Tj EMC ET", {"@17"}, std::nullopt},
        {"/OC /A BDC /X BMC BT /F1 10 Tf /OC /B BDC (a) Tj EMC ET EMC EMC", {"A", "B"}, std::nullopt},
        // The innermost block-level sequence, also inside a Span.
        {"/P BMC BT /F1 10 Tf /Span BMC (a) Tj EMC ET EMC", {}, 0},
        {"/Span BMC /H2 <<>> BDC BT /F1 10 Tf (a) Tj ET EMC EMC", {}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.content);
        const auto got = read(doc, r.content, resources());
        ASSERT_TRUE(got.runs);
        ASSERT_EQ(got.runs->size(), 1u);
        EXPECT_EQ((*got.runs)[0].paint.layers.keys(), r.layers);
        EXPECT_EQ((*got.runs)[0].block, r.block);
    }
}

TEST(TextInterp, FallbackFontsAreKnownByTheirDirectName) {
    Doc doc = edit_test::one_page();
    // The two fonts differ only in how /Name is given: directly in J1, through a reference to this
    // object in J2.
    const auto name = doc.add(Object::name("QVJapanese"));
    const std::string t3 =
        "/Type /Font /Subtype /Type3 /BaseFont /QVFallbackJp /FontMatrix [0.001 0 0 0.001 0 0] "
        "/FontBBox [0 0 1000 1000] /CharProcs << >> /Encoding << /Differences [97 /g1] >> "
        "/FirstChar 97 /LastChar 97 /Widths [500] ";
    const std::string more = "/J1 << " + t3 + "/Name /QVJapanese >> /J2 << " + t3 + "/Name " +
                             std::to_string(name.num) + " 0 R >>";
    const auto got = read(doc, "BT /J1 10 Tf (a) Tj /J2 10 Tf (a) Tj ET", resources(more));
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 2u);
    // The value reported is the font's /BaseFont; /Name only decides whether the font is
    // recognised.
    EXPECT_EQ((*got.runs)[0].fallback_name, std::optional<std::string>("QVFallbackJp"));
    EXPECT_EQ((*got.runs)[0].state->fallback_name, std::optional<std::string>("QVFallbackJp"));
    EXPECT_FALSE((*got.runs)[1].fallback_name.has_value());
    // The glyph name g1 stands for no character and the font has no /ToUnicode, so the run has no
    // mapped text.
    EXPECT_FALSE((*got.runs)[0].mapped);
}

TEST(TextInterp, BudgetsAndNestingFailTheReading) {
    const Doc doc = edit_test::one_page();
    std::string deep;
    for (int i = 0; i < 10'000; ++i) deep += "q ";
    auto got = read(doc, deep + "BT /F1 10 Tf (a) Tj ET", resources());
    ASSERT_TRUE(got.runs) << got.runs.error().message();
    // Saves left open at the end of the content stay in the carry, where a later reading that
    // starts from it would find them.
    EXPECT_EQ(got.carry.stack.size(), 10'000u);

    interp::Carry start;
    // A recognisable size shows that a failed reading leaves the carry as it was given: the 10,000
    // saves made before the error must not remain on the stack.
    start.state.size = 42;
    got = read(doc, deep + "q BT /F1 10 Tf (a) Tj ET", resources(), nullptr, start);
    ASSERT_FALSE(got.runs);
    EXPECT_EQ(got.runs.error().message(), "the page's graphics states are nested too deeply to read");
    EXPECT_TRUE(got.carry.stack.empty());
    EXPECT_EQ(got.carry.state.size, 42);

    interp::Carry small;
    // The first string uses 2 of the 3 characters allowed and the second needs 2 more, so the
    // reading fails partway through the content.
    small.budget = 3;
    got = read(doc, "BT /F1 10 Tf (ab) Tj (cd) Tj ET", resources(), nullptr, small);
    ASSERT_FALSE(got.runs);
    EXPECT_EQ(got.runs.error().message(), "the page's text is too large to read");

    interp::Carry few;
    // Using up the count exactly is allowed and leaves 0; only a further run fails.
    few.runs_left = 2;
    got = read(doc, "BT /F1 10 Tf (a) Tj (b) Tj ET", resources(), nullptr, few);
    ASSERT_TRUE(got.runs);
    EXPECT_EQ(got.carry.runs_left, 0u);
    few.runs_left = 2;
    got = read(doc, "BT /F1 10 Tf (a) Tj (b) Tj (c) Tj ET", resources(), nullptr, few);
    ASSERT_FALSE(got.runs);
    EXPECT_EQ(got.runs.error().message(), "the page's text is too large to read");
}

TEST(TextInterp, RunsShareUnchangedStates) {
    const Doc doc = edit_test::one_page();
    const auto got = read(doc, "BT /F1 10 Tf (a) Tj (b) Tj 1 Tc (c) Tj ET", resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 3u);
    // The addresses are compared, not the values: two equal copies would fail here, and sharing is
    // what keeps a page of many runs small.
    EXPECT_EQ((*got.runs)[0].state.get(), (*got.runs)[1].state.get());
    EXPECT_NE((*got.runs)[1].state.get(), (*got.runs)[2].state.get());
    // 1 Tc has to make a new state for later runs. Changing the shared one in place would alter
    // the runs already recorded.
    EXPECT_EQ((*got.runs)[0].state->char_spacing, 0.0);
}

TEST(TextInterp, FormCallsCarryTheirState) {
    const Doc doc = edit_test::one_page();
    const auto ops = ops_of("2 0 0 2 0 0 cm /Fm1 Do /Fm2 Do (x) Do");
    interp::FontCache cache;
    interp::Carry carry;
    std::vector<interp::FormCall> calls;
    ASSERT_TRUE(interp::interpret(doc, ops, Dict{}, cache, carry, &calls, nullptr));
    // (x) Do has a string where a name is needed and records no call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, 1u);
    EXPECT_EQ(calls[1].name, "Fm2");
    // Each call holds the state in force at its Do, so the form can be read later with the matrix
    // set by the earlier cm.
    EXPECT_EQ(calls[1].state->ctm.a, 2.0);
}

TEST(TextState, OpsAndNumbers) {
    interp::TextState s;
    s.char_spacing = 0.123456;
    s.fill_ops = std::vector<Op>{Op("g", {Object::real(0.5)})};
    auto ops = s.ops();
    std::vector<std::string> names;
    for (const auto& op : ops) names.push_back(op.name);
    // No font is set yet, so there is no Tf. Once one is, Tf comes first and the other operators
    // move up by one, which the size checks below rely on.
    EXPECT_EQ(names, (std::vector<std::string>{"Tc", "Tw", "Tz", "TL", "Ts", "g"}));
    // Numbers are rounded to four decimals, so 0.123456 becomes 0.1235.
    EXPECT_EQ(ops[0].operands[0], Object::real(0.1235));
    // The scale 1 is written back as the percentage Tz expects, and a whole value is written as an
    // integer.
    EXPECT_EQ(ops[2].operands[0], Object::integer(100));
    s.font = "F1";
    s.size = 12.5;
    EXPECT_EQ(s.ops()[0].operands[1], Object::real(12.5));
    s.size = 12;
    EXPECT_EQ(s.ops()[0].operands[1], Object::integer(12));
    // A whole number this large stays real instead of becoming an integer.
    EXPECT_EQ(interp::content_number(1e15), Object::real(1e15));
    // A tie at the fourth decimal rounds away from zero, for negative numbers too.
    EXPECT_EQ(interp::content_number(-2.00005), Object::real(-2.0001));
}

TEST(TextState, PaintOps) {
    const auto names = [](const std::vector<Op>& ops) {
        std::string out;
        for (const auto& op : ops) out += op.name + " ";
        return out;
    };
    interp::TextState base;
    interp::TextState target;
    // Only differences from the base are written, so equal states need no operators.
    EXPECT_EQ(names(target.paint_ops(base)), "");
    target.ext_gstates = std::vector<std::string>{"A", "B"};
    base.ext_gstates = std::vector<std::string>{"A"};
    const auto ops = target.paint_ops(base);
    // Only B is missing from the base, so A is not applied again. A width follows the gs, since an
    // ExtGState may set one of its own through /LW.
    EXPECT_EQ(names(ops), "gs w ");
    EXPECT_EQ(ops[0].operands[0], Object::name("B"));
    // Never undoes the base's own ExtGState.
    EXPECT_EQ(names(base.paint_ops(target)), "");
    interp::TextState stroked;
    stroked.stroke_ops = std::vector<Op>{Op("RG", {Object::integer(1), Object::integer(0),
                                                   Object::integer(0)})};
    // The target has no stroke colour while the base does, so the default has to be set again with
    // G.
    EXPECT_EQ(names(interp::TextState{}.paint_ops(stroked)), "G ");
    // Modes 3 and 7 neither fill nor stroke, and an unknown mode cannot be written as a number, so
    // no Tr is produced for any of them.
    for (std::uint64_t mode : {std::uint64_t{3}, std::uint64_t{7}, interp::kUnknownRender}) {
        interp::TextState t;
        t.render = mode;
        EXPECT_EQ(names(t.paint_ops(base)), "");
    }
    interp::TextState two;
    two.render = 2;
    two.line_width = 0.5;
    // Mode 2 fills and strokes, so the line width matters and is written before the mode.
    EXPECT_EQ(names(two.paint_ops(interp::TextState{})), "w Tr ");
}

TEST(TextInterp, SpanAndPen) {
    const Doc doc = edit_test::one_page();
    const auto got = read(doc,
                          "BT /F1 10 Tf 0 0 0 1 5 5 Tm (a) Tj 1 0 0 1 0 0 Tm (a) Tj "
                          "1 0 0 1 -12 0 Tm (a) Tj ET",
                          resources());
    ASSERT_TRUE(got.runs);
    ASSERT_EQ(got.runs->size(), 3u);
    // The x axis collapsed: direction (1, 0).
    const auto s = (*got.runs)[0].span();
    EXPECT_EQ(s.dx, 1.0);
    EXPECT_EQ(s.dy, 0.0);
    interp::Pen pen;
    pen.end = 0;
    pen.size = 10;
    // The second run starts at x = 0, exactly where the pen ended.
    EXPECT_TRUE(pen.continues((*got.runs)[1], 3.0));
    // A vertical pen must not go on into a horizontal run, even at the same position.
    pen.vertical = true;
    EXPECT_FALSE(pen.continues((*got.runs)[1], 3.0));
    // Set back so that the next refusal is due to distance alone: the third run starts 12 behind a
    // pen of size 10.
    pen.vertical = false;
    // More than one size behind the pen.
    EXPECT_FALSE(pen.continues((*got.runs)[2], 3.0));
}

}  // namespace

}  // namespace interp_test
