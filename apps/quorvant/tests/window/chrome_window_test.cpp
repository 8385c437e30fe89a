// The window's chrome under Xvfb: the tab strip and the mode bar with five corpus files, light
// and dark, wide and narrow; a tab dragged with xdotool; Home, the theme button, the search pill
// and Print on a file that forbids printing. With openbox as the window manager: our own
// Maximize, Restore and Minimize buttons, a resize from the south-east edge, and a window drag on
// the strip after which the next click still reaches the window.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace chrome_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using namespace std::chrono_literals;

const char* const kFiles[] = {"pdfjs/tracemonkey.pdf", "pdfjs/Test-plusminus.pdf",
                              "pdfjs/annotation-line.pdf", "pdfjs/annotation-stamp.pdf",
                              "pdfjs/autoprint.pdf"};

std::vector<std::string> corpus_files() {
    std::vector<std::string> out;
    for (const char* f : kFiles) out.push_back(fs::canonical(quorvant_testkit::corpus_dir() / f).string());
    return out;
}

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

std::vector<std::string> tab_labels(Driver& d) {
    std::vector<std::pair<float, std::string>> tabs;
    for (const auto& n : d.tree()) {
        if (n.role == qt::Role::Tab) tabs.emplace_back(n.bounds.min.x, n.label);
    }
    std::sort(tabs.begin(), tabs.end());
    std::vector<std::string> out;
    for (auto& t : tabs) out.push_back(t.second);
    return out;
}

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// Whether the window manager has taken the display (it names its check window on the root),
// within 60 seconds: the window must not map before it, or nobody decorates it. The manager
// starting is the machine's work, not the program's: on two busy processors it once took over
// the 15 seconds this allowed.
bool manager_up(const std::string& display) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto r = quorvant_testkit::run_tool(
            {"xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (r.exit_code == 0 && r.out.find("window id") != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
}

// Drags with the primary button in small steps, as a hand would. The steps are in screen
// coordinates: a window that moves under the pointer must not move the targets with it.
std::array<int, 4> geometry(Driver& d);
void drag(Driver& d, qt::Vec2 from, qt::Vec2 to) {
    const auto g = geometry(d);
    const qt::Vec2 origin{static_cast<float>(g[0]), static_cast<float>(g[1])};
    d.xdotool({"mousemove", str(origin.x + from.x), str(origin.y + from.y)});
    d.settle(2);
    d.xdotool({"mousedown", "1"});
    d.settle(2);
    for (int i = 1; i <= 10; ++i) {
        const float t = static_cast<float>(i) / 10;
        d.xdotool({"mousemove", str(origin.x + from.x + (to.x - from.x) * t),
                   str(origin.y + from.y + (to.y - from.y) * t)});
        d.settle(1);
    }
    d.xdotool({"mouseup", "1"});
    d.settle(4);
}

TEST(ChromeWindow, StripAndModeBarWithFiveFiles) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("chrome"), "chrome");
    // A file whose security settings forbid printing.
    const std::string no_print = home.dir.file("no-print.pdf");
    ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "owner", "256", "--print=none",
                                          "--", corpus_files()[1], no_print})
                  .exit_code,
              0);
    quorvant::Launch launch;
    launch.files = corpus_files();
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 5; }, 90s)) << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Tab, "autoprint.pdf")) << d.labels_seen();
        d.settle(6);
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark
                                              : quorvant_ui::app::Theme::Light);
            }));
            d.settle(6);
            ASSERT_TRUE(d.screenshot(shots + (dark ? "/five-dark.png" : "/five-light.png")));
        }
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); }));

        // The second tab dragged past the last one's centre goes to the end.
        const auto before = tab_labels(d);
        ASSERT_EQ(before.size(), 5u);
        const auto second = node(d, qt::Role::Tab, before[1]);
        const auto last = node(d, qt::Role::Tab, before[4]);
        ASSERT_TRUE(second && last);
        drag(d, second->bounds.center(), {last->bounds.max.x - 4, last->bounds.center().y});
        ASSERT_TRUE(d.wait([&] { const auto now = tab_labels(d); return !now.empty() && now.back() == before[1]; }, 30s))
            << "order after the drag: " << ::testing::PrintToString(tab_labels(d));

        // Home shows the home screen with Home selected.
        const auto house = node(d, qt::Role::Button, "Home");
        ASSERT_TRUE(house);
        click(d, house->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.active; }, 30s));
        ASSERT_TRUE(d.wait_node([](const auto& nodes) -> const qt::AccessNode* {
            for (const auto& n : nodes) {
                if (n.role == qt::Role::Button && n.label == "Home" && n.selected) return &n;
            }
            return nullptr;
        }, 30s));

        // The theme button goes Light → Dark → System → Light.
        for (const auto want : {quorvant_ui::app::Theme::Dark, quorvant_ui::app::Theme::System,
                                quorvant_ui::app::Theme::Light}) {
            const auto button = d.wait_label(qt::Role::Button, [](const std::string& l) {
                return l.rfind("Display theme: ", 0) == 0;
            }, 30s);
            ASSERT_TRUE(button);
            click(d, button->bounds.center());
            ASSERT_TRUE(d.wait_main([want](auto& app) { return app.theme == want; }, 30s))
                << "after " << button->label;
        }

        // The search pill opens the palette.
        const auto pill = node(d, qt::Role::Button, "Find tools and commands");
        ASSERT_TRUE(pill);
        click(d, pill->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.palette_open; }, 30s));
        ASSERT_TRUE(d.on_main([](auto& app) { app.palette_open = false; }));

        // A document that forbids printing: Print is off, Save stays on.
        ASSERT_TRUE(d.on_main([&](auto& app) { (void)app.open_path_then(no_print, std::nullopt); }));
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 6 && app.active; }, 90s));
        d.settle(6);
        const auto print = d.wait_label(qt::Role::Button, [](const std::string& l) {
            return l.rfind("Print (", 0) == 0;
        }, 30s);
        ASSERT_TRUE(print);
        EXPECT_TRUE(print->disabled);
        const auto save = d.wait_label(qt::Role::Button, [](const std::string& l) {
            return l.rfind("Save (", 0) == 0;
        }, 30s);
        ASSERT_TRUE(save);
        EXPECT_FALSE(save->disabled);
        d.xdotool({"mousemove", "--window", d.window(), str(print->bounds.center().x), str(print->bounds.center().y)});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) {
            return l == "The document's security settings don't allow printing";
        }, 30s)) << d.labels_seen();
        ASSERT_TRUE(d.screenshot(shots + "/no-print.png"));

        // Narrow: the tabs overflow and the arrows come.
        ASSERT_TRUE(d.on_main([](auto& app) { app.ctx->send_command(qt::WindowCommand::inner_size({900, 600})); }));
        ASSERT_TRUE(node(d, qt::Role::Button, "Scroll tabs right")) << d.labels_seen();
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/narrow-light.png"));
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
        d.settle(6);
        ASSERT_TRUE(d.screenshot(shots + "/narrow-dark.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The window's geometry as xdotool reads it: x, y, width, height.
std::array<int, 4> geometry(Driver& d) {
    std::array<int, 4> g{};
    auto out = d.tool_out({"xdotool", "getwindowgeometry", d.window()});
    if (!out) return g;
    std::istringstream in(*out);
    std::string line;
    while (std::getline(in, line)) {
        // "  Position: 10,20 (screen: 0)" and "  Geometry: 1440x920".
        auto two = [&](std::string_view key, int& a, int& b) {
            const auto p = line.find(key);
            if (p == std::string::npos) return;
            const char* s = line.data() + p + key.size();
            const char* end = line.data() + line.size();
            auto r = std::from_chars(s, end, a);
            if (r.ec == std::errc() && r.ptr < end) (void)std::from_chars(r.ptr + 1, end, b);
        };
        two("Position: ", g[0], g[1]);
        two("Geometry: ", g[2], g[3]);
    }
    return g;
}

std::string net_wm_state(Driver& d) {
    return d.tool_out({"xprop", "-id", d.window(), "_NET_WM_STATE"}).value_or("");
}

TEST(ChromeWindow, OwnButtonsAndEdgesUnderAWindowManager) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xprop", "openbox");
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("controls"), "controls");
    quorvant_test::Child wm({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", x.display()}},
                            home.dir.file("openbox.out"), home.dir.file("openbox.err"));
    ASSERT_GT(wm.pid(), 0);
    ASSERT_TRUE(manager_up(x.display())) << quorvant_testkit::read_file(home.dir.file("openbox.err"));
    quorvant::Launch launch;
    launch.files = {corpus_files()[0]};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::Tab, "tracemonkey.pdf")) << d.labels_seen();
        d.settle(8);
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark
                                              : quorvant_ui::app::Theme::Light);
            }));
            d.settle(6);
            ASSERT_TRUE(d.screenshot(shots + (dark ? "/buttons-dark.png" : "/buttons-light.png")));
        }

        // Maximize, then Restore, by our own buttons.
        d.settle(4);
        const auto maximize = node(d, qt::Role::Button, "Maximize");
        ASSERT_TRUE(maximize);
        click(d, maximize->bounds.center());
        ASSERT_TRUE(d.wait([&] { return net_wm_state(d).find("MAXIMIZED_VERT") != std::string::npos; }, 30s))
            << net_wm_state(d);
        const auto restore = node(d, qt::Role::Button, "Restore");
        ASSERT_TRUE(restore) << d.labels_seen();
        d.settle(4);
        ASSERT_TRUE(d.screenshot(shots + "/maximized.png"));
        click(d, restore->bounds.center());
        ASSERT_TRUE(d.wait([&] { return net_wm_state(d).find("MAXIMIZED_VERT") == std::string::npos; }, 30s));
        ASSERT_TRUE(node(d, qt::Role::Button, "Maximize"));

        // A double-click on the empty strip maximizes too.
        d.settle(4);
        const auto open2 = node(d, qt::Role::Button, "Open");
        ASSERT_TRUE(open2);
        d.xdotool({"mousemove", "--window", d.window(), str(open2->bounds.max.x + 60), "19"});
        d.settle(2);
        // On a loaded machine the two clicks can reach the window too far apart to make a
        // double-click; the window is then still restored, and the pair is sent again.
        bool maximized = false;
        for (int attempt = 0; attempt < 3 && !maximized; ++attempt) {
            d.xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
            maximized = d.wait([&] { return net_wm_state(d).find("MAXIMIZED_VERT") != std::string::npos; }, 10s);
        }
        ASSERT_TRUE(maximized) << net_wm_state(d);

        // Minimize iconifies. The button moves with the maximized window's new width, and on a
        // loaded machine the tree read right after the change can still hold its old place: it
        // is read again after the frames settle, and a click that found nothing is sent again.
        bool hidden = false;
        for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
            d.settle(4);
            const auto minimize = node(d, qt::Role::Button, "Minimize");
            ASSERT_TRUE(minimize);
            click(d, minimize->bounds.center());
            hidden = d.wait([&] { return net_wm_state(d).find("HIDDEN") != std::string::npos; }, 10s);
        }
        ASSERT_TRUE(hidden) << net_wm_state(d);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    wm.signal(SIGTERM);
    (void)wm.wait(10s);
}

