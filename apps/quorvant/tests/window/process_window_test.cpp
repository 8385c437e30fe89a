// The program's real window under Xvfb: its identity, the renderer choice and retry, and the two
// ways it ends (a quit signal and the window manager's close message).

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "env_var.hpp"
#include "x_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace process_window_test {

namespace {

namespace fs = std::filesystem;
using quorvant_test::Child;
using quorvant_test::wait_for_text;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using testing::HasSubstr;

constexpr auto kExitLimit = std::chrono::seconds(90);

// The environment of one run: its own settings folder and display. SDL's D-Bus connection is
// never freed, so the leak check is off in these children; the library tests keep it on.
std::map<std::string, std::string> env_for(const XServer& x, const TempDir& dir,
                                           std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env{
        {"DISPLAY", x.display()},
        {"XDG_DATA_HOME", dir.file("data")},
        {"HOME", dir.path()},
        {"QUORVANT_LOG", "warn,quorvant*=debug"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    for (auto& [k, v] : extra) env[k] = v;
    return env;
}

// The top-level window titled "Kestrelon PDF".
Window find_window(Display* d) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                if (std::string(name) == "Kestrelon PDF") found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
    }
    return found;
}

// What a window manager sends when the user closes the window (Xvfb has none).
void send_delete_window(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

TEST(RealWindow, IdentityAndTheWindowManagersClose) {
    XServer x;
    QV_REQUIRE_X(x);
    TempDir dir;
    Child app({QV_QUORVANT_EXE}, env_for(x, dir), dir.file("out"), dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));

    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = find_window(d);
    ASSERT_NE(w, 0u);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(d, w, &hint));
    EXPECT_STREQ(hint.res_class, "com.wintermoorsinc.kestrelon.pdf");
    XFree(hint.res_name);
    XFree(hint.res_class);
    XSizeHints size{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &size, &supplied));
    EXPECT_TRUE(size.flags & PMinSize);
    EXPECT_EQ(size.min_width, 820);
    EXPECT_EQ(size.min_height, 520);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attrs));
    EXPECT_EQ(attrs.width, 1440);
    EXPECT_EQ(attrs.height, 920);

    send_delete_window(d, w);
    XCloseDisplay(d);
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status) << "still running after the close message";
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
    // The store was written at the end of the run, beside the logs.
    EXPECT_TRUE(fs::exists(dir.file("data/Quorvant/logs/quorvant.log")));
    EXPECT_FALSE(fs::is_empty(dir.file("data/Quorvant")));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.file("data/Quorvant"))) {
        if (e.is_regular_file()) ++files;
    }
    EXPECT_GE(files, 1u) << "no store file";
    auto log = read_file(dir.file("data/Quorvant/logs/quorvant.log"));
    EXPECT_THAT(log, HasSubstr("INFO  [main] quorvant: renderer: gl3 on "));
    // llvmpipe draws without a graphics processor.
    EXPECT_THAT(log, HasSubstr("(processor only)"));
}

// On a first start, a screen smaller than the default size gets a window that fits it, not one
// whose bottom and status line lie beyond the screen's edge.
TEST(RealWindow, TheFirstStartFitsASmallScreen) {
    XServer x("1024x700x24");
    QV_REQUIRE_X(x);
    TempDir dir;
    Child app({QV_QUORVANT_EXE}, env_for(x, dir), dir.file("out"), dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = find_window(d);
    ASSERT_NE(w, 0u);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attrs));
    EXPECT_EQ(attrs.width, 1024);
    EXPECT_EQ(attrs.height, 700);
    send_delete_window(d, w);
    XCloseDisplay(d);
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status) << "still running after the close message";
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
}

