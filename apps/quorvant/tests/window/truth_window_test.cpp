// What the window tells a script and a screen reader, and what it keeps between copies, checked
// on real processes: the form fields of the visible pages in ui.inspect with their names and
// values, ui.click finding a label the way ui.inspect does, the last toast and the Combine list
// in ui.state, two copies on one settings folder each keeping the preference it changed, and a
// launch that hands its file over leaving the running window's log alone.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace truth_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::ControlledProgram;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using namespace std::chrono_literals;

const std::string kForm = "pdfjs/160F-2019.pdf";

std::string corpus(const std::string& name) {
    return fs::canonical(quorvant_testkit::corpus_dir() / name).string();
}

bool has_document(const json& s) { return s.is_object() && !s["documents"].empty(); }

// The widgets of one label and role.
std::vector<json> labelled(const json& widgets, const std::string& role, const std::string& label) {
    std::vector<json> out;
    for (const auto& w : widgets)
        if (w.value("role", "") == role && w.value("label", "") == label) out.push_back(w);
    return out;
}

// The whole screen's pixels (0xRRGGBB each), or empty when it cannot be read.
std::vector<std::uint32_t> screen_pixels(const quorvant_test::XServer& x) {
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return {};
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    std::vector<std::uint32_t> out;
    if (XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
        out.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
        for (int py = 0; py < a.height; ++py)
            for (int px = 0; px < a.width; ++px)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(img, px, py) & 0xffffff));
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

std::size_t pixels_apart(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// xdotool on the test's display; its output, or none when it failed.
std::optional<std::string> xdotool(const quorvant_test::XServer& x, std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "DISPLAY=" + x.display(), "xdotool"});
    const auto r = quorvant_testkit::run_tool(args);
    if (r.exit_code != 0) return std::nullopt;
    return r.out;
}

// The window's rectangle on the screen as xdotool reports it: x, y, width, height.
std::optional<std::array<int, 4>> geometry(const quorvant_test::XServer& x, const std::string& wid) {
    const auto out = xdotool(x, {"getwindowgeometry", "--shell", wid});
    if (!out) return std::nullopt;
    std::array<int, 4> g{-1, -1, -1, -1};
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int v = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g[0] = v;
        if (key == "Y") g[1] = v;
        if (key == "WIDTH") g[2] = v;
        if (key == "HEIGHT") g[3] = v;
    }
    return g;
}

