// A real window under Xvfb, driven by xdotool: input arrives with the right keys, modifiers and
// units; the window's X properties; the screenshot command; clipboard round trips.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gallery.hpp"
#include "gl_util.hpp"
#include "shell/x11.hpp"
#include "x11_display.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"

namespace x11_test {

namespace qt = quorvant_toolkit;
using quorvant_testkit::run_tool;

// SDL talks to the session bus under X11; the bus library keeps a buffer for the life of the
// process that the leak checker reports at exit.
extern "C" const char* __lsan_default_suppressions();
// Functions with C linkage and the same name are one function even in different namespaces, so a
// program can hold only one definition of this hook.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Returns the tool's output alone and drops the rest of the result. Callers notice a failed tool
// by empty or unexpected text.
std::string tool_out(const std::vector<std::string>& argv) {
    auto r = run_tool(argv);
    return r.out;
}

// What the window saw and made; owned by the test, so it outlives the app.
struct Shared {
    // Guards events, shot, shot_ready and shot_off_main while the window runs.
    std::mutex m;
    std::vector<qt::Event> events;
    std::atomic<bool> ready{false}, want_shot{false}, done{false}, copy_text{false};
    bool shot_ready = false;
    bool shot_off_main = false;
    qt::Screenshot shot;
    // Taken when the object is constructed, on the test's own thread, which is also the one that
    // calls qt::run. The screenshot callback compares its thread with it.
    std::thread::id main_id = std::this_thread::get_id();
    qt::Context* ctx = nullptr;
};

// Draws the gallery while recording the raw events, and carries out the driver's requests at the
// end of a pass.
class InputApp final : public qt::App {
public:
    InputApp(qt::CreationContext& cc, Shared& s) : s_(s), tex_(gallery::make_textures(cc.ctx)) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
        // With no animation time, the screenshot cannot catch a widget halfway through a change,
        // which would differ from the reference.
        cc.ctx.style_mut().animation_time = 0;
    }
    // Copies the events of each pass in order of arrival and leaves the input unchanged. The test
    // goes through the collected list after the window has closed.
    void raw_input_hook(qt::Context&, qt::RawInput& raw) override {
        std::lock_guard lock(s_.m);
        for (const auto& e : raw.events) s_.events.push_back(e);
    }
    void ui(qt::Ui& ui) override {
        gallery::draw(ui, tex_);
        s_.ready = true;
        // Reading and clearing in one step makes this a single request, however many passes
        // follow.
        if (s_.want_shot.exchange(false)) {
            Shared* s = &s_;
            ui.ctx().send_command(qt::WindowCommand::screenshot([s](qt::Screenshot shot) {
                std::lock_guard lock(s->m);
                s->shot = std::move(shot);
                s->shot_off_main = std::this_thread::get_id() != s->main_id;
                s->shot_ready = true;
            }));
            ui.ctx().request_repaint();
        }
        // Also a one-time request: the window sets the clipboard once, not in each pass.
        if (s_.copy_text.exchange(false)) ui.ctx().copy_text("copied by the window");
        if (s_.done) ui.ctx().send_command(qt::WindowCommand::exit());
    }

private:
    Shared& s_;
    gallery::Textures tex_;
};

