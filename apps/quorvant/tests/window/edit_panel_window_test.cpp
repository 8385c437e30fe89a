// The Edit panel in the real program's window under Xvfb, driven with xdotool: the Edit mode
// shows "Edit" without a back button; "More" unfolds the rows and "Watermark" opens its menu of
// three commands; an editor opened on tracemonkey's abstract takes "Times" from the font
// chooser as one "Edit text". Screenshots of the panel with the editor, with a selected text
// box, with a selected image and with the add-text hint, light and dark, go to
// QV_SCREENSHOT_DIR/edit_panel when it is set.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/workflows/installed_fonts.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <filesystem>

namespace edit_panel_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace et = quorvant_ui::tools::edit_text_ui;
namespace ed = quorvant_engine::edit;
using quorvant_test::Driver;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::state::ActiveTool;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

void click_at(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

// The last node of that role and label (the pane's, where the rail draws one first).
std::optional<qt::AccessNode> last(Driver& d, qt::Role role, std::string_view label) {
    if (!d.wait_label(role, [&](const std::string& l) { return l == label; }, 30s)) return std::nullopt;
    // Found in one pass, the node is looked for in the newest tree; a popup that grew since may
    // draw its rows one pass later.
    std::optional<qt::AccessNode> out;
    for (int pass = 0; pass < 50 && !out; ++pass) {
        if (pass > 0) d.settle(1);
        for (const auto& n : d.tree())
            if (n.role == role && n.label == label) out = n;
    }
    return out;
}

bool click_node(Driver& d, qt::Role role, std::string_view label) {
    const auto n = last(d, role, label);
    if (!n) return false;
    click_at(d, n->bounds.center());
    return true;
}

bool shows(Driver& d, qt::Role role, std::string_view label) {
    for (const auto& n : d.tree())
        if (n.role == role && n.label == label) return true;
    return false;
}

std::vector<std::string> history(Driver& d) {
    std::vector<std::string> out;
    d.on_main([&](QuorvantApp& app) {
        if (const auto* doc = app.tab_document(*app.active); doc && doc->editor)
            for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
    });
    return out;
}

void both_themes(Driver& d, const std::string& path_stem) {
    d.settle(8);
    d.screenshot(path_stem + ".png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); });
    d.settle(8);
    d.screenshot(path_stem + "-dark.png");
    d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); });
    d.settle(8);
}

}  // namespace