TEST(TruthWindow, TheFieldsOfTheVisiblePageAreInTheTreeWithTheirValues) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    ControlledProgram p(x.display(), {corpus(kForm)});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();

    // Every text field of the form's page by its name, inside the page as drawn.
    json fields;
    for (int i = 0; i < 100; ++i) {
        fields = p.inspect({"--role", "text field", "--query", "A.NAT1"});
        if (!fields.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    const auto nat = labelled(fields, "text field", "A.NAT1");
    ASSERT_EQ(nat.size(), 1u) << fields.dump();
    const json page = p.state()["active"]["pages_on_screen"][0]["rect"];
    const json r = nat[0]["rect"];
    EXPECT_GE(r[0].get<double>(), page[0].get<double>());
    EXPECT_LE(r[2].get<double>(), page[2].get<double>());
    EXPECT_LT(r[0].get<double>(), r[2].get<double>());
    const json all = p.inspect({"--role", "text field", "--limit", "1000"});
    EXPECT_GT(all.size(), 40u) << "the form's page has dozens of text fields";

    // What is typed into it is its value, found by that value.
    const double cx = (r[0].get<double>() + r[2].get<double>()) / 2;
    const double cy = (r[1].get<double>() + r[3].get<double>()) / 2;
    ASSERT_EQ(p.run("click", {std::to_string(cx), std::to_string(cy)}).status, 0);
    ASSERT_EQ(p.run("type", {"value1"}).status, 0);
    ASSERT_EQ(p.run("key", {"Tab"}).status, 0);
    json typed;
    for (int i = 0; i < 100; ++i) {
        typed = labelled(p.inspect({"--query", "value1"}), "text field", "A.NAT1");
        if (!typed.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].value("value", ""), "value1");

    // A field clicked by its id takes the keys typed next, as one clicked where it lies does.
    std::string other_id, other_label;
    for (const auto& w : all) {
        // A field of the page: no widget of the window's own, which would take the focus.
        if (w.value("focusable", true) || w.value("label", "") == "A.NAT1" ||
            !w.value("enabled", true) || w.contains("value")) {
            continue;
        }
        other_id = w.value("id", "");
        other_label = w.value("label", "");
        break;
    }
    ASSERT_FALSE(other_id.empty()) << all.dump();
    ASSERT_EQ(p.run("click", {"--id", other_id}).status, 0);
    ASSERT_EQ(p.run("type", {"value2"}).status, 0) << "the clicked field took no keys";
    ASSERT_EQ(p.run("key", {"Tab"}).status, 0);
    json second;
    for (int i = 0; i < 100; ++i) {
        second = labelled(p.inspect({"--query", "value2"}), "text field", other_label);
        if (!second.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(second.size(), 1u) << other_label;
    EXPECT_EQ(second[0].value("value", ""), "value2");

    // Every check box and radio button says whether it is on.
    for (const char* role : {"check box", "radio button"}) {
        for (const auto& w : p.inspect({"--role", role, "--limit", "1000"})) {
            EXPECT_TRUE(w.contains("toggled")) << w.dump();
        }
    }
}

TEST(TruthWindow, ClickFindsALabelAsInspectDoesAndStateKeepsTheLastToast) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    ControlledProgram p(x.display(), {corpus(kForm)});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();

    // Each enabled clickable label that inspect lists once, click finds once.
    for (const std::string label : {"Fill & Sign", "All tools"}) {
        SCOPED_TRACE(label);
        std::size_t shown = 0;
        for (const auto& w : p.inspect({"--query", label})) {
            if (w.value("label", "") == label && w.value("clickable", false) && w.value("enabled", false))
                ++shown;
        }
        ASSERT_EQ(shown, 1u);
        const auto clicked = p.run("click", {"--label", label});
        EXPECT_EQ(clicked.status, 0) << clicked.err;
        ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    }

    // A tool that only says it isn't ready: its toast is in the state while it shows and after.
    ASSERT_EQ(p.run("command", {"edit.attach"}).status, 0);
    const json s = p.wait_state([](const json& st) { return st["toast"].is_object(); }, 30s);
    ASSERT_FALSE(s.is_null());
    EXPECT_THAT(s["toast"]["text"].get<std::string>(), testing::HasSubstr("isn't available yet"));
    EXPECT_TRUE(s["toast"]["showing"].get<bool>());
    EXPECT_GE(s["toast"]["age"].get<double>(), 0.0);
}

// Two copies on one settings folder, each changing another preference: after both quit, in
// either order, the store holds both changes, in a fresh folder and in one an older release
// wrote without either preference. A copy writes back only what it changed.
TEST(TruthWindow, TwoCopiesOnOneSettingsFolderKeepEachOthersPreferences) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    for (const bool older_store : {false, true}) {
        for (const bool theme_quits_first : {true, false}) {
            SCOPED_TRACE(std::string(older_store ? "an older release's store; " : "a fresh folder; ") +
                         (theme_quits_first ? "the theme's copy quits first" : "it quits last"));
            TempDir shared;
            const std::map<std::string, std::string> env{{"XDG_DATA_HOME", shared.file("data")}};
            if (older_store) {
                quorvant_toolkit::Store store(shared.file("data") + "/Quorvant");
                store.set("quorvant", R"({"reopen_last_session":false,"units":"millimetres"})");
                ASSERT_TRUE(store.flush());
            }
            ControlledProgram a(x.display(), {}, 120s, env);
            ControlledProgram b(x.display(), {}, 120s, env);
            ASSERT_TRUE(a.ready()) << a.log();
            ASSERT_TRUE(b.ready()) << b.log();
            ASSERT_EQ(a.run("set", {"theme", "dark"}).status, 0);
            ASSERT_EQ(b.run("set", {"flatten-fill-sign", "true"}).status, 0);
            ControlledProgram& first = theme_quits_first ? a : b;
            ControlledProgram& last = theme_quits_first ? b : a;
            EXPECT_EQ(first.quit(), 0) << first.log();
            EXPECT_EQ(last.quit(), 0) << last.log();
            const quorvant_toolkit::Store store(shared.file("data") + "/Quorvant");
            const auto text = store.get("quorvant");
            ASSERT_TRUE(text);
            const json prefs = json::parse(*text, nullptr, false);
            ASSERT_TRUE(prefs.is_object()) << *text;
            EXPECT_EQ(prefs.value("theme", ""), "Dark") << *text;
            EXPECT_EQ(prefs.value("flatten_fill_sign", false), true) << *text;
            if (older_store) {
                EXPECT_EQ(prefs.value("units", ""), "millimetres") << *text;
            }
        }
    }
}

// A click that changes a dialog's body (and its height), with the pointer held still and
// nothing else happening: the screen 100 ms later already shows the new body, as a redraw
// forced later by moving the pointer away and back does.
TEST(TruthWindow, ADialogsNewBodyIsOnScreenAtOnceWithThePointerStill) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("xdotool");
    ControlledProgram p(x.display(), {corpus("qpdf/good17.pdf")});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();
    // Signing without a box, and with no digital ID yet, opens the dialog on its page that makes
    // a new one; the choice of an ID file instead changes the page's body and its height.
    ASSERT_EQ(p.run("command", {"sign.certify_invisible"}).status, 0);
    const std::string kFromFile = "Use a Digital ID from a file";
    json button;
    for (int i = 0; i < 200 && button.is_null(); ++i) {
        const auto found = labelled(p.inspect({"--query", kFromFile}), "radio button", kFromFile);
        if (!found.empty()) button = found.front();
        else std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(button.is_null()) << p.log();
    // A dialog that just appeared may still move as its size settles: the button is found
    // again where it stays.
    std::this_thread::sleep_for(1s);
    const auto settled = labelled(p.inspect({"--query", kFromFile}), "radio button", kFromFile);
    ASSERT_FALSE(settled.empty());
    button = settled.front();
    const json window = p.state()["window"];
    const double scale = window.value("pixels_per_point", 1.0);
    const auto r = button["rect"].get<std::array<double, 4>>();
    const std::string cx = std::to_string(static_cast<int>((r[0] + r[2]) / 2 * scale));
    const std::string cy = std::to_string(static_cast<int>((r[1] + r[3]) / 2 * scale));
    const auto ids = xdotool(x, {"search", "--onlyvisible", "--pid", std::to_string(p.pid())});
    ASSERT_TRUE(ids && !ids->empty());
    const std::string wid = ids->substr(0, ids->find('\n'));
    ASSERT_TRUE(xdotool(x, {"mousemove", "--window", wid, cx, cy}));
    // The hover is drawn and every animation has ended: the window is idle.
    std::this_thread::sleep_for(2s);
    const auto before = screen_pixels(x);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(xdotool(x, {"click", "1"}));
    std::this_thread::sleep_for(100ms);
    const auto at_once = screen_pixels(x);

    // The window took the click: the file's row is the dialog's now (asking draws more frames,
    // so only after the screenshot).
    const std::string kFile = "File (.p12, .pfx)";
    const json rows = p.inspect({"--query", kFile});
    ASSERT_TRUE(std::ranges::any_of(rows, [&](const json& w) { return w.value("label", "") == kFile; }))
        << rows.dump();
    ASSERT_TRUE(xdotool(x, {"mousemove_relative", "--", "40", "0"}));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(xdotool(x, {"mousemove", "--window", wid, cx, cy}));
    std::this_thread::sleep_for(2s);
    const auto redrawn = screen_pixels(x);

    const std::size_t page_change = pixels_apart(before, redrawn);
    const std::size_t left_over = pixels_apart(at_once, redrawn);
    ASSERT_GT(page_change, 5000u) << "the new body looks like the old one";
    EXPECT_LT(left_over, page_change / 20) << "100 ms after the click the screen still showed the old body ("
                                           << left_over << " of " << page_change << " changed pixels)";
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "truth");
    EXPECT_EQ(p.screenshot(shots + "/sign-id-file.png").status, 0);
}