// Calls pred about every 20 ms on the calling thread until it holds or the time is up, and returns
// false in the latter case. The deadline is checked only between calls, so a pred that runs a slow
// tool can overrun it. Many callers assign a captured variable inside pred; after a timeout it
// keeps the last value read, which the later assertion then prints.
template <class Pred>
bool wait_for(Pred pred, double seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The driver thread finds the window, sends input with xdotool, reads the clipboard and asks for a
// screenshot, while qt::run occupies the test's thread. The recorded events and pixels are judged
// after the window has closed.
TEST(X11, WindowInputPropertiesScreenshotAndClipboard) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    qt::WindowOptions o;
    o.title = "Kestrel X Test";
    o.app_id = "quorvant-xtest";
    o.inner_size = {gallery::kWidth, gallery::kHeight};
    // Read back from the X server below, where xprop shows it in WM_NORMAL_HINTS as "minimum size:
    // 300 by 200".
    o.min_inner_size = qt::Vec2{300, 200};
    o.vsync = false;

    Shared shared;
    Shared* app = &shared;
    std::atomic<bool> created{false};
    // These strings are written by the driver and read by the test only after the join, so they
    // need no lock.
    std::string failure;
    std::string props;
    std::string sdl_clip;
    std::thread driver;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        auto a = std::make_unique<InputApp>(cc, shared);
        // Must precede the thread's start, since the driver uses this pointer to request repaints.
        app->ctx = &cc.ctx;
        created = true;
        driver = std::thread([&] {
            // Records the reason before asking the window to close. It does not stop the driver by
            // itself; callers return its result to leave the lambda.
            auto fail = [&](std::string why) {
                failure = std::move(why);
                app->done = true;
                app->ctx->request_repaint();
            };
            if (!wait_for([&] { return app->ready.load(); })) return fail("the window never drew");
            // The anchors make the title match whole, and --sync waits until such a window exists.
            // Several matches come one per line: "12\n34\n" becomes "12\n34" after the trimming
            // and "12" after the cut.
            std::string id = tool_out({"xdotool", "search", "--sync", "--name", "^Kestrel X Test$"});
            while (!id.empty() && (id.back() == '\n')) id.pop_back();
            if (id.empty()) return fail("xdotool found no window");
            id = id.substr(0, id.find('\n'));
            props = tool_out({"xprop", "-id", id, "WM_NAME", "WM_CLASS", "WM_NORMAL_HINTS"});
            run_tool({"xdotool", "windowfocus", "--sync", id});
            // Coordinates are relative to the window because of --window, so the event check below
            // can expect (40, 30) wherever the window stands on the screen.
            run_tool({"xdotool", "mousemove", "--window", id, "40", "30"});
            run_tool({"xdotool", "click", "1"});
            run_tool({"xdotool", "type", "--delay", "20", "abc"});
            run_tool({"xdotool", "key", "ctrl+s"});
            // X reports the wheel as buttons; button 5 is one notch down, expected below as a
            // Wheel event of -1 line.
            run_tool({"xdotool", "click", "5"});
            // A press and release of Alt with no other key, which must arrive as both AltLeft
            // events.
            run_tool({"xdotool", "key", "alt"});
            // The window serves its own clipboard text through SDL.
            app->copy_text = true;
            app->ctx->request_repaint();
            // The window takes the selection in its next pass; a loaded machine may be slow.
            wait_for([&] {
                // An X selection is served by its owner on request, so the window must still be
                // running while xclip reads. That is why done is set only after this wait.
                sdl_clip = tool_out({"xclip", "-selection", "clipboard", "-o"});
                return sdl_clip == "copied by the window";
            });
            app->want_shot = true;
            app->ctx->request_repaint();
            // The flag is read under the lock because the callback sets it from another thread. On
            // a timeout the driver still closes the window, and the assertion on shot_ready fails.
            wait_for([&] {
                std::lock_guard lock(app->m);
                return app->shot_ready;
            });
            app->done = true;
            app->ctx->request_repaint();
        });
        return a;
    });
    // The driver captures locals of this test by reference, so it has to end before an assertion
    // can return and destroy them.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(created);
    ASSERT_TRUE(failure.empty()) << failure;

    // xprop prints string properties in quotes, so this matches the title as a complete string.
    EXPECT_THAT(props, ::testing::HasSubstr("\"Kestrel X Test\""));
    EXPECT_THAT(props, ::testing::HasSubstr("quorvant-xtest"));
    EXPECT_THAT(props, ::testing::HasSubstr("minimum size: 300 by 200"));
    EXPECT_EQ(sdl_clip, "copied by the window");

    // What arrived, in order.
    bool press = false, release = false, ctrl_s = false, alt_down = false, alt_up = false;
    // Each flag stays true once a matching event is seen, so unrelated events in between do no
    // harm.
    bool wheel_start = false, wheel_down = false;
    std::string typed;
    for (const auto& e : app->events) {
        if (auto* b = std::get_if<qt::event::PointerButtonChanged>(&e)) {
            // Positions are floating point, so a click counts when it lies less than one unit from
            // (40, 30) on both axes; clicks elsewhere are ignored.
            if (b->button == qt::PointerButton::Primary && std::abs(b->pos.x - 40) < 1 &&
                std::abs(b->pos.y - 30) < 1) {
                (b->pressed ? press : release) = true;
            }
        } else if (auto* k = std::get_if<qt::event::KeyChanged>(&e)) {
            // Rebuilds the text from bare key presses: Key::B is one after Key::A and gives 'b'.
            // Releases and keys with modifiers are left out, so a lost, doubled or reordered press
            // changes the result.
            if (k->pressed && !k->modifiers.any() && k->key >= qt::Key::A && k->key <= qt::Key::C) {
                typed += static_cast<char>('a' + (static_cast<int>(k->key) - static_cast<int>(qt::Key::A)));
            }
            // Ctrl must be reported both as ctrl and as command, the modifier that shortcuts can
            // test, with shift and alt clear.
            if (k->pressed && k->key == qt::Key::S && k->modifiers.ctrl && k->modifiers.command &&
                !k->modifiers.shift && !k->modifiers.alt) {
                ctrl_s = true;
            }
            // Picks the flag by whether the key went down or up, so a tap needs two events to
            // pass.
            if (k->key == qt::Key::AltLeft) (k->pressed ? alt_down : alt_up) = true;
        } else if (auto* w = std::get_if<qt::event::Wheel>(&e)) {
            if (w->phase == qt::TouchPhase::Start) wheel_start = true;
            // The unit matters as much as the amount: a notch has to arrive as exactly one line,
            // not as a distance in pixels.
            if (w->phase == qt::TouchPhase::Move && w->unit == qt::WheelUnit::Line && w->delta.y == -1) {
                wheel_down = true;
            }
        }
    }
    EXPECT_TRUE(press && release) << "click at (40, 30)";
    EXPECT_EQ(typed, "abc");
    EXPECT_TRUE(ctrl_s);
    EXPECT_TRUE(wheel_start && wheel_down) << "one line down, after a start";
    EXPECT_TRUE(alt_down && alt_up) << "an Alt tap";

    std::lock_guard lock(app->m);
    ASSERT_TRUE(app->shot_ready);
    // The screenshot callback is required to run on another thread than the window's, which is why
    // it stores its result under the mutex.
    EXPECT_TRUE(app->shot_off_main);
    ASSERT_EQ(app->shot.width, gallery::kWidth);
    ASSERT_EQ(app->shot.height, gallery::kHeight);
    // Four bytes per pixel. The first factor is widened so that the product is computed in
    // std::size_t.
    ASSERT_EQ(app->shot.rgba->size(), std::size_t(gallery::kWidth) * gallery::kHeight * 4);
    int w = 0, h = 0;
    auto ref = gltest::read_png_rgba(std::string(QV_TOOLKIT_TEST_DIR) + "/gl/gallery.png", w, h);
    ASSERT_TRUE(ref);
    gltest::Diff d = gltest::compare(*app->shot.rgba, *ref, 2);
    EXPECT_GE(d.within, 0.999) << "worst " << d.worst;
}

