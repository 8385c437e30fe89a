/*
 * Runs the application's window while a test script drives it from a second thread, and adds text
 * and coordinate helpers for checking results. Both sides share one state object: the window's
 * per-frame logic runs queued script tasks, tests the script's conditions and copies out the
 * accessibility tree, while the script sleeps until those copies or flags change. The script
 * thread starts first because running the window blocks the caller; the script begins after the
 * first published tree, and its end asks the window to exit. Script code reaches the application
 * object through tasks and watched conditions, not directly.
 */
#include "app_driver.hpp"

#include "quorvant/apple_events.hpp"
#include "quorvant/window.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <map>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace quorvant_test {

namespace qt = quorvant_toolkit;
using Clock = std::chrono::steady_clock;

// Held by shared_ptr on both sides, so a late callback or task still finds it alive. `m` guards
// the tree, labels, pass count, tasks and screenshot, and `changed` is notified with `m` held. The
// functions here take `m`, `ctx_m` and `watch_m` one at a time; keep it so, or the two threads can
// deadlock.
struct DriverShared {
    std::string display;
    std::mutex m;
    std::condition_variable changed;
    std::vector<qt::AccessNode> nodes;
    // Labels and value texts of every tree so far. Nothing removes them, so text that was up for a
    // single frame can still be found later.
    std::set<std::string> labels_ever;
    // Counts published trees, not frames asked for; settle and wait_node measure progress by it.
    std::uint64_t passes = 0;
    std::deque<std::function<void(qt::Context&, quorvant_ui::app::QuorvantApp&)>> tasks;
    std::optional<qt::Screenshot> shot;
    std::mutex ctx_m;
    qt::Context* ctx = nullptr;  // under ctx_m; none once the window is gone
    // Set by the script thread when the script is over; the next frame's logic answers it with an
    // exit command.
    std::atomic<bool> done{false};
    // Set once run_window has returned, after which no frame will come to satisfy a wait.
    std::atomic<bool> ended{false};
    // Whether the script may ask for frames at all; off, the window draws only when it asks
    // for a frame itself (or the script runs something on the main thread).
    std::atomic<bool> keep_frames{true};
    // The script's waits in progress, and its settles (which count frames, so they ask for
    // them). A wait draws nothing of its own: the window draws what changes, and a slow tick
    // only covers a change that reached the window without asking for a frame.
    std::atomic<int> waiting{0};
    std::atomic<int> settling{0};
    // Conditions on the application the script waits for, looked at in every frame's logic.
    struct Watch {
        // Runs on the window's side with `watch_m` held, so it must not start another wait_main.
        std::function<bool(quorvant_ui::app::QuorvantApp&)> pred;
        bool held = false;  // under m
    };
    std::mutex watch_m;  // held while the watches are looked at, and to remove one
    std::vector<std::shared_ptr<Watch>> watches;  // under watch_m

    // The lock is held across the repaint request, so set_ctx(nullptr) cannot return while the
    // context is still in use here. Before the first frame and after exit there is no context and
    // this does nothing; tasks queued that early are run by the first frame anyway.
    void wake() {
        std::lock_guard lock(ctx_m);
        if (ctx) ctx->request_repaint();
    }
    void set_ctx(qt::Context* c) {
        std::lock_guard lock(ctx_m);
        ctx = c;
    }
};

