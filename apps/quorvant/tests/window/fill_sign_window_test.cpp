// Fill & Sign in the real window under Xvfb, driven with xdotool: a typed signature and image
// initials kept in the stored preferences show as tiles in the Tools pane's Fill & Sign rows;
// "Use signature" and a click on the page place the signature, which is selected at once with
// the Select tool back; the image initials follow the pointer before their click. The rows are
// photographed saved and empty, light and dark.

#include "quorvant/command_line.hpp"
#include "quorvant_create/picture.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/settings_json.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

namespace fill_sign_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_ui::state::ActiveTool;
using quorvant_ui::state::LeftPanel;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Dark blue ink on white paper, 200 × 60, as a PNG.
std::vector<std::uint8_t> ink_picture() {
    constexpr std::uint32_t w = 200, h = 60;
    // Filling with 255 makes the paper white and opaque. The loop below writes just the three
    // colour bytes, so the ink stays opaque as well.
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
    for (std::uint32_t y = 10; y < 50; ++y) {
        for (std::uint32_t x = 10; x < 190; ++x) {
            // Integer division sorts the pixels into 10-pixel squares, and those with an odd sum
            // stay white: (10, 10) gives 1 + 1 = 2 and is inked, (20, 10) gives 2 + 1 = 3 and is
            // not. The resulting checkerboard changes whatever lies under it in many places.
            if ((x / 10 + y / 10) % 2 != 0) continue;
            std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
            p[0] = 20, p[1] = 30, p[2] = 140;
        }
    }
    return quorvant_create::picture::encode_rgba_png(rgba, w, h).value();
}

// Mean absolute difference of the red, green and blue bytes over a rectangle, from 0 to 255. One
// pixel that differs by 30, 60 and 90 gives 180 / 3 = 60. Pictures of different sizes give 0,
// which the caller reads as no change yet.
double mean_change(const qt::Screenshot& a, const qt::Screenshot& b, qt::Rect r) {
    if (a.width != b.width || a.height != b.height) return 0;
    double sum = 0;
    long count = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            // Pixels outside the picture are neither summed nor counted, so a rectangle partly off
            // the window is averaged over the rest.
            if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                    static_cast<std::size_t>(x)) * 4;
            for (std::size_t k = 0; k < 3; ++k) sum += std::abs((*a.rgba)[at + k] - (*b.rgba)[at + k]);
            ++count;
        }
    }
    // A rectangle with no pixel inside the picture gives 0 and not a division by zero.
    return count ? sum / (3.0 * static_cast<double>(count)) : 0;
}

}  // namespace

