#pragma once
// The application's real window under Xvfb, driven from the test's thread: work handed to the
// window's thread before the next frame, waits on the window's state, and screenshots.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace app_window {

namespace tk = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;
using namespace std::chrono_literals;

// What the script thread and the window's thread share: work for the window's thread, run
// before the application's next frame.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void(tk::Context&, QuorvantApp&)>> tasks;
    std::atomic<std::uint64_t> frames{0};
    std::atomic<bool> done{false};
    tk::Context* ctx = nullptr;
    // With `record_widgets`, the last frame's widgets by accessible label (written under m);
    // the one drawn last wins, so a dialog's widget wins over the window's of the same name.
    bool record_widgets = false;
    std::map<std::string, tk::Rect> widgets;
    // Called on the window's thread after each frame is drawn (set and cleared under m): sees
    // states that last a frame or two, which a test polling from its own thread can miss.
    std::function<void(QuorvantApp&)> each_frame;
};

class Window final : public tk::App {
  public:
    Window(std::unique_ptr<QuorvantApp> app, Shared& s) : app_(std::move(app)), s_(s) {}
    void raw_input_hook(tk::Context& ctx, tk::RawInput& input) override {
        app_->raw_input_hook(ctx, input);
    }
    void logic(tk::Context& ctx) override {
        std::deque<std::function<void(tk::Context&, QuorvantApp&)>> now;
        {
            std::lock_guard lock(s_.m);
            now.swap(s_.tasks);
        }
        for (auto& t : now) t(ctx, *app_);
        if (!now.empty()) {
            // Taken so that a waiter between its check and its wait cannot miss the call.
            { std::lock_guard lock(s_.m); }
            s_.cv.notify_all();
        }
        app_->logic(ctx);
    }
    void ui(tk::Ui& ui) override {
        app_->ui(ui);
        {
            std::lock_guard lock(s_.m);
            if (s_.each_frame) s_.each_frame(*app_);
        }
        if (s_.record_widgets) {
            std::lock_guard lock(s_.m);
            s_.widgets.clear();
            for (const tk::AccessNode& n : ui.ctx().access().nodes())
                if (!n.label.empty()) s_.widgets[n.label] = n.bounds;
        }
        ++s_.frames;
        ui.ctx().request_repaint_after(20ms);
        if (s_.done) ui.ctx().send_command(tk::WindowCommand::exit());
    }
    std::array<float, 4> clear_color(const tk::Visuals& v) const override { return app_->clear_color(v); }

  private:
    std::unique_ptr<QuorvantApp> app_;
    Shared& s_;
};

// Runs `fn` on the window's thread and waits for it.
inline bool on_main(Shared& s, const std::function<void(QuorvantApp&)>& fn) {
    std::atomic<bool> ran{false};
    {
        std::lock_guard lock(s.m);
        s.tasks.push_back([&](tk::Context&, QuorvantApp& app) {
            fn(app);
            ran = true;
        });
    }
    if (s.ctx) s.ctx->request_repaint();
    std::unique_lock lock(s.m);
    return s.cv.wait_for(lock, 60s, [&] { return ran.load(); });
}

inline bool wait_for(const std::function<bool()>& pred, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Waits until `pred`, run on the window's thread, holds.
inline bool wait_main(Shared& s, const std::function<bool(QuorvantApp&)>& pred,
                      std::chrono::seconds limit) {
    return wait_for([&] {
        bool held = false;
        on_main(s, [&](QuorvantApp& a) { held = pred(a); });
        return held;
    }, limit);
}

inline void settle(Shared& s, std::uint64_t frames = 6) {
    const std::uint64_t f = s.frames;
    wait_for([&] { return s.frames > f + frames; }, 30s);
}

inline bool screenshot(Shared& s, const std::string& path) {
    std::mutex m;
    std::condition_variable got;
    std::optional<tk::Screenshot> shot;
    {
        std::lock_guard lock(s.m);
        s.tasks.push_back([&](tk::Context& ctx, QuorvantApp&) {
            ctx.send_command(tk::WindowCommand::screenshot([&](tk::Screenshot taken) {
                std::lock_guard held(m);
                shot = std::move(taken);
                got.notify_all();
            }));
        });
    }
    std::unique_lock lock(m);
    if (!got.wait_for(lock, 60s, [&] { return shot.has_value(); }) || !shot->rgba) return false;
    auto png = tk::encode_png(shot->width, shot->height, *shot->rgba, {});
    if (!png) return false;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return true;
}

// The bounds of the last frame's widget with this label (needs `record_widgets`).
inline std::optional<tk::Rect> widget(Shared& s, const std::string& label) {
    std::lock_guard lock(s.m);
    auto it = s.widgets.find(label);
    if (it == s.widgets.end()) return std::nullopt;
    return it->second;
}

}  // namespace app_window
