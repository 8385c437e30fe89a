// The previews of comment gestures and drawn shapes, the handles of a selected line or polygon,
// and the list of drawn shapes through its lifecycle.

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/comments/paint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

namespace paint_test_file {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ov = quorvant_ui::canvas::overlays;
namespace cp = quorvant_ui::tools::comments::paint;
namespace st = quorvant_ui::tools::comments::state;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
namespace sh = quorvant_annot::shape;
using T = quorvant_ui::tools::comments::CommentTool;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

// Checks what comment painting sends to an overlay painter, and how long a finished shape stays in
// the list of drawn shapes. A recording painter stores the calls in place of drawing them, and a
// one-page context maps user points, with y upwards, to screen points, with y downwards, so the
// tests can compare widths, points and colours as numbers. The later tests call the shape maker
// and the list directly. Times are passed in as plain seconds, so ages are exact and no test has
// to wait.
struct Recorder final : ov::OverlayPainter {
    struct Path {
        std::vector<Vec2> points;
        bool closed;
        float width;
        cv::Rgba color;
    };
    std::vector<Path> paths;
    std::vector<std::pair<Rect, float>> rects;
    std::vector<std::pair<Vec2, float>> circles;
    void rect(Rect r, float, cv::Rgba, float w, cv::Rgba, ov::Place) override {
        rects.push_back({r, w});
    }
    void circle(Vec2 c, float radius, cv::Rgba, float, cv::Rgba) override {
        circles.push_back({c, radius});
    }
    void path(std::span<const Vec2> p, bool closed, float w, cv::Rgba c) override {
        paths.push_back({{p.begin(), p.end()}, closed, w, c});
    }
};

// A 200 × 100 upright page at `zoom`, its corner at (0, 0).
struct Page {
    ins::DocInfo info;
    st::CommentPrefs prefs;
    st::PageCx cx;
    explicit Page(float zoom = 1) {
        info.pages.resize(1);
        info.pages[0].visible_box = {0, 0, 200, 100};
        info.pages[0].size = {200, 100};
        cx.xf.view_size = {200, 100};
        // Zoom is the ratio of this box to view_size: at 0.25 the page covers 50 × 25 on screen.
        // At zoom 1 user (10, 90) lands at screen (10, 10), since y is flipped within the height
        // of 100.
        cx.xf.screen = {{0, 0}, {200 * zoom, 100 * zoom}};
        // The context points at this object's own members, so a copied Page would still refer to
        // the info and prefs of the one it was copied from.
        cx.info = &info;
        cx.prefs = &prefs;
    }
    void style(std::uint8_t tool, double width, std::array<double, 3> colour = {1, 0, 0},
               double opacity = 1) {
        // The reference reaches into prefs, which cx already points at, so a style set after
        // construction is seen by the next paint call.
        auto& s = prefs.style_mut(T(static_cast<T::Value>(tool)));
        s.width = width;
        s.colour = colour;
        s.opacity = opacity;
    }
};

TEST(CommentPreview, StrokeWidthsColoursAndArrowHeads) {
    { // At 25 % a 2-point ink previews 1 point wide (the floor), fully opaque at opacity 0.3.
        Page page(0.25f);
        page.style(T::Ink, 2, {1, 0.5, 0}, 0.3);
        Recorder r;
        const st::UserPoint pts[] = {{10, 90}, {50, 50}};
        cp::paint_draw(r, page.cx, T::Ink, pts, std::nullopt);
        ASSERT_EQ(r.paths.size(), 1u);
        EXPECT_EQ(r.paths[0].width, 1);
        // 0.5 × 255 is 127.5, which must come out as 128. Alpha stays 255 because the style's
        // opacity has no part in the preview.
        EXPECT_EQ(r.paths[0].color, (cv::Rgba{255, 128, 0, 255}));
    }
    { // An arrow of width 2 at 100 %: two heads 12 points long at ±0.52 rad.
        Page page;
        page.style(T::Arrow, 2);
        Recorder r;
        const st::UserPoint pts[] = {{10, 50}, {110, 50}}; // screen (10, 50) to (110, 50)
        cp::paint_draw(r, page.cx, T::Arrow, pts, std::nullopt);
        ASSERT_EQ(r.paths.size(), 3u);
        EXPECT_EQ(r.paths[0].width, 2);
        // Path 0 is the shaft and paths 1 and 2 are the heads, each starting at the tip (110, 50).
        for (int i = 1; i < 3; ++i) {
            const Vec2 a = r.paths[i].points[0], b = r.paths[i].points[1];
            EXPECT_FLOAT_EQ(a.x, 110);
            EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 12, 1e-3);
            // Negating x measures the angle from the direction back along the shaft, and abs()
            // lets a head on either side of it give 0.52.
            EXPECT_NEAR(std::abs(std::atan2(b.y - a.y, -(b.x - a.x))), 0.52, 1e-3);
        }
    }
    // The eraser's painted width is not its style width, even at zoom 1: 0.2 shows as 3 and 20 as
    // 72. Its colour is fixed too, whatever the style holds.
    for (const auto& [width, shown] : {std::pair{0.2, 3.0f}, std::pair{20.0, 72.0f}}) {
        SCOPED_TRACE(width);
        Page page;
        page.style(T::Eraser, width);
        Recorder r;
        const st::UserPoint pts[] = {{10, 50}, {110, 50}};
        cp::paint_draw(r, page.cx, T::Eraser, pts, std::nullopt);
        ASSERT_EQ(r.paths.size(), 1u);
        EXPECT_FLOAT_EQ(r.paths[0].width, shown);
        EXPECT_EQ(r.paths[0].color, cp::kEraserInk);
    }
}

