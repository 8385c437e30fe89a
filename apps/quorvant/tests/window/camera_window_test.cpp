// The camera enhancement tool in the real program's window under Xvfb, driven with xdotool: a
// photo of a printed page (laid into a dark picture by ImageMagick, made a PDF by img2pdf) gets
// its corner handles on the sheet, "Enhance page" puts the straightened sheet in its place,
// "Black and white" re-enhances it as one step, "Rotate clockwise" adds "Rotate page", a new
// clean-up level undoes and redoes both, and "Done" closes the bar. Screenshots, light and
// dark, go to QV_SCREENSHOT_DIR/camera when set.

#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace camera_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace pa = quorvant_ui::canvas::page_action;
using quorvant_test::Driver;
using namespace std::chrono_literals;

// The sheet's corners in the 2000 x 1500 photo; at 720 dpi a pixel is a tenth of a point.
constexpr double kSheet[4][2] = {{330, 210}, {1690, 260}, {1630, 1320}, {370, 1270}};

bool make_photo(const quorvant_testkit::TempDir& dir, const std::string& pdf) {
    namespace tk = quorvant_testkit;
    const std::string stem = dir.file("page");
    const std::string src = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    if (tk::run_tool({"pdftoppm", "-r", "120", "-f", "1", "-l", "1", "-png", "-singlefile", src, stem}).exit_code != 0)
        return false;
    const auto size = tk::run_tool({"identify", "-format", "%w %h", stem + ".png"});
    const double w = std::stod(size.out), h = std::stod(size.out.substr(size.out.find(' ') + 1));
    const double from[4][2] = {{0, h}, {0, 0}, {w, 0}, {w, h}};
    std::string points;
    for (int k = 0; k < 4; ++k) {
        points += std::to_string(from[k][0]) + "," + std::to_string(from[k][1]) + " " +
                  std::to_string(kSheet[k][0]) + "," + std::to_string(kSheet[k][1]) + " ";
    }
    const std::string photo = dir.file("photo.png");
    if (tk::run_tool({"convert", "-size", "2000x1500", "xc:gray(38)", "-seed", "7", "-attenuate", "0.6",
                      "+noise", "Gaussian", "(", stem + ".png", "-alpha", "set", "-virtual-pixel",
                      "transparent", "-define", "distort:viewport=2000x1500+0+0", "-distort",
                      "Perspective", points, ")", "-compose", "over", "-composite", "-alpha", "off",
                      "-depth", "8", "-type", "TrueColor", photo}).exit_code != 0)
        return false;
    return tk::run_tool({"img2pdf", "--imgsize", "720dpi", "-o", pdf, photo}).exit_code == 0;
}

std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

void click_at(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(2);
}

bool click_button(Driver& d, std::string_view label) {
    auto node = d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 30s);
    if (!node) return false;
    click_at(d, {(node->bounds.min.x + node->bounds.max.x) / 2, (node->bounds.min.y + node->bounds.max.y) / 2});
    return true;
}

void both_themes(Driver& d, const std::string& base) {
    d.settle(10);
    d.screenshot(base + ".png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); });
    d.settle(10);
    d.screenshot(base + "-dark.png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); });
    d.settle(8);
}

}  // namespace

TEST(CameraWindow, EnhanceReleveTurnAndDone) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "img2pdf", "convert", "pdftoppm");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("photo.pdf");
    ASSERT_TRUE(make_photo(dir, file));
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "camera");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.tab_document(*app.active); }, 120s));
        d.settle(20);
        ASSERT_TRUE(d.on_main([](auto& app) { (void)app.execute("ocr.enhance_camera"); }));
        // 1. The handles sit on the sheet's corners (displayed points from the top left).
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto& sel = app.docs[*app.active].camera_selection;
                return sel && sel->detected;
            },
            60s));
        d.on_main([](auto& app) {
            const auto& sel = *app.docs[*app.active].camera_selection;
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(sel.corners[i].first, kSheet[i][0] / 10, 1.0) << i;
                EXPECT_NEAR(sel.corners[i].second, kSheet[i][1] / 10, 1.0) << i;
            }
        });
        both_themes(d, shots + "/handles");

        // 2. "Enhance page": the straightened sheet replaces the photo.
        ASSERT_TRUE(click_button(d, "Enhance page")) << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].camera.open(); }, 120s));
        EXPECT_EQ(history(d), std::vector<std::string>{"Enhance camera image"});
        d.on_main([](auto& app) {
            const auto& page = app.tab_document(*app.active)->info.pages[0];
            // The sheet is about 136 x 106 points; the photo page was 200 x 150.
            EXPECT_NEAR(page.size.first, 136, 4);
            EXPECT_NEAR(page.size.second, 106, 4);
        });
        both_themes(d, shots + "/enhanced");

        // 3. Black and white re-enhances it; still one step.
        ASSERT_TRUE(click_button(d, "Black and white"));
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].camera.applied_mode == 3; }, 120s));
        EXPECT_EQ(history(d), std::vector<std::string>{"Enhance camera image"});
        both_themes(d, shots + "/black-and-white");

        // 4. A turn adds "Rotate page"; a new level undoes both and redoes them.
        ASSERT_TRUE(click_button(d, "Rotate clockwise"));
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].camera.steps == 2; }, 60s));
        EXPECT_EQ(history(d), (std::vector<std::string>{"Enhance camera image", "Rotate page"}));
        auto slider = d.wait_label(qt::Role::Slider, [](const std::string& l) { return l == "Clean-up"; }, 30s);
        ASSERT_TRUE(slider);
        click_at(d, {slider->bounds.min.x + slider->bounds.width() * 0.8f,
                     (slider->bounds.min.y + slider->bounds.max.y) / 2});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto& c = app.docs[*app.active].camera;
                return c.applied_level > 60 && c.level == c.applied_level;
            },
            120s));
        EXPECT_EQ(history(d), (std::vector<std::string>{"Enhance camera image", "Rotate page"}));
        d.on_main([](auto& app) {
            EXPECT_EQ(app.tab_document(*app.active)->info.pages[0].rotation, 90);
            EXPECT_TRUE(app.tab_document(*app.active)->editor->redo.empty());
        });
        both_themes(d, shots + "/turned");

        // 5. Done closes the bar; the page keeps its enhancement.
        ASSERT_TRUE(click_button(d, "Done"));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return !app.docs[*app.active].camera.open() &&
                       app.tool.kind != quorvant_ui::state::ActiveTool::Kind::EnhanceCamera;
            },
            30s));
        EXPECT_EQ(history(d).size(), 2u);
        d.settle(10);
        d.screenshot(shots + "/done.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace camera_window_test
