// The pass loop's waiting, with a fake clock and a fake window system.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <variant>
#include <vector>
#include <thread>

#include "quorvant_toolkit/ui.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "shell/loop.hpp"

namespace loop_test {

namespace qt = quorvant_toolkit;

namespace {

struct FakeIo final : qt::LoopIo {
    std::atomic<double>* clock;
    std::vector<std::optional<double>> waits;
    std::vector<qt::Event> queued;
    int presented = 0;
    void wait(std::optional<double> deadline) override {
        waits.push_back(deadline);
        // Sleeping until the deadline is moving the clock there.
        if (deadline && *deadline > clock->load()) clock->store(*deadline);
    }
    bool has_pending() override { return !queued.empty(); }
    bool collect(qt::RawInput& raw) override {
        raw.screen_rect = qt::Rect{{0, 0}, {200, 100}};
        raw.events = std::move(queued);
        queued.clear();
        return !raw.events.empty();
    }
    void present(qt::Context&, qt::FullOutput&) override { ++presented; }
    bool should_quit() override { return false; }
    std::optional<std::string> window_record() override { return "10 20 640 480 0"; }
};

struct CountingApp final : qt::App {
    int passes = 0;
    void ui(qt::Ui& ui) override {
        ++passes;
        ui.button("Idle");
    }
};

TEST(Loop, IdleWaitsWithoutDeadlineAndADelayedRepaintGivesOnePass) {
    std::atomic<double> now{100.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    CountingApp app;
    FakeIo io;
    io.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    loop.first_pass();
    ASSERT_EQ(app.passes, 1);

    // Nothing happens: the loop waits for input only, and runs no pass.
    for (int i = 0; i < 3; ++i) loop.iterate();
    EXPECT_EQ(app.passes, 1);
    ASSERT_EQ(io.waits.size(), 3u);
    for (const auto& w : io.waits) EXPECT_FALSE(w.has_value());

    // A worker asks for a pass in 200 ms.
    std::thread worker([&] { ctx.request_repaint_after(std::chrono::milliseconds(200)); });
    worker.join();
    io.waits.clear();
    loop.iterate();
    ASSERT_EQ(io.waits.size(), 1u);
    ASSERT_TRUE(io.waits[0].has_value());
    EXPECT_NEAR(*io.waits[0] - 100.0, 0.2, 1e-9);
    EXPECT_EQ(app.passes, 2);
    for (int i = 0; i < 3; ++i) loop.iterate();
    EXPECT_EQ(app.passes, 2) << "exactly one pass for one request";
    EXPECT_FALSE(io.waits.back().has_value());

    // Input wakes it at once.
    io.queued.push_back(qt::event::PointerMoved{{5, 5}});
    loop.iterate();
    EXPECT_EQ(app.passes, 3);
}

// Requests held under a key: each one replaces the key's earlier request, a cancel withdraws
// it, and neither touches requests made without a key or under another key.
TEST(Loop, AKeyedRepaintIsMovedByTheNextRequestAndWithdrawnByACancel) {
    std::atomic<double> now{10.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    CountingApp app;
    FakeIo io;
    io.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    loop.first_pass();
    const qt::Id poll = qt::Id::root().with("poll"), other = qt::Id::root().with("other");
    using std::chrono::milliseconds;

    // Three requests under one key leave one pass, at the last one's time.
    ctx.request_repaint_after(poll, milliseconds(30));
    ctx.request_repaint_after(poll, milliseconds(10));
    ctx.request_repaint_after(poll, milliseconds(50));
    ASSERT_TRUE(ctx.next_repaint_deadline().has_value());
    EXPECT_NEAR(*ctx.next_repaint_deadline() - 10.0, 0.05, 1e-9);
    for (int i = 0; i < 4; ++i) loop.iterate();
    EXPECT_EQ(app.passes, 2);
    EXPECT_NEAR(now.load() - 10.0, 0.05, 1e-9);

    // Cancelled: no pass at all, however long the loop waits.
    ctx.request_repaint_after(poll, milliseconds(30));
    ctx.cancel_repaint(poll);
    EXPECT_FALSE(ctx.next_repaint_deadline().has_value());
    for (int i = 0; i < 3; ++i) loop.iterate();
    EXPECT_EQ(app.passes, 2);

    // A cancel leaves the other key's request and the plain ones.
    const double start = now.load();
    ctx.request_repaint_after(poll, milliseconds(10));
    ctx.request_repaint_after(other, milliseconds(20));
    ctx.request_repaint_after(milliseconds(40));
    ctx.cancel_repaint(poll);
    ASSERT_TRUE(ctx.next_repaint_deadline().has_value());
    EXPECT_NEAR(*ctx.next_repaint_deadline() - start, 0.02, 1e-9);
    for (int i = 0; i < 6; ++i) loop.iterate();
    EXPECT_EQ(app.passes, 4) << "one pass for the other key, one for the plain request";
    EXPECT_NEAR(now.load() - start, 0.04, 1e-9);
    EXPECT_FALSE(ctx.next_repaint_deadline().has_value());
}

// A request made as the very last act of a pass (where the app collects background results),
// or after the pass's output was computed (while it is presented), is not satisfied by that
// pass: it brings exactly one more, also when the clock has not moved since.
TEST(Loop, ARequestMadeLateInAPassOrWhileItIsPresentedBringsOneMorePass) {
    std::atomic<double> now{5.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    struct Late final : qt::App {
        int passes = 0;
        int ask_at_end = 0;
        void ui(qt::Ui& ui) override {
            ++passes;
            ui.button("Idle");
            if (ask_at_end > 0) {
                --ask_at_end;
                ui.ctx().request_repaint();
            }
        }
    } app;
    struct Presenting final : qt::LoopIo {
        FakeIo inner;
        int ask_when_presented = 0;
        void wait(std::optional<double> d) override { inner.wait(d); }
        bool has_pending() override { return inner.has_pending(); }
        bool collect(qt::RawInput& raw) override { return inner.collect(raw); }
        void present(qt::Context& c, qt::FullOutput& out) override {
            inner.present(c, out);
            if (ask_when_presented > 0) {
                --ask_when_presented;
                c.request_repaint();
            }
        }
        bool should_quit() override { return false; }
    } io;
    io.inner.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    loop.first_pass();
    ASSERT_EQ(app.passes, 1);

    for (int late = 1; late <= 3; ++late) {
        SCOPED_TRACE(late);
        const int before = app.passes;
        app.ask_at_end = late;  // each pass asks for the next, `late` times
        io.inner.queued.push_back(qt::event::PointerMoved{{1, 1}});
        for (int i = 0; i < 6; ++i) loop.iterate();
        EXPECT_EQ(app.passes, before + 1 + late);
    }

    const int before = app.passes;
    io.ask_when_presented = 1;
    io.inner.queued.push_back(qt::event::PointerMoved{{2, 2}});
    for (int i = 0; i < 6; ++i) loop.iterate();
    EXPECT_EQ(app.passes, before + 2) << "the pass asked for while presenting ran, once";
    EXPECT_EQ(now.load(), 5.0) << "the clock never moved";
}

// A click whose handler changes what shows after the pass drew it (a dialog's next step) is
// drawn by one more pass at once, with no further input; the pointer's motion alone is drawn in
// its own pass and brings none.
TEST(Loop, AClickOrKeyBringsOneMorePassThatDrawsWhatItChanged) {
    std::atomic<double> now{1.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    struct Steps final : qt::App {
        int step = 0;
        std::vector<int> drawn;
        void ui(qt::Ui& ui) override {
            drawn.push_back(step);
            const qt::Rect button{{10, 10}, {90, 40}};
            if (ui.interact(button, qt::Id::root().with("continue"), qt::Sense::clicks()).clicked()) ++step;
        }
    } app;
    FakeIo io;
    io.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    loop.first_pass();
    ASSERT_EQ(app.drawn, std::vector<int>{0});
    const qt::Vec2 at{50, 25};
    struct Row {
        const char* what;
        std::vector<qt::Event> events;
        std::size_t passes;
    };
    const Row rows[] = {
        {"motion", {qt::event::PointerMoved{at}}, 1},
        {"press", {qt::event::PointerButtonChanged{at, qt::PointerButton::Primary, true, {}}}, 2},
        {"release", {qt::event::PointerButtonChanged{at, qt::PointerButton::Primary, false, {}}}, 2},
        {"key", {qt::event::KeyChanged{qt::Key::A, qt::Key::A, true, false, {}}}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = app.drawn.size();
        io.queued = row.events;
        for (int i = 0; i < 6; ++i) loop.iterate();
        EXPECT_EQ(app.drawn.size() - before, row.passes);
    }
    // The release clicked "Continue": the pass after it drew the next step.
    ASSERT_GE(app.drawn.size(), 2u);
    EXPECT_EQ(app.step, 1);
    EXPECT_EQ(app.drawn.back(), 1);
    EXPECT_EQ(now.load(), 1.0) << "no waiting: the pass came at once";
}

// Keys that arrived together across two Tabs reach the app one Tab a pass, in order, with no
// wait between: the field the first Tab opens takes what was typed after it, the second Tab
// and its keys are the next pass's. A pass with one Tab keeps all its keys.
TEST(Loop, KeysAcrossTwoTabsOfOneFrameComeOneTabAPass) {
    std::atomic<double> now{1.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    struct Seen final : qt::App {
        std::vector<std::string> passes;
        void ui(qt::Ui& ui) override {
            std::string keys;
            for (const qt::Event& e : ui.ctx().input().raw_events()) {
                if (const auto* k = std::get_if<qt::event::KeyChanged>(&e); k && k->key == qt::Key::Tab)
                    keys += k->pressed ? "[tab]" : "[/tab]";
                else if (const auto* t = std::get_if<qt::event::Text>(&e))
                    keys += t->text;
            }
            passes.push_back(keys);
        }
    } app;
    FakeIo io;
    io.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    const auto tab = [](bool down) { return qt::event::KeyChanged{qt::Key::Tab, qt::Key::Tab, down, false, {}}; };
    io.queued = {tab(true), tab(false), qt::event::Text{"ab"}, tab(true), tab(false), qt::event::Text{"c"},
                 tab(true), qt::event::Text{"d"}};
    loop.first_pass();
    for (int i = 0; i < 6; ++i) loop.iterate();
    std::vector<std::string> keyed;
    for (const auto& p : app.passes)
        if (!p.empty()) keyed.push_back(p);
    EXPECT_EQ(keyed, (std::vector<std::string>{"[tab][/tab]ab", "[tab][/tab]c", "[tab]d"}));
    EXPECT_EQ(now.load(), 1.0) << "no waiting: the held keys came in the next pass";

    app.passes.clear();
    io.queued = {qt::event::Text{"x"}, tab(true), tab(false), qt::event::Text{"yz"}};
    for (int i = 0; i < 6; ++i) loop.iterate();
    ASSERT_FALSE(app.passes.empty());
    EXPECT_EQ(app.passes.front(), "x[tab][/tab]yz");
}

// Code that runs in every pass and asks each time for the next one after a delay (a job's
// poll every 50 ms beside its progress notice's every 33 ms) keeps the passes at the shortest
// of the delays: its request from the pass before is replaced, not kept beside the new one,
// which left a pass at every sum of the delays, hundreds a second. A request made once still
// gets its pass, and a place that asks twice in one pass gets the sooner.
TEST(Loop, RequestsRepeatedEveryPassKeepThePassesAtTheShortestDelay) {
    std::atomic<double> now{0.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    struct Periodic final : qt::App {
        bool polling = true;
        bool once = false;
        std::vector<int> twice;  // delays asked from one place in one pass, in ms
        std::vector<double> times;
        std::atomic<double>* clock = nullptr;
        void ui(qt::Ui& ui) override {
            times.push_back(clock->load());
            ui.button("Idle");
            if (polling) {
                ui.ctx().request_repaint_after(std::chrono::milliseconds(50));
                ui.ctx().request_repaint_after(std::chrono::milliseconds(30));
            }
            if (once) ui.ctx().request_repaint_after(std::chrono::milliseconds(200));
            once = false;
            for (int ms : twice) ui.ctx().request_repaint_after(std::chrono::milliseconds(ms));
            twice.clear();
        }
    } app;
    app.clock = &now;
    FakeIo io;
    io.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    loop.first_pass();
    while (now.load() < 0.98) loop.iterate();
    // One pass every 30 ms: 33 after the first, where the sums of 30 and 50 gave 96.
    ASSERT_EQ(app.times.size(), 34u);
    for (std::size_t i = 1; i < app.times.size(); ++i) {
        EXPECT_NEAR(app.times[i] - app.times[i - 1], 0.03, 1e-9) << "pass " << i;
    }

    // Asked once among the repeated ones: its pass comes at its time, between theirs.
    app.once = true;
    io.queued.push_back(qt::event::PointerMoved{{5, 5}});
    loop.iterate();
    const double asked = app.times.back();
    while (now.load() < asked + 0.25) loop.iterate();
    EXPECT_TRUE(std::ranges::any_of(app.times, [&](double t) { return std::abs(t - asked - 0.2) < 1e-9; }))
        << "no pass 200 ms after the single request";

    // The repeated requests stop: what the last pass that made them asked for still comes,
    // and then no more.
    app.polling = false;
    io.queued.push_back(qt::event::PointerMoved{{6, 6}});
    loop.iterate();
    const std::size_t stopped = app.times.size();
    for (int i = 0; i < 5; ++i) loop.iterate();
    EXPECT_LE(app.times.size(), stopped + 2);
    for (int i = 0; i < 3; ++i) loop.iterate();
    const std::size_t idle = app.times.size();
    loop.iterate();
    EXPECT_EQ(app.times.size(), idle) << "passes went on with nothing asking";

    // One place asks for 50 and then 20 ms in one pass: the pass comes after 20.
    app.twice = {50, 20};
    io.queued.push_back(qt::event::PointerMoved{{7, 7}});
    loop.iterate();
    const double at = app.times.back();
    loop.iterate();
    EXPECT_NEAR(app.times.back() - at, 0.02, 1e-9);
}

TEST(Loop, AnimationKeepsPassesComingUntilItArrives) {
    std::atomic<double> now{0.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    ctx.style_mut().animation_time = 0.1f;
    struct Anim final : qt::App {
        bool on = false;
        float value = 0;
        int passes = 0;
        void ui(qt::Ui& ui) override {
            ++passes;
            value = ui.ctx().animate_bool(qt::Id::root().with("fade"), on);
        }
    } app;
    FakeIo io;
    io.clock = &now;
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now.load(); });
    loop.first_pass();
    app.on = true;
    io.queued.push_back(qt::event::PointerMoved{{1, 1}});
    for (int i = 0; i < 100 && app.value < 1; ++i) {
        now.store(now.load() + 0.016);
        loop.iterate();
    }
    EXPECT_EQ(app.value, 1);
    int settled = app.passes;
    loop.iterate();
    loop.iterate();
    EXPECT_EQ(app.passes, settled) << "no passes once the value arrived";
}

TEST(Loop, SavesTheWindowRecordMemoryAndTheAppsEntriesOnSchedule) {
    quorvant_testkit::TempDir dir;
    std::atomic<double> now{0.0};
    qt::Context ctx;
    ctx.set_clock([&] { return now.load(); });
    struct Saver final : qt::App {
        int saves = 0;
        void ui(qt::Ui& ui) override { ui.ctx().memory().set_persisted("panel", "wide"); }
        void save(qt::Store& s) override {
            ++saves;
            s.set("app", "state");
        }
    } app;
    FakeIo io;
    io.clock = &now;
    qt::Store store(dir.path());
    qt::Loop loop(ctx, app, io, &store, [&] { return now.load(); });
    loop.first_pass();
    EXPECT_EQ(app.saves, 0);
    now.store(31.0);  // past the 30 s interval
    io.queued.push_back(qt::event::PointerMoved{{1, 1}});
    loop.iterate();
    EXPECT_EQ(app.saves, 1);
    // The scheduled save writes on the store's worker; a flush waits for it.
    ASSERT_TRUE(store.flush());
    qt::Store back(dir.path());
    EXPECT_EQ(back.get("window"), "10 20 640 480 0");
    EXPECT_EQ(back.get("app"), "state");
    qt::Memory m;
    m.load_persisted(back.get("memory").value_or(""));
    EXPECT_EQ(m.persisted("panel"), "wide");
}


// A first pass that only prepares (draws nothing, wants the next pass at once) goes unshown;
// any pass that draws, asks for a read-back, waits, or comes after a present is shown.
TEST(Loop, OnlyABlankFirstPassThatWantsTheNextAtOnceGoesUnpresented) {
    // Real passes: one that draws nothing and asks again at once, then one that draws.
    struct PreparingApp final : qt::App {
        int passes = 0;
        void ui(qt::Ui& ui) override {
            if (++passes == 1) {
                ui.ctx().request_repaint();
                return;
            }
            ui.button("Drawn");
        }
    } app;
    struct Keeping final : qt::LoopIo {
        std::vector<bool> blank;
        bool presented = false;
        void wait(std::optional<double>) override {}
        bool has_pending() override { return false; }
        bool collect(qt::RawInput& raw) override {
            raw.screen_rect = qt::Rect{{0, 0}, {200, 100}};
            return false;
        }
        void present(qt::Context&, qt::FullOutput& out) override {
            const bool b = qt::blank_first_pass(presented, out);
            blank.push_back(b);
            if (!b) presented = true;
        }
        bool should_quit() override { return false; }
    } io;
    double now = 5.0;
    qt::Context ctx;
    ctx.set_clock([&] { return now; });
    qt::Loop loop(ctx, app, io, nullptr, [&] { return now; });
    loop.first_pass();
    loop.iterate();
    ASSERT_EQ(io.blank.size(), 2u);
    EXPECT_TRUE(io.blank[0]) << "the preparing pass";
    EXPECT_FALSE(io.blank[1]) << "the pass that draws";

    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        bool presented_before;
        bool drawn;
        std::optional<std::chrono::nanoseconds> repaint_after;
        std::optional<qt::WindowCommand::Kind> command;
        bool blank;
    };
    const Case cases[] = {
        {"blank, next pass at once", false, false, 0ns, std::nullopt, true},
        {"blank with a title change", false, false, 0ns, qt::WindowCommand::Kind::Title, true},
        {"something drawn", false, true, 0ns, std::nullopt, false},
        {"a present was made before", true, false, 0ns, std::nullopt, false},
        {"no next pass asked for", false, false, std::nullopt, std::nullopt, false},
        {"the next pass later", false, false, 16ms, std::nullopt, false},
        {"a screenshot asked for", false, false, 0ns, qt::WindowCommand::Kind::Screenshot, false},
    };
    for (const Case& c : cases) {
        qt::FullOutput out;
        out.repaint_after = c.repaint_after;
        if (c.drawn) {
            out.primitives.indices = {0, 1, 2};
            out.primitives.batches.push_back(qt::ClippedBatch{{}, qt::kWhiteTexture, 0, 3});
        }
        if (c.command) {
            qt::WindowCommand w;
            w.kind = *c.command;
            out.platform.commands.push_back(std::move(w));
        }
        EXPECT_EQ(qt::blank_first_pass(c.presented_before, out), c.blank) << c.what;
    }
}

}  // namespace

}  // namespace loop_test
