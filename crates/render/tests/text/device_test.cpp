// The text extraction device: recording glyphs, marked-content filters, /ActualText spans,
// and the last steps of a page's assembly.

#include "quorvant_core/log.hpp"

#include "text_fixtures.hpp"

#include <gtest/gtest.h>

namespace device_test {

namespace {

using namespace qv_text_test;
using dev::DrawMode;
using dev::TextDevice;

// Brackets around each glyph's text keep glyph boundaries visible: one glyph "fi" gives "[fi]",
// while two letters give "[f][i]".
std::string texts(const std::vector<quorvant_render::text::RecordedGlyph>& glyphs) {
    std::string out;
    for (const auto& g : glyphs)
        out += "[" + g.glyph.text + "]";
    return out;
}

// The first matrix is the identity, so the glyph matrix alone sets position and size: a 10-point
// glyph with its origin at (x, y), upright unless the glyph is vertical.
void draw_one(TextDevice& d, dev::DrawnGlyph g, float x = 10, float y = 100,
              DrawMode mode = DrawMode::Fill) {
    d.draw_glyph(g, dev::Matrix{}, glyph_matrix(x, y, 0, 10), mode);
}

TEST(TextDevice, RecordsCellAndDirection) {
    TextDevice d;
    draw_one(d, outline("A", 600));
    ASSERT_EQ(d.glyphs().size(), 1u);
    const auto& g = d.glyphs()[0];
    // 10-point text at baseline y = 100: the cell runs from 2 below to 8 above the baseline.
    EXPECT_FLOAT_EQ(g.glyph.box.x0, 10.0f);
    // Widths count in thousandths of the font size: 600 / 1000 * 10 = 6 points, so the cell ends
    // at 10 + 6 = 16.
    EXPECT_FLOAT_EQ(g.glyph.box.x1, 16.0f);
    // Page y grows downwards, so the 8 points above the baseline are subtracted (100 - 8 = 92) and
    // the 2 below are added.
    EXPECT_FLOAT_EQ(g.glyph.box.y0, 92.0f);
    EXPECT_FLOAT_EQ(g.glyph.box.y1, 102.0f);
    EXPECT_FLOAT_EQ(g.glyph.quad[0].y, 102.0f); // P0 on the descender side
    EXPECT_FLOAT_EQ(g.glyph.quad[1].x, 16.0f);
    EXPECT_EQ(g.quadrant, 0);
    EXPECT_FLOAT_EQ(g.glyph.direction.x, 1.0f);
}

TEST(TextDevice, AdvanceWidths) {
    struct Case {
        const char* name;
        dev::DrawnGlyph glyph;
        float width;
    };
    // A Type 3 width is scaled by the font matrix, not by a fixed thousandth: 400 * 0.001 * 10
    // points = 4.
    dev::DrawnGlyph t3;
    t3.kind = dev::GlyphKind::Type3;
    t3.unicode = "a";
    t3.font_matrix_a = 0.001f;
    t3.width = 400;
    dev::DrawnGlyph t3_high = t3;
    // The width of 400 is still set, but a code above 255 does not use it. The cell falls back to
    // 0.6 of the font size, 6 points, as it does for a zero width.
    t3_high.code = 300;
    dev::DrawnGlyph t3_zero = t3;
    t3_zero.width = 0;
    // With no width given, the outline's 300 is raised to the floor of 500, which makes 5 points.
    // An outline of 800 is above the floor and counts as it is, 8 points.
    dev::DrawnGlyph t1_none;
    t1_none.unicode = "b";
    t1_none.outline_width = 300;
    dev::DrawnGlyph t1_wide = t1_none;
    t1_wide.outline_width = 800;
    // NaN must be treated as a missing width. Carried into the box, it would make each later
    // comparison of coordinates false.
    t1_wide.width = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{"type 3 from widths", t3, 4.0f},
                          {"type 3 code above 255", t3_high, 6.0f},
                          {"type 3 zero width", t3_zero, 6.0f},
                          {"no width: at least 500", t1_none, 5.0f},
                          {"NaN width: outline box", t1_wide, 8.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDevice d;
        // Drawn at x = 0, the glyph has its right edge at its advance width, so x1 can be compared
        // with the width directly.
        draw_one(d, c.glyph, 0);
        ASSERT_EQ(d.glyphs().size(), 1u);
        EXPECT_FLOAT_EQ(d.glyphs()[0].glyph.box.x1, c.width);
    }
}

// The quad turns with the writing direction: P0 to P1 is the edge along the text, here from y = 92
// down to 102, where horizontal text has it running to the right. P2 then lies across the column,
// 1000 units or 10 points right of x = 100.
TEST(TextDevice, VerticalWriting) {
    TextDevice d;
    dev::DrawnGlyph g = outline("縦", 1000);
    g.kind = dev::GlyphKind::Cid;
    g.vertical = true;
    draw_one(d, g, 100, 100);
    ASSERT_EQ(d.glyphs().size(), 1u);
    const auto& r = d.glyphs()[0];
    // Direction is the image of the downward glyph axis: down the page.
    EXPECT_EQ(r.quadrant, 1);
    EXPECT_DOUBLE_EQ(r.dir_y, 1.0);
    EXPECT_FLOAT_EQ(r.glyph.quad[0].y, 92.0f);  // (0, 800)
    EXPECT_FLOAT_EQ(r.glyph.quad[1].y, 102.0f); // (0, -200)
    EXPECT_FLOAT_EQ(r.glyph.quad[2].x, 110.0f); // (1000, -200)
}

// Two kinds of rule meet here. Glyphs without visible text or with unusable geometry are dropped
// whatever the filter says, while invisible text is dropped only when images are excluded.
// Clip-only text stays even then.
TEST(TextDevice, DropsWhatCannotBeShown) {
    struct Case {
        const char* name;
        dev::DrawnGlyph glyph;
        dev::Matrix glyph_transform;
        DrawMode mode;
        bool exclude_images;
        bool recorded;
    };
    dev::DrawnGlyph none = outline("x");
    none.unicode.reset();
    const dev::Matrix ok = glyph_matrix(10, 100, 0, 10);
    const dev::Matrix huge = glyph_matrix(10, 100, 0, 30000);
    const dev::Matrix inf{std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0};
    // All four linear entries are zero, so no direction can be computed from the matrix. The glyph
    // is still recorded, with (1, 0) in place of a normalised zero vector.
    const dev::Matrix flat{0, 0, 0, 0, 5, 5};
    const Case cases[] = {
        {"no unicode", none, ok, DrawMode::Fill, false, false},
        {"only U+0000", outline(std::string(1, '\0')), ok, DrawMode::Fill, false, false},
        {"C1 control", outline("\u0085"), ok, DrawMode::Fill, false, false},
        {"space", outline(" "), ok, DrawMode::Fill, false, true},
        {"over 10000 points", outline("x"), huge, DrawMode::Fill, false, false},
        {"infinite matrix", outline("x"), inf, DrawMode::Fill, false, false},
        {"collapsed matrix: direction (1, 0)", outline("x"), flat, DrawMode::Fill, false, true},
        {"invisible", outline("x"), ok, DrawMode::Invisible, false, true},
        {"invisible, images excluded", outline("x"), ok, DrawMode::Invisible, true, false},
        {"clip only, images excluded", outline("x"), ok, DrawMode::ClipOnly, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorvant_render::text::TextFilter f;
        f.exclude_images = c.exclude_images;
        TextDevice d(f);
        d.draw_glyph(c.glyph, dev::Matrix{}, c.glyph_transform, c.mode);
        EXPECT_EQ(d.glyphs().size(), c.recorded ? 1u : 0u);
        // A dropped glyph leaves the list empty, so element 0 may be read only in the recorded
        // cases.
        if (c.recorded) {
            EXPECT_FLOAT_EQ(d.glyphs()[0].glyph.direction.x, 1.0f);
        }
    }
}

TEST(TextDevice, MarkedContentFilters) {
    struct Case {
        const char* name;
        quorvant_render::text::TextFilter filter;
        const char* tag;
        std::optional<std::int32_t> mcid;
        const char* expected;
    };
    quorvant_render::text::TextFilter tables;
    tables.exclude_tables = true;
    quorvant_render::text::TextFilter code;
    code.exclude_code = true;
    quorvant_render::text::TextFilter mcids;
    // An excluded MCID works whatever the tag: "P" with 7 is dropped, and the same tag with 8 is
    // kept.
    mcids.excluded_mcids = {7};
    const Case cases[] = {
        {"nothing excluded", {}, "TD", 7, "[a][b][c]"},
        {"table cell", tables, "TD", std::nullopt, "[a][c]"},
        {"table tags are case-sensitive", tables, "td", std::nullopt, "[a][b][c]"},
        {"code", code, "Code", std::nullopt, "[a][c]"},
        {"excluded MCID", mcids, "P", 7, "[a][c]"},
        {"other MCID", mcids, "P", 8, "[a][b][c]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDevice d(c.filter);
        draw_one(d, outline("a"));
        d.begin_marked_content(c.tag, c.mcid);
        d.begin_marked_content("Span", std::nullopt); // nested content is excluded too
        draw_one(d, outline("b"), 20);
        // The first end closes the nested Span and the second the outer sequence. Exclusion has to
        // last until that second end and no longer, which is why "c" is expected in each case.
        d.end_marked_content();
        d.end_marked_content();
        draw_one(d, outline("c"), 30);
        EXPECT_EQ(texts(d.glyphs()), c.expected);
    }
}

// Surplus ends are ignored, not counted as a debt: after two of them the next begin still brings
// the depth to 1. Were they carried over, later sequences would close at the wrong place.
TEST(TextDevice, UnbalancedEmcLeavesDepthAtZero) {
    TextDevice d;
    d.end_marked_content();
    d.end_marked_content();
    EXPECT_EQ(d.depth(), 0u);
    d.begin_marked_content("P", std::nullopt);
    EXPECT_EQ(d.depth(), 1u);
}

TEST(TextDevice, ActualTextSpans) {
    TextDevice d;
    // Two letters on one line under a two-letter text: one glyph spanning both.
    d.begin_marked_content("Span", std::nullopt);
    // The replacement text belongs to the sequence opened just before it, so the call must follow
    // begin_marked_content. The glyphs are merged when that sequence ends.
    d.actual_text("fi");
    draw_one(d, outline("f"), 10);
    draw_one(d, outline(std::string(1, '\0')), 15); // no visible text inside a span is fine
    d.end_marked_content();
    ASSERT_EQ(d.glyphs().size(), 1u);
    EXPECT_EQ(d.glyphs()[0].glyph.text, "fi");
    EXPECT_FLOAT_EQ(d.glyphs()[0].glyph.box.x0, 10.0f);
    // The second glyph starts at 15 and is 5 wide, so the merged box ends at 20. A glyph without
    // visible text widens the box even though it is not listed as a source.
    EXPECT_FLOAT_EQ(d.glyphs()[0].glyph.box.x1, 20.0f);
    ASSERT_EQ(d.replaced().size(), 1u);
    // The record refers to its replacement by index into glyphs(), so it holds only as long as
    // that list keeps its order.
    EXPECT_EQ(d.replaced()[0].glyph, std::optional<std::size_t>(0));
    ASSERT_EQ(d.replaced()[0].sources.size(), 1u); // the U+0000 glyph is no source
    EXPECT_EQ(d.replaced()[0].sources[0].first, "f");
}

// Baselines 30 points apart cannot share one box, so the replacement is given up: the letters stay
// as drawn and no record is made. The U+0001 glyph, tolerated while the span was open, then falls
// under the ordinary rule and is dropped.
TEST(TextDevice, ActualTextOverTwoLinesKeepsGlyphs) {
    TextDevice d;
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("ab");
    draw_one(d, outline("a"), 10, 100);
    draw_one(d, outline("b"), 10, 130);
    draw_one(d, outline(std::string(1, '\x01')), 10, 130);
    d.end_marked_content();
    EXPECT_EQ(texts(d.glyphs()), "[a][b]");
    EXPECT_TRUE(d.replaced().empty());
}

// A line break alone shows nothing, so "x" disappears and no glyph takes its place. The record
// keeps its source but has no glyph index, which users of replaced() must check before they use
// it.
TEST(TextDevice, InvisibleReplacementLeavesOnlyARecord) {
    TextDevice d;
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("\n");
    draw_one(d, outline("x"));
    d.end_marked_content();
    EXPECT_TRUE(d.glyphs().empty());
    ASSERT_EQ(d.replaced().size(), 1u);
    EXPECT_FALSE(d.replaced()[0].glyph.has_value());
    EXPECT_EQ(d.replaced()[0].sources.size(), 1u);
}

// The inner text is ignored, and the inner end must not close the outer span: "c", drawn after it,
// still has to be covered by "outer".
TEST(TextDevice, NestedActualTextUsesTheOuter) {
    TextDevice d;
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("outer");
    draw_one(d, outline("a"), 10);
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("inner");
    draw_one(d, outline("b"), 15);
    d.end_marked_content();
    draw_one(d, outline("c"), 20);
    d.end_marked_content();
    EXPECT_EQ(texts(d.glyphs()), "[outer]");
}

TEST(TextDevice, ActualTextUnclosedAtPageEnd) {
    TextDevice d;
    d.begin_marked_content("Span", std::nullopt);
    // The explicit length is needed because the text contains zero bytes; built from the bare
    // literal, the string would stop after FE FF.
    d.actual_text(std::string("\xFE\xFF\x00H\x00i", 6)); // UTF-16BE
    draw_one(d, outline("h"), 10);
    // finish_page has to close the span that is still open, otherwise "h" would be read instead of
    // "Hi".
    auto page = dev::finish_page(std::move(d), 600, 800);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->text_of(0, page->size()), "Hi");
}

// Inside excluded content the replacement text is ignored altogether. If it opened a span, "alt"
// could surface on the page or "y" could be swallowed by it.
TEST(TextDevice, ExcludedFigureNeverOpensItsSpan) {
    quorvant_render::text::TextFilter f;
    f.exclude_images = true;
    TextDevice d(f);
    d.begin_marked_content("Figure", std::nullopt);
    d.actual_text("alt");
    draw_one(d, outline("x"));
    d.end_marked_content();
    draw_one(d, outline("y"), 40);
    EXPECT_EQ(texts(d.glyphs()), "[y]");
    EXPECT_TRUE(d.replaced().empty());
    EXPECT_TRUE(dev::finish_page(std::move(d), 600, 800).has_value());
}

// One replacement string covers both "w" and the excluded cell's "x", and nothing tells which part
// of it belongs to which glyph. The page is therefore refused with an error. Without the filter
// both glyphs are covered and the text is used.
TEST(TextDevice, MixedSpanRefusesThePage) {
    const auto run = [](bool exclude_tables) {
        quorvant_render::text::TextFilter f;
        f.exclude_tables = exclude_tables;
        TextDevice d(f);
        d.begin_marked_content("Span", std::nullopt);
        d.actual_text("whole");
        draw_one(d, outline("w"), 10);
        d.begin_marked_content("TD", std::nullopt);
        draw_one(d, outline("x"), 15);
        d.end_marked_content();
        d.end_marked_content();
        return dev::finish_page(std::move(d), 600, 800);
    };
    const auto refused = run(true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), dev::kMixedSpan);
    const auto normal = run(false);
    ASSERT_TRUE(normal.has_value());
    EXPECT_EQ(normal->text_of(0, normal->size()), "whole");
}

// Only a span that mixes kept and excluded glyphs is refused. Here nothing is kept, so the page
// succeeds and "gone" is not emitted.
TEST(TextDevice, SpanWithOnlyExcludedGlyphsIsNotMixed) {
    quorvant_render::text::TextFilter f;
    f.exclude_tables = true;
    TextDevice d(f);
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("gone");
    d.begin_marked_content("TD", std::nullopt);
    draw_one(d, outline("x"));
    d.end_marked_content();
    d.end_marked_content();
    const auto page = dev::finish_page(std::move(d), 600, 800);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(page->empty());
}

// The second drawing lies outside the span and carries no replacement of its own. It is recognised
// by its text and position against the recorded sources, so the same word 20 points lower keeps
// its five letters.
TEST(Replacements, RepeatedDrawingsGetTheReplacement) {
    struct Case {
        const char* name;
        const char* actual;
        float second_dy;
        const char* expected;
    };
    const Case cases[] = {
        {"same place", "Hello!", 0.0f, "[Hello!][Hello!]"},
        {"20 points lower", "Hello!", 20.0f, "[Hello!][H][e][l][l][o]"},
        {"single space", " ", 0.0f, "[ ][ ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDevice d;
        d.begin_marked_content("Span", std::nullopt);
        d.actual_text(c.actual);
        draw_text(d, "Hello", 10, 100);
        d.end_marked_content();
        draw_text(d, "Hello", 10, 100 + c.second_dy);
        // Calling apply_replacements directly leaves both copies in the list, where they can be
        // compared. A whole page assembled by finish_page reads such a repeat once, as the next
        // test shows.
        auto replaced = d.take_replaced();
        const auto glyphs = dev::apply_replacements(d.take_glyphs(), replaced);
        EXPECT_EQ(texts(glyphs), c.expected);
        if (c.second_dy == 0.0f) {
            // Each replacement spans the five glyphs it stands for.
            EXPECT_FLOAT_EQ(glyphs[1].glyph.box.x0, 10.0f);
            // Five letters of 5 points each from x = 10 end at 35. In the lowered case glyphs[1]
            // is the single letter H, hence the condition above.
            EXPECT_FLOAT_EQ(glyphs[1].glyph.box.x1, 35.0f);
        }
    }
}

// The copy is shifted by 0.2 points, so matching needs a tolerance. It must first become "Hello!"
// as well; left as plain letters, it would not equal the replaced glyph and would be read as a
// second word.
TEST(Replacements, FakeBoldDrawingReadsOnce) {
    TextDevice d;
    d.begin_marked_content("Span", std::nullopt);
    d.actual_text("Hello!");
    draw_text(d, "Hello", 10, 100);
    d.end_marked_content();
    draw_text(d, "Hello", 10.2f, 100);
    draw_text(d, "world", 50, 100);
    const auto page = dev::finish_page(std::move(d), 600, 800);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->text_of(0, page->size()), "Hello! world");
}

TEST(Replacements, FarOffCoordinatesStayBounded) {
    // Cells of the position index saturate at the ends of the 64-bit range.
    for (const float x : {1e30f, -1e30f, 3e38f}) {
        // The repeat is drawn once at the same far spot and once at 10, so the lookup meets both a
        // saturated cell and an ordinary one. 1e30 is far beyond the 64-bit limit of about 9.2e18,
        // where an unchecked conversion to an integer is undefined.
        for (const float repeat_at : {x, 10.0f}) {
            SCOPED_TRACE(testing::Message() << x << " " << repeat_at);
            TextDevice d;
            d.begin_marked_content("Span", std::nullopt);
            d.actual_text("ab");
            d.draw_glyph(outline("a"), dev::Matrix{}, glyph_matrix(x, x, 0, 10), DrawMode::Fill);
            d.end_marked_content();
            d.draw_glyph(outline("a"), dev::Matrix{}, glyph_matrix(repeat_at, repeat_at, 0, 10),
                         DrawMode::Fill);
            const auto page = dev::finish_page(std::move(d), 600, 800);
            ASSERT_TRUE(page.has_value());
            // Only an upper bound is checked: two glyphs were drawn, and the test leaves open how
            // many are kept.
            EXPECT_LE(page->size(), 2u);
        }
    }
}

TEST(PdfTextString, Decodings) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    // A byte order mark selects the decoder; without one, valid UTF-8 is read as such and other
    // bytes as PDFDocEncoding. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    // Strings with zero bytes need their length, and the odd-byte literal is split because \x00A
    // would be a single hex escape.
    const Case cases[] = {
        {"ascii", "plain", "plain"},
        {"utf-16be with pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00\x00!", 8), "\U0001F600!"},
        {"utf-16be unpaired surrogate", std::string("\xFE\xFF\xD8\x3D\x00!", 6), "\uFFFD!"},
        {"utf-16be odd byte ignored",
         std::string("\xFE\xFF\x00"
                     "A\x00",
                     5),
         "A"},
        {"utf-8 mark", "\xEF\xBB\xBFna\xC3\xAFve", "na\u00EFve"},
        {"utf-8 mark, invalid byte", "\xEF\xBB\xBF\xFFx", "\uFFFDx"},
        {"bare utf-8", "caf\xC3\xA9", "caf\u00E9"},
        {"pdfdoc", "\x93 \x80 \xA0 \xE9", "\uFB01 \u2022 \u20AC \u00E9"},
        {"leading BOM dropped", std::string("\xFE\xFF\xFE\xFF\x00x", 6), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dev::pdf_text_string(c.bytes), c.text);
    }
}