namespace {

class Bridge final : public qt::AccessBridge {
public:
    explicit Bridge(std::shared_ptr<DriverShared> s) : s_(std::move(s)) {}
    void publish(const qt::AccessTree& tree) override {
        std::lock_guard lock(s_->m);
        // The nodes are copied, so the script can read them after the toolkit has moved on to
        // another tree.
        s_->nodes.assign(tree.nodes().begin(), tree.nodes().end());
        for (const auto& n : s_->nodes) {
            if (!n.label.empty()) s_->labels_ever.insert(n.label);
            if (!n.value_text.empty()) s_->labels_ever.insert(n.value_text);
        }
        ++s_->passes;
        s_->changed.notify_all();
    }

private:
    std::shared_ptr<DriverShared> s_;
};

// The program's application object with the script's hooks around its frame logic.
class Watched final : public quorvant::ShellApp {
public:
    // `app_` borrows from `inner_`, which owns the object. It is null when the application is of
    // another type, and then tasks are dropped unrun and watches are not looked at.
    Watched(std::unique_ptr<quorvant::ShellApp> inner, std::shared_ptr<DriverShared> s)
        : inner_(std::move(inner)), s_(std::move(s)) {
        app_ = dynamic_cast<quorvant_ui::app::QuorvantApp*>(inner_.get());
    }
    void set_reopen_last_session(bool on) override { inner_->set_reopen_last_session(on); }
    void restore(std::string_view stored) override { inner_->restore(stored); }
    void set_stored_window(std::optional<std::string> t) override {
        inner_->set_stored_window(std::move(t));
    }
    void set_content_under_title_bar(bool on) override { inner_->set_content_under_title_bar(on); }
    void set_event_drain(quorvant::apple_events::Drain d) override {
        inner_->set_event_drain(std::move(d));
    }
    void set_notice(std::string text) override { inner_->set_notice(std::move(text)); }
    void enable_recovery(quorvant_ui::persist::recovery::RecoveryStore store) override {
        inner_->enable_recovery(std::move(store));
    }
    void reopen_last_files(const std::vector<std::string>& f) override {
        inner_->reopen_last_files(f);
    }
    void open_path(const std::string& path) override { inner_->open_path(path); }
    std::optional<std::string> begin_image_import_paths(const std::vector<std::string>& i) override {
        return inner_->begin_image_import_paths(i);
    }
    std::optional<std::string> set_option(std::string_view n, std::string_view v) override {
        return inner_->set_option(n, v);
    }
    std::function<void()> dialog_ender() override { return inner_->dialog_ender(); }
    void raw_input_hook(qt::Context& ctx, qt::RawInput& input) override {
        inner_->raw_input_hook(ctx, input);
    }
    void save(qt::Store& store) override { inner_->save(store); }
    std::chrono::seconds auto_save_interval() const override { return inner_->auto_save_interval(); }
    std::array<float, 4> clear_color(const qt::Visuals& v) const override {
        return inner_->clear_color(v);
    }
    bool persist_memory() const override { return inner_->persist_memory(); }
    void on_exit() override {
        // The context is let go before the application shuts down, so a wake from the script
        // thread from here on finds none.
        s_->set_ctx(nullptr);
        inner_->on_exit();
    }
    // Covers a window torn down without on_exit; clearing the context twice does no harm.
    ~Watched() override { s_->set_ctx(nullptr); }

    // The order matters: tasks run first, then watches, then the application's own logic. A watch
    // therefore sees what a task changed in this same frame, together with the state the previous
    // frame left.
    void logic(qt::Context& ctx) override {
        // The context is first at hand here, so the bridge is attached on the first frame, and
        // once.
        if (!bridged_) {
            ctx.set_access_bridge(std::make_shared<Bridge>(s_));
            s_->set_ctx(&ctx);
            bridged_ = true;
        }
        std::deque<std::function<void(qt::Context&, quorvant_ui::app::QuorvantApp&)>> tasks;
        {
            // The queue is swapped out under the lock and run without it, so a task may itself use
            // anything that locks `m`. A task queued meanwhile waits for the next frame.
            std::lock_guard lock(s_->m);
            tasks.swap(s_->tasks);
        }
        for (auto& t : tasks) {
            if (app_) t(ctx, *app_);
        }
        look_at_watches();
        if (s_->done) ctx.send_command(qt::WindowCommand::exit());
        inner_->logic(ctx);
        if (s_->keep_frames) {
            // Settling is tested first because it counts frames and wants them quickly, about one
            // per 40 ms; a plain wait gets the slower 250 ms tick. With neither in progress no
            // further frame is asked for here.
            if (s_->settling > 0) {
                ctx.request_repaint_after(std::chrono::milliseconds(40));
            } else if (s_->waiting > 0) {
                ctx.request_repaint_after(std::chrono::milliseconds(250));
            }
        }
    }
    void ui(qt::Ui& ui) override { inner_->ui(ui); }

private:
    // Works in two steps so that `watch_m` and `m` are not held together: conditions that hold are
    // taken off the list under the first, then flagged under the second. The local shared pointers
    // keep a watch alive even if the script gives up on it in between.
    void look_at_watches() {
        if (!app_) return;
        std::vector<std::shared_ptr<DriverShared::Watch>> held;
        {
            std::lock_guard lock(s_->watch_m);
            std::erase_if(s_->watches, [&](const auto& w) {
                if (!w->pred(*app_)) return false;
                held.push_back(w);
                return true;
            });
        }
        if (held.empty()) return;
        std::lock_guard lock(s_->m);
        // The flag is set under `m` because the waiter tests it under `m`; otherwise the change
        // could fall between its test and its sleep, and the notification would be lost.
        for (auto& w : held) w->held = true;
        s_->changed.notify_all();
    }

