// The application creator on its own: a recording application, a store folder and the toolkit
// context without a window.

#include "quorvant/app_creator.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/store.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace app_creator_test {

namespace {

namespace log = quorvant_core::log;
using quorvant_testkit::TempDir;
using testing::ElementsAre;

// Writes down what the creator asks of the application, in order.
class RecordingApp final : public quorvant::ShellApp {
public:
    explicit RecordingApp(std::vector<std::string>& calls) : calls_(calls) {}
    void set_reopen_last_session(bool on) override {
        calls_.push_back(fmt::format("reopen_last_session {}", on));
    }
    void restore(std::string_view stored) override {
        calls_.push_back(fmt::format("restore {}", stored));
    }
    // An absent window text is recorded as "(none)", which keeps a call without a value apart from
    // no call at all.
    void set_stored_window(std::optional<std::string> text) override {
        calls_.push_back(fmt::format("stored_window {}", text.value_or("(none)")));
    }
    void set_content_under_title_bar(bool on) override {
        calls_.push_back(fmt::format("content_under_title_bar {}", on));
    }
    // The drain is kept for tests to call after start-up; the recorded entry shows just when it
    // was installed.
    void set_event_drain(quorvant::apple_events::Drain drain) override {
        drain_ = std::move(drain);
        calls_.push_back("event_drain");
    }
    void set_notice(std::string text) override { calls_.push_back("notice " + text); }
    void set_printer_listing(PrinterListing listing) override {
        listing_ = std::move(listing);
        calls_.push_back("printer_listing");
    }
    void reopen_last_files(const std::vector<std::string>& files) override {
        calls_.push_back(fmt::format("reopen_last_files {}", files.size()));
    }
    void open_path(const std::string& path) override { calls_.push_back("open " + path); }
    // The fixed answer plays an import that has something to tell the user. The creator hands the
    // text on to set_notice(), so it turns up in the list as "notice pick a page DPI".
    std::optional<std::string> begin_image_import_paths(
        const std::vector<std::string>& images) override {
        calls_.push_back(fmt::format("image_import {}", images.size()));
        return std::string("pick a page DPI");
    }
    // The call is written down before the value is judged, so a refused option still shows in the
    // list. "banana" is refused under any option name, and every other value is accepted.
    std::optional<std::string> set_option(std::string_view name, std::string_view value) override {
        calls_.push_back(fmt::format("option {}={}", name, value));
        if (value == "banana") return std::string("zoom must be a percentage above 0");
        return std::nullopt;
    }
    void ui(quorvant_toolkit::Ui&) override {}

