// The Organize pages panel in a real window under Xvfb: "Organize pages" from the tools list
// opens the grid with the panel beside it, a range typed with xdotool chooses pages, the rotate
// button turns them and the Pages list shows the turn; screenshots of the panel, of the panel
// dimmed for a document that forbids assembly, and of the Pages list with a selection.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace organize_panel_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::RightPanel;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

void click_at(Driver& d, const qt::AccessNode& n) {
    const qt::Vec2 at = n.bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

std::optional<qt::AccessNode> button(Driver& d, const std::string& label) {
    return d.wait_label(qt::Role::Button, [&](const std::string& l) { return l == label; }, 60s);
}

TEST(OrganizePanelWindow, RangeTypedAndTurnedThenShownInThePagesList) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("organize"), "organize_panel");
    const std::string manual = fs::canonical(quorvant_testkit::corpus_dir() / "perf/abuild-manual-1-100.pdf").string();
    // A copy whose permissions forbid assembling and modifying pages.
    const std::string locked = home.dir.file("locked.pdf");
    const auto enc = quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "owner", "256", "--assemble=n",
                                                 "--modify=none", "--", manual, locked});
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    quorvant::Launch launch;
    launch.files = {manual, locked};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 2 && app.active; }, 120s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 0;
            app.left_panel_open = true;
            app.left_panel = LeftPanel::all_tools();
        }));
        d.settle(10);
        // The tools list's row opens the grid and the panel.
        const auto row = button(d, "Organize pages");
        ASSERT_TRUE(row) << d.labels_seen();
        click_at(d, *row);
        const auto field = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Selected pages"; }, 60s);
        ASSERT_TRUE(field) << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[0].organize; }, 30s));

        click_at(d, *field);
        d.xdotool({"type", "--delay", "40", "2-4, 10"});
        d.settle(2);
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_main([](auto& app) {
            return app.docs[0].selected_pages == std::set<std::uint64_t>{1, 2, 3, 9};
        }, 30s));
        d.settle(20);
        ASSERT_TRUE(d.screenshot(shots + "/panel.png"));

        const auto rotate = button(d, "Rotate clockwise");
        ASSERT_TRUE(rotate);
        click_at(d, *rotate);
        ASSERT_TRUE(d.wait_main([](auto& app) {
            const auto* doc = app.tab_document(0);
            if (!doc || app.docs[0].pending_edit) return false;
            const auto& p = doc->info.pages;
            return p.size() == 100 && p[1].rotation == 90 && p[9].rotation == 90 && p[0].rotation == 0;
        }, 60s));

        // The Pages list beside the grid shows the turned pages, with the selection.
        ASSERT_TRUE(d.on_main([](auto& app) { quorvant_ui::panels::side_panels::open_inspector(app, RightPanel::Pages); }));
        ASSERT_TRUE(d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 2"; }, 60s))
            << d.labels_seen();
        d.settle(30);
        ASSERT_TRUE(d.screenshot(shots + "/pages-list.png"));
        // A selected cell's menu keeps the selection and offers deleting it.
        const auto third = d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page iii"; }, 30s);
        ASSERT_TRUE(third) << d.labels_seen();
        const qt::Vec2 at = third->bounds.center();
        d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
        d.settle(2);
        d.xdotool({"click", "3"});
        ASSERT_TRUE(d.wait_label(qt::Role::MenuItem, [](const std::string& l) { return l == "Delete pages"; }, 30s));
        d.settle(10);
        ASSERT_TRUE(d.screenshot(shots + "/cell-menu.png"));
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.docs[0].selected_pages.size() == 4; }, 10s));
        d.xdotool({"key", "Escape"});
        d.xdotool({"mousemove", "--window", d.window(), "700", "880"});
        d.settle(6);

        // The locked copy: the operations group is dimmed.
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 1;
            app.docs[1].open_organize();
            app.left_panel = LeftPanel::of_tool("organize");
            app.right_panel.reset();
        }));
        ASSERT_TRUE(d.wait_node([](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
            for (const auto& n : nodes) {
                if (n.role == qt::Role::Button && n.label == "Rotate clockwise" && n.disabled) return &n;
            }
            return nullptr;
        }, 60s)) << d.labels_seen();
        d.settle(20);
        ASSERT_TRUE(d.screenshot(shots + "/panel-locked.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace

}  // namespace organize_panel_window_test