// Full screen on a display without a window manager: Ctrl+L makes the X window itself cover the
// screen (not only the layout inside it), Escape puts it back where it was, and the window
// record stored at the quit is the normal rectangle.
TEST(TruthWindow, FullScreenWithoutAWindowManagerCoversTheScreenAndComesBack) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("xdotool");
    TempDir data;
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", data.file("data")}};
    ControlledProgram p(x.display(), {corpus("qpdf/good17.pdf")}, 120s, env);
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();
    const auto ids = xdotool(x, {"search", "--onlyvisible", "--pid", std::to_string(p.pid())});
    ASSERT_TRUE(ids && !ids->empty());
    const std::string wid = ids->substr(0, ids->find('\n'));
    const auto normal = geometry(x, wid);
    ASSERT_TRUE(normal);
    const std::array<int, 4> screen{0, 0, 1920, 1200};
    ASSERT_NE(*normal, screen) << "the window starts smaller than the screen";
    auto becomes = [&](const std::array<int, 4>& want) {
        for (int i = 0; i < 100; ++i) {
            if (geometry(x, wid) == want) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };

    ASSERT_EQ(p.run("key", {"L", "--modifiers", "cmd"}).status, 0);
    EXPECT_TRUE(becomes(screen)) << "the X window stayed " << (*geometry(x, wid))[2] << "x"
                                 << (*geometry(x, wid))[3];
    EXPECT_FALSE(p.wait_state([](const json& s) { return s["window"].value("width", 0.0) == 1920.0; }, 30s)
                     .is_null())
        << "the layout did not follow the window";
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    EXPECT_TRUE(becomes(*normal)) << "Escape left the window at " << (*geometry(x, wid))[2] << "x"
                                  << (*geometry(x, wid))[3];

    // Full screen again when it quits: the record is still the normal rectangle.
    ASSERT_EQ(p.run("key", {"L", "--modifiers", "cmd"}).status, 0);
    EXPECT_TRUE(becomes(screen));
    EXPECT_EQ(p.quit(), 0) << p.log();
    const quorvant_toolkit::Store store(data.file("data") + "/Quorvant");
    const auto record = store.get("window");
    ASSERT_TRUE(record);
    std::istringstream fields(*record);
    std::array<int, 4> stored{};
    fields >> stored[0] >> stored[1] >> stored[2] >> stored[3];
    EXPECT_EQ(stored[2], (*normal)[2]) << *record;
    EXPECT_EQ(stored[3], (*normal)[3]) << *record;
}