    std::unique_ptr<quorvant::ShellApp> inner_;
    quorvant_ui::app::QuorvantApp* app_ = nullptr;
    std::shared_ptr<DriverShared> s_;
    bool bridged_ = false;
};

// The run in progress (one at a time in a test process), for Driver::wait's slow tick.
std::mutex g_run_m;
// Null outside a run; Waiting then does nothing, and Driver::wait is a plain polling loop.
std::shared_ptr<DriverShared> g_run;

// While the script waits on the window: the slow tick on, and a frame at once, so that the
// first look at what it waits for is not a tick away.
class Waiting {
public:
    explicit Waiting(std::shared_ptr<DriverShared> s) : s_(std::move(s)) {
        if (!s_) return;
        // Counted before the wake, so the frame it brings already sees a wait in progress and
        // schedules the next tick.
        ++s_->waiting;
        if (s_->keep_frames) s_->wake();
    }
    ~Waiting() {
        if (s_) --s_->waiting;
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    std::shared_ptr<DriverShared> s_;
};

}  // namespace

// Needs no lock: the string is set before the script thread starts and is not changed afterwards.
const std::string& Driver::display() const { return s_->display; }

// Takes effect when the next frame's logic runs; switching it on does not itself ask for a frame.
void Driver::keep_frames_coming(bool on) { s_->keep_frames = on; }

std::uint64_t Driver::passes() const {
    std::lock_guard lock(s_->m);
    return s_->passes;
}

// The window id is looked up once and kept. A failed search leaves it empty, so the next call
// searches again.
const std::string& Driver::window() {
    if (window_.empty()) {
        // Up to 600 tries with 100 ms between them, so about 60 seconds of sleeping plus the time
        // the tool itself takes.
        for (int i = 0; i < 600 && window_.empty(); ++i) {
            auto r = quorvant_testkit::run_tool({"xdotool", "search", "--name", "Kestrelon PDF"});
            // When several windows match, the first line of the output wins; with no newline the
            // whole output is taken.
            window_ = r.out.substr(0, r.out.find('\n'));
            if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return window_;
}

std::vector<qt::AccessNode> Driver::tree() const {
    std::lock_guard lock(s_->m);
    return s_->nodes;
}

// `pick` is called with `m` held and returns a pointer into the shared nodes, good only until the
// lock is released, which is why copies are returned. It must not call Driver methods that lock
// `m`, such as tree() or passes().
std::optional<qt::AccessNode> Driver::wait_node(const Pick& pick, std::chrono::seconds limit) {
    Waiting busy(s_);
    std::unique_lock lock(s_->m);
    const auto end = Clock::now() + limit;
    // A popup is placed by its size from the pass before (it opens above its anchor where it
    // would run past the window's edge), so the first tree that holds its rows can show them
    // where the next pass no longer draws them, and a click there misses. The node is taken
    // from the tree after the one it was found in, or as found when that tree no longer holds
    // it; without frames of the script's own, as found.
    std::optional<qt::AccessNode> found;
    std::uint64_t found_in = 0;
    while (true) {
        const qt::AccessNode* n = pick(s_->nodes);
        // With a node found at pass 12, the answer comes at pass 13 or later: the node as it
        // stands there, or the earlier copy if it is gone.
        if (found && s_->passes > found_in) return n ? *n : *found;
        if (n && !found) {
            if (!s_->keep_frames) return *n;
            found = *n;
            found_in = s_->passes;
            // The wake takes `ctx_m`, and the new tree can be published only when `m` is free, so
            // the lock is dropped around it.
            lock.unlock();
            s_->wake();
            lock.lock();
            // Looks again before sleeping, because the next tree may have come while the lock was
            // released and its notification would not be repeated.
            continue;
        }
        if (s_->changed.wait_until(lock, end) == std::cv_status::timeout) {
            // The limit may run out just as a tree arrives, so there is one last look; failing
            // that, a node found earlier is still returned, and otherwise nothing.
            if (const qt::AccessNode* last = pick(s_->nodes)) return *last;
            return found;
        }
    }
}

std::optional<qt::AccessNode> Driver::wait_label(qt::Role role,
                                                 const std::function<bool(const std::string&)>& match,
                                                 std::chrono::seconds limit) {
    // The first node in tree order with this role and a matching label is taken, under wait_node's
    // rule of the following pass.
    return wait_node(
        [&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
            for (const auto& n : nodes) {
                if (n.role == role && match(n.label)) return &n;
            }
            return nullptr;
        },
        limit);
}

// Also succeeds on text that came and went before the call, since it searches the collected labels
// and not the current tree. `match` runs with `m` held, so it must not call Driver methods that
// lock it.
bool Driver::wait_label_ever(const std::function<bool(const std::string&)>& match,
                             std::chrono::seconds limit) {
    Waiting busy(s_);
    std::unique_lock lock(s_->m);
    const auto end = Clock::now() + limit;
    while (true) {
        for (const auto& l : s_->labels_ever) {
            if (match(l)) return true;
        }
        if (s_->changed.wait_until(lock, end) == std::cv_status::timeout) return false;
    }
}

std::string Driver::labels_seen() const {
    std::lock_guard lock(s_->m);
    std::string out;
    for (const auto& l : s_->labels_ever) out += "\"" + l + "\" ";
    return out;
}

// Queues `fn` for the next frame and polls until it has run. False means it did not finish within
// the limit.
bool Driver::on_main(const std::function<void(quorvant_ui::app::QuorvantApp&)>& fn,
                     std::chrono::seconds limit) {
    // Shared with the task, so one that runs after the limit still writes to a live flag. Being
    // atomic, it also makes what `fn` wrote visible to the script once it reads true.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(s_->m);
        s_->tasks.push_back([fn, finished](qt::Context&, quorvant_ui::app::QuorvantApp& app) {
            fn(app);
            *finished = true;
        });
    }
    // Wakes the window even when keep_frames is off, as the task has no other way to be sure of a
    // frame.
    s_->wake();
    return wait([&] { return finished->load(); }, limit);
}

bool Driver::wait_main(const std::function<bool(quorvant_ui::app::QuorvantApp&)>& pred,
                       std::chrono::seconds limit) {
    if (!s_->keep_frames) {
        // Frames come only from input then, and the condition may already hold after the last
        // of them: look at it on the main thread (which draws a frame) until it holds.
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            bool holds = false;
            if (!on_main([&](quorvant_ui::app::QuorvantApp& app) { holds = pred(app); }, limit)) {
                return false;
            }
            if (holds) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The application changes only in its frames: the condition is looked at in each of them
    // rather than in frames asked for only to look.
    auto watch = std::make_shared<DriverShared::Watch>();
    watch->pred = pred;
    {
        std::lock_guard lock(s_->watch_m);
        // Registered before Waiting asks for a frame, so that frame already looks at the
        // condition.
        s_->watches.push_back(watch);
    }
    bool held = false;
    {
        Waiting busy(s_);
        std::unique_lock lock(s_->m);
        // The end of the run wakes this wait early, but the result is true only if the condition
        // itself was seen to hold.
        held = s_->changed.wait_until(lock, Clock::now() + limit,
                                      [&] { return watch->held || s_->ended; }) &&
               watch->held;
    }
    // `pred` may refer to the caller's locals: the window never looks at it once this returns.
    std::lock_guard lock(s_->watch_m);
    std::erase(s_->watches, watch);
    return held;
}

// Polls every 20 ms on the calling thread, with none of the driver's locks held while `pred` runs,
// so `pred` may lock `m` itself.
bool Driver::wait(const std::function<bool()>& pred, std::chrono::seconds limit) {
    std::shared_ptr<DriverShared> run;
    {
        std::lock_guard lock(g_run_m);
        run = g_run;
    }
    Waiting busy(std::move(run));
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the limit, so a condition met during the final sleep counts, and a limit
    // of zero still tests once.
    return pred();
}

// Waits until `frames` more trees have been published, counted from when the lock is taken: at
// pass 12 with 2 frames, until pass 14. After 60 seconds it returns all the same, with no sign of
// it to the caller.
void Driver::settle(int frames) {
    ++s_->settling;
    if (s_->keep_frames) s_->wake();
    // Lowers the count on every way out, exceptions included; a count left raised would keep the
    // window drawing every 40 ms.
    struct Done {
        DriverShared& s;
        ~Done() { --s.settling; }
    } done{*s_};
    std::unique_lock lock(s_->m);
    const std::uint64_t target = s_->passes + static_cast<std::uint64_t>(frames);
    s_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return s_->passes >= target; });
}

// Waits for the page to be current and its text layer loaded before it gives the window the
// keyboard focus, then settles so that the focus change has been drawn before the script types.
bool Driver::page_with_text_focused(std::uint64_t page, std::chrono::seconds limit) {
    const bool shown = wait_main(
        [&](auto& app) {
            return app.active && app.docs[*app.active].page == page &&
                   app.docs[*app.active].render.text_layers.contains(
                       static_cast<std::uint32_t>(page));
        },
        limit);
    if (!shown) return false;
    const std::string& win = window();
    if (win.empty()) return false;
    xdotool({"windowfocus", "--sync", win});
    settle();
    return true;
}

int Driver::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> cmd{"xdotool"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    auto r = quorvant_testkit::run_tool(cmd);
    return r.exit_code;
}

// Nothing means the tool failed; a tool that succeeded without printing gives an empty string.
std::optional<std::string> Driver::tool_out(const std::vector<std::string>& args) {
    auto r = quorvant_testkit::run_tool(args);
    if (r.exit_code != 0) return std::nullopt;
    return r.out;
}

// The request takes two hops: a task sends the screenshot command from a frame, and the command's
// callback stores the picture and wakes the script. Nothing is returned if no picture comes within
// 60 seconds or it has no pixels.
std::optional<qt::Screenshot> Driver::screenshot(const std::string& png_path) {
    {
        std::lock_guard lock(s_->m);
        // An earlier picture would satisfy the wait below at once, so it is dropped first.
        s_->shot.reset();
        auto s = s_;
        s_->tasks.push_back([s](qt::Context& ctx, quorvant_ui::app::QuorvantApp&) {
            ctx.send_command(qt::WindowCommand::screenshot([s](qt::Screenshot shot) {
                std::lock_guard held(s->m);
                s->shot = std::move(shot);
                s->changed.notify_all();
            }));
        });
    }
    s_->wake();
    std::optional<qt::Screenshot> shot;
    {
        std::unique_lock lock(s_->m);
        s_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return s_->shot.has_value(); });
        shot = s_->shot;
    }
    if (!shot || !shot->rgba) return std::nullopt;
    auto png = qt::encode_png(shot->width, shot->height, *shot->rgba);
    // Only the file depends on the encoding; if that fails, the picture is still returned.
    if (png) {
        std::ofstream(png_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    return shot;
}

// Returns after the window has closed and the script thread has been joined, which is what lets
// the thread hold `script` by reference. One run at a time, as the display variable and `g_run`
// belong to the whole process.
RunOutcome run_program(const std::string& display, const quorvant::Launch& launch,
                       const std::string& settings, const std::function<void(Driver&)>& script,
                       const std::function<void(quorvant_ui::app::QuorvantApp&)>& prepare) {
    ::setenv("DISPLAY", display.c_str(), 1);
    auto shared = std::make_shared<DriverShared>();
    shared->display = display;
    quorvant::CreatorDeps deps;
    deps.make_app = [shared, prepare] {
        auto app = quorvant::make_app();
        // `prepare` sees the application before it is wrapped, and so before its first frame.
        if (auto* q = dynamic_cast<quorvant_ui::app::QuorvantApp*>(app.get()); q && prepare)
            prepare(*q);
        return std::make_unique<Watched>(std::move(app), shared);
    };
    {
        std::lock_guard lock(g_run_m);
        g_run = shared;
    }
    std::thread driver([shared, &script] {
        Driver d(shared);
        // The script must not start before there is a tree to look at. A run that ended without
        // drawing also stops this wait, and then neither the script nor the failure below is run;
        // the outcome reports it instead.
        const bool drawn = Driver::wait(
            [&] {
                std::lock_guard lock(shared->m);
                return shared->passes > 0 || shared->ended;
            },
            std::chrono::seconds(180));
        if (drawn && !shared->ended) {
            script(d);
        } else if (!shared->ended) {
            ADD_FAILURE() << "the window never drew a frame";
        }
        // Set before the wake, so that the frame it asks for already sees it and sends the exit
        // command.
        shared->done = true;
        shared->wake();
    });
    quorvant::apple_events::AppleEvents events;
    bool started = false;
    auto result = quorvant::run_window(true, launch, std::filesystem::path(settings), events, started,
                                       deps);
    {
        std::lock_guard lock(shared->m);
        // Set under `m` so that a wait_main between its test and its sleep cannot miss it. Tasks
        // still queued are dropped, since no frame will run them.
        shared->ended = true;
        shared->tasks.clear();
        shared->changed.notify_all();
    }
    shared->set_ctx(nullptr);
    // Must come after the flag above, which is what releases a script still waiting in wait_main.
    driver.join();
    {
        std::lock_guard lock(g_run_m);
        g_run.reset();
    }
    RunOutcome out;
    out.started = started;
    if (!result) out.error = result.error().text;
    return out;
}

// Turns a point on a page, in the units of its view size, into window coordinates. Nothing is
// returned without an active document or when the page has no transform at present.
std::optional<qt::Vec2> page_to_window(quorvant_ui::app::QuorvantApp& app, std::uint64_t page,
                                       double x, double y) {
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    const auto& v = app.docs[*app.active];
    for (const auto& [p, xf] : v.page_xforms) {
        if (p != page) continue;
        // The transform takes fractions of the page: with a view 600 wide and 800 high, the point
        // (150, 200) becomes (0.25, 0.25).
        return xf.unit_to_screen({static_cast<float>(x / static_cast<double>(xf.view_size.x)),
                                  static_cast<float>(y / static_cast<double>(xf.view_size.y))});
    }
    return std::nullopt;
}

namespace {

std::string attr_of(std::string_view tag, std::string_view name) {
    // The leading space and the trailing equals sign and quote make the name match whole, not as
    // the tail or start of a longer one. A missing attribute gives an empty string, which atof
    // reads as 0.
    const std::string key = " " + std::string(name) + "=\"";
    auto at = tag.find(key);
    if (at == std::string_view::npos) return {};
    at += key.size();
    return std::string(tag.substr(at, tag.find('"', at) - at));
}

std::string unescape(std::string s) {
    static const std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [from, to] : kEntities) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
    }
    return s;
}

}  // namespace

