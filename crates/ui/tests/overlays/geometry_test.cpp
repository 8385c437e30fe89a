// The page context's mapping and hit test, and the comment geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "canvas/view_fixtures.hpp"
#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

namespace geometry_test {

namespace {

namespace ins = quorvant_render::inspect;
namespace cv = quorvant_ui::canvas;
namespace st = quorvant_ui::tools::comments::state;
namespace geo = quorvant_ui::tools::comments::geometry;
namespace tk = quorvant_toolkit;

ins::Annotation annot(std::uint64_t index, ins::Rect r, std::string subtype = "Square") {
    ins::Annotation a;
    a.index = index;
    a.rect = r;
    a.subtype = std::move(subtype);
    return a;
}

st::PageCx cx_for(const ins::DocInfo& info, std::uint16_t view_rotation = 0) {
    st::PageCx cx;
    cx.info = &info;
    const auto& p = info.pages[0];
    const bool side = view_rotation == 90 || view_rotation == 270;
    const float w = side ? p.size.second : p.size.first, h = side ? p.size.first : p.size.second;
    cx.xf.screen = {{100, 50}, {100 + w, 50 + h}};
    cx.xf.view_size = {p.size.first, p.size.second};
    cx.xf.rotation = view_rotation;
    return cx;
}

TEST(PageCx, ScreenAndUserSpaceAreInversesForEveryTurn) {
    for (const std::uint16_t page_rot : std::initializer_list<std::uint16_t>{0, 90, 180, 270}) {
        for (const std::uint16_t view_rot : std::initializer_list<std::uint16_t>{0, 90, 180, 270}) {
            ins::DocInfo info;
            info.pages.push_back(canvas_test::page(612, 792, page_rot, 10, 20));
            const st::PageCx cx = cx_for(info, view_rot);
            for (const st::UserPoint u : {st::UserPoint{10, 20}, st::UserPoint{300, 700},
                                          st::UserPoint{622, 812}}) {
                const tk::Vec2 s = cx.to_screen(u);
                const st::UserPoint back = cx.to_user(s);
                EXPECT_NEAR(back[0], u[0], 0.01) << page_rot << "/" << view_rot;
                EXPECT_NEAR(back[1], u[1], 0.01) << page_rot << "/" << view_rot;
                // The same point as the page's own screen rectangle mapping places it.
                const tk::Rect r = cx.xf.user_rect(info.pages, 0,
                                                   {static_cast<float>(u[0]), static_cast<float>(u[1]),
                                                    static_cast<float>(u[0]), static_cast<float>(u[1])});
                EXPECT_NEAR(r.min.x, s.x, 0.01);
                EXPECT_NEAR(r.min.y, s.y, 0.01);
            }
        }
    }
    // The top-left of an unrotated page is the box's (x0, y1).
    ins::DocInfo info = canvas_test::doc(1);
    const st::PageCx cx = cx_for(info);
    const auto u = cx.to_user({100, 50});
    EXPECT_DOUBLE_EQ(u[0], 0);
    EXPECT_DOUBLE_EQ(u[1], 792);
    const auto r = cx.rect_to_user({{100, 50}, {200, 150}});
    EXPECT_EQ(r, (st::UserRect{0, 692, 100, 792}));
}

TEST(PageCx, HitGrowsByThreePointsAndTheLastInListOrderWins) {
    ins::DocInfo info = canvas_test::doc(1);
    // Screen = user x + 100, screen y = 842 − user y.
    info.annotations.push_back(annot(0, {100, 600, 200, 700}));
    info.annotations.push_back(annot(1, {150, 600, 250, 700}));
    st::PageCx cx = cx_for(info);
    // Right edge of annotation 1 on screen is x = 350: 3 points out hits, 3.5 does not.
    ASSERT_NE(cx.hit({353, 200}), nullptr);
    EXPECT_EQ(cx.hit({353, 200})->index, 1u);
    EXPECT_EQ(cx.hit({353.5f, 200}), nullptr);
    // Both under the point: the later one.
    EXPECT_EQ(cx.hit({270, 200})->index, 1u);
    EXPECT_EQ(cx.hit({220, 200})->index, 0u);
    // Replies, status markers and pop-ups are never hit.
    info.annotations[1].in_reply_to = ins::AnnotKey{0, 0};
    EXPECT_EQ(cx.hit({270, 200})->index, 0u);
    info.annotations[1].in_reply_to.reset();
    info.annotations[1].state = "Accepted";
    EXPECT_EQ(cx.hit({270, 200})->index, 0u);
    info.annotations[1].state.reset();
    info.annotations[1].subtype = "Popup";
    EXPECT_EQ(cx.hit({270, 200})->index, 0u);
    // Hidden comments: nothing.
    cx.comments_hidden = true;
    EXPECT_EQ(cx.hit({220, 200}), nullptr);
    cx.comments_hidden = false;
    // Non-finite coordinates are neither painted nor hit.
    info.annotations[0].rect.x1 = std::numeric_limits<float>::infinity();
    EXPECT_EQ(cx.hit({220, 200}), nullptr);
    EXPECT_TRUE(cx.screen_rects(info.annotations[0]).empty());
}

TEST(PageCx, TextMarkupsHitPerQuadrilateral) {
    ins::DocInfo info = canvas_test::doc(1);
    auto hl = annot(0, {100, 500, 400, 700}, "Highlight");
    hl.quad_points = {{100, 700, 400, 700, 100, 680, 400, 680}, {100, 520, 200, 520, 100, 500, 200, 500}};
    info.annotations.push_back(hl);
    const st::PageCx cx = cx_for(info);
    ASSERT_EQ(cx.screen_rects(hl).size(), 2u);
    EXPECT_NE(cx.hit({250, 152}), nullptr);  // in the first line
    EXPECT_EQ(cx.hit({250, 250}), nullptr);  // inside the rectangle, between the lines
    // The label's test: the second line, edges included, without the hit test's slop.
    EXPECT_TRUE(cx.under(hl, {250, 330}));
    EXPECT_TRUE(cx.under(hl, {300, 342}));
    EXPECT_FALSE(cx.under(hl, {301, 330}));
    EXPECT_TRUE(cx.under(hl, {301, 330}, 1));
    EXPECT_FALSE(cx.under(hl, {250, 250}));
    // The same shape as a Square is one rectangle.
    info.annotations[0].subtype = "Square";
    EXPECT_NE(cx.hit({250, 250}), nullptr);
}

TEST(PageCx, AdjustedRectFollowsPendingEditsAndGestures) {
    ins::DocInfo info = canvas_test::doc(1);
    const auto a = annot(2, {100, 600, 200, 700});
    const st::PageCx cx = cx_for(info);
    const tk::Rect base{{200, 142}, {300, 242}};
    cv::CommentGrab none;
    EXPECT_EQ(cx.adjusted_rect(a, none, tk::Vec2{0, 0}, false, nullptr), base);
    // A waiting move shifts it in user space (up 10 is 10 points up on screen).
    quorvant_engine::edit::Edit move{quorvant_engine::edit::MoveComment{{0, 2}, {5, 10}}};
    EXPECT_EQ(cx.adjusted_rect(a, none, std::nullopt, false, &move),
              (tk::Rect{{205, 132}, {305, 232}}));
    // A move of another comment changes nothing.
    quorvant_engine::edit::Edit other{quorvant_engine::edit::MoveComment{{0, 3}, {5, 10}}};
    EXPECT_EQ(cx.adjusted_rect(a, none, std::nullopt, false, &other), base);
    // Moving by the pointer.
    cv::CommentGrab grab;
    grab.kind = cv::CommentGrab::Kind::Move;
    grab.index = 2;
    grab.start = {250, 200};
    EXPECT_EQ(cx.adjusted_rect(a, grab, tk::Vec2{260, 190}, false, nullptr),
              (tk::Rect{{210, 132}, {310, 232}}));
    // A corner grip with a stored ratio of 2 never goes below 8 points wide.
    grab.kind = cv::CommentGrab::Kind::Resize;
    grab.grip_x = 1;
    grab.grip_y = 1;
    grab.ratio = 2.0f;
    const tk::Rect tiny = cx.adjusted_rect(a, grab, tk::Vec2{0, 0}, false, nullptr);
    EXPECT_FLOAT_EQ(tiny.width(), 8);
    EXPECT_FLOAT_EQ(tiny.height(), 4);
    EXPECT_EQ(tiny.min, base.min);
    // An edge grip dragged past the opposite edge flips, without a minimum size.
    grab.ratio.reset();
    grab.grip_y = 0;
    const tk::Rect flipped = cx.adjusted_rect(a, grab, tk::Vec2{100, 200}, false, nullptr);
    EXPECT_EQ(flipped, (tk::Rect{{150, 142}, {200, 242}}));
}

TEST(Geometry, TextBoxSizes) {
    // Empty: 8 clamped to 40 wide, one line: 12 × 1.2 + 6 high.
    auto r = geo::text_box_rect({100, 500}, "", 0, 12);
    EXPECT_DOUBLE_EQ(r[2] - r[0], 40);
    EXPECT_NEAR(r[3] - r[1], 20.4, 1e-9);
    EXPECT_DOUBLE_EQ(r[3], 500);
    // 100 capital Ms: 300 wide, wrapped at 296 into several lines.
    const std::string ms(100, 'M');
    r = geo::text_box_rect({100, 500}, ms, 0, 12);
    EXPECT_DOUBLE_EQ(r[2] - r[0], 300);
    EXPECT_GT(r[3] - r[1], 20.4 * 1.5);
    // Placement by /Rotate: the click is the displayed top-left corner.
    const auto r90 = geo::text_box_rect({100, 500}, "", 90, 12);
    EXPECT_NEAR(r90[0], 100, 1e-9);
    EXPECT_NEAR(r90[1], 500, 1e-9);
    EXPECT_NEAR(r90[2], 120.4, 1e-9);
    EXPECT_NEAR(r90[3], 540, 1e-9);
    const auto r180 = geo::text_box_rect({100, 500}, "", 180, 12);
    EXPECT_EQ(r180[2], 100);
    EXPECT_EQ(r180[1], 500);
    const auto r270 = geo::text_box_rect({100, 500}, "", 270, 12);
    EXPECT_EQ(r270[2], 100);
    EXPECT_EQ(r270[3], 500);
}

TEST(Geometry, ATypedBoxIsAsWideAsItsTextIsDrawn) {
    // Joining and conjunct scripts draw narrower than their letters' separate widths; the box
    // follows the drawn text, so it has no blank strip beside it and no empty rows below.
    const quorvant_annot::appearance::covered::Writer drawn;
    for (const std::string text : {"مرحبا بالعالم العربي الجميل", "नमस्ते दुनिया क्षत्रिय",
                                   "ক্ষ কো স্ত্র", "Approved for release"}) {
        SCOPED_TRACE(text);
        const auto r = geo::text_box_rect({100, 500}, text, 0, 12);
        EXPECT_NEAR(r[2] - r[0], drawn.width(text, 12) + 8, 1e-6);
        EXPECT_NEAR(r[3] - r[1], 20.4, 1e-9);
    }
    // A paragraph wrapped at the widest box has as many rows as the drawn text needs: four
    // copies of the phrase, two to a row as drawn (about 117 points each), not one to a row as
    // the letters' separate widths (159) would have it.
    std::string long_text;
    for (int i = 0; i < 4; ++i) long_text += "مرحبا بالعالم العربي الجميل ";
    long_text.pop_back();
    const auto r = geo::text_box_rect({100, 500}, long_text, 0, 12);
    EXPECT_DOUBLE_EQ(r[2] - r[0], 300);
    const std::size_t rows = quorvant_fonts::std14::wrap_with(
        long_text, 12, 296,
        [&](std::string_view t, double size) { return drawn.width(t, size); }).size();
    EXPECT_EQ(rows, 2u);
    EXPECT_NEAR(r[3] - r[1], 12 * 1.2 * static_cast<double>(rows) + 6, 1e-9);
}

TEST(Geometry, DrawnTextBoxGrowsAndStaysOnThePage) {
    const ins::PageInfo page = canvas_test::page(612, 792);
    const auto box = geo::drawn_box(page, {100, 700}, {300, 680});
    EXPECT_DOUBLE_EQ(box.width, 200);
    EXPECT_DOUBLE_EQ(box.height, 20);
    EXPECT_DOUBLE_EQ(box.corner[0], 100);
    EXPECT_DOUBLE_EQ(box.corner[1], 700);
    auto r = geo::drawn_text_box_rect(page, box, "a\nb\nc", 12, 0);
    EXPECT_NEAR(r[3] - r[1], 49.2, 1e-4);
    EXPECT_NEAR(r[3], 700, 1e-4);
    // Near the bottom it moves up so that its bottom stays on the page.
    const auto low = geo::drawn_box(page, {100, 10}, {300, 0});
    r = geo::drawn_text_box_rect(page, low, "a\nb\nc", 12, 0);
    EXPECT_NEAR(r[1], 0, 1e-4);
    EXPECT_NEAR(r[3], 49.2, 1e-4);
}

TEST(Geometry, ResizableReshapableAndReshaped) {
    auto a = annot(0, {0, 0, 10, 10}, "FreeText");
    EXPECT_TRUE(geo::resizable(a));
    a.intent = "FreeTextCallout";
    EXPECT_FALSE(geo::resizable(a));
    EXPECT_TRUE(geo::resizable(annot(0, {}, "Ink")));
    EXPECT_FALSE(geo::resizable(annot(0, {}, "Polygon")));
    auto poly = annot(0, {}, "Polygon");
    EXPECT_FALSE(geo::reshapable(poly));  // no vertex
    poly.vertices = {{0, 0}, {10, 0}, {5, 5}};
    EXPECT_TRUE(geo::reshapable(poly));
    poly.intent = "PolygonDimension";
    EXPECT_FALSE(geo::reshapable(poly));
    poly.intent.reset();
    poly.locked = true;
    EXPECT_FALSE(geo::reshapable(poly));
    // Vertex 0 of a two-vertex line with Shift snaps its direction around vertex 1.
    const std::vector<std::pair<float, float>> line{{0, 0}, {100, 100}};
    const auto snapped = geo::reshaped(line, 0, {0, 90}, true);
    // (0, 90) lies about 186° from (100, 100): it lands at 180°, at the same distance.
    EXPECT_NEAR(snapped[0].first, 100 - std::hypot(100.0, 10.0), 1e-3);
    EXPECT_NEAR(snapped[0].second, 100, 1e-3);
    EXPECT_EQ(geo::reshaped(line, 0, {0, 90}, false)[0], (std::pair<float, float>{0, 90}));
    EXPECT_EQ(geo::reshaped(line, 5, {0, 90}, true), line);
}

}  // namespace

}  // namespace geometry_test