// A launch that hands its file to the running window, or only prints its help, leaves the
// running window's log where it is: no generation is renamed and the file is the same one.
TEST(TruthWindow, ALaunchThatHandsOverLeavesTheLogsAlone) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    TempDir dir;
    const auto env = quorvant_test::program_env(x, dir, {{"XDG_CONFIG_HOME", dir.file("config")}});
    const std::string logs = dir.file("data") + "/Quorvant/logs";
    quorvant_test::Child running({QV_QUORVANT_EXE, corpus(kForm)}, env, dir.file("out0"), dir.file("err0"));
    ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err0"), "first frame drawn")) << read_file(dir.file("err0"));
    struct stat before {};
    ASSERT_EQ(::stat((logs + "/quorvant.log").c_str(), &before), 0);
    for (int i = 1; i <= 3; ++i) {
        const std::vector<std::string> args =
            i == 3 ? std::vector<std::string>{QV_QUORVANT_EXE, "--help"}
                   : std::vector<std::string>{QV_QUORVANT_EXE, corpus("pdfjs/tracemonkey.pdf")};
        quorvant_test::Child launch(args, env, dir.file("out" + std::to_string(i)),
                                    dir.file("err" + std::to_string(i)));
        EXPECT_EQ(launch.wait(90s), 0) << read_file(dir.file("err" + std::to_string(i)));
    }
    struct stat after {};
    ASSERT_EQ(::stat((logs + "/quorvant.log").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the running window's log was replaced";
    EXPECT_FALSE(fs::exists(logs + "/quorvant.1.log"));
    EXPECT_FALSE(fs::exists(logs + "/quorvant.2.log"));
    running.signal(SIGTERM);
    EXPECT_EQ(running.wait(90s), 0);
    EXPECT_THAT(read_file(logs + "/quorvant.log"), testing::HasSubstr("opened tracemonkey.pdf"))
        << "the window went on writing to the log it opened";
}

// The first widget of the tree whose label starts with `prefix`, polled for up to `limit`; a
// null when none came.
json first_labelled(ControlledProgram& p, const std::string& query, const std::string& prefix,
                    std::chrono::seconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        for (const auto& w : p.inspect({"--query", query}))
            if (w.value("label", "").starts_with(prefix)) return w;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < until);
    return nullptr;
}

