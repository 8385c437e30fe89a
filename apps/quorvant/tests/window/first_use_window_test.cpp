// What a new user meets first, in the real program's window under Xvfb: a followed link shows
// its page with no further input, a file whose password is empty opens at once, the message
// about a file that cannot be read wraps in whole words, and the window comes back at the size
// it had before full screen.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <thread>

namespace first_use_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using namespace std::chrono_literals;
using quorvant_test::Driver;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;

// The window's pixels as the X server holds them, straight from the server: taking them asks
// nothing of the program, so it draws no frame for them.
struct Grab {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Grab grab(const std::string& display, const std::string& window) {
    Grab g;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return g;
    Window w = 0;
    std::from_chars(window.data(), window.data() + window.size(), w);
    XWindowAttributes a{};
    if (w && XGetWindowAttributes(d, w, &a)) {
        if (XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                                    static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
            g.width = a.width;
            g.height = a.height;
            g.rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 3);
            for (int y = 0; y < a.height; ++y) {
                for (int x = 0; x < a.width; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    g.rgb.push_back(static_cast<std::uint8_t>((p & img->red_mask) >> 16));
                    g.rgb.push_back(static_cast<std::uint8_t>((p & img->green_mask) >> 8));
                    g.rgb.push_back(static_cast<std::uint8_t>(p & img->blue_mask));
                }
            }
            XDestroyImage(img);
        }
    }
    XCloseDisplay(d);
    return g;
}

// The share of pixels of the band y0..y1 that differ between two grabs of one window.
double changed_share(const Grab& a, const Grab& b, int y0, int y1) {
    if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
    std::size_t changed = 0, all = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, a.height); ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                   static_cast<std::size_t>(x)) * 3;
            ++all;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
            changed += worst > 40;
        }
    }
    return all ? static_cast<double>(changed) / static_cast<double>(all) : 0;
}

void write_png(const Grab& g, const std::string& path) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(g.rgb.size() / 3 * 4);
    for (std::size_t i = 0; i < g.rgb.size(); i += 3)
        rgba.insert(rgba.end(), {g.rgb[i], g.rgb[i + 1], g.rgb[i + 2], 255});
    if (auto png = qt::encode_png(g.width, g.height, rgba)) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
}

// Whether a window manager announces itself on the display within a while.
bool manager_runs(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool found = false;
    for (int i = 0; i < 300 && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &items, &after, &data) == Success) {
            found = items > 0;
            if (data) XFree(data);
        }
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    return found;
}

// Waits until no frame was drawn for `quiet`.
bool rests(Driver& d, std::chrono::milliseconds quiet, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const std::uint64_t before = d.passes();
        std::this_thread::sleep_for(quiet);
        if (d.passes() == before) return true;
    }
    return false;
}

}  // namespace

// A click on a link of the contents page jumps to its page in the next frame, with the pointer
// resting and nothing else asked of the window.
TEST(FirstUse, AFollowedLinkShowsItsPageWithoutFurtherInput) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const std::string file = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    // "5 Notation" on the contents page (page 3) links to page 18.
    std::optional<quorvant_test::BoxWord> notation;
    for (const auto& block : quorvant_test::pdftotext_blocks(file, 3)) {
        for (const auto& w : block) {
            if (w.text == "Notation" && !notation) notation = w;
        }
    }
    ASSERT_TRUE(notation) << "no \"Notation\" on page 3";
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("link"), "link");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) { app.docs[*app.active].go_to_page(2); }));
        ASSERT_TRUE(d.page_with_text_focused(2, 120s)) << "the contents page never showed";
        std::optional<qt::Vec2> at;
        ASSERT_TRUE(d.wait_main(
            [&](auto& app) {
                at = quorvant_test::page_to_window(app, 2, (notation->x0 + notation->x1) / 2,
                                                   (notation->y0 + notation->y1) / 2);
                return at.has_value();
            },
            60s));
        const std::string win = d.window();
        d.xdotool({"mousemove", "--window", win, std::to_string(static_cast<int>(at->x)),
                   std::to_string(static_cast<int>(at->y))});
        // From here on the window draws only what it asks for itself.
        d.keep_frames_coming(false);
        ASSERT_TRUE(rests(d, 600ms, 60s)) << "the window never came to rest";
        const Grab before = grab(x.display(), win);
        write_png(before, shots + "/before.png");
        d.xdotool({"click", "1"});
        std::this_thread::sleep_for(2500ms);
        const Grab after = grab(x.display(), win);
        write_png(after, shots + "/after.png");
        // The page area below the bars: most of it shows another page now.
        EXPECT_GT(changed_share(before, after, 120, before.height), 0.05)
            << "the window still shows the contents page: " << shots;
        std::uint64_t page = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) { page = app.docs[*app.active].page; }));
        EXPECT_EQ(page, 17u);
        d.keep_frames_coming(true);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// A file whose password is empty (here the owner password of a revision 6 file, which the page
