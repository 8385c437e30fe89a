// The frame-driven updater: its state table with a stand-in check that a latch holds back, the
// choices of the update prompt, and the installation body against a scripted release service.

#include "morvo_update/updater.hpp"

#include "http_fixture.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/gate.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

namespace qt = quorvant_toolkit;
namespace up = morvo_update::updater;
namespace su = morvo_update::self_update;
using morvo_update::release::Release;
using Kind = up::Notice::Kind;

const morvo_update::AppIdentity kApp{"quorvant", "Quorvant", "Reading, organizing and protecting PDFs",
                                     "owner/app", {"ferrovista"}, {"Ferrovista"}};

using Latch = quorvant_testkit::Gate;

// The tag needs its one-letter prefix: substr(1) turns v0.16.0 into 0.16.0 before parsing, and an
// empty tag would throw. No files are attached, which the installation test at the end relies on.
Release release_of(std::string tag) {
    Release r;
    r.tag_name = tag;
    r.version = morvo_update::version::parse(tag.substr(1));
    r.name = tag;
    r.html_url = "https://example.invalid/owner/app/releases/tag/" + tag;
    return r;
}

// The records logged while it lives.
class LogLines {
public:
    LogLines() {
        // The sink keeps a pointer to this object, so the destructor has to remove it before the
        // lines and the mutex go away. Records can come from a job thread while the test reads,
        // hence the lock on both sides.
        id_ = quorvant_core::log::add_sink([this](const quorvant_core::log::Record& r) {
            std::lock_guard lock(m_);
            lines_.push_back(std::string(r.target) + ": " + std::string(r.message));
        });
    }
    ~LogLines() { quorvant_core::log::remove_sink(id_); }
    // Returns a copy made under the lock, so the caller can search it while further records
    // arrive.
    std::vector<std::string> lines() const {
        std::lock_guard lock(m_);
        return lines_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
    int id_ = 0;
};

// What the stand-in check and installation answer. The job threads hold it, never the test: a
// thread a test left behind ends after the test without touching it.
struct Script {
    Latch latch;
    // Atomic because the check's thread raises it while the test polls it.
    std::atomic<int> calls{0};
    std::mutex m;
    // The default is a successful check with nothing to offer. The answers are plain fields
    // without a lock: tests set them before starting the job that reads them.
    up::CheckOutcome answer = std::optional<Release>{};
    bool throws = false;
    Latch install_latch;
    up::InstallResult install_result = {};
};

// Drives the updater frame by frame without a real window. A frame runs the pending action, then
// tick, then the prompt, while checks and installations run on real threads held back by the two
// latches. A test thus decides when a job may answer and then steps frames until the updater has
// taken the answer in.
class UpdaterDriver : public testing::Test {
protected:
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // From here on the members are shortcuts into script, so what a test writes through them is
    // what the job threads read. They have to be declared after script, since they are initialized
    // from it.
    Latch* latch = &script->latch;
    Latch* install_latch = &script->install_latch;
    std::atomic<int>* calls = &script->calls;
    up::CheckOutcome& answer = script->answer;
    bool& throws = script->throws;
    up::InstallResult& install_result = script->install_result;
    // Declared before the harness, whose frame function uses it: members are destroyed in reverse
    // order, so the harness goes first.
    up::Updater updater{kApp, "0.15.0"};
    bool no_unsaved = true;
    std::vector<up::HostOutcome> outcomes;
    // An action for the next frame only. Calls such as begin need the frame's context, which
    // exists only while a frame is being built.
    std::function<void(qt::Context&)> before;
    qt::Harness h{[this](qt::Ui& ui) {
        // exchange empties the member before the action is called, so it runs once and later
        // frames do not repeat it.
        if (before) std::exchange(before, {})(ui.ctx());
        // tick comes before the prompt is shown, so an answer it takes in can already be visible
        // in the same frame.
        updater.tick(ui.ctx());
        if (auto o = updater.show_if(ui.ctx(), no_unsaved)) outcomes.push_back(*o);
    }};
    // Empty stands for a copy that cannot update itself, such as a build tree, and the prompt then
    // offers DOWNLOAD. A test that wants UPDATE AND RESTART sets it before calling offer().
    std::optional<su::Install> where;

