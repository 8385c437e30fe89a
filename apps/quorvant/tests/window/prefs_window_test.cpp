// The settings across two runs of the program under Xvfb: what the 30-second save writes while
// the window is open (compact, sorted, the dark theme, a pinned folder and the open files), and
// a second start that draws dark from its first frame.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"

#include "x_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace prefs_window_test {

namespace {

namespace fs = std::filesystem;
using quorvant_test::Child;
using quorvant_test::wait_for_text;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;

std::map<std::string, std::string> env_for(const XServer& x, const TempDir& dir) {
    return quorvant_test::program_env(x, dir);
}

std::optional<std::string> stored(const TempDir& dir) {
    return quorvant_toolkit::Store(dir.file("data/Quorvant")).get("quorvant");
}

// The colour of one pixel of the screen.
std::array<int, 3> pixel(const XServer& x, int px, int py) {
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return {-1, -1, -1};
    XImage* img = XGetImage(d, DefaultRootWindow(d), px, py, 1, 1, AllPlanes, ZPixmap);
    std::array<int, 3> out{-1, -1, -1};
    if (img) {
        const unsigned long v = XGetPixel(img, 0, 0);
        out = {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
               static_cast<int>(v & 0xff)};
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

void move_pointer(const XServer& x, int px, int py) {
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return;
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, px, py);
    XFlush(d);
    XCloseDisplay(d);
}

TEST(RealWindow, SettingsSurviveARestart) {
    XServer x;
    QV_REQUIRE_X(x);
    ASSERT_TRUE(quorvant_testkit::corpus_available());
    TempDir dir;
    const std::string scans = dir.file("Scans");
    fs::create_directories(scans);
    {
        // A folder pinned and reopening on, as a previous run left them.
        quorvant_toolkit::Store store(dir.file("data/Quorvant"));
        // The side panels as an older release laid them out: tools | (document | inspector).
        const auto leaf = [](const char* id) { return nlohmann::json{{"Tabs", {{"panels", {id}}}}}; };
        const auto split = [](nlohmann::json a, nlohmann::json b, nlohmann::json size) {
            return nlohmann::json{
                {"Split", {{"axis", "Horizontal"}, {"first", a}, {"second", b}, {"size", size}}}};
        };
        const nlohmann::json docking = {
            {"layout",
             {{"root", split(leaf("tools"), split(leaf("canvas"), leaf("inspector"), {{"FixedSecond", 300}}),
                             {{"FixedFirst", 250}})}}}};
        store.set("quorvant", nlohmann::json{{"pinned_folders", {scans + "/"}},
                                             {"reopen_last_session", true},
                                             {"docking", docking}}
                                  .dump());
        ASSERT_TRUE(store.flush());
    }
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string a = (corpus / "qpdf/form-document-defaults.pdf").string();
    const std::string b = (corpus / "qpdf/form-filled-with-atril.pdf").string();
    {
        Child app({QV_QUORVANT_EXE, "--theme", "dark", a, b}, env_for(x, dir), dir.file("out"),
                  dir.file("err"));
        ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
        // One save every 30 seconds while the window runs frames: the store changes without a
        // quit. An idle window draws nothing, so the pointer moves over it now and then.
        const auto before = stored(dir);
        for (int i = 0; i < 60 && stored(dir) == before; ++i) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            move_pointer(x, 600 + (i % 2) * 40, 500);
        }
        const auto text = stored(dir);
        ASSERT_TRUE(text && text != before) << "no save within 60 seconds";
        const auto j = nlohmann::json::parse(*text);
        EXPECT_EQ(j["theme"], "Dark");
        EXPECT_EQ(j["pinned_folders"], nlohmann::json::array({scans}));
        ASSERT_TRUE(j["last_session"].is_object());
        ASSERT_EQ(j["last_session"]["files"].size(), 2u) << *text;
        EXPECT_EQ(j["last_session"]["files"][0]["path"], a);
        EXPECT_EQ(j["last_session"]["files"][1]["path"], b);
        // The older layout was migrated: the save writes it in the current form.
        EXPECT_EQ(j["side_panels"], nlohmann::json::parse(R"({"side_width":300.0,"tools_open":true,)"
                                                          R"("tools_side":"left","tools_width":250.0,"version":1})"));
        // Sorted keys at every level: another JSON writer keeping the order it read gives the
        // same text as when it sorts. (jq 1.6 writes 1.0 as 1, so its bytes differ in numbers.)
        quorvant_testkit::write_file(dir.file("stored.json"), *text);
        const auto kept = quorvant_testkit::run_tool({"jq", "-c", ".", dir.file("stored.json")});
        const auto sorted = quorvant_testkit::run_tool({"jq", "-S", "-c", ".", dir.file("stored.json")});
        ASSERT_EQ(sorted.exit_code, 0) << sorted.err;
        EXPECT_EQ(kept.out, sorted.out);
        EXPECT_EQ(nlohmann::json::parse(sorted.out), j);
        // Compact: written again without whitespace, the text is unchanged.
        EXPECT_EQ(j.dump(), *text);
        app.signal(SIGTERM);
        auto status = app.wait(std::chrono::seconds(90));
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
    }
    // The second start reads the theme before its first frame: the window's background is
    // the dark theme's from the start.
    Child again({QV_QUORVANT_EXE}, env_for(x, dir), dir.file("out2"), dir.file("err2"));
    ASSERT_TRUE(wait_for_text(dir.file("err2"), "first frame drawn")) << read_file(dir.file("err2"));
    // The pixel is read in the tools panel, which no page covers: the session's documents
    // reopen, and a fast start has drawn a white page in the middle of the window by now.
    int wx = 0;
    int wy = 0;
    bool placed = false;
    for (int i = 0; i < 100 && !placed; ++i) {
        const auto g = quorvant_testkit::run_tool({"env", "DISPLAY=" + x.display(), "xdotool", "search", "--name",
                                                   "Kestrelon PDF", "getwindowgeometry", "--shell"});
        const auto xs = g.out.find("X=");
        const auto ys = g.out.find("Y=");
        if (g.exit_code == 0 && xs != std::string::npos && ys != std::string::npos) {
            wx = std::atoi(g.out.c_str() + xs + 2);
            wy = std::atoi(g.out.c_str() + ys + 2);
            placed = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_TRUE(placed) << "no window named Kestrelon PDF";
    const auto px = pixel(x, wx + 125, wy + 600);
    EXPECT_LT(std::max({px[0], px[1], px[2]}), 60) << px[0] << "," << px[1] << "," << px[2];
    again.signal(SIGTERM);
    auto status = again.wait(std::chrono::seconds(90));
    ASSERT_TRUE(status);
    const auto j = nlohmann::json::parse(stored(dir).value_or("null"));
    EXPECT_EQ(j["theme"], "Dark");
    EXPECT_EQ(j["pinned_folders"], nlohmann::json::array({scans}));
}

}  // namespace

}  // namespace prefs_window_test
