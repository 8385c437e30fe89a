// The upright frame of field detection against the displayed-page mapping of the page model,
// for the four rotations, and the two directions against each other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "quorvant_engine/detect_frame.hpp"

namespace detect_frame_test {

namespace {

namespace frame = quorvant_engine::detect_frame;
using quorvant_render::inspect::PageInfo;

PageInfo page(std::uint16_t rotation) {
    PageInfo p;
    p.visible_box = {10, 20, 622, 812};  // 612 x 792, not at the origin
    p.rotation = rotation;
    p.size = rotation % 180 == 0 ? std::pair<float, float>{612, 792} : std::pair<float, float>{792, 612};
    return p;
}

TEST(DetectFrame, UprightAgreesWithTheDisplayedPageAndGoesBack) {
    const frame::Rect upright{100, 50, 220, 70};
    for (const std::uint16_t rotation : std::initializer_list<std::uint16_t>{0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const PageInfo p = page(rotation);
        const auto user = frame::upright_to_user(p, upright);
        // The displayed page has its origin at the top left with y down.
        const auto a = p.view_to_user(100, p.size.second - 50.0f);
        const auto b = p.view_to_user(220, p.size.second - 70.0f);
        EXPECT_NEAR(user[0], std::min(a.first, b.first), 1e-3);
        EXPECT_NEAR(user[1], std::min(a.second, b.second), 1e-3);
        EXPECT_NEAR(user[2], std::max(a.first, b.first), 1e-3);
        EXPECT_NEAR(user[3], std::max(a.second, b.second), 1e-3);
        // A 120 x 20 rectangle turned a quarter is 20 x 120 in user space.
        const bool sideways = rotation % 180 != 0;
        EXPECT_NEAR(user[2] - user[0], sideways ? 20 : 120, 1e-9);
        EXPECT_NEAR(user[3] - user[1], sideways ? 120 : 20, 1e-9);
        const auto back = frame::user_to_upright(p, user);
        ASSERT_TRUE(back);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((*back)[static_cast<std::size_t>(i)], upright[static_cast<std::size_t>(i)], 1e-9);
    }
}

TEST(DetectFrame, UnmappableRectangles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(frame::user_to_upright(page(0), {nan, 0, 10, 10}));
    PageInfo flat = page(0);
    flat.visible_box = {10, 20, 10, 812};
    EXPECT_FALSE(frame::user_to_upright(flat, {10, 30, 10, 40}));
    // A zero-sized display never divides by zero.
    PageInfo none = page(90);
    none.size = {0, 0};
    const auto r = frame::upright_to_user(none, {0, 0, 0.0005, 0.0005});
    for (double v : r) EXPECT_TRUE(std::isfinite(v));
}

} // namespace

}  // namespace detect_frame_test