// Asks the tool for a single page on its standard output and scans the markup by plain text
// search. Blocks and words keep the order of the output, and a block without words gives an empty
// list.
std::vector<std::vector<BoxWord>> pdftotext_blocks(const std::string& file, int page) {
    auto r = quorvant_testkit::run_tool({"pdftotext", "-f", std::to_string(page), "-l",
                                         std::to_string(page), "-bbox-layout", file, "-"});
    std::vector<std::vector<BoxWord>> out;
    const std::string& xml = r.out;
    for (auto b = xml.find("<block "); b != std::string::npos; b = xml.find("<block ", b + 1)) {
        const auto end = xml.find("</block>", b);
        std::vector<BoxWord> words;
        // The search runs over the whole output, so the block's end is what keeps the next block's
        // words out of this one.
        for (auto w = xml.find("<word ", b); w != std::string::npos && w < end;
             w = xml.find("<word ", w + 1)) {
            const auto close = xml.find('>', w);
            const std::string_view tag(xml.data() + w, close - w);
            BoxWord word;
            word.x0 = std::atof(attr_of(tag, "xMin").c_str());
            word.y0 = std::atof(attr_of(tag, "yMin").c_str());
            word.x1 = std::atof(attr_of(tag, "xMax").c_str());
            word.y1 = std::atof(attr_of(tag, "yMax").c_str());
            word.text = unescape(xml.substr(close + 1, xml.find("</word>", close) - close - 1));
            words.push_back(std::move(word));
        }
        out.push_back(std::move(words));
    }
    return out;
}