    void SetUp() override {
        // Captures the shared script and not the fixture, since this function may still be waiting
        // in its thread when the fixture is destroyed.
        updater.checker = [s = script]() -> up::CheckOutcome {
            ++s->calls;
            s->latch.wait();
            if (s->throws) throw std::runtime_error("broken");
            return s->answer;
        };
        // Reads the member at the time of the call, so a test can choose the kind of installation
        // after SetUp has run.
        updater.seams.locate = [this](const morvo_update::AppIdentity&) { return where; };
        updater.seams.install = [s = script](const su::Install&, const Release&) {
            s->install_latch.wait();
            return s->install_result;
        };
        h.step();
    }
    void TearDown() override {
        // The harness's context goes before the updater does: a check thread let go below must
        // find no window to ask frames of.
        updater.forget_window();
        // Releases jobs that a test left waiting; without this their threads would block for good.
        latch->open();
        install_latch->open();
    }

    // Starts a check from inside a frame. tick runs later in that same frame, so the updater has
    // already been through one round when this returns.
    void begin(bool interactive) {
        before = [this, interactive](qt::Context& c) { updater.begin(c, interactive); };
        h.step();
    }
    // Frames until `done` holds (the job threads answer in real time).
    bool frames_until(const std::function<bool()>& done) {
        // At least five seconds of waiting in total (1000 times 5 ms). Frames have to keep running
        // meanwhile, because the updater takes in a job's answer during a frame and not on the
        // job's thread.
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            h.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The last step may have been the one that took the answer in, so the condition gets a
        // final look.
        return done();
    }
    // Also true when no check was ever started, so it says something only after begin().
    bool check_done() {
        return frames_until([&] { return !updater.checking(); });
    }
    // Brings a prompt up through a background check. The latch stays open afterwards, so a later
    // check in the same test answers without being released. The ASSERTs leave only this helper on
    // failure and not the calling test.
    void offer(const std::string& tag = "v0.16.0") {
        answer = std::optional<Release>(release_of(tag));
        begin(false);
        latch->open();
        ASSERT_TRUE(check_done());
        ASSERT_TRUE(updater.prompt);
        settle();
    }
    // A modal is placed once its size is known: clicks go where it settled.
    void settle() { h.run(3); }
};

TEST_F(UpdaterDriver, NonInteractiveFailureOnlyLogs) {
    LogLines log;
    answer = std::unexpected(std::string("the network is down"));
    begin(false);
    EXPECT_FALSE(updater.notice);
    latch->open();
    ASSERT_TRUE(check_done());
    // A check nobody asked for must not bother the user: its failure reaches the log and neither a
    // notice nor a prompt.
    EXPECT_FALSE(updater.notice);
    EXPECT_FALSE(updater.prompt);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "morvo_update::updater: Quorvant update check failed: the network is down"),
              lines.end());
}

TEST_F(UpdaterDriver, InteractiveBeginJoinsTheRunningCheck) {
    begin(false);
    // Waits until the thread is really inside the checker, so the second begin is certain to meet
    // a running check.
    ASSERT_TRUE(frames_until([&] { return calls->load() == 1; }));
    begin(true);
    EXPECT_EQ(updater.notice, (up::Notice{Kind::Checking, {}}));
    // Joining turns the silent check into one the user asked for, which is why its empty answer is
    // reported as UpToDate below. The flag falls back once the answer has been delivered.
    EXPECT_TRUE(updater.interactive);
    latch->open();
    ASSERT_TRUE(check_done());
    EXPECT_EQ(calls->load(), 1);  // no second thread
    EXPECT_EQ(updater.notice, (up::Notice{Kind::UpToDate, {}}));
    EXPECT_FALSE(updater.interactive);
}

TEST_F(UpdaterDriver, InteractiveFailureIsNoticed) {
    answer = std::unexpected(std::string("GitHub's request limit was reached"));
    begin(true);
    latch->open();
    ASSERT_TRUE(check_done());
    EXPECT_EQ(updater.notice, (up::Notice{Kind::Failed, "GitHub's request limit was reached"}));
}