TEST(RealWindow, QuitSignalEndsTheRunWithStatusZero) {
    XServer x;
    QV_REQUIRE_X(x);
    TempDir dir;
    Child app({QV_QUORVANT_EXE, "--page", "3"}, env_for(x, dir), dir.file("out"), dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
    app.signal(SIGTERM);
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
    auto err = read_file(dir.file("err"));
    EXPECT_THAT(err, HasSubstr("quorvant::apple_events: signal 15: quitting"));
    // The run ended through the quit path, which saves the store.
    EXPECT_TRUE(fs::is_regular_file(dir.file("data/Quorvant/app.kv")));
    // A view option that does not apply is a warning; the window opens anyway.
    EXPECT_THAT(err, HasSubstr("WARN  [main] quorvant: --page 3: "));
}

// Portable mode, with a copy of the executable in a folder of its own: a marker beside it keeps
// the settings, the log and the recovery snapshots in "QuorvantData" there and leaves the user folders alone; a data
// folder that can't be made leaves the user folders in use, with the warning naming both.
TEST(RealWindow, PortableModeKeepsTheDataBesideACopyOfTheProgram) {
    XServer x;
    QV_REQUIRE_X(x);
    struct Row {
        const char* what;
        std::function<void(const fs::path& folder)> prepare;
        bool portable;
        std::string log_line;
    };
    const Row rows[] = {
        {"portable.txt as a file",
         [](const fs::path& f) { quorvant_testkit::write_file((f / "portable.txt").string(), ""); },
         true, "portable mode: settings are kept in "},
        {"portable.txt as a folder, Quorvant.portable as a file",
         [](const fs::path& f) {
             fs::create_directory(f / "portable.txt");
             quorvant_testkit::write_file((f / "Quorvant.portable").string(), "");
         },
         true, "portable mode: settings are kept in "},
        // A file where the data folder goes cannot be made a folder, even by root.
        {"a data folder that can't be made",
         [](const fs::path& f) {
             quorvant_testkit::write_file((f / "portable.txt").string(), "");
             quorvant_testkit::write_file((f / "QuorvantData").string(), "in the way");
         },
         false, "portable mode is off: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path folder = dir.file("program");
        fs::create_directories(folder);
        const fs::path exe = folder / "quorvant";
        fs::copy_file(QV_QUORVANT_EXE, exe);
        fs::permissions(exe, fs::perms::owner_all);
        row.prepare(folder);
        fs::create_directories(dir.file("data"));
        Child app({exe.string()}, env_for(x, dir), dir.file("out"), dir.file("err"));
        ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
        app.signal(SIGTERM);
        auto status = app.wait(kExitLimit);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
        const std::string err = read_file(dir.file("err"));
        EXPECT_THAT(err, HasSubstr(row.log_line));
        const fs::path data = folder / "QuorvantData";
        if (row.portable) {
            EXPECT_THAT(err, HasSubstr(data.string()));
            EXPECT_TRUE(fs::is_regular_file(data / "app.kv"));
            EXPECT_TRUE(fs::is_regular_file(data / "logs" / "quorvant.log"));
            EXPECT_TRUE(fs::is_directory(data / "Recovery")) << "the snapshots stay beside it too";
            EXPECT_TRUE(fs::is_empty(dir.file("data"))) << "the user folder stays untouched";
        } else {
            EXPECT_THAT(err, HasSubstr((folder / "portable.txt").string()));
            EXPECT_THAT(err, HasSubstr(data.string()));
            EXPECT_TRUE(fs::is_regular_file(dir.file("data/Quorvant/app.kv")));
        }
    }
}

TEST(RealWindow, OpenGlRetryWhenTheGpuContextFails) {
    XServer x;
    QV_REQUIRE_X(x);
    TempDir dir;
    Child app({QV_QUORVANT_EXE},
              env_for(x, dir, {{"MESA_GL_VERSION_OVERRIDE", "3.0"}}), dir.file("out"),
              dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
    auto err = read_file(dir.file("err"));
    EXPECT_THAT(err, HasSubstr("ERROR [main] quorvant: the GPU renderer (gl3) didn't start: "));
    EXPECT_THAT(err, HasSubstr(". Starting with OpenGL instead; set QUORVANT_RENDERER=gl to skip "
                               "gl3."));
    EXPECT_THAT(err, HasSubstr("INFO  [main] quorvant: renderer: OpenGL (gl2)"));
    app.signal(SIGTERM);
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

// The window's title as xdotool reads it; empty when there is no such window yet.
std::string window_name(const XServer& x, const std::string& pattern) {
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    auto r = quorvant_testkit::run_tool({"xdotool", "search", "--name", pattern, "getwindowname"});
    auto name = r.out;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(RealWindow, OpensAFileShowsItsNameIdlesAndQuitsWithCtrlQ) {
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("xdotool"));
    TempDir dir;
    const auto file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    Child app({QV_QUORVANT_EXE, file},
              env_for(x, dir, {{"QUORVANT_LOG", "warn,quorvant*=debug,quorvant_ui::app::frame=trace"}}),
              dir.file("out"), dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "opened tracemonkey.pdf")) << read_file(dir.file("err"));
    const std::string title = "tracemonkey.pdf \u2014 Kestrelon PDF";
    std::string seen;
    for (int i = 0; i < 300 && seen != title; ++i) {
        seen = window_name(x, "tracemonkey");
        if (seen != title) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(seen, title);

    // Once settled, an idle window draws nothing. Settling means the pages have rendered: the
    // window polls its render queue every few hundredths of a second while pages are still
    // wanted, so on a busy machine frames go on for seconds after the title shows. It has
    // settled once no frame came for three seconds (at most a minute and a half); then five more
    // seconds must pass without a frame.
    auto frames = [&] {
        return count_of(read_file(dir.file("err")), "quorvant_ui::app::frame: frame");
    };
    auto before = frames();
    {
        auto last_change = std::chrono::steady_clock::now();
        const auto limit = last_change + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() - last_change < std::chrono::seconds(3)) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the window never stopped drawing";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const auto now = frames();
            if (now != before) {
                before = now;
                last_change = std::chrono::steady_clock::now();
            }
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto after = frames();
    EXPECT_GT(before, 0u);
    EXPECT_EQ(after, before) << "frames drawn while idle";

    {
        quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
        auto r = quorvant_testkit::run_tool(
            {"xdotool", "search", "--name", "tracemonkey", "windowfocus", "--sync", "key", "ctrl+q"});
        // A quick window closes on the key's press, before xdotool sends the release to it:
        // xdotool then fails with BadWindow, the window being gone. That the key quit the
        // program is checked below either way.
        const bool gone_before_release =
            r.exit_code != 0 && r.err.find("BadWindow") != std::string::npos;
        EXPECT_TRUE(r.exit_code == 0 || gone_before_release) << r.err;
    }
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status) << "still running after Ctrl+Q";
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
}

TEST(RealWindow, FailuresEndWithStatusOne) {
    XServer x;
    QV_REQUIRE_X(x);
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::vector<std::string> want;
        std::vector<std::string> never;
    };
    const Row rows[] = {
        {"GPU named, no retry",
         {},
         {{"MESA_GL_VERSION_OVERRIDE", "3.0"}, {"QUORVANT_RENDERER", " GL3 "}},
         {"\nError: "},
         {"Starting with OpenGL"}},
        {"control file that can't be written",
         {"--control", "/nonexistent-quorvant-folder/c.json"},
         {},
         {"ERROR [main] quorvant: --control /nonexistent-quorvant-folder/c.json: ",
          ". Use a control file in a folder only you can write, such as "
          "~/.quorvant-control.json",
          "\nError: --control /nonexistent-quorvant-folder/c.json: "},
         {"Starting with OpenGL"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        std::vector<std::string> args{QV_QUORVANT_EXE};
        args.insert(args.end(), r.args.begin(), r.args.end());
        Child app(args, env_for(x, dir, r.env), dir.file("out"), dir.file("err"));
        auto status = app.wait(kExitLimit);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 1);
        auto err = read_file(dir.file("err"));
        for (const auto& w : r.want) EXPECT_THAT(err, HasSubstr(w));
        for (const auto& n : r.never) EXPECT_THAT(err, testing::Not(HasSubstr(n)));
    }
}

}  // namespace

}  // namespace process_window_test
