// The text selection on small hand-made layers: its text and rectangles, the multi-click units,
// the pointer input frame by frame, select all, the whole-document text, the quadrilaterals and
// the action bar's rules.

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace selection_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace sel = quorvant_ui::canvas::selection;
namespace rt = quorvant_render::text;
namespace tk = quorvant_toolkit;
using Sel = sel::Selection;

// Two lines on a 200 × 100 page: "ab cd" (glyph 2 after a gap) and "e f" with a lone space
// glyph between: glyphs 0 a, 1 b, 2 c, 3 d on line 0; 4 e, 5 " ", 6 f on line 1. Each glyph is
// 10 points wide, lines 20 points tall.
std::shared_ptr<const rt::PageText> layer() {
    std::vector<rt::TextGlyph> g;
    auto glyph = [&](const char* t, float x, float y) {
        g.push_back(rt::TextGlyph{t, {x, y, x + 10, y + 20}, {}, {1, 0}});
    };
    glyph("a", 10, 10);
    glyph("b", 20, 10);
    glyph("c", 40, 10);
    glyph("d", 50, 10);
    glyph("e", 10, 40);
    glyph(" ", 20, 40);
    glyph("f", 30, 40);
    return std::make_shared<const rt::PageText>(
        std::move(g), std::vector<std::uint32_t>{0, 0, 0, 0, 1, 1, 1},
        std::vector<bool>{false, false, true, false, false, false, false});
}

// The page on screen 1:1 at (100, 100), unturned.
cv::xform::PageXform page_xf(std::uint16_t rotation = 0) {
    cv::xform::PageXform xf;
    xf.view_size = {200, 100};
    xf.rotation = rotation;
    const bool turned = rotation == 90 || rotation == 270;
    xf.screen = {{100, 100}, {100 + (turned ? 100.0f : 200.0f), 100 + (turned ? 200.0f : 100.0f)}};
    return xf;
}

tk::Vec2 at(float x, float y) { return {100 + x, 100 + y}; }

cv::DocView view_with_layer(std::uint64_t pages = 1) {
    cv::DocView v;
    v.page_count = pages;
    v.render.text_layers[0] = layer();
    return v;
}

TEST(Selection, TextAndRectsForBothDirections) {
    const auto t = layer();
    const Sel fwd{Sel::Text{0, 1, 4}};
    const Sel back{Sel::Text{0, 4, 1}};
    EXPECT_EQ(sel::text(fwd, *t), "b cd\ne");
    EXPECT_EQ(sel::text(back, *t), sel::text(fwd, *t));
    EXPECT_EQ(sel::rects(fwd, *t).size(), 2u);  // one per line touched
    // A range end at the largest index saturates and reaches the last glyph.
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(sel::text(Sel{Sel::Text{0, 5, big}}, *t), " f");
    // Indices beyond the layer yield nothing.
    EXPECT_EQ(sel::text(Sel{Sel::Text{0, 50, 60}}, *t), "");
    EXPECT_TRUE(sel::rects(Sel{Sel::Text{0, 50, 60}}, *t).empty());
    EXPECT_TRUE(sel::is_empty(Sel{Sel::Text{0, 50, 60}}, *t));
    // An area picks the glyphs whose centre it holds, corners in any order, as cells.
    const Sel area{Sel::Area{0, {17, 55, 5, 5}}};
    EXPECT_EQ(sel::text(area, *t), "a\ne");
    EXPECT_EQ(sel::rects(area, *t).size(), 2u);
    EXPECT_TRUE(sel::is_empty(Sel{Sel::Area{0, {150, 80, 190, 95}}}, *t));
}