// Gives the lowercase words of UTF-8 text, for comparing texts from different sources. An "fi"
// ligature at the start of "first" becomes two letters, so both spellings compare equal. Only
// ASCII letters are lowered; others keep their bytes and their case.
std::vector<std::string> words_of(std::string_view text) {
    // Ligatures stand for their letters; general punctuation (quotes, dashes) and the Latin-1
    // signs separate words as ASCII punctuation does.
    static const std::pair<std::string_view, std::string_view> kLigatures[] = {
        {"\uFB00", "ff"}, {"\uFB01", "fi"}, {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}};
    std::string t(text);
    for (const auto& [from, to] : kLigatures) {
        for (auto at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size())) {
            t.replace(at, from.size(), to);
        }
    }
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) out.push_back(std::move(cur));
        // A moved-from string has no guaranteed content, so it is cleared before the next word.
        cur.clear();
    };
    for (std::size_t i = 0; i < t.size();) {
        const auto u = static_cast<unsigned char>(t[i]);
        // The lead byte tells the length of the sequence. A stray continuation byte (0x80 to 0xBF)
        // counts as one, which keeps the loop moving, and falls among the separators below.
        const std::size_t n = u < 0x80 ? 1 : u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
        // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2 and the mask 0x1F,
        // leaving 3; shifting by six and adding 0x29 gives 0xE9.
        char32_t c = n == 1 ? u : (u & (0x7F >> n));
        for (std::size_t k = 1; k < n && i + k < t.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
        }
        // Above ASCII, everything outside the listed signs and U+2000 to U+206F counts as a
        // letter, so punctuation of other scripts stays inside words.
        const bool letter = c < 0x80 ? std::isalnum(static_cast<int>(c)) != 0
                                     : !(c <= 0xBF || c == 0xD7 || c == 0xF7 ||
                                         (c >= 0x2000 && c <= 0x206F));
        if (letter) {
            if (c < 0x80) {
                cur += static_cast<char>(std::tolower(static_cast<int>(c)));
            } else {
                cur.append(t, i, n);
            }
        } else {
            flush();
        }
        i += n;
    }
    // Text that ends in a letter has its last word still pending.
    flush();
    return out;
}

