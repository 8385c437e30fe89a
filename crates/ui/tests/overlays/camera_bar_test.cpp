// The camera enhance bar in the headless harness, its controls found in the accessibility
// tree: what is enabled without the permission to modify, the clean-up slider's rules, which
// use of a control stores a relevel, and that the control handled last in the row wins.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/tools/camera_ui.hpp"

namespace camera_bar_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace tk = quorvant_toolkit;
namespace pa = cv::page_action;
namespace cam = quorvant_ui::tools::camera_ui;

struct Rig {
    std::optional<cv::CameraSelection> handles;
    cv::CameraSession camera;
    std::optional<std::uint8_t> action;
    cv::PageActionArgs args;
    bool may_modify = true;
    bool busy = false;
    tk::Harness h{[this](tk::Ui& ui) {
                      ui.horizontal([&](tk::Ui& row) {
                          cam::BarInput in{&handles, &camera, &action, &args, may_modify, busy};
                          cam::bar(row, in, cv::PageTokens{});
                      });
                  },
                  {1400, 200}};

    // The bar after a first enhancement in Colour at 50.
    void enhanced() {
        camera.mode = camera.applied_mode = 1;
        camera.level = camera.applied_level = 50;
        camera.steps = 1;
    }
    bool disabled(tk::Role role, std::string_view label) {
        h.run(2);
        return h.get(role, label).disabled;
    }
};

TEST(CameraBar, BeforeTheEnhancementItNeedsHandlesAndThePermission) {
    Rig r;
    EXPECT_TRUE(r.disabled(tk::Role::Button, "Enhance page"));  // no handles yet
    r.handles = cv::CameraSelection{0, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}};
    EXPECT_FALSE(r.disabled(tk::Role::Button, "Enhance page"));
    r.h.click_node(tk::Role::Button, "Enhance page");
    r.h.step();
    EXPECT_EQ(r.action, pa::kEnhanceCamera);
    r.may_modify = false;
    EXPECT_TRUE(r.disabled(tk::Role::Button, "Enhance page"));
    EXPECT_FALSE(r.disabled(tk::Role::Button, "Cancel"));
    r.action.reset();
    r.h.click_node(tk::Role::Button, "Cancel");
    r.h.step();
    EXPECT_EQ(r.action, pa::kCloseCamera);
}

TEST(CameraBar, WithoutThePermissionOnlyTheWaysOutStayEnabled) {
    Rig r;
    r.enhanced();
    r.may_modify = false;
    r.h.run(2);
    for (std::string_view mode : {"Original", "Colour", "Greyscale", "Black and white"})
        EXPECT_TRUE(r.h.get(tk::Role::Button, mode).disabled) << mode;
    EXPECT_TRUE(r.h.get(tk::Role::Slider, "Clean-up").disabled);
    EXPECT_TRUE(r.h.get(tk::Role::Button, "Rotate counterclockwise").disabled);
    EXPECT_TRUE(r.h.get(tk::Role::Button, "Rotate clockwise").disabled);
    for (std::string_view ok : {"Crop pages", "Organize pages", "Done"})
        EXPECT_FALSE(r.h.get(tk::Role::Button, ok).disabled) << ok;
    // A running enhancement holds the page controls back in the same way.
    r.may_modify = true;
    r.busy = true;
    EXPECT_TRUE(r.disabled(tk::Role::Button, "Greyscale"));
    EXPECT_FALSE(r.disabled(tk::Role::Button, "Done"));
}

TEST(CameraBar, ModesAndTheSlider) {
    Rig r;
    r.enhanced();
    r.h.run(2);
    EXPECT_TRUE(r.h.get(tk::Role::Button, "Colour").selected);
    EXPECT_FALSE(r.h.get(tk::Role::Slider, "Clean-up").disabled);
    // The selected mode's click stores nothing.
    r.h.click_node(tk::Role::Button, "Colour");
    r.h.step();
    EXPECT_FALSE(r.action);
    // Original turns the slider off and stores the relevel; Colour gives it back, level kept.
    r.camera.level = 64;
    r.camera.applied_level = 64;
    r.h.click_node(tk::Role::Button, "Original");
    r.h.step();
    EXPECT_EQ(r.camera.mode, 0);
    EXPECT_EQ(r.action, pa::kCameraLevel);
    EXPECT_TRUE(r.disabled(tk::Role::Slider, "Clean-up"));
    r.h.click_node(tk::Role::Button, "Colour");
    r.h.step();
    EXPECT_FALSE(r.disabled(tk::Role::Slider, "Clean-up"));
    EXPECT_EQ(r.camera.level, 64);
}