// The gallery with a marker that moves and changes colour at each step: from one frame to the
// next only a small part of the window differs, which a software renderer draws again alone.
class StepsApp final : public qt::App {
public:
    // The driver sets step and waits for drawn to reach it. drawn starts at -1, which equals no
    // step, so step 0 is not taken as drawn before a pass has run. passes lets the driver wait for
    // frames in which step does not change.
    struct Shared {
        std::atomic<int> step{0}, drawn{-1};
        std::atomic<bool> want_shot{false}, done{false};
        std::mutex m;
        std::optional<qt::Screenshot> shot;
        std::atomic<std::uint64_t> passes{0};
    };
    StepsApp(qt::CreationContext& cc, Shared& s) : s_(s), tex_(gallery::make_textures(cc.ctx)) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
        cc.ctx.style_mut().animation_time = 0;
    }
    void ui(qt::Ui& ui) override {
        gallery::draw(ui, tex_);
        // Read once, so the whole pass uses one step even if the driver moves on meanwhile.
        const int k = s_.step;
        const auto f = static_cast<float>(k);
        const qt::Painter p = ui.painter();
        // Batches that come and go between frames: every other step draws a picture first.
        if (k % 2 == 1) {
            // Drawn at steps 1, 3 and 5, with its left edge at 60, 100 and 140. On even steps it
            // is gone, so the area it covered has to be restored.
            p.image(tex_.checker.id(), qt::Rect::from_min_size({40 + 20 * f, 200}, {24, 24}));
        }
        // At step 6 the left edge is at 20 + 37 × 6 = 242 and red is 240. A step of 7 would give
        // 280, which no longer fits in eight bits and wraps to 24. The alpha of 180 lets the
        // gallery show through, so redrawing over old pixels without restoring them would show.
        p.rect_filled(qt::Rect::from_min_size({20 + 37 * f, 250}, {30, 20}), qt::CornerRadius::same(6),
                      qt::Color{static_cast<std::uint8_t>(40 * k), 90, 200, 180});
        p.rect_filled(qt::Rect::from_min_size({300, 40 + 9 * f}, {60, 12}), qt::CornerRadius::same(0),
                      qt::Color{200, static_cast<std::uint8_t>(30 * k), 40, 255});
        p.image(tex_.soft_black.id(), qt::Rect::from_min_size({380, 200 + 4 * f}, {40, 40}));
        // Set after the shapes are issued, so the driver does not advance to the next step before
        // this one has been through a pass.
        s_.drawn = k;
        ++s_.passes;
        if (s_.want_shot.exchange(false)) {
            Shared* s = &s_;
            ui.ctx().send_command(qt::WindowCommand::screenshot([s](qt::Screenshot shot) {
                std::lock_guard lock(s->m);
                s->shot = std::move(shot);
            }));
        }
        if (s_.done) ui.ctx().send_command(qt::WindowCommand::exit());
    }

