// The side panels in a real window under Xvfb: the rail's Bookmarks button clicked with
// xdotool closes and opens the Inspector, its splitter dragged far left and far right gives the
// widths 520 and 260 and "Reset side panels" gives 330 back, a page label typed in the page field, the view menu's "Two-page view";
// screenshots of the rail with its view controls, light and dark, and of both panes.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace side_panels_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::state::RightPanel;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(4);
}

// A drag in small steps within the window, as a hand would make it.
void drag(Driver& d, qt::Vec2 from, float dx) {
    d.xdotool({"mousemove", "--window", d.window(), str(from.x), str(from.y)});
    d.settle(2);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    for (int i = 1; i <= 10; ++i) {
        d.xdotool({"mousemove", "--window", d.window(), str(from.x + dx * static_cast<float>(i) / 10),
                   str(from.y)});
        d.settle(1);
    }
    d.xdotool({"mouseup", "1"});
    d.settle(4);
}

// The Inspector's splitter: the rightmost "Resize panels" strip.
std::optional<qt::AccessNode> inspector_splitter(Driver& d) {
    std::optional<qt::AccessNode> best;
    for (const auto& n : d.tree()) {
        if (n.role == qt::Role::Splitter && n.label == "Resize panels" &&
            (!best || n.bounds.min.x > best->bounds.min.x)) {
            best = n;
        }
    }
    return best;
}

// The Inspector's width as the tree shows it: from its title bar's left edge to the rail's.
float inspector_width(Driver& d) {
    const auto title = node(d, qt::Role::Button, "Move Inspector pane");
    if (!title) return -1;
    for (const auto& n : d.tree()) {
        // The rail is 48 points wide at the window's right edge.
        if (n.role == qt::Role::Window) return std::round(n.bounds.max.x - 48 - title->bounds.min.x);
    }
    return -1;
}

TEST(SidePanelsWindow, RailPanesAndWidths) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("panels"), "side_panels");
    quorvant::Launch launch;
    launch.files = {fs::canonical(quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 90s))
            << d.labels_seen();
        const auto bookmarks = node(d, qt::Role::Button, "Bookmarks");
        ASSERT_TRUE(bookmarks) << d.labels_seen();
        d.settle(8);

        // The rail with its view controls, light and dark.
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark
                                              : quorvant_ui::app::Theme::Light);
            }));
            d.settle(8);
            ASSERT_TRUE(d.screenshot(shots + (dark ? "/rail-dark.png" : "/rail-light.png")));
        }
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); }));
        d.settle(4);

        // The rail's Bookmarks button: the file opens with its outline shown, so a click closes
        // the Inspector, the next shows Bookmarks again.
        bool open_now = false;
        ASSERT_TRUE(d.on_main([&](auto& app) { open_now = app.right_panel == RightPanel::Bookmarks; }));
        for (int i = 0; i < 2; ++i) {
            click(d, bookmarks->bounds.center());
            open_now = !open_now;
            ASSERT_TRUE(d.wait_main([&](auto& app) {
                return open_now ? app.right_panel == RightPanel::Bookmarks : !app.right_panel;
            }, 30s)) << "click " << i;
        }
        if (!open_now) {
            click(d, bookmarks->bounds.center());
            ASSERT_TRUE(d.wait_main([](auto& app) { return app.right_panel == RightPanel::Bookmarks; }, 30s));
        }
        ASSERT_TRUE(node(d, qt::Role::Button, "Move Inspector pane")) << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Button, "Move Tools pane")) << d.labels_seen();
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/panes.png"));

        // The Inspector's handle 300 points left, then right.
        auto split = inspector_splitter(d);
        ASSERT_TRUE(split);
        drag(d, split->bounds.center(), -300);
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.side_panels.side_width == 520; }, 30s));
        d.settle(4);
        EXPECT_EQ(inspector_width(d), 520);
        split = inspector_splitter(d);
        ASSERT_TRUE(split);
        drag(d, split->bounds.center(), 300);
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.side_panels.side_width == 260; }, 30s));
        d.settle(4);
        EXPECT_EQ(inspector_width(d), 260);
        // "Reset side panels" puts both widths back, the Inspector staying open.
        ASSERT_TRUE(d.on_main([](auto& app) { app.run_command("ui.dock.reset"); }));
        ASSERT_TRUE(d.wait_main([](auto& app) {
            return app.side_panels.side_width == 330 && app.side_panels.tools_width == 272 &&
                   app.right_panel == RightPanel::Bookmarks;
        }, 30s));
        d.settle(4);
        EXPECT_EQ(inspector_width(d), 330);

        // A page typed in the page field: its label when the inspection gives the file's labels
        // ("iv" is the fourth page), else its number.
        std::string typed = "4";
        ASSERT_TRUE(d.on_main([&](auto& app) {
            const auto* doc = app.tab_document(0);
            if (doc && doc->info.pages.size() > 3 && !doc->info.pages[3].label.empty())
                typed = doc->info.pages[3].label;
        }));
        const auto field = node(d, qt::Role::TextField, "Current page");
        ASSERT_TRUE(field) << d.labels_seen();
        click(d, field->bounds.center());
        d.xdotool({"key", "ctrl+a"});
        d.xdotool({"type", typed});
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs[0].page == 3; }, 30s)) << typed;

        // The view menu's "Two-page view" runs its command.
        const auto display = d.wait_label(qt::Role::Button, [](const std::string& l) {
            return l.rfind("Page display: ", 0) == 0;
        }, 30s);
        ASSERT_TRUE(display);
        click(d, display->bounds.center());
        const auto two = node(d, qt::Role::RadioButton, "Two-page view");
        ASSERT_TRUE(two) << d.labels_seen();
        ASSERT_TRUE(d.screenshot(shots + "/view-menu.png"));
        click(d, two->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) {
            return app.docs[0].layout == quorvant_ui::canvas::PageLayout::TwoUp;
        }, 30s));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/two-up.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The same splitter drags and "Reset side panels" driven through quorvant-cli: the state report
