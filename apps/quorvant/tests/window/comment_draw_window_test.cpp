// Drawing with the ink tool in the real program's window under Xvfb, driven with xdotool: the
// command line's quick tool option chooses the tool, a drag leaves its preview on the page at once,
// and once the new page image arrives (the preview gone) the stroke is in the picture where
// the preview was.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using quorvant_test::Driver;
namespace qt = quorvant_toolkit;

// Pixels in a square of half-size `r` around `c` close to `rgb`.
int pixels_like(const qt::Screenshot& img, qt::Vec2 c, int r, std::array<int, 3> rgb) {
    int n = 0;
    for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y) {
        for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            const std::uint8_t* p =
                img.rgba->data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
            if (std::abs(p[0] - rgb[0]) + std::abs(p[1] - rgb[1]) + std::abs(p[2] - rgb[2]) < 90)
                ++n;
        }
    }
    return n;
}

std::string num(float v) {
    return std::to_string(static_cast<int>(std::lround(v)));
}

} // namespace

TEST(CommentDrawWindow, InkDragPreviewsAtOnceAndLandsInThePageImage) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/inks_basic.pdf").string();

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"quick", "ink"}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "comment_draw");
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            using namespace std::chrono_literals;
            ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
            // A stroke through the empty band near the page's top (view points from its corner).
            std::vector<qt::Vec2> path;
            ASSERT_TRUE(d.on_main([&](auto& app) {
                for (int i = 0; i <= 8; ++i) {
                    const auto p =
                        quorvant_test::page_to_window(app, 0, 220.0 + 20 * i, 50.0 + 3 * i);
                    if (p) path.push_back(*p);
                }
            }));
            ASSERT_EQ(path.size(), 9u);
            d.xdotool({"mousemove", "--window", d.window(), num(path[0].x), num(path[0].y)});
            d.settle(2);
            d.xdotool({"mousedown", "1"});
            for (const qt::Vec2& p : path) {
                d.xdotool({"mousemove", "--window", d.window(), num(p.x), num(p.y)});
                d.settle(1);
            }
            // The ink tool's blue, (0, 0.4, 0.87).
            const std::array<int, 3> ink{0, 102, 222};
            const auto count = [&](const qt::Screenshot& img) {
                int n = 0;
                for (const qt::Vec2& p : path)
                    n += pixels_like(img, p, 2, ink) > 0;
                return n;
            };
            // Still held: only the gesture's preview can show the stroke.
            const auto during = d.screenshot(shots + "/during.png");
            ASSERT_TRUE(during);
            bool added = true;
            d.on_main([&](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                added = doc && doc->editor && !doc->editor->undo.empty();
            });
            EXPECT_FALSE(added);
            EXPECT_GE(count(*during), 7) << "no preview while drawing";
            d.xdotool({"mouseup", "1"});
            d.settle(2);
            const auto preview = d.screenshot(shots + "/preview.png");
            ASSERT_TRUE(preview);
            EXPECT_GE(count(*preview), 8) << "the preview is not where the pointer went";

            ASSERT_TRUE(d.wait_main(
                [](auto& app) {
                    const auto* doc = app.tab_document(*app.active);
                    return doc && doc->editor && !doc->editor->undo.empty() &&
                           doc->editor->undo.back().label.text == "Add drawing" &&
                           app.docs[*app.active].comments.drawn.empty();
                },
                60s))
                << "the stroke was not added, or the page's new image never came";
            d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
            d.settle(4);
            const auto rendered = d.screenshot(shots + "/rendered.png");
            ASSERT_TRUE(rendered);
            EXPECT_GE(count(*rendered), 8)
                << "the page image does not show the stroke where the preview was";
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}