private:
    Shared& s_;
    gallery::Textures tex_;
};

// A window shown step by step to `last`, then left alone for a few frames; its pixels then.
std::optional<qt::Screenshot> steps_picture(int first, int last) {
    qt::WindowOptions o;
    o.title = "Kestrel X Steps";
    o.inner_size = {gallery::kWidth, gallery::kHeight};
    o.vsync = false;
    StepsApp::Shared shared;
    // Set before the window exists, because its first pass may run before the driver does.
    // Otherwise a window meant to start at step 6 could draw step 0 first and would no longer be
    // the whole-frame reference.
    shared.step = first;
    std::thread driver;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        auto a = std::make_unique<StepsApp>(cc, shared);
        qt::Context* ctx = &cc.ctx;
        // ctx is copied because it is a local of the creation callback, which returns while the
        // thread runs. shared belongs to the enclosing function and outlives the join, so a
        // reference is enough.
        driver = std::thread([&shared, ctx, first, last] {
            for (int k = first; k <= last; ++k) {
                shared.step = k;
                ctx->request_repaint();
                // Waiting at each step keeps the steps apart; without it several could merge into
                // one pass and the partial redraws between them would not happen.
                wait_for([&] { return shared.drawn == k; });
            }
            // Frames that change nothing.
            for (int i = 0; i < 3; ++i) {
                // The count is sampled before the repaint is requested, so a pass that ends
                // quickly is still noticed.
                const std::uint64_t seen = shared.passes;
                ctx->request_repaint();
                wait_for([&] { return shared.passes > seen; });
            }
            shared.want_shot = true;
            ctx->request_repaint();
            wait_for([&] {
                std::lock_guard lock(shared.m);
                return shared.shot.has_value();
            });
            shared.done = true;
            ctx->request_repaint();
        });
        return a;
    });
    if (driver.joinable()) driver.join();
    EXPECT_TRUE(r) << r.error().message();
    std::lock_guard lock(shared.m);
    // The return value is copied before the lock is released and shared is destroyed.
    return shared.shot;
}

// Frames that draw again only where they changed show, pixel for pixel, what a window drawing
// its last state whole shows.
TEST(X11, FramesDrawnWhereTheyChangedMatchAFrameDrawnWhole) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    // This window goes through steps 0 to 6, the next one draws step 6 alone. Both should end in
    // the same picture, so pixels left over from an earlier step show up as a difference.
    const auto stepped = steps_picture(0, 6);
    const auto whole = steps_picture(6, 6);
    ASSERT_TRUE(stepped && stepped->rgba);
    ASSERT_TRUE(whole && whole->rgba);
    ASSERT_EQ(stepped->width, whole->width);
    ASSERT_EQ(stepped->height, whole->height);
    // With a tolerance of 0 and a required share of 1.0, not even a rounding difference is
    // allowed, unlike the comparison with the stored gallery.
    const gltest::Diff d = gltest::compare(*stepped->rgba, *whole->rgba, 0);
    EXPECT_EQ(d.within, 1.0) << "worst " << d.worst;
}

