// The pane chrome in a real window under Xvfb, driven by xdotool: a floating frame resized by
// its bottom-right corner, Escape in the middle of such a drag, and a splitter dragged, after
// which it gives back the focus the drag gave it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "gl_util.hpp"
#include "x11_display.hpp"
#include "pane_host.hpp"
#include "quorvant_testkit/tool.hpp"

namespace x11_test {

namespace qt = quorvant_toolkit;
using quorvant_testkit::run_tool;

// SDL talks to the session bus under X11; the bus library keeps a buffer for the life of the
// process that the leak checker reports at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// What the window shows, read by the driver thread.
struct Seen {
    std::mutex m;
    qt::Rect frame;
    float dock_width = 0;
    bool splitter_focused = false;
    std::atomic<int> passes{0};
    std::atomic<bool> done{false};
    qt::Context* ctx = nullptr;
};

class PaneApp final : public qt::App {
public:
    PaneApp(qt::CreationContext& cc, Seen& seen) : seen_(seen) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
        cc.ctx.style_mut().animation_time = 0;
        host_.frame = {{300, 100}, {560, 340}};
    }
    void ui(qt::Ui& ui) override {
        host_.ui(ui);
        {
            std::lock_guard lock(seen_.m);
            seen_.frame = host_.frame;
            seen_.dock_width = host_.dock_width;
            seen_.splitter_focused = ui.ctx().has_focus(qt::Id::root().with("dock-splitter"));
        }
        ++seen_.passes;
        if (seen_.done) ui.ctx().send_command(qt::WindowCommand::exit());
    }

private:
    Seen& seen_;
    pane_test::Host host_;
};

template <class Pred>
bool wait_for(Pred pred, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(X11, FrameCornerEscapeAndSplitter) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    qt::WindowOptions o;
    o.title = "Morvo Pane Test";
    o.inner_size = {800, 600};
    o.vsync = false;

    Seen seen;
    std::string failure;
    qt::Rect after_corner, after_escape;
    float dock_after = 0;
    bool focused_after = true, focused_during = false;
    std::thread driver;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        auto app = std::make_unique<PaneApp>(cc, seen);
        seen.ctx = &cc.ctx;
        driver = std::thread([&] {
            auto fail = [&](std::string why) {
                failure = std::move(why);
                seen.done = true;
                seen.ctx->request_repaint();
            };
            // Two passes after an input: the window has seen it and drawn with it.
            auto settle = [&] {
                int at = seen.passes;
                wait_for([&] {
                    seen.ctx->request_repaint();
                    return seen.passes >= at + 2;
                });
            };
            if (!wait_for([&] { return seen.passes > 0; })) return fail("the window never drew");
            settle();
            std::string id = run_tool({"xdotool", "search", "--sync", "--name", "^Morvo Pane Test$"}).out;
            id = id.substr(0, id.find('\n'));
            if (id.empty()) return fail("xdotool found no window");
            run_tool({"xdotool", "windowfocus", "--sync", id});
            auto move = [&](int x, int y) {
                run_tool({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)});
                settle();
            };
            auto button = [&](bool down) {
                run_tool({"xdotool", down ? "mousedown" : "mouseup", "1"});
                settle();
            };
            // The bottom-right corner: 12 × 12 at (548, 328)–(560, 340).
            move(554, 334);
            button(true);
            move(574, 354);
            move(604, 374);
            button(false);
            {
                std::lock_guard lock(seen.m);
                after_corner = seen.frame;
            }
            // Escape in the middle of a drag: the size reached stays, later motion does nothing.
            move(604, 374);
            button(true);
            move(624, 384);
            run_tool({"xdotool", "key", "Escape"});
            settle();
            move(680, 420);
            button(false);
            {
                std::lock_guard lock(seen.m);
                after_escape = seen.frame;
            }
            // The splitter beside the docked pane (x 198–202); unfocused before the drag.
            move(200, 500);
            button(true);
            move(230, 500);
            move(260, 500);
            {
                std::lock_guard lock(seen.m);
                focused_during = seen.splitter_focused;
            }
            button(false);
            settle();
            {
                std::lock_guard lock(seen.m);
                dock_after = seen.dock_width;
                focused_after = seen.splitter_focused;
            }
            seen.done = true;
            seen.ctx->request_repaint();
        });
        return app;
    });
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(after_corner, (qt::Rect{{300, 100}, {610, 380}}));
    EXPECT_EQ(after_escape, (qt::Rect{{300, 100}, {630, 390}}));
    EXPECT_EQ(dock_after, 260);
    EXPECT_TRUE(focused_during) << "a drag gives the splitter focus";
    EXPECT_FALSE(focused_after) << "and takes it back on release";
}

}  // namespace

}  // namespace x11_test
