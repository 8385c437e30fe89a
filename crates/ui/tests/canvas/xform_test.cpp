#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_ui/canvas/xform.hpp"
#include "view_fixtures.hpp"

namespace xform_test {

using namespace canvas_test;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;
using quorvant_ui::canvas::xform::PageXform;

namespace {

// Independent model of the geometry: a point in a w × h box (y down) turned clockwise by a
// quarter turn lands at (h − y, x) in an h × w box.
struct Boxed {
    double x, y, w, h;
};
Boxed turn_cw(Boxed p, int quarter_turns) {
    for (int i = 0; i < quarter_turns; ++i) p = {p.h - p.y, p.x, p.h, p.w};
    return p;
}

// A user point of `info` as displayed after the page's /Rotate (view coordinates).
Boxed user_to_view(const ins::PageInfo& info, double x, double y) {
    const double x0 = info.visible_box.x0, y0 = info.visible_box.y0;
    const double x1 = info.visible_box.x1, y1 = info.visible_box.y1;
    return turn_cw({x - x0, y1 - y, x1 - x0, y1 - y0}, info.rotation / 90);
}

PageXform xform_for(const ins::PageInfo& info, std::uint16_t view_rotation, float zoom) {
    PageXform x;
    x.view_size = {info.size.first, info.size.second};
    x.rotation = view_rotation;
    Vec2 shown = x.view_size * zoom;
    if (view_rotation == 90 || view_rotation == 270) shown = {shown.y, shown.x};
    x.screen = Rect::from_min_size({37.5f, -1200.25f}, shown);
    return x;
}

}  // namespace

TEST(PageXform, UserRectAndRoundTripOverEveryRotation) {
    for (int pr : {0, 90, 180, 270}) {
        const auto page_rot = static_cast<std::uint16_t>(pr);
        for (int vr : {0, 90, 180, 270}) {
            const auto view_rot = static_cast<std::uint16_t>(vr);
            SCOPED_TRACE(testing::Message() << "/Rotate " << page_rot << " view " << view_rot);
            const auto info = page(300, 500, page_rot, 100, 200);  // a box away from the origin
            const ins::PageInfo pages[] = {info};
            const PageXform x = xform_for(info, view_rot, 1.5f);
            const ins::Rect r{120, 650, 180, 690};
            const Rect got = x.user_rect(pages, 0, r);

            // Expected: both corners through the model, then the view turn, then the screen.
            double ex0 = 1e9, ey0 = 1e9, ex1 = -1e9, ey1 = -1e9;
            for (auto [ux, uy] : {std::pair{r.x0, r.y0}, std::pair{r.x1, r.y1}}) {
                const Boxed v = user_to_view(info, ux, uy);
                const Boxed s = turn_cw(v, view_rot / 90);
                const double sx = double{x.screen.min.x} + s.x / s.w * double{x.screen.width()};
                const double sy = double{x.screen.min.y} + s.y / s.h * double{x.screen.height()};
                ex0 = std::min(ex0, sx), ex1 = std::max(ex1, sx);
                ey0 = std::min(ey0, sy), ey1 = std::max(ey1, sy);

                // The screen point maps back to the page's view coordinates.
                const Vec2 back = x.screen_to_view({static_cast<float>(sx), static_cast<float>(sy)});
                EXPECT_NEAR(back.x, v.x, 1e-4 * 500);
                EXPECT_NEAR(back.y, v.y, 1e-4 * 500);
            }
            EXPECT_NEAR(got.min.x, ex0, 1e-3);
            EXPECT_NEAR(got.min.y, ey0, 1e-3);
            EXPECT_NEAR(got.max.x, ex1, 1e-3);
            EXPECT_NEAR(got.max.y, ey1, 1e-3);
        }
    }
}

TEST(PageXform, ScreenToViewRoundTripsWithinTolerance) {
    for (int vr : {0, 90, 180, 270}) {
        const auto view_rot = static_cast<std::uint16_t>(vr);
        SCOPED_TRACE(view_rot);
        const auto info = page(612, 792);
        const PageXform x = xform_for(info, view_rot, 1.0f);
        for (float u : {0.0f, 0.25f, 0.5f, 1.0f}) {
            for (float v : {0.0f, 0.3f, 1.0f}) {
                const Vec2 view = x.screen_to_view(x.unit_to_screen({u, v}));
                EXPECT_NEAR(view.x / x.view_size.x, u, 1e-4);
                EXPECT_NEAR(view.y / x.view_size.y, v, 1e-4);
            }
        }
    }
}

TEST(PageXform, DegenerateSizesNeverDivideByZero) {
    PageXform x;
    x.screen = {{10, 10}, {10, 10}};  // zero-size screen rectangle
    x.view_size = {100, 100};
    const Vec2 v = x.screen_to_view({10.0005f, 10});
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    EXPECT_NEAR(v.x, 50, 0.1);  // 0.0005 of 0.001 across a 100-point page

    // A box narrower than one point divides by 1.
    const auto tiny = page(0.5f, 0.25f);
    const ins::PageInfo pages[] = {tiny};
    PageXform t;
    t.screen = {{0, 0}, {100, 100}};
    const Rect r = t.user_rect(pages, 0, {0, 0, 0.5f, 0.25f});
    EXPECT_FLOAT_EQ(r.max.x, 50);
    EXPECT_FLOAT_EQ(r.min.y, 0);
    EXPECT_FLOAT_EQ(r.max.y, 25);
}

TEST(PageXform, ImageMeshTurnsWithTheView) {
    PageXform x;
    x.screen = {{0, 0}, {200, 100}};
    x.view_size = {100, 200};
    x.rotation = 90;
    const auto mesh = x.image_mesh(quorvant_toolkit::TextureId{7}, {{0, 0}, {1, 1}});
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // The page's top-left corner is shown at the top right after a clockwise turn.
    EXPECT_EQ(mesh.vertices[0].pos, (Vec2{200, 0}));
    EXPECT_EQ(mesh.vertices[0].uv, (Vec2{0, 0}));
    EXPECT_EQ(mesh.vertices[2].pos, (Vec2{0, 100}));
    EXPECT_EQ(mesh.vertices[2].uv, (Vec2{1, 1}));
}

TEST(PageXform, UserImageMeshStandsAtItsRectangle) {
    const auto info = page(200, 100);
    PageXform x;
    x.screen = {{0, 0}, {200, 100}};
    x.view_size = {200, 100};
    const double user[4] = {50, 20, 90, 40};
    const quorvant_toolkit::Color tint{9, 9, 9, 9};
    struct Row {
        std::uint16_t degrees;
        Vec2 top_left_texel;  // screen position of texture (0, 0)
    };
    // Upright, the image's top edge is the rectangle's top (user y 40, screen y 60); turned
    // counter-clockwise, its top-left corner moves to the bottom left.
    for (const Row& row : {Row{0, {50, 60}}, Row{90, {50, 80}}, Row{180, {90, 80}}, Row{270, {90, 60}}}) {
        SCOPED_TRACE(row.degrees);
        const auto mesh = x.user_image_mesh(quorvant_toolkit::TextureId{3}, info, user, row.degrees, tint);
        ASSERT_EQ(mesh.vertices.size(), 4u);
        EXPECT_NEAR(mesh.vertices[0].pos.x, row.top_left_texel.x, 1e-4);
        EXPECT_NEAR(mesh.vertices[0].pos.y, row.top_left_texel.y, 1e-4);
        EXPECT_EQ(mesh.vertices[3].color, tint);
        // Whatever the turn, the four corners span the rectangle.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const auto& v : mesh.vertices) {
            x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
            y0 = std::min(y0, v.pos.y), y1 = std::max(y1, v.pos.y);
        }
        EXPECT_NEAR(x0, 50, 1e-4);
        EXPECT_NEAR(x1, 90, 1e-4);
        EXPECT_NEAR(y0, 60, 1e-4);
        EXPECT_NEAR(y1, 80, 1e-4);
    }
}

}  // namespace xform_test