// A window that only waits to be told to close.
class IdleApp final : public qt::App {
public:
    // The flag is held by reference, so the caller's atomic must outlive the app.
    explicit IdleApp(std::atomic<bool>& done) : done_(done) {}
    void ui(qt::Ui& ui) override {
        if (done_) ui.ctx().send_command(qt::WindowCommand::exit());
        // Waking every 50 ms lets the window notice done_ by itself; the drivers that use this app
        // set the flag without requesting a repaint.
        ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
    }

private:
    std::atomic<bool>& done_;
};

// The window's _NET_WM_ICON as xprop prints its numbers ("" when it never appeared).
std::string icon_property(qt::WindowOptions o, const std::string& title) {
    o.title = title;
    o.inner_size = {320, 240};
    o.vsync = false;
    std::atomic<bool> done{false};
    std::string prop;
    std::thread driver;
    auto r = qt::run(o, [&](qt::CreationContext&) -> std::unique_ptr<qt::App> {
        driver = std::thread([&] {
            std::string id = tool_out({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
            id = id.substr(0, id.find('\n'));
            // The icon may come a little after the window.
            wait_for([&] {
                // The format makes xprop print the property as plain 32-bit numbers after " = ".
                // That separator is absent while the property is not set, so finding it means the
                // icon has arrived.
                prop = id.empty() ? "" : tool_out({"xprop", "-id", id, "-notype", "-f",
                                                   "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
                return prop.find(" = ") != std::string::npos;
            }, 10);
            // Set whether or not the icon came; otherwise the window would stay open and qt::run
            // would not return.
            done = true;
        });
        return std::make_unique<IdleApp>(done);
    });
    if (driver.joinable()) driver.join();
    EXPECT_TRUE(r) << r.error().message();
    const auto eq = prop.find(" = ");
    // Skips the three characters of " = ", leaving a list that begins with the width and height.
    return eq == std::string::npos ? "" : prop.substr(eq + 3);
}

// Takes the property of an icon given directly as the expected value, then requires the same from
// one supplied through make_icon.
TEST(X11, AnIconMadeWhileTheWindowStartsIsTheIconSetAtOnce) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    // Straight colours, premultiplied as decode_png gives them: opaque red, half-covered green,
    // a faint blue and a clear pixel (whose colour is lost).
    const std::vector<std::uint8_t> straight{255, 0, 0, 255, 0, 200, 0, 128, 30, 60, 250, 7, 9, 9, 9, 0};
    const auto icon = qt::ImageData::from_straight(2, 2, straight);

    qt::WindowOptions at_once;
    at_once.icon = icon;
    const std::string expected = icon_property(at_once, "Kestrel Icon Now");
    // Needed before the comparison below, as two windows without icons would both give "" and
    // count as equal.
    ASSERT_FALSE(expected.empty()) << "the window got no icon";
    // The property holds width, height and then one ARGB number per pixel, so a 2 by 2 icon starts
    // with 2, 2 and the opaque red pixel.
    EXPECT_THAT(expected, ::testing::StartsWith("2, 2, 4294901760, "));  // 0xFFFF0000

    qt::WindowOptions later;
    std::atomic<int> made{0};
    later.make_icon = [&]() -> std::optional<qt::ImageData> {
        ++made;
        return icon;
    };
    // Compares the whole list, so the partly covered and clear pixels must also come out the same
    // both ways.
    EXPECT_EQ(icon_property(later, "Kestrel Icon Later"), expected);
    EXPECT_EQ(made.load(), 1);

    // An icon that can't be made leaves the window without one, and running.
    qt::WindowOptions failing;
    failing.make_icon = []() -> std::optional<qt::ImageData> { throw std::runtime_error("bad"); };
    failing.title = "Kestrel Icon None";
    failing.inner_size = {320, 240};
    failing.vsync = false;
    // True from the start: the app asks to exit in its first pass, so no driver thread is needed.
    std::atomic<bool> done{true};
    auto r = qt::run(failing, [&](qt::CreationContext&) -> std::unique_ptr<qt::App> {
        return std::make_unique<IdleApp>(done);
    });
    EXPECT_TRUE(r) << r.error().message();
}

// A window that counts its frames; a busy one draws again at once and never waits.
class CountingApp final : public qt::App {
public:
    // The counter and flag belong to the test, so make_icon and the driver can use them while the
    // window runs.
    CountingApp(std::atomic<bool>& done, std::atomic<int>& frames, bool busy)
        : done_(done), frames_(frames), busy_(busy) {}
    void ui(qt::Ui& ui) override {
        // Counted on entry, so a value of 1 means that the first pass has at least begun.
        ++frames_;
        if (done_) ui.ctx().send_command(qt::WindowCommand::exit());
        if (busy_) ui.ctx().request_repaint();
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
    }

private:
    std::atomic<bool>& done_;
    std::atomic<int>& frames_;
    bool busy_;
};

// The icon's decoding and the large property the X server takes would compete with the
// window's first frames, which don't show it: it is made once they are drawn, also for a
// window that never waits between frames.
TEST(X11, TheIconIsMadeOnceTheFirstFramesAreDrawn) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    const auto icon = qt::ImageData::from_straight(1, 1, {255, 0, 0, 255});
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "drawing without a pause" : "waiting between frames");
        // The titles differ so that the search in the second round cannot match the window of the
        // first.
        const std::string title = busy ? "Kestrel Icon Busy" : "Kestrel Icon Idle";
        std::atomic<bool> done{false};
        // frames_before stays at -1 if the icon is never made, which also fails the final check
        // for at least 1.
        std::atomic<int> frames{0}, frames_before{-1}, made{0};
        qt::WindowOptions o;
        o.title = title;
        o.inner_size = {320, 240};
        o.vsync = false;
        o.make_icon = [&]() -> std::optional<qt::ImageData> {
            // Notes how many passes had begun when the icon was asked for; 0 would mean that it
            // was made ahead of the first frame.
            frames_before = frames.load();
            ++made;
            return icon;
        };
        std::string prop;
        std::thread driver;
        auto r = qt::run(o, [&](qt::CreationContext&) -> std::unique_ptr<qt::App> {
            driver = std::thread([&] {
                std::string id =
                    tool_out({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
                id = id.substr(0, id.find('\n'));
                wait_for([&] {
                    prop = id.empty() ? "" : tool_out({"xprop", "-id", id, "-notype", "-f",
                                                       "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
                    return prop.find(" = ") != std::string::npos;
                }, 10);
                done = true;
            });
            return std::make_unique<CountingApp>(done, frames, busy);
        });
        if (driver.joinable()) driver.join();
        ASSERT_TRUE(r) << r.error().message();
        // One opaque red pixel: width 1, height 1, then its ARGB value.
        EXPECT_NE(prop.find(" = 1, 1, 4294901760"), std::string::npos) << prop;  // 0xFFFF0000
        EXPECT_EQ(made.load(), 1);
        EXPECT_GE(frames_before.load(), 1) << "made before the window drew a frame";
    }
}

TEST(X11, TheGlPreloadSetsUpTheDisplaysDriverOrGivesUpQuietly) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    // use_x11_display has just set the variable, so it is not null here. A copy is kept because
    // the loop below overwrites the variable.
    const std::string real = std::getenv("DISPLAY");
    struct Row {
        std::string display;
        bool loaded;
    };
    // The rows are the fixture's display, a well-formed name expected to have no server, and a
    // malformed name. Only the first should load.
    for (const Row& row : {Row{real, true}, Row{":4093", false}, Row{"not a display", false}}) {
        SCOPED_TRACE(row.display);
        ::setenv("DISPLAY", row.display.c_str(), 1);
        qt::X11GlPreload preload;
        EXPECT_EQ(preload.release(), row.loaded);
        EXPECT_FALSE(preload.release()) << "a second release has nothing left to close";
    }
    ::setenv("DISPLAY", real.c_str(), 1);
    // A window started after a preload that closed still gets its context.
    std::atomic<bool> done{true};
    qt::WindowOptions o;
    o.title = "Kestrel After Preload";
    o.inner_size = {320, 240};
    o.vsync = false;
    // DISPLAY has been restored by now, which this window needs after the loop left it at a
    // malformed name.
    auto r = qt::run(o, [&](qt::CreationContext&) -> std::unique_ptr<qt::App> {
        return std::make_unique<IdleApp>(done);
    });
    EXPECT_TRUE(r) << r.error().message();
}

TEST(X11, ClipboardRoundTripsTextAndPng) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    auto cb = qt::make_xclip_clipboard();
    // xclip takes the selection from a background copy of itself, so the first reads may still
    // see the previous owner: poll until the new content shows.
    ASSERT_TRUE(cb->set_text("Grüße, «PDF»"));
    // Starts as a successful empty string only to have a value; each poll replaces it with the
    // latest read, error or text.
    quorvant_core::Result<std::string, qt::ClipboardError> t = std::string();
    wait_for([&] {
        t = cb->text();
        return t && *t == "Grüße, «PDF»";
    }, 10);
    // Tells a failed read, reported with its message, from one that returned the wrong text.
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(*t, "Grüße, «PDF»");

    std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 9, 9, 9, 0};
    auto png = qt::encode_png(2, 2, rgba);
    ASSERT_TRUE(png);
    ASSERT_TRUE(cb->set_png(*png));
    quorvant_core::Result<std::vector<std::uint8_t>, qt::ClipboardError> back = std::vector<std::uint8_t>();
    wait_for([&] {
        back = cb->png();
        // The bytes must match exactly, so the clipboard has to hand back the PNG as stored, not
        // encode it again.
        return back && *back == *png;
    }, 10);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, *png);

    ASSERT_TRUE(cb->set_files({"/tmp/a b.pdf"}));
    std::string list;
    wait_for([&] {
        list = tool_out({"xclip", "-selection", "clipboard", "-o", "-t", "text/uri-list"});
        // In a URI list the space is written as %20 and the line ends in CRLF.
        return list == "file:///tmp/a%20b.pdf\r\n";
    }, 10);
    EXPECT_EQ(list, "file:///tmp/a%20b.pdf\r\n");
    // Read only after the list was seen on the clipboard, so an earlier owner's content cannot be
    // returned here. The result is a plain path with the escape decoded.
    auto files = cb->files();
    ASSERT_TRUE(files) << files.error().message();
    EXPECT_EQ(*files, std::vector<std::string>{"/tmp/a b.pdf"});
    // Asked for pixels while a file list is offered, xclip gives no PNG.
    const auto pixels = cb->png();
    // A PNG begins with an eight-byte signature whose second byte is 'P'. An error, a shorter
    // result or another second byte all count as no PNG; the size test also keeps the index in
    // range.
    EXPECT_TRUE(!pixels || pixels->size() < 8 || (*pixels)[1] != 'P');
}

