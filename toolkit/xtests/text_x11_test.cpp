// xdotool typing reaches a text field of a real window under Xvfb, through the window system's
// keyboard and text input; the window, with a block of mixed-direction lines, against its
// committed reference.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "gl_util.hpp"
#include "x11_display.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/text_labels.hpp"

namespace text_x11_test {

namespace qt = quorvant_toolkit;
using quorvant_testkit::run_tool;

// SDL talks to the session bus under X11; the bus library keeps a buffer for the life of the
// process that the leak checker reports at exit.
extern "C" const char* __lsan_default_suppressions();
// The leak checker finds this hook by its unmangled name, so it needs C linkage even though it
// stands inside a namespace.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// State that the window's passes, the driver thread and the screenshot callback exchange. The
// mutex guards text, text_input, shot and shot_ready; the atomics are one-way signals used without
// it.
struct Shared {
    std::mutex m;
    std::string text;   // the field's value, copied each pass
    bool text_input = false;
    std::atomic<bool> ready{false}, done{false}, want_shot{false};
    bool shot_ready = false;
    qt::Screenshot shot;
    qt::Context* ctx = nullptr;
};

class FieldApp final : public qt::App {
public:
    // The Shared object is held by reference, so the test must keep it alive for as long as the
    // app runs.
    FieldApp(qt::CreationContext& cc, Shared& s) : s_(s) {
        cc.ctx.set_label_painter(qt::make_text_label_painter(cc.ctx, std::make_shared<qt::text::Fonts>()));
    }
    void ui(qt::Ui& ui) override {
        // The id comes from the same "typed" salt as the field below, so the focus request lands
        // on that field. It is made in the first pass only; without focus the typed keys would
        // have no field to go to.
        const qt::Id id = ui.make_id("typed");
        if (passes_++ == 0) ui.ctx().request_focus(id);
        qt::TextEdit::single_line(value_).id_salt("typed").label("Typed").desired_width(300).show(ui);
        if (qt::TextPainting* p = qt::text_painting(ui.ctx())) {
            auto job = qt::text::LayoutJob::simple("Open «ملف.pdf» now\nהזמנה מספר 12345 נשלחה",
                                                   qt::text::FontId{}, qt::text::kPlaceholderColor, 300);
            p->paint(ui.painter(), {8, 40}, *p->fonts().layout(job), ui.style().visuals.text);
        }
        // exchange clears the request as it reads it, so one request gives one screenshot although
        // passes keep coming.
        if (s_.want_shot.exchange(false)) {
            // The callback captures the Shared pointer rather than this, so it does not depend on
            // the app still existing.
            Shared* s = &s_;
            ui.ctx().send_command(qt::WindowCommand::screenshot([s](qt::Screenshot shot) {
                std::lock_guard lock(s->m);
                s->shot = std::move(shot);
                s->shot_ready = true;
            }));
        }
        {
            std::lock_guard lock(s_.m);
            s_.text = value_;
            // This latches: once a pass has wanted keyboard input, a later pass without focus
            // cannot clear it.
            s_.text_input = s_.text_input || ui.ctx().wants_keyboard_input();
        }
        // passes_ was already raised above, so this turns true at the end of the third pass.
        s_.ready = passes_ > 2;
        // The 10 ms repaint keeps passes coming, so flags set by the driver are noticed even when
        // it does not ask for a repaint, as with want_shot.
        if (s_.done) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(10));
    }

private:
    Shared& s_;
    std::string value_;
    int passes_ = 0;
};

// qt::run holds this thread until the app exits, so a second thread types, waits and asks for the
// screenshot. Results are checked only after both have ended.
TEST(TextX11, XdotoolTypingReachesAField) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    qt::WindowOptions o;
    o.title = "Kestrel Text Field";
    o.inner_size = {360, 120};
    o.vsync = false;
    Shared s;
    std::thread driver;
    std::string failure;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        auto app = std::make_unique<FieldApp>(cc, s);
        // Set before the driver starts, so the thread sees a valid pointer without a lock.
        s.ctx = &cc.ctx;
        driver = std::thread([&] {
            // Each way out of the driver passes through here, with an empty reason on success.
            // Without done the window would go on repainting and qt::run would not return.
            auto finish = [&](std::string why) {
                failure = std::move(why);
                s.done = true;
                s.ctx->request_repaint();
            };
            for (int i = 0; i < 1000 && !s.ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!s.ready) return finish("the window never drew");
            std::string id = run_tool({"xdotool", "search", "--sync", "--name", "^Kestrel Text Field$"}).out;
            id = id.substr(0, id.find('\n'));
            if (id.empty()) return finish("xdotool found no window");
            run_tool({"xdotool", "windowfocus", "--sync", id});
            run_tool({"xdotool", "type", "--delay", "30", "Hello world"});
            // Removes the final "d", so the expected value is "Hello worl"; this covers an editing
            // key as well as text.
            run_tool({"xdotool", "key", "BackSpace"});
            // Waits up to about 10 seconds (500 × 20 ms). Running out is not reported here; the
            // comparison of s.text after the run shows it.
            for (int i = 0; i < 500; ++i) {
                {
                    std::lock_guard lock(s.m);
                    if (s.text == "Hello worl") break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            s.want_shot = true;
            for (int i = 0; i < 500; ++i) {
                {
                    std::lock_guard lock(s.m);
                    if (s.shot_ready) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            finish("");
        });
        return app;
    });
    // Joining comes before the assertions because they return early, and destroying a joinable
    // thread ends the process. The thread may not exist if the creation callback did not run.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_TRUE(s.text_input);
    EXPECT_EQ(s.text, "Hello worl");

    // The driver also finishes normally when its wait for the screenshot runs out, so this catches
    // missing pixels before they are dereferenced.
    ASSERT_TRUE(s.shot.rgba);
    const std::string ref_path = std::string(QV_TEXT_TEST_DIR) + "/../textgl/x11_field.png";
    // Any value of the variable, even an empty one, rewrites the reference. The test then skips,
    // so such a run does not count as a passed comparison.
    if (std::getenv("QV_UPDATE_TEXT_REFERENCES")) {
        auto png = qt::encode_png(s.shot.width, s.shot.height, *s.shot.rgba);
        ASSERT_TRUE(png);
        std::ofstream(ref_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        GTEST_SKIP() << "reference written";
    }
    int w = 0, h = 0;
    auto ref = gltest::read_png_rgba(ref_path, w, h);
    ASSERT_TRUE(ref) << ref_path;
    // Sizes are checked first because compare receives only the two buffers, not their dimensions.
    ASSERT_EQ(w, s.shot.width);
    ASSERT_EQ(h, s.shot.height);
    EXPECT_GE(gltest::compare(*s.shot.rgba, *ref, 2).within, 0.999);
}

} // namespace

}  // namespace text_x11_test
