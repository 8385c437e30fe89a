// The image tool in the real program's window under Xvfb, driven with xdotool: with "Edit text
// & images" a click selects the page's artwork, a drag moves it ("Move image"), a right click on
// the selected image opens its menu, "Crop Image" starts crop mode, the top handle dragged down
// and Enter crop it ("Crop image"); "Add image…" answered through a preset PNG adds the picture,
// selected, in the edit mode. Screenshots of the selection with its handles, a turn in progress
// with its angle and crop mode, light and dark, go to QV_SCREENSHOT_DIR/image_tool when set.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace image_tool_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace im = quorvant_ui::tools::edit_text_ui::image;
using quorvant_test::Driver;
using namespace std::chrono_literals;

void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
    d.settle(2);
}

void drag(Driver& d, qt::Vec2 from, qt::Vec2 by) {
    move(d, from);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    for (int i = 1; i <= 6; ++i)
        move(d, {from.x + by.x * static_cast<float>(i) / 6, from.y + by.y * static_cast<float>(i) / 6});
    d.xdotool({"mouseup", "1"});
    d.settle(4);
}

// The screen rectangle of the first visible image of page 1, through the view's last frame.
std::optional<qt::Rect> image_rect(Driver& d) {
    std::optional<qt::Rect> r;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        const auto* doc = app.tab_document(*app.active);
        if (!doc) return;
        const auto images = quorvant_engine::document::page_images(*doc, app.session.services(), 0);
        for (const auto& [p, xf] : app.docs[*app.active].page_xforms) {
            if (p != 0) continue;
            for (const auto& i : images) {
                if (!i.visible) continue;
                r = xf.user_rect(doc->info.pages, 0,
                                 {static_cast<float>(i.visible->x0), static_cast<float>(i.visible->y0),
                                  static_cast<float>(i.visible->x1), static_cast<float>(i.visible->y1)});
                return;
            }
        }
    });
    return r;
}

std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](quorvant_ui::app::QuorvantApp& app) {
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& label) {
    return std::find(list.begin(), list.end(), label) != list.end();
}

void both_themes(Driver& d, const std::string& base) {
    d.settle(8);
    d.screenshot(base + ".png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); });
    d.settle(8);
    d.screenshot(base + "-dark.png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); });
    d.settle(8);
}

}  // namespace

TEST(ImageToolWindow, MoveCropAndAddImage) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("images.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/issue12798_page1_reduced.pdf", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::vector<std::uint8_t> rgba(60 * 40 * 4, 90);
    const auto png = qt::encode_png(60, 40, rgba, {});
    ASSERT_TRUE(png);
    const std::string picture = dir.file("picture.png");
    quorvant_testkit::write_file(picture, std::string(png->begin(), png->end()));
    // No recognizer: under the edit tool a page covered by a picture would otherwise get its
    // text by itself, an undo step and a job of its own beside the picture's.
    const quorvant_testkit::TempDir no_models;
    quorvant_testkit::ScopedEnv no_recognizer;
    no_recognizer.set("QUORVANT_MODELS", no_models.path()).set("TESSDATA_PREFIX", no_models.path());
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "image_tool");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.tab_document(*app.active); }, 120s));
        d.settle(20);
        ASSERT_TRUE(d.on_main([](auto& app) {
            (void)app.execute("edit.edit_text");
            app.docs[*app.active].set_zoom(0.75f);
        }));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::EditText; }, 30s));
        d.settle(30);
        auto r = image_rect(d);
        ASSERT_TRUE(r) << "the page's image is not shown";
        const qt::Vec2 c{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};

        // A click selects it.
        move(d, c);
        d.xdotool({"click", "1"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[*app.active].edit_text->image.has_value(); }, 30s));
        both_themes(d, shots + "/selected");

        // A turn in progress shows its angle.
        const im::Handle handle = im::rotation_handle(*r, r->min.y);
        move(d, handle.centre);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        // The handle's own direction from the centre, turned clockwise by up to 30°.
        const double dx0 = static_cast<double>(handle.centre.x - c.x), dy0 = static_cast<double>(handle.centre.y - c.y);
        for (int i = 1; i <= 6; ++i) {
            const double a = 5.0 * i / 57.29578;
            move(d, {c.x + static_cast<float>(dx0 * std::cos(a) - dy0 * std::sin(a)),
                     c.y + static_cast<float>(dx0 * std::sin(a) + dy0 * std::cos(a))});
        }
        both_themes(d, shots + "/turning");
        // Let go at the centre, where no angle is read: nothing turns.
        move(d, c);
        d.xdotool({"mouseup", "1"});
        d.settle(6);

        // A drag moves it.
        drag(d, c, {40, 25});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && !doc->editor->undo.empty();
            },
            60s));
        EXPECT_EQ(history(d), std::vector<std::string>{"Move image"});
        d.settle(20);

        // The menu of the selected image, then crop mode.
        r = image_rect(d);
        ASSERT_TRUE(r);
        const qt::Vec2 c2{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
        // Under a heavy load a menu can still be settling when its item is read, so the click
        // may miss: the menu is opened and its item clicked again until crop mode begins.
        const auto cropping = [](auto& app) {
            const auto& s = app.docs[*app.active].edit_text->image;
            return s && s->mode == im::ImageMode::Cropping;
        };
        bool began = false;
        for (int attempt = 0; attempt < 3 && !began; ++attempt) {
            const auto is_crop = [](const std::string& l) { return l == "Crop Image"; };
            if (!d.wait_label(qt::Role::MenuItem, is_crop, 2s)) {
                move(d, c2);
                d.xdotool({"click", "3"});
            }
            auto crop = d.wait_label(qt::Role::MenuItem, is_crop, 30s);
            ASSERT_TRUE(crop) << d.labels_seen();
            d.settle(4);
            if (attempt == 0) d.screenshot(shots + "/menu.png");
            crop = d.wait_label(qt::Role::MenuItem, is_crop, 30s);
            ASSERT_TRUE(crop) << d.labels_seen();
            move(d, {(crop->bounds.min.x + crop->bounds.max.x) / 2, (crop->bounds.min.y + crop->bounds.max.y) / 2});
            d.xdotool({"click", "1"});
            began = d.wait_main(cropping, 10s);
        }
        ASSERT_TRUE(began);
        both_themes(d, shots + "/crop");
        // The top handle a quarter of the way down, then Enter.
        drag(d, {c2.x, r->min.y}, {0, (r->max.y - r->min.y) / 4});
        d.settle(4);
        d.screenshot(shots + "/crop-dragged.png");
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 2;
            },
            60s));
        EXPECT_EQ(history(d), (std::vector<std::string>{"Move image", "Crop image"}));
        d.settle(20);
        d.screenshot(shots + "/cropped.png");

        // "Add image…" answered by a preset picture.
        ASSERT_TRUE(d.on_main([&](auto& app) {
            app.pickers.preset = std::vector<std::string>{picture};
            (void)app.execute("edit.image");
        }));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == 3;
            },
            60s));
        EXPECT_TRUE(has(history(d), "Add image"));
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                return app.mode == quorvant_ui::state::Mode::Edit &&
                       app.docs[*app.active].content.selected ==
                           std::optional(std::pair(std::uint64_t{0}, std::uint64_t{0}));
            },
            30s));
        d.settle(10);
        d.screenshot(shots + "/added.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace image_tool_window_test