// Works on text alone, so it needs no X server.
TEST(Clipboard, UriListsGiveTheLocalPathsTheyName) {
    struct Row {
        const char* list;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        {"file:///tmp/a%20b.pdf\r\n", {"/tmp/a b.pdf"}},
        {"# copied\r\nfile:///x/1.png\r\nfile://localhost/x/2.png\nFILE:///x/3.png", {"/x/1.png", "/x/2.png", "/x/3.png"}},
        {"http://example.com/a.png\r\nfile://host/a.png\r\nfile:relative.png\r\n", {}},
        {"file:///a%2Fb%C3%A9\r\n", {"/a/b\xc3\xa9"}},
        {"file:///bad%2\r\nfile:///bad%zz\r\nfile:///nul%00.png\r\nfile:///ok\r\n", {"/ok"}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.list);
        EXPECT_EQ(qt::paths_of_uri_list(r.list), r.want);
    }
}

TEST(X11, ClipboardWithoutDisplayIsAClearError) {
    const char* old = std::getenv("DISPLAY");
    // Copied because the variable is about to be removed, and the pointer from getenv may not
    // survive that.
    std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    auto r = qt::make_xclip_clipboard()->text();
    // Restored before the assertions, which can return early and would leave later tests in this
    // process without a display.
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, qt::ClipboardError::Kind::NoDisplay);
    EXPECT_THAT(r.error().message(), ::testing::HasSubstr("display"));
}

}  // namespace

}  // namespace x11_test