TEST(EditPanelWindow, TheEditModesPanelRowsMenusAndFontChooser) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdffonts");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("tracemonkey.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "edit_panel");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        d.on_main([](QuorvantApp& app) { app.switch_mode(quorvant_ui::state::Mode::Edit, true); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Edit"; }, 30s))
            << d.labels_seen();
        EXPECT_FALSE(shows(d, qt::Role::Button, "Back to all tools"));
        EXPECT_FALSE(shows(d, qt::Role::Button, "Bates numbering"));

        // "More", then the watermark row's menu.
        ASSERT_TRUE(click_node(d, qt::Role::Button, "More"));
        ASSERT_TRUE(last(d, qt::Role::Button, "Bates numbering")) << "the rows unfold";
        ASSERT_TRUE(click_node(d, qt::Role::Button, "Watermark"));
        for (const char* item : {"Add watermark…", "Update watermark…", "Remove watermark"})
            EXPECT_TRUE(last(d, qt::Role::MenuItem, item)) << item;
        d.settle(6);
        d.screenshot(shots + "/watermark-menu.png");
        d.xdotool({"key", "Escape"});
        d.settle(4);

        // The add-text tool's hint and the style of its next box.
        d.on_main([](QuorvantApp& app) { app.tool = ActiveTool{ActiveTool::Kind::AddText, 0}; });
        ASSERT_TRUE(last(d, qt::Role::ComboBox, "Font"));
        both_themes(d, shots + "/add-text-hint");

        // A selected added text box.
        ASSERT_TRUE(d.on_main([](QuorvantApp& app) {
            quorvant_edit::added::types::TextContent box;
            box.text = "A text box of our own";
            box.rect = {320, 80, 520, 110};
            box.size = 14;
            box.colour = {0.1, 0.3, 0.7};
            (void)app.apply_edit(ed::Edit{ed::AddText{quorvant_edit::added::Content(box), 0}});
            app.docs[*app.active].content.selected = std::pair<std::uint64_t, std::uint64_t>{0, 0};
        }));
        d.settle(10);
        both_themes(d, shots + "/text-box");

        // A selected added image.
        std::vector<std::uint8_t> rgba(60 * 40 * 4);
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 40, rgba[i + 1] = 120, rgba[i + 2] = 200, rgba[i + 3] = 255;
        const auto png = qt::encode_png(60, 40, rgba, {});
        ASSERT_TRUE(png);
        ASSERT_TRUE(d.on_main([&](QuorvantApp& app) {
            (void)app.apply_edit(ed::AddImage{ed::Rect{20, 420, 140, 500}, "blue.png",
                                              std::make_shared<const std::vector<std::uint8_t>>(*png), 0});
            app.tool = ActiveTool{ActiveTool::Kind::EditText, 0};
            app.docs[*app.active].content.selected = std::pair<std::uint64_t, std::uint64_t>{0, 1};
        }));
        ASSERT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Crop (% trimmed from each side)"; },
                                 30s))
            << d.labels_seen();
        both_themes(d, shots + "/image");
        d.on_main([](QuorvantApp& app) { app.docs[*app.active].content.selected.reset(); });

        // An editor on the abstract, then "Times" from the font chooser.
        std::optional<qt::Vec2> into;
        d.on_main([&](QuorvantApp& app) {
            const auto* doc = app.tab_document(*app.active);
            et::EditTextView state;
            const double top = doc->info.pages.at(0).visible_box.y1;
            for (const auto& b : et::page_blocks(state, *doc, app.session.services(), 0)) {
                // The introduction begins with the same words: only the abstract goes on so.
                if (b.text.find("Dynamic languages such as JavaScript are more") == std::string::npos) continue;
                // The middle of the paragraph: the added image above covers its first line.
                into = quorvant_test::page_to_window(app, 0, (b.bounds[0] + b.bounds[2]) / 2,
                                                     top - (b.bounds[1] + b.bounds[3]) / 2);
                break;
            }
        });
        ASSERT_TRUE(into);
        click_at(d, *into);
        ASSERT_TRUE(d.wait_main([](QuorvantApp& app) { return app.docs[*app.active].edit_text->open.has_value(); }, 30s));
        ASSERT_TRUE(last(d, qt::Role::ComboBox, "Line spacing"));
        both_themes(d, shots + "/editor");
        const std::size_t before = history(d).size();
        ASSERT_TRUE(click_node(d, qt::Role::ComboBox, "Font"));
        ASSERT_TRUE(last(d, qt::Role::MenuItem, "Times")) << d.labels_seen();
        d.settle(4);
        d.screenshot(shots + "/font-menu.png");
        ASSERT_TRUE(click_node(d, qt::Role::MenuItem, "Times"));
        ASSERT_TRUE(d.wait_main(
            [&](QuorvantApp& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && doc->editor->undo.size() == before + 1;
            },
            60s));
        EXPECT_EQ(history(d).back(), "Edit text");
        d.xdotool({"key", "Escape"});
        d.settle(20);
        d.screenshot(shots + "/after-times.png");
        d.xdotool({"key", "ctrl+s"});
        std::string fonts;
        EXPECT_TRUE(Driver::wait(
            [&] {
                fonts = quorvant_testkit::run_tool({"pdffonts", "-f", "1", "-l", "1", file}).out;
                return fonts.find("Times-Roman") != std::string::npos;
            },
            90s))
            << fonts;
        // The installed fonts outnumber what the window's height holds: the sub-menu scrolls
        // under the wheel until its last face shows.
        {
            namespace files = quorvant_ui::workflows::files;
            const auto slot = files::installed_font_files();
            std::optional<std::vector<files::FontFile>> list;
            click_at(d, *into);
            ASSERT_TRUE(d.wait_main([](QuorvantApp& app) { return app.docs[*app.active].edit_text->open.has_value(); }, 30s));
            ASSERT_TRUE(click_node(d, qt::Role::ComboBox, "Font"));
            ASSERT_TRUE(click_node(d, qt::Role::MenuItem, "Installed fonts…"));
            ASSERT_TRUE(Driver::wait(
                [&] {
                    const std::lock_guard lock(slot->mutex);
                    list = slot->list;
                    return list.has_value();
                },
                60s));
            if (!list->empty()) {
                const std::string first_face = files::font_file_label(list->front());
                const std::string last_face = files::font_file_label(list->back());
                const auto first = last(d, qt::Role::MenuItem, first_face);
                ASSERT_TRUE(first) << first_face << " of " << list->size() << ": " << d.labels_seen();
                float bottom = 0;
                for (const auto& n : d.tree())
                    if (n.role == qt::Role::Window) bottom = std::max(bottom, n.bounds.max.y);
                if (bottom <= 0) bottom = 920;
                const auto in_view = [&] {
                    const auto n = last(d, qt::Role::MenuItem, last_face);
                    return n && n->bounds.min.y >= 0 && n->bounds.max.y <= bottom;
                };
                d.xdotool({"mousemove", "--window", d.window(), str(first->bounds.center().x),
                           str(first->bounds.center().y)});
                d.settle(2);
                for (int i = 0; i < 400 && !in_view(); ++i) {
                    d.xdotool({"click", "--repeat", "5", "--delay", "5", "5"});
                    d.settle(2);
                }
                EXPECT_TRUE(in_view()) << "the wheel reaches " << last_face;
                both_themes(d, shots + "/installed-fonts-scrolled");
            }
        }
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace edit_panel_window_test