TEST(CommentPreview, PolygonMarkerAndOpenPath) {
    Page page;
    Recorder r;
    const st::UserPoint three[] = {{10, 90}, {60, 90}, {60, 40}};
    cp::paint_draw(r, page.cx, T::Cloud, three, Vec2{20, 50});
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0].points.size(), 4u); // the vertices, then the pointer
    EXPECT_FALSE(r.paths[0].closed);
    ASSERT_EQ(r.circles.size(), 1u);
    // The marker sits on the first vertex, user (10, 90), and appears once three vertices are
    // placed; with two, below, there is none.
    EXPECT_EQ(r.circles[0], (std::pair{Vec2{10, 10}, 5.0f}));
    Recorder two;
    cp::paint_draw(two, page.cx, T::Polygon, std::span(three).first(2), Vec2{20, 50});
    EXPECT_TRUE(two.circles.empty());
}

TEST(CommentPreview, DrawnShapesByPageAndAge) {
    Page page;
    cv::DocView view;
    // Page 3, settled at second 100. The recorder is never cleared, so the counts below add up
    // over the three paint calls.
    view.comments.settle(3, T::Square, {{10, 10}, {50, 50}}, 100);
    Recorder r;
    page.cx.page = 4;
    cp::paint_gesture(r, page.cx, view, 101);
    EXPECT_TRUE(r.rects.empty());
    page.cx.page = 3;
    // 19.9 seconds old and on its own page, so it is still painted.
    cp::paint_gesture(r, page.cx, view, 119.9);
    EXPECT_EQ(r.rects.size(), 1u);
    cp::paint_gesture(r, page.cx, view, 120);
    EXPECT_EQ(r.rects.size(), 1u); // 20 seconds old: no longer painted
}

TEST(CommentPreview, SelectedPolygonReshapedWithShiftSnapsTo45Degrees) {
    Page page;
    ins::Annotation a;
    a.subtype = "Polygon";
    a.vertices = {{10, 90}, {60, 90}, {60, 40}};
    cv::DocView view;
    view.comment_grab.kind = cv::CommentGrab::Kind::Vertex;
    view.comment_grab.vertex = 1;
    // This is where vertex 1, user (60, 90), lies on screen, so the drag carries the vertex
    // exactly to the pointer.
    view.comment_grab.start = {60, 10};
    Recorder r;
    // The pointer at screen (100, 5): user (100, 95), dragged from its anchor (10, 90).
    cp::paint_points(r, page.cx, view, a, Vec2{100, 5}, true, 0);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_TRUE(r.paths[0].closed);
    const Vec2 anchor = r.paths[0].points[0], moved = r.paths[0].points[1];
    const double angle = std::atan2(anchor.y - moved.y, moved.x - anchor.x);
    // The pointer is 90 across and 5 up from the anchor, about 3.2°, so the nearest multiple of
    // 45° is 0 and the vertex ends near screen (100.14, 10).
    EXPECT_NEAR(std::fmod(std::abs(angle), std::numbers::pi / 4), 0, 1e-4);
    // The vertex keeps the pointer's distance from its anchor.
    EXPECT_NEAR(std::hypot(moved.x - anchor.x, moved.y - anchor.y), std::hypot(90.0, 5.0), 1e-3);
    // One handle for each vertex.
    EXPECT_EQ(r.circles.size(), 3u);

    // A move waiting in the pending edit shifts the outline.
    cv::DocView pending;
    pending.pending_edit = std::make_shared<const ed::Edit>(ed::MoveComment{{0, 0}, {5, -5}});
    Recorder m;
    cp::paint_points(m, page.cx, pending, a, std::nullopt, false, 0);
    // User (10, 90) moved by (5, -5) is (15, 85), which is screen (15, 15).
    EXPECT_EQ(m.paths[0].points[0], (Vec2{15, 15}));
}