TEST(Selection, ClickUnits) {
    const auto t = layer();
    struct Case {
        std::uint32_t count;
        std::uint64_t glyph;
        std::optional<rt::WordSpan> unit;
    };
    const Case cases[] = {
        {2, 0, rt::WordSpan{0, 1}},  // "ab": stops at the gap before c
        {2, 3, rt::WordSpan{2, 3}},
        {2, 4, rt::WordSpan{4, 4}},  // "e": a lone white-space glyph ends the word
        {2, 6, rt::WordSpan{6, 6}},
        {2, 7, std::nullopt},
        {3, 2, rt::WordSpan{0, 3}},
        {3, 5, rt::WordSpan{4, 6}},
        {3, 99, std::nullopt},
        {4, 2, rt::WordSpan{0, 6}},
        {9, 0, rt::WordSpan{0, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sel::click_unit(*t, c.count, c.glyph), c.unit) << c.count << " " << c.glyph;
    const rt::PageText empty;
    EXPECT_FALSE(sel::click_unit(empty, 4, 0));
    EXPECT_FALSE(sel::click_unit(empty, 2, 0));
}

TEST(Selection, TextSpaceFollowsTheViewRotation) {
    // The same page point seen through each view rotation maps back to itself.
    const rt::Point p{30, 20};
    for (std::uint16_t r : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
        const auto xf = page_xf(r);
        const tk::Rect s = sel::to_screen(xf, {p.x, p.y, p.x, p.y});
        const rt::Point back = sel::to_text_space(xf, s.min);
        EXPECT_NEAR(back.x, p.x, 1e-3) << r;
        EXPECT_NEAR(back.y, p.y, 1e-3) << r;
    }
}

// One frame's pointer facts with the common defaults.
struct Frame {
    sel::PointerFacts f;
    explicit Frame(double now) { f.now = now; }
    Frame& pos(tk::Vec2 p) { f.pos = p; return *this; }
    Frame& press(tk::Vec2 p) { f.pressed = true; f.press_origin = p; f.pos = p; return *this; }
    Frame& origin(tk::Vec2 p) { f.press_origin = p; return *this; }
    Frame& click() { f.clicked = true; return *this; }
    Frame& drag_start() { f.drag_started = true; f.dragging = true; return *this; }
    Frame& drag() { f.dragging = true; return *this; }
    Frame& drag_stop() { f.drag_stopped = true; return *this; }
    Frame& shift() { f.shift = true; return *this; }
    Frame& alt() { f.alt = true; return *this; }
    Frame& column_tool() { f.select_tool = false; f.column_select_tool = true; return *this; }
};

struct Rig {
    cv::DocView v = view_with_layer();
    cv::xform::PageXform xf = page_xf();
    std::optional<tk::CursorIcon> run(const Frame& fr) {
        return sel::page_input(v, 0, *v.render.text_layers[0], xf, fr.f).cursor;
    }
    std::string text() const { return v.selected_text().value_or(""); }
};

TEST(SelectionInput, DragSelectsFromOriginToPointer) {
    Rig r;
    EXPECT_EQ(r.run(Frame(0).pos(at(15, 20))), tk::CursorIcon::Text);
    EXPECT_EQ(r.run(Frame(0).pos(at(150, 90))), std::nullopt);  // off text
    r.run(Frame(1).press(at(21, 15)));
    r.v.popup_dismissed = Sel{Sel::Text{0, 0, 0}};
    r.run(Frame(1.1).origin(at(21, 15)).pos(at(30, 18)).drag_start());
    EXPECT_TRUE(r.v.selecting);
    EXPECT_FALSE(r.v.popup_dismissed);
    r.run(Frame(1.2).origin(at(21, 15)).pos(at(31, 45)).drag());
    EXPECT_EQ(r.text(), "b cd\ne f");
    // A drag moving backwards before the origin reverses the run.
    r.run(Frame(1.3).origin(at(21, 15)).pos(at(11, 15)).drag());
    EXPECT_EQ(r.text(), "ab");
    r.run(Frame(1.4).pos(at(11, 15)).drag_stop());
    EXPECT_EQ(r.text(), "ab");
}

TEST(SelectionInput, MultiClicksSelectWordLineAndPage) {
    Rig r;
    const tk::Vec2 c = at(42, 15);  // over "c"
    r.run(Frame(1.0).press(c));
    r.run(Frame(1.05).pos(c).click());
    EXPECT_FALSE(r.v.selection);
    r.run(Frame(1.2).press(c));
    EXPECT_EQ(r.v.click_count, 2u);
    EXPECT_EQ(r.text(), "cd");
    r.run(Frame(1.25).pos(c).click());  // the release of a double click keeps the word
    EXPECT_EQ(r.text(), "cd");
    r.run(Frame(1.4).press(c));
    EXPECT_EQ(r.text(), "ab cd");  // the line, without a line feed
    r.run(Frame(1.6).press(c));
    EXPECT_EQ(r.text(), "ab cd\ne f");
    // Too late or too far starts a new run.
    r.run(Frame(3.0).press(c));
    EXPECT_EQ(r.v.click_count, 1u);
    r.run(Frame(3.1).press(at(52, 15) + tk::Vec2{0, 7}));
    EXPECT_EQ(r.v.click_count, 1u);
}

TEST(SelectionInput, ColumnToolTreatsAThirdClickAsOne) {
    Rig r;
    const tk::Vec2 c = at(12, 15);
    Frame f1(1.0), f2(1.1), f3(1.2);
    r.run(f1.press(c).column_tool());
    r.run(f2.press(c).column_tool());
    EXPECT_EQ(r.text(), "ab");
    r.run(f3.press(c).column_tool());
    EXPECT_EQ(r.v.click_count, 3u);
    r.run(Frame(1.25).pos(c).click().column_tool());
    EXPECT_EQ(r.text(), "ab");  // the word stays
}

TEST(SelectionInput, WordDragGrowsByWholeWords) {
    Rig r;
    r.run(Frame(1.0).press(at(42, 15)));
    r.run(Frame(1.1).press(at(42, 15)));
    r.run(Frame(1.2).origin(at(42, 15)).pos(at(12, 45)).drag_start());
    r.run(Frame(1.3).origin(at(42, 15)).pos(at(12, 45)).drag());
    EXPECT_EQ(r.text(), "cd\ne");
    r.run(Frame(1.4).origin(at(42, 15)).pos(at(12, 15)).drag());
    EXPECT_EQ(r.text(), "ab cd");  // backwards: from the start of "ab" to the end of "cd"
}

TEST(SelectionInput, ShiftClickExtendsOnlyTextSelections) {
    Rig r;
    r.v.selection = Sel{Sel::Text{0, 0, 0}};
    r.run(Frame(5).press(at(52, 15)).shift());
    r.run(Frame(5.05).pos(at(52, 15)).click().shift());
    EXPECT_EQ(r.text(), "ab cd");
    r.v.selection = Sel{Sel::Area{0, {0, 0, 30, 30}}};
    r.run(Frame(7).press(at(52, 15)).shift());
    r.run(Frame(7.05).pos(at(52, 15)).click().shift());
    EXPECT_FALSE(r.v.selection);
}

TEST(SelectionInput, AreaDragWithAltAndEmptyAreasAreDropped) {
    Rig r;
    EXPECT_EQ(r.run(Frame(0).pos(at(150, 80)).alt()), tk::CursorIcon::Crosshair);
    r.run(Frame(1).press(at(5, 5)).alt());
    r.run(Frame(1.1).origin(at(5, 5)).pos(at(17, 55)).drag_start().alt());
    ASSERT_TRUE(r.v.selection && r.v.selection->area_sel());
    EXPECT_EQ(r.text(), "a\ne");
    r.run(Frame(1.15).origin(at(5, 5)).pos(at(47, 25)).drag().alt());
    EXPECT_EQ(r.text(), "ab c");
    // The cursor stays a crosshair for the running area drag even without Alt.
    EXPECT_EQ(r.run(Frame(1.2).origin(at(5, 5)).pos(at(47, 65)).drag()), tk::CursorIcon::Crosshair);
    r.run(Frame(1.3).pos(at(47, 65)).drag_stop());
    EXPECT_TRUE(r.v.selection);

    r.run(Frame(5).press(at(120, 60)).alt());
    r.run(Frame(5.1).origin(at(120, 60)).pos(at(190, 95)).drag_start().alt());
    r.run(Frame(5.2).pos(at(190, 95)).drag_stop().alt());
    EXPECT_FALSE(r.v.selection);
}

TEST(SelectionInput, ToolkitMultiClickCatchesMissedPresses) {
    Rig r;
    sel::PointerFacts f;
    f.now = 1;
    f.pos = at(42, 15);
    f.double_clicked = true;
    r.run(Frame(1).pos(at(42, 15)));
    sel::page_input(r.v, 0, *r.v.render.text_layers[0], r.xf, f);
    EXPECT_EQ(r.v.click_count, 2u);
    EXPECT_EQ(r.text(), "cd");
    f.double_clicked = false;
    f.triple_clicked = true;
    r.v.selection.reset();
    sel::page_input(r.v, 0, *r.v.render.text_layers[0], r.xf, f);
    EXPECT_EQ(r.v.click_count, 3u);
    EXPECT_EQ(r.text(), "ab cd");
}

TEST(SelectionInput, PressesOverLinksAreNotCounted) {
    Rig r;
    Frame a(1), b(1.1);
    a.press(at(42, 15)).f.over_link = true;
    b.press(at(42, 15)).f.over_link = true;
    r.run(a);
    r.run(b);
    EXPECT_EQ(r.v.click_count, 0u);
    EXPECT_FALSE(r.v.selection);
}

TEST(SelectAll, ByLayout) {
    // One page in continuous layout selects that page's glyphs.
    auto one = view_with_layer(1);
    EXPECT_TRUE(one.select_all());
    EXPECT_FALSE(one.whole_document);
    EXPECT_EQ(one.selected_text(), "ab cd\ne f");

    // Several pages in continuous layout: the whole document, uncached and empty pages skipped
    // without blank lines.
    auto many = view_with_layer(4);
    many.render.text_layers[2] = std::make_shared<const rt::PageText>();
    many.render.text_layers[3] = layer();
    many.render.text_layers[9] = layer();  // beyond the page count
    EXPECT_TRUE(many.select_all());
    EXPECT_TRUE(many.whole_document);
    EXPECT_FALSE(many.selection);
    EXPECT_TRUE(many.has_selected_text());
    EXPECT_EQ(many.selected_text(), "ab cd\ne f\nab cd\ne f");

    // Page at a time on a page without glyphs: false, the old selection stays.
    auto blank = view_with_layer(2);
    blank.continuous = false;
    blank.page = 1;
    blank.render.text_layers[1] = std::make_shared<const rt::PageText>();
    blank.selection = Sel{Sel::Text{0, 0, 1}};
    blank.whole_document = true;
    EXPECT_FALSE(blank.select_all());
    EXPECT_FALSE(blank.whole_document);
    EXPECT_EQ(blank.selected_text(), "ab");

    // The page grid selects every page and anchors shift-click ranges at the current page.
    auto grid = view_with_layer(3);
    grid.organize = true;
    grid.page = 1;
    grid.selection_anchor = 0;
    EXPECT_TRUE(grid.select_all());
    EXPECT_EQ(grid.selected_pages, (std::set<cv::PageIndex>{0, 1, 2}));
    EXPECT_EQ(grid.selection_anchor, std::optional<cv::PageIndex>(1));

    // A grid without pages selects nothing and keeps no anchor.
    cv::DocView empty;
    empty.organize = true;
    empty.selection_anchor = 0;
    EXPECT_FALSE(empty.select_all());
    EXPECT_TRUE(empty.selected_pages.empty());
    EXPECT_FALSE(empty.selection_anchor);
}

TEST(SelectedText, UncachedPagesYieldNothing) {
    cv::DocView v;
    v.page_count = 2;
    v.selection = Sel{Sel::Text{1, 0, 3}};
    EXPECT_FALSE(v.selected_text());
    EXPECT_FALSE(v.has_selected_text());
    EXPECT_FALSE(v.selection_quads({}));
    v.whole_document = true;
    EXPECT_FALSE(v.selected_text());
}

TEST(SelectionQuads, OneQuadPerLineInUserSpace) {
    auto v = view_with_layer(1);
    quorvant_render::inspect::PageInfo info;
    info.visible_box = {0, 0, 200, 100};
    info.size = {200, 100};
    const std::vector<quorvant_render::inspect::PageInfo> pages{info};
    v.selection = Sel{Sel::Text{0, 2, 4}};
    const auto q = v.selection_quads(pages);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->quads.size(), 2u);
    // "cd": x 40..60, y 10..30 displayed; user y = 100 - y.
    EXPECT_NEAR(q->quads[0][0], 40, 1e-4);
    EXPECT_NEAR(q->quads[0][1], 90, 1e-4);
    const auto anchor = sel::quad_anchor(q->quads[0]);
    EXPECT_NEAR(anchor[0], 60, 1e-4);  // top-right corner of the line
    EXPECT_NEAR(anchor[1], 90, 1e-4);
    EXPECT_FALSE(v.selection_quads({}));  // the page isn't among the inspected pages
}

TEST(ActionBar, PermissionsAndPlacement) {
    struct Case {
        bool encrypted, owner;
        std::uint32_t p;
        bool read_only, annotate, copy;
    };
    const Case cases[] = {
        {false, false, 0, false, true, true},
        {true, true, 0, false, true, true},
        {true, false, 32, false, true, false},
        {true, false, 16, false, false, true},
        {true, false, 0, false, false, false},
        {false, false, 0, true, false, true},
    };
    for (const Case& c : cases) {
        const auto b = sel::bar_permissions(c.encrypted, c.owner, c.p, c.read_only);
        EXPECT_EQ(b.annotate, c.annotate);
        EXPECT_EQ(b.copy, c.copy);
    }
    const tk::Rect area{{0, 50}, {1000, 800}};
    struct Row {
        const char* name;
        tk::Rect last, lines;
        std::optional<tk::Vec2> at;
    };
    const Row rows[] = {
        // Above the selection, the left edge kept 8 from the area's and 520 from its right.
        {"one line", {{300, 200}, {400, 220}}, {{300, 200}, {400, 220}}, tk::Vec2{300, 156}},
        {"near the right edge", {{900, 200}, {950, 220}}, {{900, 200}, {950, 220}},
         tk::Vec2{480, 156}},
        {"off the left edge", {{-20, 200}, {50, 220}}, {{-20, 200}, {50, 220}}, tk::Vec2{8, 156}},
        // Several lines: above the first, never over the lines between.
        {"three lines", {{100, 300}, {400, 320}}, {{100, 260}, {700, 320}}, tk::Vec2{100, 216}},
        // No room above: below the last line.
        {"at the top", {{300, 100}, {400, 120}}, {{300, 60}, {400, 120}}, tk::Vec2{300, 126}},
        // Room neither above nor below: the area's top.
        {"taller than the area", {{300, 780}, {400, 790}}, {{300, 60}, {400, 790}},
         tk::Vec2{300, 56}},
        // Scrolled out of view: no bar.
        {"below the area", {{300, 820}, {400, 840}}, {{300, 820}, {400, 840}}, std::nullopt},
        {"above the area", {{300, 10}, {400, 40}}, {{300, 10}, {400, 40}}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto at = sel::bar_position(r.last, r.lines, area);
        EXPECT_EQ(at, r.at);
        if (!at || !r.at || r.lines.height() > 600) continue;
        const tk::Rect bar = tk::Rect::from_min_size(*at, {520, 38});
        EXPECT_FALSE(bar.intersects(r.lines)) << "the bar covers the selected lines";
    }
}

}  // namespace

}  // namespace selection_test