// rasteriser alone refuses) opens into a tab with its page drawn and no prompt.
TEST(FirstUse, AFileWithAnEmptyPasswordOpensAtOnce) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    quorvant::Launch launch;
    launch.files = {(quorvant_testkit::corpus_dir() / "pdfjs/pr6531_2.pdf").string()};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("empty"), "empty-password");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.active && app.docs[*app.active].render.pages.contains(0);
            },
            120s))
            << "no page drawn; seen: " << d.labels_seen();
        bool prompt = true;
        ASSERT_TRUE(d.on_main([&](auto& app) { prompt = app.password_prompt.has_value(); }));
        EXPECT_FALSE(prompt);
        EXPECT_FALSE(d.wait_label_ever([](const std::string& l) { return l.find("password") != std::string::npos; }, 1s))
            << "a message about a password showed";
        auto shot = d.screenshot(shots + "/opened.png");
        ASSERT_TRUE(shot);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The messages about files that cannot be read show whole words in at most three lines; the
// accessibility tree holds the whole text.
TEST(FirstUse, UnreadableFilesSayWhyInWholeWords) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    for (const char* rel : {"qpdf/issue-101.pdf", "pdfjs/poppler-395-0-fuzzed.pdf"}) {
        SCOPED_TRACE(rel);
        quorvant::Launch launch;
        launch.files = {(quorvant_testkit::corpus_dir() / rel).string()};
        const std::string name = fs::path(rel).stem().string();
        const std::string shots = quorvant_test::screenshot_dir(home.dir.file(name), "unreadable");
        auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
            auto toast = d.wait_node(
                [&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                    for (const auto& n : nodes) {
                        if (n.role == qt::Role::Label && n.label.starts_with("Couldn't open " + fs::path(rel).filename().string()))
                            return &n;
                    }
                    return nullptr;
                },
                60s);
            ASSERT_TRUE(toast) << "seen: " << d.labels_seen();
            // Three rows of the toast's 13-point text at most.
            EXPECT_LE(toast->bounds.height(), 3 * 17.0f + 8) << toast->label;
            EXPECT_TRUE(d.screenshot(shots + "/" + name + ".png"));
        });
        ASSERT_TRUE(run.started);
        EXPECT_TRUE(run.error.empty()) << run.error;
    }
}