// The label of the first widget starting with `prefix` once it reads `want`; the last one read
// when it never did.
std::string label_becomes(ControlledProgram& p, const std::string& prefix, const std::string& want,
                          std::chrono::seconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string seen;
    do {
        const json w = first_labelled(p, prefix, prefix, 2s);
        if (!w.is_null()) seen = w.value("label", "");
        if (seen == want) return seen;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < until);
    return seen;
}

// Clicks the middle of a widget as ui.inspect gave it.
bool click_widget(ControlledProgram& p, const quorvant_test::XServer& x, const json& widget) {
    const double scale = p.state()["window"].value("pixels_per_point", 1.0);
    const auto r = widget["rect"].get<std::array<double, 4>>();
    const auto ids = xdotool(x, {"search", "--onlyvisible", "--pid", std::to_string(p.pid())});
    if (!ids || ids->empty()) return false;
    const std::string wid = ids->substr(0, ids->find('\n'));
    return xdotool(x, {"mousemove", "--window", wid, std::to_string(static_cast<int>((r[0] + r[2]) / 2 * scale)),
                       std::to_string(static_cast<int>((r[1] + r[3]) / 2 * scale))}) &&
           xdotool(x, {"click", "1"});
}

// The Preferences' default-application line reads the desktop's choice each time they open: the
// desktop changed it (another program did) while they were closed, and they say so at once. The
// program runs as an installed copy (its desktop entry beside its bin folder), so that it asks.
TEST(TruthWindow, PreferencesReadTheDefaultApplicationEachTimeTheyOpen) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdg-mime");
    TempDir dir;
    const fs::path prefix = dir.file("prefix");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/applications");
    std::error_code ec;
    fs::create_hard_link(QV_QUORVANT_EXE, prefix / "bin/quorvant", ec);
    if (ec) fs::copy_file(QV_QUORVANT_EXE, prefix / "bin/quorvant", ec);
    ASSERT_FALSE(ec) << ec.message();
    const auto entry = [](const std::string& name) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %F\nMimeType=application/pdf;\n";
    };
    quorvant_testkit::write_file((prefix / "share/applications/com.wintermoorsinc.kestrelon.pdf.desktop").string(),
                                 entry("Kestrelon PDF"));
    const std::string config = dir.file("config"), data = dir.file("data");
    fs::create_directories(config);
    fs::create_directories(data + "/applications");
    quorvant_testkit::write_file(data + "/applications/otherview.desktop", entry("Other Viewer"));
    quorvant_testkit::write_file(data + "/applications/thirdview.desktop", entry("Third Viewer"));
    const auto choose = [&](const std::string& name) {
        quorvant_testkit::write_file(config + "/mimeapps.list", "[Default Applications]\napplication/pdf=" + name + "\n");
    };
    choose("otherview.desktop");
    ControlledProgram p(x.display(), {}, 120s,
                        {{"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}, {"XDG_CURRENT_DESKTOP", ""},
                         {"DESKTOP_SESSION", ""}},
                        (prefix / "bin/quorvant").string());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string kRow = "PDF files open in";
    ASSERT_EQ(p.run("command", {"app.preferences"}).status, 0);
    EXPECT_EQ(label_becomes(p, kRow, "PDF files open in Other Viewer."), "PDF files open in Other Viewer.") << p.log();
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "truth");
    EXPECT_EQ(p.screenshot(shots + "/prefs-default-app-first.png").status, 0);
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& st) { return st["dialog"].is_null(); }, 30s).is_null());

    choose("thirdview.desktop");
    ASSERT_EQ(p.run("command", {"app.preferences"}).status, 0);
    EXPECT_EQ(label_becomes(p, kRow, "PDF files open in Third Viewer."), "PDF files open in Third Viewer.");
    EXPECT_EQ(p.screenshot(shots + "/prefs-default-app-again.png").status, 0);
}