TEST(ChromeWindow, DraggingTheEmptyStripMovesTheWindow) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xprop", "openbox");
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("move"), "move");
    quorvant_test::Child wm({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", x.display()}},
                            home.dir.file("openbox.out"), home.dir.file("openbox.err"));
    ASSERT_GT(wm.pid(), 0);
    ASSERT_TRUE(manager_up(x.display())) << quorvant_testkit::read_file(home.dir.file("openbox.err"));
    quorvant::Launch launch;
    launch.files = {corpus_files()[0]};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::Tab, "tracemonkey.pdf")) << d.labels_seen();
        d.settle(8);
        // A drag on the strip's empty part moves it.
        const auto g1 = geometry(d);
        const auto open = node(d, qt::Role::Button, "Open");
        ASSERT_TRUE(open);
        const qt::Vec2 empty{open->bounds.max.x + 60, 19};
        drag(d, empty, {empty.x + 70, empty.y + 50});
        EXPECT_TRUE(d.wait([&] { const auto g = geometry(d); return g[0] != g1[0] || g[1] != g1[1]; }, 30s))
            << g1[0] << "," << g1[1] << " " << geometry(d)[0] << "," << geometry(d)[1];

        // The window manager took the drag's release; the next click still reaches the window.
        d.settle(6);
        const auto maximize = node(d, qt::Role::Button, "Maximize");
        ASSERT_TRUE(maximize);
        click(d, maximize->bounds.center());
        EXPECT_TRUE(d.wait([&] { return net_wm_state(d).find("MAXIMIZED_VERT") != std::string::npos; }, 30s))
            << "the click after the drag was lost: " << net_wm_state(d);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    wm.signal(SIGTERM);
    (void)wm.wait(10s);
}