TEST(CameraBar, BlackAndWhiteStoresTheRelevelAtOnce) {
    Rig r;
    r.enhanced();
    r.h.run(2);
    r.h.click_node(tk::Role::Button, "Black and white");
    r.h.step();
    EXPECT_EQ(r.camera.mode, 3);
    EXPECT_EQ(r.action, pa::kCameraLevel);
}

TEST(CameraBar, ADragBackToTheAppliedLevelStoresNothing) {
    Rig r;
    r.enhanced();
    r.h.run(2);
    const tk::Rect track = r.h.get(tk::Role::Slider, "Clean-up").bounds;
    const auto at = [&](double level) {
        return tk::Vec2{track.min.x + static_cast<float>(level / 100.0) * track.width(),
                        (track.min.y + track.max.y) / 2};
    };
    r.h.press(at(50));
    r.h.step();
    // The drag starts from the applied level, whatever the press read.
    r.camera.applied_level = r.camera.level;
    const int start = r.camera.level;
    EXPECT_NEAR(start, 50, 3);
    for (double v : {55.0, 62.0, 70.0}) {
        r.h.move_to(at(v));
        r.h.step();
    }
    EXPECT_NEAR(r.camera.level, 70, 5);
    EXPECT_FALSE(r.action) << "a drag alone changes nothing";
    for (double v : {62.0, 55.0, 50.0}) {
        r.h.move_to(at(v));
        r.h.step();
    }
    r.h.release(at(50));
    r.h.run(2);
    EXPECT_EQ(r.camera.level, start);
    EXPECT_FALSE(r.action);

    // Released elsewhere, the drag stores the relevel.
    r.h.press(at(50));
    r.h.step();
    r.h.move_to(at(60));
    r.h.step();
    r.h.move_to(at(80));
    r.h.step();
    EXPECT_FALSE(r.action);
    r.h.release(at(80));
    r.h.run(2);
    EXPECT_NEAR(r.camera.level, 80, 5);
    EXPECT_EQ(r.action, pa::kCameraLevel);

    // The keyboard's step stores at once.
    r.action.reset();
    r.camera.applied_level = r.camera.level;
    r.h.act(r.h.get(tk::Role::Slider, "Clean-up").id, tk::AccessAction::Increase);
    r.h.run(2);
    EXPECT_EQ(r.camera.level, r.camera.applied_level + 1);
    EXPECT_EQ(r.action, pa::kCameraLevel);
}

TEST(CameraBar, TheControlHandledLastWins) {
    Rig r;
    r.enhanced();
    r.h.run(2);
    // A mode click and a turn in one pass: the turn comes later in the row and wins; the
    // mode is still changed.
    const auto press = [&](std::string_view label) {
        r.h.push(tk::Event{tk::event::Access{r.h.get(tk::Role::Button, label).id, tk::AccessAction::Click, {}, {}}});
    };
    press("Greyscale");
    press("Rotate counterclockwise");
    r.h.step();
    EXPECT_EQ(r.camera.mode, 2);
    EXPECT_EQ(r.action, pa::kTurnCamera);
    EXPECT_FALSE(r.args.flag);
    press("Done");
    press("Black and white");
    r.h.step();
    EXPECT_EQ(r.action, pa::kCloseCamera);
    r.h.click_node(tk::Role::Button, "Rotate clockwise");
    r.h.step();
    EXPECT_EQ(r.action, pa::kTurnCamera);
    EXPECT_TRUE(r.args.flag);
    r.h.click_node(tk::Role::Button, "Crop pages");
    r.h.step();
    EXPECT_EQ(r.action, pa::kCloseCameraThen);
    EXPECT_EQ(r.args.command, "page.crop");
    r.h.click_node(tk::Role::Button, "Organize pages");
    r.h.step();
    EXPECT_EQ(r.args.command, "page.organize");
    r.h.click_node(tk::Role::Button, "Done");
    r.h.step();
    EXPECT_EQ(r.action, pa::kCloseCamera);
}

}  // namespace

}  // namespace camera_bar_test