TEST(FillSignWindow, SavedItemsArePlacedFromTheToolsPaneAndSelected) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    {
        // The store lives in its own block, so it is closed before the program opens the same
        // settings folder.
        quorvant_toolkit::Store store(dir.file("settings"));
        // The signature is kept as plain text, the initials as an object whose "Image" holds the
        // PNG in base64, since JSON has no binary type.
        store.set("quorvant",
                  Json{{"author", "Ada Lovelace"},
                       {"signature_text", "Ada Lovelace"},
                       {"initials", Json{{"Image", quorvant_ui::persist::settings::base64_encode(ink_picture())}}}}
                      .dump());
        // The settings must be written out before the program starts, or it would come up without
        // the saved items and offer no "Use" buttons.
        ASSERT_TRUE(store.flush());
    }
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "fill-sign");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "page 1 never showed";
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.set_theme_preference(quorvant_ui::app::Theme::Light);
            app.left_panel = LeftPanel::of_tool("fill_sign");
        }));
        // The "Use" labels show that the stored items were loaded; with nothing saved the rows say
        // "Add", as the end of the test checks.
        const auto use = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Use signature"; }, 60s);
        ASSERT_TRUE(use) << d.labels_seen();
        ASSERT_TRUE(d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Use initials"; }, 10s));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/rows-saved-light.png"));
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/rows-saved-dark.png"));
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); }));
        d.settle(4);

        // "Use signature", then a click on the page: one undo step, the mark selected, the
        // Select tool back.
        const auto tile = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Use signature"; }, 10s);
        // The button was looked up again after the theme changes, so its bounds are those of the
        // current layout.
        ASSERT_TRUE(tile);
        d.xdotool({"mousemove", "--window", d.window(), str(tile->bounds.center().x), str(tile->bounds.center().y)});
        d.settle(2);
        d.xdotool({"click", "1"});
        // The page must not be clicked before the tool has changed, or the click would go to the
        // Select tool. The signature button gives item 6 of the Fill kind, the initials button
        // further down item 7.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.tool == ActiveTool{ActiveTool::Kind::Fill, 6}; }, 20s))
            << d.labels_seen();
        std::optional<qt::Vec2> at;
        d.on_main([&](auto& app) { at = quorvant_test::page_to_window(app, 0, 200, 300); });
        ASSERT_TRUE(at);
        d.xdotool({"mousemove", "--window", d.window(), str(at->x), str(at->y)});
        d.settle(4);
        d.xdotool({"click", "1"});
        // The conditions are tested in one call, so they hold at the same moment. The document and
        // its editor are checked for null first, because polling starts right after the click.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 1 && app.tool == ActiveTool{} &&
                       app.docs[*app.active].selected_comment.has_value();
            },
            60s))
            << "the signature was not placed and selected; labels seen: " << d.labels_seen();
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/signature-placed.png"));

        // The image initials: chosen, then the pointer over the page carries the picture.
        const auto initials = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Use initials"; }, 10s);
        ASSERT_TRUE(initials);
        d.xdotool({"mousemove", "--window", d.window(), str(initials->bounds.center().x),
                   str(initials->bounds.center().y)});
        d.settle(2);
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.tool == ActiveTool{ActiveTool::Kind::Fill, 7}; }, 20s));
        std::optional<qt::Vec2> over;
        d.on_main([&](auto& app) { over = quorvant_test::page_to_window(app, 0, 150, 420); });
        ASSERT_TRUE(over);
        // Parks the pointer in the window's corner with the tool already chosen, so the first
        // picture has no initials at the target and differs from the later ones by the pointer's
        // move.
        d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
        d.settle(4);
        const auto before = d.screenshot(shots + "/initials-before.png");
        ASSERT_TRUE(before && before->rgba);
        d.xdotool({"mousemove", "--window", d.window(), str(over->x), str(over->y)});
        double change = 0;
        // The picture may take some frames to appear, so up to 30 screenshots are compared,
        // stopping once the change exceeds 8. With the pointer at (400, 300) the area is x 404 to
        // 440 and y 294 to 306, starting a little to the right of the hot spot. A failed
        // screenshot uses up a try and leaves the last value.
        for (int i = 0; i < 30 && change <= 8; ++i) {
            d.settle(3);
            const auto after = d.screenshot(shots + "/initials-following.png");
            if (!after || !after->rgba) continue;
            // To the right of the pointer, where the picture goes.
            change = mean_change(*before, *after, {{over->x + 4, over->y - 6}, {over->x + 40, over->y + 6}});
        }
        EXPECT_GT(change, 8) << "no picture follows the pointer";

        // Both removed: the rows offer to add them.
        ASSERT_TRUE(d.on_main([](auto& app) {
            // The initials were never placed, so their tool is still active; it is put down before
            // the item it would place is removed.
            app.tool = ActiveTool{};
            (void)app.execute("sign.fill.signature.remove");
            (void)app.execute("sign.fill.initials.remove");
        }));
        ASSERT_TRUE(d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Add signature"; }, 20s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Add initials"; }, 10s));
        // Moves the pointer away from the page and the rows before the pictures are taken.
        d.xdotool({"mousemove", "--window", d.window(), "5", "5"});
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/rows-empty-light.png"));
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/rows-empty-dark.png"));
    });
    // Reached even when a step in the lambda failed, because an ASSERT there leaves just the
    // lambda.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace fill_sign_window_test