TEST(CommentShapes, MinimumSizes) {
    struct Row {
        std::uint8_t tool;
        std::vector<st::UserPoint> points;
        bool made;
    };
    // An arrow needs a length of 2 and a box needs both sides long enough, so 50 × 1 fails. Two
    // points make a polyline but not a polygon, and a single ink point counts as a dot. The eraser
    // and free text give no shape here at any size.
    const Row rows[] = {
        {T::Arrow, {{0, 0}, {1.9, 0}}, false},
        {T::Arrow, {{0, 0}, {2, 0}}, true},
        {T::Polyline, {{0, 0}, {5, 5}}, true},
        {T::Polygon, {{0, 0}, {5, 5}}, false},
        {T::Square, {{0, 0}, {50, 1}}, false},
        {T::Ink, {{3, 3}}, true},
        {T::Eraser, {{0, 0}, {50, 50}}, false},
        {T::FreeText, {{0, 0}, {50, 50}}, false},
        {T::Ink, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tool);
        EXPECT_EQ(cp::drawn_shape(r.tool, r.points).has_value(), r.made);
    }
    // Row 1 is the arrow that just reaches the minimum, so the optional holds a shape to
    // dereference.
    const auto arrow = cp::drawn_shape(T::Arrow, rows[1].points);
    st::CommentPrefs prefs;
    const ed::Edit e = cp::new_comment(2, prefs, T::Arrow, *arrow, "");
    EXPECT_EQ(e.label().text, "Add arrow");
}

TEST(DrawnShapes, Lifecycle) {
    st::CommentView v;
    // Shape i is drawn at second 10 + i with x = i, so the x of the front entry tells which ones
    // have gone.
    for (int i = 0; i < 16; ++i)
        v.settle(0, T::Ink, {{double(i), 0}}, 10 + i);
    v.settle(0, T::Ink, {{99, 0}}, 30); // the one drawn at 10 is 20 seconds old: gone
    EXPECT_EQ(v.drawn.size(), 16u);
    EXPECT_EQ(v.drawn.front().points[0][0], 1);
    v.settle(0, T::Ink, {{100, 0}}, 30.5); // 16 younger ones: the oldest goes first
    EXPECT_EQ(v.drawn.size(), 16u);
    EXPECT_EQ(v.drawn.front().points[0][0], 2);
    // At 31 the oldest entry, drawn at 12, is 19 seconds old, so age removes nothing here.
    v.settle(0, T::Polygon, {{0, 0}}, 31); // not kept
    EXPECT_EQ(v.drawn.size(), 16u);

    st::CommentView w;
    w.settle(1, T::Square, {{0, 0}, {9, 9}}, 0);
    w.settle(2, T::Line, {{0, 0}, {9, 9}}, 0);
    // One applied addition marks both waiting shapes as submitted, whatever their page.
    w.edit_applied(ed::AddAnnotation{});
    EXPECT_TRUE(w.drawn[0].submitted && w.drawn[1].submitted);
    w.settle(2, T::Circle, {{0, 0}, {9, 9}}, 0);
    w.page_rendered(2); // the submitted line goes; the circle waits for its edit
    ASSERT_EQ(w.drawn.size(), 2u);
    EXPECT_EQ(w.drawn[1].tool, T::Circle);
    // A failed edit drops only the circle, which was not yet submitted; the square on page 1 stays
    // until its page is rendered or another kind of edit is applied.
    w.edit_failed();
    ASSERT_EQ(w.drawn.size(), 1u);
    EXPECT_EQ(w.drawn[0].page, 1u);
    w.edit_applied(ed::DeleteComment{});
    EXPECT_TRUE(w.drawn.empty());

    cv::DocView view;
    view.comments.settle(0, T::Ink, {{0, 0}}, 0);
    view.invalidate_content();
    EXPECT_TRUE(view.comments.drawn.empty());
}

} // namespace

}  // namespace paint_test_file