// Full screen, then quit: the next start shows the window at the size it had before full
// screen. A stored rectangle larger than the screen is kept within it. Full screen is the window
// manager's to grant, so one runs on the display.
TEST(FirstUse, TheWindowComesBackAtItsNormalSize) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "openbox");
    TempDir dir;
    quorvant_test::Child wm({"/usr/bin/env", "openbox", "--sm-disable"},
                            {{"DISPLAY", x.display()}, {"HOME", dir.path()}}, dir.file("wm.out"),
                            dir.file("wm.err"));
    ASSERT_TRUE(manager_runs(x.display())) << read_file(dir.file("wm.err"));
    const std::string file = (quorvant_testkit::corpus_dir() / "qpdf/lin9.pdf").string();
    const std::map<std::string, std::string> env{
        {"DISPLAY", x.display()},
        {"XDG_DATA_HOME", dir.file("data")},
        {"HOME", dir.path()},
        {"QUORVANT_LOG", "warn,quorvant*=debug"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    auto window_of = [&]() -> std::string {
        for (int i = 0; i < 600; ++i) {
            auto r = quorvant_testkit::run_tool({"env", "DISPLAY=" + x.display(), "xdotool", "search",
                                                 "--name", "Kestrelon PDF"});
            std::string w = r.out.substr(0, r.out.find('\n'));
            if (!w.empty()) return w;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    };
    // The window's position and size as the tool reports them, without its first line: that
    // names the window's number, which a later start of the program gets afresh.
    auto size_of = [&](const std::string& w) {
        auto r = quorvant_testkit::run_tool({"env", "DISPLAY=" + x.display(), "xdotool",
                                             "getwindowgeometry", w});
        const auto line = r.out.find('\n');
        return line == std::string::npos ? r.out : r.out.substr(line + 1);
    };
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + x.display(), "xdotool"});
        return quorvant_testkit::run_tool(args).exit_code;
    };
    const std::string store = dir.file("data/Quorvant/app.kv");
    auto stored_window = [&]() -> std::string {
        const std::string kv = read_file(store);
        const auto at = kv.find("\nwindow\t");
        return at == std::string::npos ? std::string()
                                       : kv.substr(at + 1, kv.find('\n', at + 1) - at - 1);
    };
    std::string normal;
    {
        quorvant_test::Child app({QV_QUORVANT_EXE, file}, env, dir.file("out1"), dir.file("err1"));
        ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err1"), "first frame drawn"))
            << read_file(dir.file("err1"));
        const std::string w = window_of();
        ASSERT_FALSE(w.empty());
        normal = size_of(w);
        xdo({"windowfocus", "--sync", w});
        xdo({"key", "ctrl+l"});
        std::this_thread::sleep_for(2s);
        EXPECT_NE(size_of(w), normal) << "full screen did not change the window";
        xdo({"key", "ctrl+q"});
        ASSERT_TRUE(app.wait(90s)) << "still running after Ctrl+Q";
    }
    const std::string kept = stored_window();
    EXPECT_NE(kept.find("1440 920"), std::string::npos) << kept;
    {
        quorvant_test::Child app({QV_QUORVANT_EXE}, env, dir.file("out2"), dir.file("err2"));
        ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err2"), "first frame drawn"))
            << read_file(dir.file("err2"));
        const std::string w = window_of();
        // Position and size: the stored position is the frame's, so the window does not creep
        // down by its title bar at every start.
        EXPECT_EQ(size_of(w), normal);
        xdo({"windowfocus", "--sync", w});
        xdo({"key", "ctrl+q"});
        ASSERT_TRUE(app.wait(90s));
    }
    // A rectangle stored on a larger screen.
    {
        std::string kv = read_file(store);
        const std::string now = stored_window();
        const auto at = kv.find(now);
        ASSERT_FALSE(now.empty());
        ASSERT_NE(at, std::string::npos);
        kv.replace(at, now.size(), "window\t-300 -200 5000 4000 0");
        quorvant_testkit::write_file(store, kv);
        quorvant_test::Child app({QV_QUORVANT_EXE}, env, dir.file("out3"), dir.file("err3"));
        ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err3"), "first frame drawn"))
            << read_file(dir.file("err3"));
        const std::string w = window_of();
        Display* d = XOpenDisplay(x.display().c_str());
        ASSERT_NE(d, nullptr);
        Window win = 0;
        std::from_chars(w.data(), w.data() + w.size(), win);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(d, win, &a));
        const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
        EXPECT_LE(a.width, sw);
        EXPECT_LE(a.height, sh);
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        EXPECT_GE(rx, 0);
        EXPECT_GE(ry, 0);
        XCloseDisplay(d);
        xdo({"windowfocus", "--sync", w});
        xdo({"key", "ctrl+q"});
        ASSERT_TRUE(app.wait(90s));
    }
}

}  // namespace first_use_window_test