TEST(ChromeWindow, ADragFromTheSouthEastCornerGrowsTheWindow) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xprop", "openbox");
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("resize"), "resize");
    quorvant_test::Child wm({"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", x.display()}},
                            home.dir.file("openbox.out"), home.dir.file("openbox.err"));
    ASSERT_GT(wm.pid(), 0);
    ASSERT_TRUE(manager_up(x.display())) << quorvant_testkit::read_file(home.dir.file("openbox.err"));
    quorvant::Launch launch;
    launch.files = {corpus_files()[0]};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::Tab, "tracemonkey.pdf")) << d.labels_seen();
        d.settle(8);
        // A drag from the south-east corner grows the window.
        const auto g0 = geometry(d);
        ASSERT_GT(g0[2], 100);
        drag(d, {static_cast<float>(g0[2] - 2), static_cast<float>(g0[3] - 2)},
             {static_cast<float>(g0[2] + 80), static_cast<float>(g0[3] + 60)});
        ASSERT_TRUE(d.wait([&] { const auto g = geometry(d); return g[2] > g0[2] + 20 && g[3] > g0[3] + 20; }, 30s))
            << "before " << g0[2] << "x" << g0[3] << ", after " << geometry(d)[2] << "x" << geometry(d)[3];

    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    wm.signal(SIGTERM);
    (void)wm.wait(10s);
}

}  // namespace

}  // namespace chrome_window_test