// Scores shared words regardless of order, from 0 to 1. Each occurrence pairs once: {a, b, b}
// against {b, b, c} shares 2, giving 4 / 6. Two empty lists count as equal, which also avoids
// dividing by zero; one empty list gives 0.
double word_f1(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty()) return 1.0;
    std::map<std::string, long> bag;
    for (const auto& w : a) ++bag[w];
    std::size_t common = 0;
    for (const auto& w : b) {
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) {
            --it->second;
            ++common;
        }
    }
    return 2.0 * static_cast<double>(common) / static_cast<double>(a.size() + b.size());
}

// Like word_f1, but counts the longest common subsequence, so order matters: {x, y, z} against {x,
// z, y} keeps 2 words in order and scores 4 / 6, where word_f1 gives 1.
double word_order(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty()) return 1.0;
    // Two rows are enough, because each cell needs only the row above and the cell to its left.
    // Index 0 stands for an empty prefix and stays 0.
    std::vector<std::size_t> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        }
        std::swap(prev, cur);
    }
    // The swap leaves the last finished row in `prev`; with an empty `a` that is still the row of
    // zeros.
    return 2.0 * static_cast<double>(prev[b.size()]) / static_cast<double>(a.size() + b.size());
}

// `name` matters only when the environment variable is set, where it gives each caller its own
// folder under the shared one. The folder is created if needed, and a failure to do so throws.
std::string screenshot_dir(const std::string& fallback, const std::string& name) {
    std::string dir = fallback;
    if (const char* keep = std::getenv("QV_SCREENSHOT_DIR"); keep && *keep) {
        dir = std::string(keep) + "/" + name;
    }
    std::filesystem::create_directories(dir);
    return dir;
}

// Loads the graphics libraries and keeps them mapped for the life of the process: with
// RTLD_NODELETE a later dlclose does not unload them. A library that is not installed just gives a
// null handle, which is ignored, so the list may name more than a machine has.
void pin_gl_libraries() {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1",
                            "libGLX.so.0", "libGLdispatch.so.0", "libglapi.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        ::dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

}  // namespace quorvant_test