TEST(DisplaySize, Frames) {
    using quorvant_render::text::Rect;
    struct Case {
        const char* name;
        Rect media;
        std::optional<Rect> crop;
        float unit;
        int rotate;
        float w, h;
    };
    // The crop box is cut to the media box before measuring: 300 - 100 = 200 wide and 792 - 100 =
    // 692 high, not 800. A quarter turn either way swaps the sides, the user unit multiplies both,
    // and an empty box falls back to A4 in points (210 / 25.4 * 72 = 595.2756).
    const Case cases[] = {
        {"letter", {0, 0, 612, 792}, std::nullopt, 1, 0, 612, 792},
        {"rotated 90", {0, 0, 612, 792}, std::nullopt, 1, 90, 792, 612},
        {"rotated -90", {0, 0, 612, 792}, std::nullopt, 1, -90, 792, 612},
        {"crop clips", {0, 0, 612, 792}, Rect{100, 100, 300, 900}, 1, 0, 200, 692},
        {"user unit", {0, 0, 100, 50}, std::nullopt, 2, 0, 200, 100},
        {"degenerate is A4", {0, 0, 0, 0}, std::nullopt, 1, 0, 595.2756f, 841.8898f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = dev::display_size(c.media, c.crop, c.unit, c.rotate);
        EXPECT_FLOAT_EQ(p.x, c.w);
        EXPECT_FLOAT_EQ(p.y, c.h);
    }
}

} // namespace

}  // namespace device_test