    quorvant::apple_events::Drain drain_;
    PrinterListing listing_;

private:
    std::vector<std::string>& calls_;
};

// What one run of create() leaves behind. Members are destroyed in reverse order, so app goes
// before the calls it writes to. The application refers to calls in this very object, so a Created
// must not be moved once create() has filled it.
struct Created {
    std::vector<std::string> calls;
    bool started = false;
    // A copy of started taken inside make_app: read after the run, started alone couldn't show
    // whether it was set before or after the application was made.
    bool started_when_made = false;
    std::optional<std::string> failure;
    std::unique_ptr<quorvant_toolkit::App> app;
    // Points into app without owning it, so it's good for as long as app lives. It stays null if
    // make_app isn't called.
    RecordingApp* recording = nullptr;
};

// Runs the creator once as the toolkit would, with `store` (none when null).
void create(Created& run, const quorvant::Launch& launch, quorvant_toolkit::Store* store,
            quorvant::apple_events::AppleEvents& events, quorvant::CreatorDeps deps = {},
            quorvant_toolkit::RendererInfo renderer = {"gl3", "AMD Radeon", "4.6", 16384, false}) {
    // This replaces whatever factory the caller put in deps. The lambda holds run by reference,
    // which is enough because the creator is built and called before create() returns.
    deps.make_app = [&run] {
        run.started_when_made = run.started;
        auto app = std::make_unique<RecordingApp>(run.calls);
        run.recording = app.get();
        return app;
    };
    // Unless a test brings its own program, a path that isn't there keeps the machine's real
    // setting out. The session default then comes out as false, as
    // TheCurrentKeyWinsAndNoStoreRestoresNothing expects.
    if (deps.defaults_program == quorvant::kDefaultsProgram) deps.defaults_program = "/nonexistent";
    quorvant_toolkit::Context ctx;
    // The renderer's warm-up, written down where the creator asks for it.
    quorvant_toolkit::CreationContext cc{ctx, store, std::move(renderer),
                                         [&run] { run.calls.push_back("warm_up"); }};
    // app_creator() returns a function, called here at once. started and failure go in as places
    // to write to, so they hold the outcome even when the returned application is null.
    run.app = quorvant::app_creator(launch, run.started, events, std::move(deps), run.failure)(cc);
}

// Follows a start-up with a store, files and view options from end to end: the system's setting
// comes first, then what was stored, then the files, and the view options last, after the files
// are opened.
TEST(AppCreator, PreparesTheApplicationInOrder) {
    TempDir dir;
    // The system keeps windows when quitting: the default the stored preferences then override.
    auto probe = dir.file("defaults");
    // The script answers 1 to any arguments, which the creator takes as the system's wish to keep
    // windows and passes on as reopen_last_session true.
    quorvant_testkit::write_file(probe, "#!/bin/sh\necho 1\n");
    ::chmod(probe.c_str(), 0755);
    quorvant_toolkit::Store store(dir.path());
    store.set("ferrovista", R"({"old":true})");
    store.set("window", "w=1");

    quorvant::Launch launch;
    launch.files = {"/a.pdf", "/b.pdf"};
    // The bad value stands between two good ones, so "layout" shows that a refusal doesn't stop
    // the options after it.
    launch.view_options = {{"page", "3"}, {"zoom", "banana"}, {"layout", "two-up"}};
    quorvant::apple_events::AppleEvents events;
    quorvant::CreatorDeps deps;
    deps.defaults_program = probe;
    log::Capture capture;
    Created run;
    create(run, launch, &store, events, deps);
    ASSERT_NE(run.app, nullptr);
    EXPECT_TRUE(run.started_when_made);  // set before the application exists
    // ElementsAre takes no extra entries either, so this list also shows that a hardware renderer
    // brings no notice and that nothing is warmed up when open_pending isn't set.
    EXPECT_THAT(run.calls,
                ElementsAre("reopen_last_session true", R"(restore {"old":true})",
                            "stored_window w=1", "content_under_title_bar false",
                            "printer_listing", "event_drain",
                            "reopen_last_files 2", "open /a.pdf", "open /b.pdf", "option page=3",
                            "option zoom=banana", "option layout=two-up"));
    // The refused option is a warning; the others still apply.
    bool warned = false;
    for (const auto& l : capture.lines()) {
        if (l.message == "--zoom banana: zoom must be a percentage above 0") {
            warned = l.level == log::Level::Warn && l.target == "quorvant";
        }
    }
    EXPECT_TRUE(warned);
    // The last two renderer fields decide the wording: 16384 gives both sides of the texture size,
    // and false gives "graphics processor" where true would give "processor only".
    EXPECT_TRUE(capture.contains("renderer: gl3 on AMD Radeon (graphics processor), OpenGL 4.6, "
                                 "largest texture 16384\u00d716384 pixels"));
    EXPECT_FALSE(run.failure);
    // The listing installed is the printing system's: without a scheduler it finds nothing.
    ASSERT_TRUE(run.recording->listing_);
    quorvant_testkit::ScopedEnv env;
    env.set("CUPS_SERVER", "127.0.0.1:1");
    const auto listed = run.recording->listing_();
    EXPECT_TRUE(!listed || listed->empty());
}

// Both keys hold a value, so the text restored tells which one was read. The store has no "window"
// entry, and that still leads to a stored_window call, with no value; a null store leads to
// neither call.
TEST(AppCreator, TheCurrentKeyWinsAndNoStoreRestoresNothing) {
    TempDir dir;
    quorvant_toolkit::Store store(dir.path());
    store.set("quorvant", "new");
    store.set("ferrovista", "old");
    quorvant::apple_events::AppleEvents events;
    Created with;
    create(with, {}, &store, events);
    EXPECT_THAT(with.calls, testing::Contains("restore new"));
    EXPECT_THAT(with.calls, testing::Contains("stored_window (none)"));
    EXPECT_THAT(with.calls, testing::Contains("reopen_last_session false"));

    Created without;
    create(without, {}, nullptr, events);
    for (const auto& c : without.calls) {
        EXPECT_FALSE(c.starts_with("restore") || c.starts_with("stored_window")) << c;
    }
}

TEST(AppCreator, ImagesAreImportedAndNothingElseOpens) {
    quorvant::Launch launch;
    launch.create_images = true;
    launch.files = {"/1.png", "/2.jpg", "/3.tif"};
    quorvant::apple_events::AppleEvents events;
    Created run;
    create(run, launch, nullptr, events);
    EXPECT_THAT(run.calls, testing::Contains("image_import 3"));
    EXPECT_THAT(run.calls, testing::Contains("notice pick a page DPI"));
    // "reopen_last_files" doesn't begin with "open", so it needs a check of its own.
    for (const auto& c : run.calls) {
        EXPECT_FALSE(c.starts_with("open") || c.starts_with("reopen_last_files")) << c;
    }
}

TEST(AppCreator, TheRendererGetsReadyWhileTheLaunchFileIsStillOpening) {
    struct Case {
        const char* what;
        bool images;
        bool pending;
        std::vector<std::string> files;
        bool warmed;
    };
    // Warm-up needs a pending open and files that are documents. The first case meets both
    // conditions, and each of the others fails just one of them.
    const std::vector<Case> cases{
        {"the launch file's open still working", false, true, {"/a.pdf", "/b.pdf"}, true},
        {"its answer already in", false, false, {"/a.pdf"}, false},
        {"pictures to import, not documents", true, true, {"/1.png"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        quorvant::Launch launch;
        launch.files = c.files;
        launch.create_images = c.images;
        quorvant::apple_events::AppleEvents events;
        quorvant::CreatorDeps deps;
        deps.open_pending = [&c] { return c.pending; };
        Created run;
        create(run, launch, nullptr, events, deps);
        ASSERT_NE(run.app, nullptr);
        const auto warm = std::ranges::find(run.calls, "warm_up");
        EXPECT_EQ(warm != run.calls.end(), c.warmed);
        if (c.warmed) {
            // Once, and before the files are opened, which waits for that answer.
            EXPECT_EQ(std::ranges::count(run.calls, "warm_up"), 1);
            // The two entries must be neighbours. The 2 is the file count of the one case that
            // warms up, so another such case with a different count would need its own text.
            EXPECT_EQ(std::next(warm), std::ranges::find(run.calls, "reopen_last_files 2"));
        }
    }
}

TEST(AppCreator, RendererReportAndItsNotice) {
    quorvant::apple_events::AppleEvents events;
    const std::string slow =
        "notice Kestrelon PDF is drawing without a graphics processor, so it may be slow. "
        "Updating the graphics driver may help.";
    {
        log::Capture capture;
        Created run;
        create(run, {}, nullptr, events, {}, {"gl3", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5", 8192, true});
        EXPECT_THAT(run.calls, testing::Contains(slow));
        EXPECT_TRUE(capture.contains("renderer: gl3 on llvmpipe (LLVM 15.0.6, 256 bits) (processor "
                                     "only), OpenGL 4.5, largest texture 8192\u00d78192 pixels"));
    }
    {
        log::Capture capture;
        Created run;
        // A software renderer again, but through gl2: no notice, and a single log line without
        // processor, version or texture size.
        create(run, {}, nullptr, events, {}, {"gl2", "llvmpipe", "2.1", 8192, true});
        EXPECT_THAT(run.calls, testing::Not(testing::Contains(slow)));
        EXPECT_EQ(capture.messages(), std::vector<std::string>{"renderer: OpenGL (gl2)"});
    }
}

TEST(AppCreator, EventsQueuedBeforeTheWindowReachTheFirstDrain) {
    quorvant::apple_events::AppleEvents events;
    events.queue(quorvant::apple_events::OpenDocuments{{"/x.pdf", "/y.pdf"}});
    Created run;
    create(run, {}, nullptr, events);
    ASSERT_TRUE(run.recording && run.recording->drain_);
    auto first = run.recording->drain_();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::get<quorvant::apple_events::OpenDocuments>(first[0]).paths,
              (std::vector<std::string>{"/x.pdf", "/y.pdf"}));
    EXPECT_TRUE(run.recording->drain_().empty());
    events.disconnect();
}

TEST(AppCreator, AControlFileThatCannotBeWrittenRefusesTheStart) {
    TempDir dir;
    quorvant::Launch launch;
    launch.files = {"/a.pdf"};
    // The folder "missing" isn't created, so writing the file fails with the system's own message,
    // which ends up in run.failure.
    launch.control_file = dir.file("missing/control.json");
    quorvant::apple_events::AppleEvents events;
    quorvant::CreatorDeps deps;
    // Plays the control server without a socket: it reports a port and a token at once, so that
    // the file is what fails.
    deps.serve = [](quorvant_ui::control::ControlClient) {
        return quorvant_core::Result<quorvant::ServeResult, std::string>(
            quorvant::ServeResult{4242, "t0k3n"});
    };
    log::Capture capture;
    Created run;
    create(run, launch, nullptr, events, deps);
    EXPECT_EQ(run.app, nullptr);
    EXPECT_TRUE(run.started);  // no OpenGL retry after this
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(*run.failure, fmt::format("--control {}: No such file or directory. Use a control "
                                        "file in a folder only you can write, such as "
                                        "~/.quorvant-control.json",
                                        *launch.control_file));
    // Nothing was opened, and the control channel's token never reached the log.
    EXPECT_THAT(run.calls, testing::Not(testing::Contains("open /a.pdf")));
    EXPECT_FALSE(capture.contains("t0k3n"));

    // In a writable folder the file is written and start-up goes on.
    launch.control_file = dir.file("control.json");
    // A new Created, because started, failure and calls would carry over from the refused run.
    // deps can be used again since create() works on its own copy.
    Created ok;
    create(ok, launch, nullptr, events, deps);
    ASSERT_NE(ok.app, nullptr);
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("control.json")),
              fmt::format(R"({{"pid":{},"port":4242,"token":"t0k3n"}})", ::getpid()));
    EXPECT_THAT(ok.calls, testing::Contains("open /a.pdf"));
    events.disconnect();
}

}  // namespace

}  // namespace app_creator_test
