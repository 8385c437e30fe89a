// The progress notice in a real window on SDL's offscreen driver, light and dark: where it
// sits, its colours, and its bar full at 1.7 and empty at not-a-number.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>

#include "gl_util.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_ui/app/frame.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace progress_test {

namespace {

namespace tk = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;

constexpr float kW = 800, kH = 600;
// This green differs from each fill and bar colour in the test's table, so a pixel at the notice's
// edge can be told apart from what lies behind it.
const tk::Color kBackdrop = tk::Color::rgb(0, 128, 0);

struct Shot {
    tk::Screenshot s;
    float height = 0;
    // Rows are stored one after another at four bytes a pixel: in an 800 wide picture (400, 300)
    // starts at byte (300 * 800 + 400) * 4 = 961600. The pixels must be present and the point
    // inside the picture.
    std::array<std::uint8_t, 3> at(int x, int y) const {
        const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                        static_cast<std::size_t>(x)) * 4;
        return {(*s.rgba)[i], (*s.rgba)[i + 1], (*s.rgba)[i + 2]};
    }
};

// Draws the notice once and returns the pixels with the notice's measured height, or nothing when
// the capture fails.
std::optional<Shot> shoot(bool dark, double fraction) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto app = std::make_shared<QuorvantApp>();
    // The cast to float keeps both special inputs: 1.7 stays above 1 and not-a-number stays
    // not-a-number.
    app->progress = quorvant_ui::app::ProgressRecord{"Optimizing", static_cast<float>(fraction), false};
    // Shared with the frame function, which writes the height on each pass; the last pass's value
    // is returned.
    auto height = std::make_shared<float>(0);
    tk::WindowOptions o;
    o.title = "Progress";
    o.inner_size = {kW, kH};
    o.vsync = false;
    auto shot = gltest::capture(o, [&](tk::Context& ctx) {
        quorvant_ui::theme::apply(ctx, dark);
        ctx.style_mut().animation_time = 0;  // the bar at its value, without the sheen
        return std::function<void(tk::Ui&)>([app, height](tk::Ui& ui) {
            ui.painter().rect_filled(ui.max_rect(), {}, kBackdrop);
            quorvant_ui::app::frame::show_progress(ui.ctx(), *app);
            *height = quorvant_ui::app::frame::progress_height(ui.ctx());
        });
    });
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value; the next
    // line does the early return.
    EXPECT_TRUE(shot) << shot.error().message();
    if (!shot || !shot->shot.rgba) return std::nullopt;
    if (std::getenv("QV_KEEP_SHOTS")) {
        auto png = tk::encode_png(shot->shot.width, shot->shot.height, *shot->shot.rgba);
        // Theme and fraction are both in the name, so the four pictures don't overwrite each
        // other, for example qv-progress-dark-nan.png.
        const std::string name = std::string("/tmp/qv-progress-") + (dark ? "dark" : "light") +
                                 (std::isnan(fraction) ? "-nan" : "-full") + ".png";
        if (png) std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    return Shot{shot->shot, *height};
}

TEST(ProgressNoticeGl, PlacedCentredAboveTheBottomInBothThemes) {
    struct Case {
        bool dark;
        std::array<std::uint8_t, 3> fill, bar;
    };
    // The notice contrasts with its theme: nearly black on the light one, nearly white on the dark
    // one.
    const Case cases[] = {{false, {42, 42, 47}, {217, 72, 15}},
                          {true, {236, 236, 239}, {240, 90, 26}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dark ? "dark" : "light");
        for (double fraction : {1.7, std::numeric_limits<double>::quiet_NaN()}) {
            auto shot = shoot(k.dark, fraction);
            ASSERT_TRUE(shot);
            // An 800 pixel width for an 800 point window means one pixel per point, so the point
            // positions below serve directly as pixel positions.
            ASSERT_EQ(shot->s.width, static_cast<int>(kW));
            ASSERT_GT(shot->height, 40.0f);
            // 600 - 28 = 572. With the half width of 186 the notice runs from x = 214 to x = 586.
            const int bottom = static_cast<int>(kH) - 28;  // the notice's lower edge
            const int top = bottom - static_cast<int>(shot->height);
            // 340 points of body and 16 of margin each side.
            const int left = static_cast<int>(kW / 2) - 186, right = static_cast<int>(kW / 2) + 186;
            const int mid = (top + bottom) / 2;
            const std::array<std::uint8_t, 3> back{kBackdrop.r, kBackdrop.g, kBackdrop.b};
            // Inside near each side and both edges: the notice's fill; just outside: backdrop.
            EXPECT_EQ(shot->at(left + 4, mid), k.fill);
            // The right edge is exclusive, so right - 5 is the fifth pixel in from that side, just
            // as left + 4 is from the other. The samples outside pair up the same way: left - 3
            // and right + 2 are each the third pixel out.
            EXPECT_EQ(shot->at(right - 5, mid + 8), k.fill);
            EXPECT_EQ(shot->at(static_cast<int>(kW / 2), bottom - 3), k.fill);
            EXPECT_EQ(shot->at(static_cast<int>(kW / 2), top + 2), k.fill);
            EXPECT_EQ(shot->at(left - 3, mid), back);
            EXPECT_EQ(shot->at(right + 2, mid), back);
            EXPECT_EQ(shot->at(static_cast<int>(kW / 2), bottom + 2), back);
            EXPECT_EQ(shot->at(static_cast<int>(kW / 2), top - 3), back);
            // The bar: 12 points above the lower edge, 6 high, between the side margins.
            const int bar_y = bottom - 12 - 3;
            // The bar spans x = 230 to 570 and y = 554 to 560; the samples are at x = 234 and 566
            // on row 557, four points in from its ends and halfway down.
            const auto start = shot->at(left + 16 + 4, bar_y), end = shot->at(right - 16 - 4, bar_y);
            if (std::isnan(fraction)) {
                // The track must differ from the bar's colour and also from the notice's fill,
                // which shows that an empty bar is still drawn.
                EXPECT_NE(start, k.bar);
                EXPECT_NE(start, k.fill);
                EXPECT_EQ(start, end);  // the empty track all along
            } else {
                // A fraction above 1 fills the bar to its far end; the checks just outside the
                // notice show that it doesn't spill past it.
                EXPECT_EQ(start, k.bar);
                EXPECT_EQ(end, k.bar);
            }
        }
    }
}

}  // namespace

}  // namespace progress_test