// Ctrl+A in a number field of the real window selects its whole text: the digits typed next
// replace it (Preferences' default zoom, 100 until then).
TEST(TruthWindow, CtrlASelectsANumberFieldsWholeText) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_EQ(p.run("command", {"app.preferences"}).status, 0);
    const auto field = [&]() -> json {
        for (const auto& w : p.inspect({"--query", "Default zoom"}))
            if (w.value("label", "") == "Default zoom" && w.value("role", "") != "label") return w;
        return nullptr;
    };
    json zoom;
    for (int i = 0; i < 150 && zoom.is_null(); ++i) {
        zoom = field();
        if (zoom.is_null()) std::this_thread::sleep_for(200ms);
    }
    ASSERT_FALSE(zoom.is_null()) << p.inspect({"--query", "zoom"}).dump();
    EXPECT_EQ(zoom.value("value", ""), "100") << zoom.dump();
    std::this_thread::sleep_for(1s);  // the dialog has settled where it stays
    zoom = field();
    ASSERT_TRUE(click_widget(p, x, zoom));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(xdotool(x, {"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool(x, {"type", "--delay", "80", "250"}));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(field().value("value", ""), "250") << field().dump();
    ASSERT_TRUE(xdotool(x, {"key", "Return"}));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(field().value("value", ""), "250");
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "truth");
    EXPECT_EQ(p.screenshot(shots + "/prefs-zoom-typed.png").status, 0);
}

// Find and redact on a long document: the progress shown climbs through the search and on
// through the marking that follows it; it never falls back to nothing while the marks go in.
TEST(TruthWindow, FindAndRedactProgressCountsTheMarking) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("qpdf");
    TempDir dir;
    // 924 pages: long enough for the marks to go in on the worker, and for the search to
    // outlast the progress line's delay in a build without the sanitizers.
    std::vector<std::string> args{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 66; ++i) args.push_back(corpus("pdfjs/tracemonkey.pdf"));
    args.insert(args.end(), {"--", dir.file("long.pdf")});
    ASSERT_EQ(quorvant_testkit::run_tool(args).exit_code, 0);
    ControlledProgram p(x.display(), {dir.file("long.pdf")});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();
    ASSERT_EQ(p.run("command", {"redact.search"}).status, 0);
    const auto id_of = [&](const std::string& role, const std::string& label) -> std::string {
        for (int i = 0; i < 150; ++i) {
            const auto found = labelled(p.inspect({"--query", label}), role, label);
            if (!found.empty()) return found.front().value("id", "");
            std::this_thread::sleep_for(200ms);
        }
        return {};
    };
    const std::string field = id_of("text field", "Text to find");
    ASSERT_FALSE(field.empty()) << p.inspect({"--query", "find"}).dump();
    ASSERT_EQ(p.run("click", {"--id", field}).status, 0);
    ASSERT_EQ(p.run("type", {"the"}).status, 0);
    const std::string mark = id_of("button", "Mark all");
    ASSERT_FALSE(mark.empty());
    ASSERT_EQ(p.run("click", {"--id", mark}).status, 0);
    std::vector<double> shown;
    const auto until = std::chrono::steady_clock::now() + 240s;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < until) {
        const json s = p.state();
        if (s.is_object() && s["progress"].is_object()) shown.push_back(s["progress"].value("fraction", -1.0));
        for (const auto& w : p.inspect({"--query", "marked for redaction."}))
            if (w.value("label", "").ends_with("marked for redaction.")) done = true;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(done) << "the marks never came";
    ASSERT_FALSE(shown.empty()) << "no progress was shown";
    double highest = 0;
    for (const double f : shown) {
        EXPECT_GE(f, highest - 1e-6) << "the progress fell back";
        highest = std::max(highest, f);
    }
    EXPECT_LT(shown.front(), 0.8) << "the search is part of the progress";
}

}  // namespace

}  // namespace truth_window_test