// says what happened, no screenshot or sleep guesses it.
TEST(SidePanelsWindow, ResetSidePanelsThroughTheControlChannel) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    quorvant_test::ControlledProgram p(
        x.display(), {fs::canonical(quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string()});
    ASSERT_TRUE(p.ready()) << p.log();
    using nlohmann::json;
    ASSERT_FALSE(p.wait_state([](const json& s) {
        return s["active"].is_object() && s["side_panels"]["side_panel"] == "Bookmarks";
    }, 120s).is_null()) << p.log();

    // The Inspector's splitter: the rightmost "Resize panels" strip.
    auto splitter = [&]() -> std::optional<std::array<double, 2>> {
        std::optional<std::array<double, 4>> best;
        for (const json& w : p.inspect({"--role", "splitter", "--query", "resize panels"})) {
            if (w["label"] != "Resize panels" || !w["rect"].is_array()) continue;
            const auto r = w["rect"].get<std::array<double, 4>>();
            if (!best || r[0] > (*best)[0]) best = r;
        }
        if (!best) return std::nullopt;
        return std::array<double, 2>{((*best)[0] + (*best)[2]) / 2, ((*best)[1] + (*best)[3]) / 2};
    };
    auto drag = [&](std::array<double, 2> from, double dx) {
        const auto r = p.run("drag", {std::to_string(from[0]), std::to_string(from[1]),
                                      std::to_string(from[0] + dx), std::to_string(from[1]),
                                      "--steps", "10"});
        EXPECT_EQ(r.status, 0) << r.err;
    };
    auto width_is = [&](int side, int tools) {
        return !p.wait_state([&](const json& s) {
            return s["side_panels"]["side_width"] == side &&
                   (tools < 0 || s["side_panels"]["tools_width"] == tools);
        }, 30s).is_null();
    };

    auto at = splitter();
    ASSERT_TRUE(at) << p.inspect().dump();
    drag(*at, -300);
    EXPECT_TRUE(width_is(520, -1)) << p.state()["side_panels"].dump();
    at = splitter();
    ASSERT_TRUE(at);
    drag(*at, 300);
    EXPECT_TRUE(width_is(260, -1)) << p.state()["side_panels"].dump();
    // "Reset side panels" puts both widths back, the Inspector staying open.
    const auto reset = p.run("command", {"ui.dock.reset"});
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_TRUE(width_is(330, 272)) << p.state()["side_panels"].dump();
    EXPECT_EQ(p.state()["side_panels"]["side_panel"], "Bookmarks");
}

}  // namespace

}  // namespace side_panels_window_test