TEST_F(UpdaterDriver, ResultAfterTheDialogClosedSetsNoNotice) {
    answer = std::unexpected(std::string("timed out"));
    begin(true);
    // The dialog's Close.
    updater.interactive = false;
    updater.notice.reset();
    // The check itself goes on after the dialog is closed. Whether to report is decided when the
    // answer arrives, so clearing the flag before this point is enough to keep it quiet.
    latch->open();
    ASSERT_TRUE(check_done());
    EXPECT_FALSE(updater.notice);
}

TEST_F(UpdaterDriver, CheckThatEndsWithoutAnsweringStoppedUnexpectedly) {
    // The checker throws on its own thread. That must end neither the program nor leave the check
    // running forever, and the exception's text "broken" is replaced by a general message.
    throws = true;
    begin(true);
    latch->open();
    ASSERT_TRUE(check_done());
    EXPECT_EQ(updater.notice, (up::Notice{Kind::Failed, "the update check stopped unexpectedly"}));
}

TEST_F(UpdaterDriver, TickAsksForFramesWhileACheckRuns) {
    begin(false);
    h.step();
    // The updater only notices an answer during a frame. Without a requested repaint an idle
    // window might draw none, and the answer would lie there until the next input.
    ASSERT_TRUE(h.output().repaint_after);
    EXPECT_LE(*h.output().repaint_after, std::chrono::milliseconds(100));
}

TEST_F(UpdaterDriver, NewerReleaseWhileAPromptShowsIsDiscarded) {
    offer("v0.16.0");
    answer = std::optional<Release>(release_of("v0.17.0"));
    // The latch is still open from offer(), so this check answers right away. Even though the user
    // asked for it, it leaves no notice, and the prompt on screen keeps its own release.
    begin(true);
    ASSERT_TRUE(check_done());
    EXPECT_FALSE(updater.notice);
    EXPECT_EQ(updater.prompt->release.tag_name, "v0.16.0");
}

TEST_F(UpdaterDriver, AfterASuccessfulInstallationBeginDoesNothing) {
    where = su::Standalone{"/opt/quorvant/quorvant"};
    // The kind of installation has to be set before the offer, because the prompt is created with
    // it and derives can_self_update from it.
    offer();
    ASSERT_TRUE(updater.prompt->can_self_update);
    no_unsaved = false;  // the program must not quit before the test looks
    h.click_node(qt::Role::Button, "UPDATE AND RESTART");
    settle();
    // A refused click changes only the message: the prompt stays, and the same button works once
    // the work is saved.
    EXPECT_EQ(updater.prompt->message, "Save or close your open work first; the update restarts the app.");
    no_unsaved = true;
    h.click_node(qt::Role::Button, "UPDATE AND RESTART");
    h.step();
    // The installation's thread is now held at its latch, which gives the test time to look at the
    // busy prompt.
    ASSERT_TRUE(updater.installing());
    EXPECT_TRUE(updater.prompt->busy);
    h.step();
    h.get(qt::Role::Label, "Downloading and installing update\u2026");
    h.get(qt::Role::Button, "DISMISS");
    install_latch->open();
    ASSERT_TRUE(frames_until([&] { return updater.installed; }));
    // The first frame without unsaved work after the success asks the host to quit.
    ASSERT_EQ(outcomes.size(), 1u);
    // Quitting is left to the host: the updater hands out this request once, and restart_pending
    // is cleared with it.
    EXPECT_EQ(outcomes[0].kind, up::HostOutcome::Kind::QuitToFinish);
    EXPECT_FALSE(updater.restart_pending);
    EXPECT_EQ(updater.prompt->message,
              "The update is installed. Close Quorvant to finish; it restarts by itself.");
    EXPECT_FALSE(updater.prompt->busy);
    // Even a check the user asks for is ignored now, since the new version is already in place and
    // only waits for the restart. Neither a notice nor a thread results.
    begin(true);
    EXPECT_FALSE(updater.notice);
    EXPECT_FALSE(updater.checking());
}

