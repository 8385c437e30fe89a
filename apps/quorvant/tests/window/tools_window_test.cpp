// The Tools pane and the full-window All tools list in a real window under Xvfb, driven with
// xdotool: "Expand all tools", "water" typed into the search, the "Edit a PDF" card clicked
// (the list closes and the pane shows the Edit group), then "Organize pages" from the compact
// list (the page grid opens); screenshots of the compact list, a planned group's detail, the
// export group with its tools not ready yet, the stamp palette and the All tools grid, light
// and dark.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tools_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::state::LeftPanel;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

// The last node of a label: the pane's button where the rail draws one of the same name first.
std::optional<qt::AccessNode> last_button(Driver& d, std::string_view label) {
    if (!node(d, qt::Role::Button, label)) return std::nullopt;
    std::optional<qt::AccessNode> out;
    for (const auto& n : d.tree()) {
        if (n.role == qt::Role::Button && n.label == label) out = n;
    }
    return out;
}

void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

bool click_button(Driver& d, std::string_view label) {
    const auto n = last_button(d, label);
    if (!n) return false;
    click(d, n->bounds.center());
    return true;
}

TEST(ToolsWindow, SearchChooseAndOrganize) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("tools"), "tools");
    quorvant::Launch launch;
    launch.files = {
        fs::canonical(quorvant_testkit::corpus_dir() / "qpdf/form-document-defaults.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(last_button(d, "Export a PDF")) << d.labels_seen();
        d.settle(8);

        // The pictures of each screen, light and dark.
        for (const bool dark : {false, true}) {
            const std::string theme = dark ? "dark" : "light";
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark
                                              : quorvant_ui::app::Theme::Light);
                app.left_panel = LeftPanel::all_tools();
            }));
            d.settle(8);
            ASSERT_TRUE(d.screenshot(shots + "/compact-list-" + theme + ".png"));
            ASSERT_TRUE(d.on_main([](auto& app) { app.left_panel = LeftPanel::of_tool("protect"); }));
            ASSERT_TRUE(node(d, qt::Role::Button, "Back to all tools"));
            d.settle(8);
            ASSERT_TRUE(d.screenshot(shots + "/planned-group-" + theme + ".png"));
            // The export group: its tools that do not work yet say so, and nothing on screen
            // speaks of milestones.
            ASSERT_TRUE(d.on_main([](auto& app) { app.left_panel = LeftPanel::of_tool("export"); }));
            ASSERT_TRUE(node(d, qt::Role::Button, "Document (.docx)")) << d.labels_seen();
            ASSERT_TRUE(node(d, qt::Role::Label, "Items marked Not yet don't work yet; the others do.")) << d.labels_seen();
            d.settle(8);
            for (const auto& n : d.tree()) EXPECT_EQ(n.label.find("milestone"), std::string::npos) << n.label;
            ASSERT_TRUE(d.screenshot(shots + "/export-group-" + theme + ".png"));
            ASSERT_TRUE(d.on_main([](auto& app) { app.left_panel = LeftPanel::of_tool("stamp"); }));
            ASSERT_TRUE(node(d, qt::Role::Button, "SIGN HERE")) << d.labels_seen();
            d.settle(8);
            ASSERT_TRUE(d.screenshot(shots + "/stamp-palette-" + theme + ".png"));
            ASSERT_TRUE(d.on_main([](auto& app) { app.expand_all_tools(); }));
            ASSERT_TRUE(node(d, qt::Role::Button, "Collapse all tools"));
            d.settle(8);
            ASSERT_TRUE(d.screenshot(shots + "/all-tools-" + theme + ".png"));
            ASSERT_TRUE(d.on_main([](auto& app) {
                app.all_tools_expanded = false;
                app.left_panel = LeftPanel::all_tools();
            }));
            d.settle(4);
        }
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); }));
        d.settle(4);

        // Expand, search and choose, as a user would.
        ASSERT_TRUE(click_button(d, "Expand all tools")) << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.all_tools_expanded; }, 30s));
        ASSERT_TRUE(node(d, qt::Role::Button, "Collapse all tools"));
        d.settle(4);
        // The search field has the keyboard without a click.
        d.xdotool({"type", "--delay", "60", "water"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.all_tools_query == "water"; }, 30s));
        ASSERT_TRUE(d.wait_node(
            [](const std::vector<qt::AccessNode>& tree) -> const qt::AccessNode* {
                const qt::AccessNode* edit = nullptr;
                for (const auto& n : tree) {
                    if (n.role == qt::Role::Button && n.label == "Export a PDF") return nullptr;
                    if (n.role == qt::Role::Button && n.label == "Edit a PDF") edit = &n;
                }
                return edit;
            },
            30s))
            << d.labels_seen();
        d.settle(4);
        ASSERT_TRUE(d.screenshot(shots + "/search-water.png"));
        ASSERT_TRUE(click_button(d, "Edit a PDF"));
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return !app.all_tools_expanded && app.left_panel == LeftPanel::of_tool("edit"); },
            30s));
        // The pane shows the group without further input.
        ASSERT_TRUE(node(d, qt::Role::Button, "Back to all tools"));
        ASSERT_TRUE(node(d, qt::Role::Button, "Watermark"));
        d.settle(4);
        ASSERT_TRUE(d.screenshot(shots + "/edit-group.png"));

        // "Organize pages" from the compact list opens the tab's page grid.
        ASSERT_TRUE(click_button(d, "Back to all tools"));
        ASSERT_TRUE(click_button(d, "Organize pages")) << d.labels_seen();
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.left_panel == LeftPanel::of_tool("organize") && app.active &&
                       app.docs[*app.active].organize;
            },
            30s));
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace

}  // namespace tools_window_test
