// The window run in this process with a stand-in for the application that has unsaved work,
// and a screenshot taken through the capture slot.

#include "morvo_quit/close.hpp"
#include "morvo_ui/capture.hpp"
#include "quorvant/window.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/ui.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace in_process_window_test {

// SDL talks to the session bus under X11; the bus library keeps a buffer for the life of the
// process that the leak checker reports at exit. Xlib keeps a small allocation of its own (seen
// after a window took a dropped file) that is likewise never freed before exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\n";
}

namespace {

using quorvant_toolkit::WindowCommand;

struct Observed {
    std::atomic<bool> ready{false};  // first frame drawn: the close message may come
    int cancelled = 0;               // closes the application refused
    int passes_after_cancel = 0;
    std::optional<morvo_ui::capture::CaptureResult> shot;
};

// Unsaved work until the first close has been refused; then it closes the window itself. It
// draws what the program's stand-in draws.
class UnsavedApp final : public quorvant::ShellApp {
public:
    explicit UnsavedApp(Observed& seen) : seen_(seen), inner_(quorvant::make_stand_in_app()) {}
    void set_reopen_last_session(bool) override {}
    void restore(std::string_view) override {}
    void set_stored_window(std::optional<std::string>) override {}
    void set_content_under_title_bar(bool) override {}
    void set_event_drain(quorvant::apple_events::Drain) override {}
    void set_notice(std::string text) override { inner_->set_notice(std::move(text)); }
    void reopen_last_files(const std::vector<std::string>&) override {}
    void open_path(const std::string&) override {}
    std::optional<std::string> begin_image_import_paths(const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::optional<std::string> set_option(std::string_view, std::string_view) override {
        return std::nullopt;
    }

    void logic(quorvant_toolkit::Context& ctx) override {
        if (ctx.pass_number() == 1) {
            auto [slot, deliver] = morvo_ui::capture::CaptureSlot::create(ctx, 64u << 20);
            slot_ = std::move(slot);
            ctx.send_command(WindowCommand::screenshot(std::move(deliver)));
            seen_.ready = true;
        }
        if (slot_ && !seen_.shot) seen_.shot = slot_->take();
        if (seen_.cancelled > 0) ++seen_.passes_after_cancel;
        if (ctx.window().close_requested && unsaved_) {
            ctx.send_command(WindowCommand::cancel_close());  // the save prompt would open here
            ++seen_.cancelled;
            unsaved_ = false;
        } else if (seen_.cancelled > 0 && seen_.passes_after_cancel >= 3 && !closing_ &&
                   (seen_.shot || std::chrono::steady_clock::now() > give_up_)) {
            // The screenshot reaches its slot from a thread of its own: on a busy machine a
            // few passes can come before it does, and the window stays until it has.
            ctx.send_command(WindowCommand::close());  // "Don't save"
            closing_ = true;
        }
        if (seen_.cancelled == 1 && seen_.passes_after_cancel == 1) {
            give_up_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        }
        if (seen_.cancelled > 0) ctx.request_repaint();
        morvo_quit::close::on_close_request(ctx);
    }
    void ui(quorvant_toolkit::Ui& ui) override { inner_->ui(ui); }

private:
    Observed& seen_;
    std::unique_ptr<quorvant::ShellApp> inner_;
    std::optional<morvo_ui::capture::CaptureSlot> slot_;
    bool unsaved_ = true;
    bool closing_ = false;
    std::chrono::steady_clock::time_point give_up_ = std::chrono::steady_clock::time_point::max();
};

TEST(InProcessWindow, UnsavedWorkKeepsTheWindowAndTheCaptureSlotGetsItsPixels) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    quorvant_testkit::TempDir dir;
    quorvant_test::pin_gl_libraries();
    Observed seen;
    quorvant::CreatorDeps deps;
    deps.make_app = [&] { return std::make_unique<UnsavedApp>(seen); };

    std::thread closer([&] {
        for (int i = 0; i < 9000 && !seen.ready; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Display* d = XOpenDisplay(x.display().c_str());
        if (!d) return;
        Window root = DefaultRootWindow(d), parent, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, root, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = children[i];
                e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
                XSendEvent(d, children[i], False, NoEventMask, &e);
            }
            if (children) XFree(children);
        }
        XFlush(d);
        XCloseDisplay(d);
    });

    quorvant::Launch launch;
    quorvant::apple_events::AppleEvents events;
    bool started = false;
    auto settings = std::filesystem::path(dir.path());
    auto result = quorvant::run_window(true, launch, settings, events, started, deps);
    closer.join();

    ASSERT_TRUE(result) << result.error().text;
    EXPECT_TRUE(started);
    EXPECT_EQ(seen.cancelled, 1);
    EXPECT_GE(seen.passes_after_cancel, 3);  // the window stayed after the refused close

    ASSERT_TRUE(seen.shot);
    auto* image = std::get_if<std::shared_ptr<const morvo_ui::capture::RgbaImage>>(&*seen.shot);
    ASSERT_TRUE(image) << std::get<morvo_ui::capture::CaptureError>(*seen.shot).message();
    EXPECT_EQ((*image)->width, 1440);
    EXPECT_EQ((*image)->height, 920);
    const auto& px = *(*image)->rgba;
    ASSERT_EQ(px.size(), 1440u * 920u * 4u);
    bool uniform = true;
    for (std::size_t i = 4; i < px.size() && uniform; i += 4) {
        uniform = std::equal(px.begin() + static_cast<std::ptrdiff_t>(i),
                             px.begin() + static_cast<std::ptrdiff_t>(i + 4), px.begin());
    }
    EXPECT_FALSE(uniform);
    // Write it for a person to look at.
    if (const char* out = std::getenv("QV_SCREENSHOT_OUT")) {
        std::vector<std::uint8_t> copy(px.begin(), px.end());
        auto png = quorvant_toolkit::encode_png(1440, 920, copy);
        if (png) {
            quorvant_testkit::write_file(
                out, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        }
    }
}

}  // namespace

}  // namespace in_process_window_test