TEST_F(UpdaterDriver, FailedInstallationAfterDismissBringsThePromptBack) {
    where = su::Standalone{"/opt/quorvant/quorvant"};
    // Set before the prompt's button is clicked, as the job reads it without a lock once its latch
    // opens.
    install_result = std::unexpected(std::string("no space left on the device"));
    offer();
    h.click_node(qt::Role::Button, "UPDATE AND RESTART");
    h.step();
    ASSERT_TRUE(updater.installing());
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_FALSE(updater.prompt);
    EXPECT_TRUE(updater.installing());  // dismissing does not stop it
    install_latch->open();
    ASSERT_TRUE(frames_until([&] { return !updater.installing(); }));
    // The prompt was gone, so it has to be built again from the release that was being installed,
    // with the error as its message and no longer busy.
    ASSERT_TRUE(updater.prompt);
    EXPECT_EQ(updater.prompt->message, "no space left on the device");
    EXPECT_EQ(updater.prompt->release.tag_name, "v0.16.0");
    EXPECT_FALSE(updater.prompt->busy);
    EXPECT_FALSE(updater.installed);
    settle();
    h.get(qt::Role::Button, "UPDATE AND RESTART");  // a new attempt can start from it
}

// What "UPDATE AND RESTART" and the other buttons do, one row per situation.
TEST_F(UpdaterDriver, PromptChoices) {
    // message is compared only when the prompt is still there, so rows that close it leave the
    // column empty. The installing column stands for both the running job and the prompt's busy
    // state.
    struct Row {
        const char* name;
        std::optional<su::Install> where;
        bool unsaved;
        bool installed;
        const char* button;
        std::optional<std::string> message;
        bool installing;
        bool prompt_after;
        std::optional<up::HostOutcome::Kind> outcome;
    };
    // The rows also fix the order of the tests behind the button: unsaved work is looked at before
    // an earlier installation, so "already installed" with unsaved work still asks to save. Only a
    // standalone copy gets UPDATE AND RESTART; the other kinds get DOWNLOAD, which closes the
    // prompt and asks the host to open the release's page.
    const std::vector<Row> rows = {
        {"unsaved work", su::Standalone{"/q"}, true, false, "UPDATE AND RESTART",
         "Save or close your open work first; the update restarts the app.", false, true, {}},
        {"already installed", su::Standalone{"/q"}, true, true, "UPDATE AND RESTART",
         "Save or close your open work first; the update restarts the app.", false, true, {}},
        {"installed, saved", su::Standalone{"/q"}, false, true, "UPDATE AND RESTART",
         "The update is installed. Close Quorvant to finish; it restarts by itself.", false,
         true, {}},
        {"standalone", su::Standalone{"/q"}, false, false, "UPDATE AND RESTART", {}, true, true,
         {}},
        {"later", su::Standalone{"/q"}, false, false, "LATER", {}, false, false, {}},
        {"close", su::Standalone{"/q"}, false, false, "Close", {}, false, false, {}},
        {"build tree", std::nullopt, false, false, "DOWNLOAD", {}, false, false,
         up::HostOutcome::Kind::OpenPage},
        {"packaged", su::SystemPackage{"quorvant"}, false, false, "DOWNLOAD", {}, false, false,
         up::HostOutcome::Kind::OpenPage},
        {"AppImage", su::AppImage{"/q.AppImage"}, false, false, "DOWNLOAD", {}, false, false,
         up::HostOutcome::Kind::OpenPage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        install_latch->open();
        // A fresh updater and harness for the row, so nothing carries over from the one before or
        // from the fixture's own pair.
        up::Updater u(kApp, "0.15.0");
        u.installed = row.installed;
        u.seams.locate = [&](const morvo_update::AppIdentity&) { return row.where; };
        u.seams.install = [](const su::Install&, const Release&) -> up::InstallResult {
            return std::unexpected(std::string("held"));
        };
        // Puts the prompt in place directly, without running a check first.
        u.prompt.emplace(kApp, release_of("v0.16.0"), "0.15.0", row.where);
        std::vector<up::HostOutcome> got;
        // Unlike the fixture's, these frames show the prompt without calling tick, so the row sees
        // the state the click itself produced.
        qt::Harness ph([&](qt::Ui& ui) {
            if (auto o = u.show_if(ui.ctx(), !row.unsaved)) got.push_back(*o);
        });
        // Lets the modal settle before the click, for the same reason as settle().
        ph.run(3);
        ph.click_node(qt::Role::Button, row.button);
        ph.step();
        EXPECT_EQ(u.installing(), row.installing);
        EXPECT_EQ(u.prompt.has_value(), row.prompt_after);
        if (u.prompt) {
            EXPECT_EQ(u.prompt->message, row.message);
            EXPECT_EQ(u.prompt->busy, row.installing);
        }
        // One click yields at most one outcome; a request repeated on the following frame would be
        // counted here.
        ASSERT_EQ(got.size(), row.outcome ? 1u : 0u);
        if (row.outcome) {
            EXPECT_EQ(got[0].kind, *row.outcome);
            EXPECT_EQ(got[0].address, "https://example.invalid/owner/app/releases/tag/v0.16.0");
        }
    }
}

TEST_F(UpdaterDriver, PromptShowsTheOfferAndEscapeDismissesIt) {
    // No installation kind is set, so the offer comes with DOWNLOAD. The labels show the new
    // version without the tag's prefix: v0.16.0 appears as 0.16.0.
    offer();
    for (const char* label : {"Quorvant", "UPDATE", "v0.15.0 to 0.16.0",
                              "Quorvant 0.16.0 is available with the latest features and bug fixes."}) {
        SCOPED_TRACE(label);
        h.get(qt::Role::Label, label);
    }
    h.get(qt::Role::Link, "What's new");
    h.get(qt::Role::Button, "DOWNLOAD");
    h.get(qt::Role::Button, "LATER");
    // Escape acts like LATER: the prompt closes and the host is asked for nothing.
    h.key(qt::Key::Escape);
    h.step();
    EXPECT_FALSE(updater.prompt);
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(UpdaterDriver, EmptyNameShowsAInTheTile) {
    // With an empty display name there is no first letter to draw from; one frame still has to
    // pass and leave the prompt open.
    const morvo_update::AppIdentity nameless{"x", "", "", "owner/app", {}, {}};
    morvo_update::dialog::StartupPrompt p(nameless, release_of("v0.16.0"), "0.15.0", std::nullopt);
    qt::Harness ph([&](qt::Ui& ui) { (void)p.show(ui.ctx()); });
    ph.step();
    EXPECT_EQ(p.release.label(), "0.16.0");
    EXPECT_TRUE(p.open);
}

// The installation body against the release service: a release that reached it without files
// is fetched again.
TEST(UpdaterInstall, ReleaseWithoutFilesIsFetchedAgain) {
    // Declared before the server made from it, and its certificate file is used again below to
    // make the installation trust that server.
    http_test::Tls tls;
    auto server = tls.server();
    quorvant_testkit::TempDir dir;
    struct Row {
        const char* name;
        std::optional<std::string> list;  // none: the service is down
        std::string expect_prefix;
    };
    // An empty prefix selects the opposite test: the error must then not be a failed fetch. In
    // that row the list holds only v0.15.0, which is no newer than the running 0.15.0, so the
    // second fetch succeeds but brings no files.
    const std::vector<Row> rows = {
        {"service down", std::nullopt, "could not fetch release assets: "},
        {"nothing newer", R"([{"tag_name":"v0.15.0","assets":[]}])", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        up::Network net;
        // The installation builds its own client from these settings, so it has to be told which
        // authority signed the test server's certificate.
        net.trust_file = tls.files.ca;
        if (row.list) {
            server->route("/repos/owner/app/releases",
                          {quorvant_testkit::HttpReply::text(*row.list)});
            net.service = {server->url(""), server->url("")};
        } else {
            // A port nobody listens on, used for both addresses, makes the second fetch fail on
            // connecting.
            const std::string down = "https://127.0.0.1:" + std::to_string(http_test::closed_port());
            net.service = {down, down};
        }
        const auto r = up::install(kApp, su::Standalone{dir.file("quorvant")}, release_of("v0.16.0"),
                                   "0.15.0", net);
        ASSERT_FALSE(r);
        if (!row.expect_prefix.empty()) {
            EXPECT_TRUE(r.error().starts_with(row.expect_prefix)) << r.error();
        } else {
            // The release stays as given and has no file for this platform.
            EXPECT_FALSE(r.error().starts_with("could not")) << r.error();
        }
        // The target did not exist beforehand, and a failed installation must not create it.
        EXPECT_FALSE(std::filesystem::exists(dir.file("quorvant")));
    }
}

}  // namespace
