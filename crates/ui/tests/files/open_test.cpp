// Opening files by path: the same-file rule, the outcomes, the open worker with its queue and
// outcome kinds, and both password prompts on files encrypted by qpdf.

#include "open_fixture.hpp"

#include "quorvant_core/json.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/persist/recovery.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace open_test {

namespace {

using namespace files_test;
using quorvant_ui::app::OpenOutcome;
namespace ow = quorvant_ui::platform::open_worker;
namespace fs = std::filesystem;
namespace rc = quorvant_ui::persist::recovery;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
using nlohmann::json;

// The command handed along with an open. It counts as run when it shows up in f.seen.executed,
// which the tests compare as a whole, so a second run would be noticed as well.
constexpr std::string_view kFollowUp = "file.properties";

// Two paths are the same file when their absolute forms match as text. Doubled slashes and "." are
// dropped, but ".." and symbolic links stay, so link.pdf and the a.pdf it points to count as two
// files.
TEST(SameFile, ComparesAbsoluteFormsWithoutResolvingLinks) {
    TempDir dir;
    write_file(dir.file("a.pdf"), "x");
    fs::create_symlink(dir.file("a.pdf"), dir.file("link.pdf"));
    const auto cwd = fs::current_path();
    // The relative names in the rows are completed with the current directory: here "a.pdf" stands
    // for the a.pdf inside the temporary directory.
    fs::current_path(dir.path());
    struct Row {
        std::string a, b;
        bool same;
    };
    const Row rows[] = {
        {"a.pdf", dir.file("a.pdf"), true},
        {"./a.pdf", dir.path() + "/./a.pdf", true},
        {dir.path() + "//a.pdf", "a.pdf", true},
        {"sub/../a.pdf", "a.pdf", false},  // ".." is kept
        {"link.pdf", "a.pdf", false},
        {"", "", true},
        {"a.pdf", "b.pdf", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.a + " | " + r.b);
        EXPECT_EQ(quorvant_ui::editing::save::same_file(r.a, r.b), r.same);
    }
    // The current directory belongs to the whole process, so it must be put back for later tests
    // and before the temporary directory goes. The rows check with EXPECT, which does not leave
    // the function, so a failed row still gets here.
    fs::current_path(cwd);
}

TEST(OpenPath, AnOpenFileIsFocusedWithoutBeingReadAgain) {
    TempDir dir;
    write_file(dir.file("a.pdf"), pdf_with_pages(2));
    write_file(dir.file("b.pdf"), pdf_with_pages(1));
    Fixture f;
    f.settle();
    EXPECT_EQ(f.app->open_path_then(dir.file("a.pdf"), std::nullopt), OpenOutcome::Pending);
    EXPECT_EQ(f.app->open_path_then(dir.file("b.pdf"), std::nullopt), OpenOutcome::Pending);
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 2; }));
    EXPECT_EQ(f.app->active, 1u);
    // With the file gone a second read would have to fail, so Focused below shows that none was
    // tried. The path is also spelled with "/./", which means the open document is not found by
    // plain text comparison.
    fs::remove(dir.file("a.pdf"));
    EXPECT_EQ(f.app->open_path_then(dir.path() + "/./a.pdf", kFollowUp), OpenOutcome::Focused);
    EXPECT_EQ(f.app->active, 0u);
    // The document is already there, so the follow-up runs within the call and no frame is needed.
    EXPECT_EQ(f.seen.executed, (std::vector<std::string>{std::string(kFollowUp)}));
    EXPECT_TRUE(f.app->pending_opens.empty());
    EXPECT_FALSE(f.app->toast);
}

TEST(OpenPath, AQueuedFileIsPendingAndTheSecondFollowUpDropped) {
    TempDir dir;
    write_file(dir.file("a.pdf"), pdf_with_pages(2));
    auto gate = std::make_shared<Gate>();
    Fixture f;
    f.app->file_seams.prepare = Gate::prepare(gate);
    f.settle();
    // Closed before the first request. Otherwise the file could be open by the time of the second
    // call, which would then answer Focused instead of Pending.
    gate->close();
    EXPECT_EQ(f.app->open_path_then(dir.file("a.pdf"), kFollowUp), OpenOutcome::Pending);
    // The second request joins the job already pending for this path: it adds no entry to
    // pending_opens. That job has a follow-up, so "file.print" is lost and kFollowUp alone runs.
    EXPECT_EQ(f.app->open_path_then(dir.file("a.pdf"), "file.print"), OpenOutcome::Pending);
    EXPECT_EQ(f.app->pending_opens.size(), 1u);
    gate->open();
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1 && f.app->pending_opens.empty(); }));
    EXPECT_EQ(f.seen.executed, (std::vector<std::string>{std::string(kFollowUp)}));
    // Two requests, one prepare: the file was not opened a second time behind the first.
    EXPECT_EQ(gate->entered, 1);
}

// There is no settle() here, so no frame has run yet. In that state open_path_then does its work
// in the call itself, and the result, the tab and the toast can be checked right after it without
// pumping.
TEST(OpenPath, BeforeTheFirstFrameFilesOpenAtOnceOrFailWithTheirReason) {
    TempDir dir;
    write_file(dir.file("a.pdf"), pdf_with_pages(3));
    write_file(dir.file("bad.pdf"), "not a pdf at all");
    Fixture f;
    EXPECT_EQ(f.app->open_path_then(dir.file("a.pdf"), kFollowUp), OpenOutcome::Opened);
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_FALSE(f.app->open_worker) << "no thread before the first frame";
    EXPECT_EQ(f.seen.executed.size(), 1u);
    // A successful open by path also enters the recent list, together with the page count.
    ASSERT_EQ(f.app->recent.size(), 1u);
    EXPECT_EQ(f.app->recent[0].pages, 3u);

    EXPECT_EQ(f.app->open_path_then(dir.file("missing.pdf"), std::nullopt), OpenOutcome::Failed);
    EXPECT_EQ(f.app->toast, "Couldn't read missing.pdf: No such file or directory");
    // A path that names a directory is a failure as well, not a crash or an empty document.
    EXPECT_EQ(f.app->open_path_then(dir.path(), std::nullopt), OpenOutcome::Failed);
    EXPECT_EQ(f.app->open_path_then(dir.file("bad.pdf"), std::nullopt), OpenOutcome::Failed);
    ASSERT_TRUE(f.app->toast);
    EXPECT_TRUE(f.app->toast->starts_with("Couldn't open bad.pdf: the file is not a readable PDF"))
        << *f.app->toast;
    // The one tab is still that of a.pdf: none of the three failures left a tab behind.
    EXPECT_EQ(f.app->docs.size(), 1u);
}

TEST(OpenPath, TheFileWatchLearnsTheStampOfEveryFileOpenedByPath) {
    using Stamp = quorvant_ui::platform::file_watch::Stamp;
    TempDir dir;
    write_file(dir.file("a.pdf"), pdf_with_pages(1));
    write_file(dir.file("b.pdf"), pdf_with_pages(2));
    write_file(dir.file("plain.pdf"), pdf_with_pages(1));
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "user", "owner");
    Fixture f;
    // One entry for each call of known_as, in the order of the calls. The loop at the end compares
    // entry i with tab i, so the files have to become tabs in the order they are listed there.
    std::vector<std::pair<quorvant_ui::app::DocId, std::optional<Stamp>>> known;
    f.app->services().known_as = [&](QuorvantApp&, quorvant_ui::app::DocId id,
                                     const std::optional<Stamp>& stamp) {
        known.emplace_back(id, stamp);
    };
    // Before the first frame: at once, and after the password prompt.
    ASSERT_EQ(f.app->open_path_then(dir.file("a.pdf"), std::nullopt), OpenOutcome::Opened);
    // Opened is the answer here although there is no tab yet, just the password prompt. Before the
    // first frame the outcome says that the file was dealt with, not that a document exists.
    ASSERT_EQ(f.app->open_path_then(locked, std::nullopt), OpenOutcome::Opened);
    EXPECT_EQ(known.size(), 1u) << "nothing is known before the password";
    // Still before the first frame, so the right password opens the file within this call. That
    // makes it the second tab, ahead of b.pdf.
    f.app->submit_password(std::string("user"));
    // On the worker.
    f.settle();
    ASSERT_EQ(f.app->open_path_then(dir.file("b.pdf"), std::nullopt), OpenOutcome::Pending);
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 3; }));
    // From memory: no file to watch.
    f.open("memory.pdf");

    // Four documents are open by now but there are three entries: the one opened from memory has
    // no path and is not reported.
    ASSERT_EQ(known.size(), 3u);
    const std::string files[] = {dir.file("a.pdf"), locked, dir.file("b.pdf")};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(known[i].first, f.app->docs[i].doc);
        ASSERT_TRUE(known[i].second);
        // The files have not been touched since they were opened, so a stamp taken now must equal
        // the one that was reported.
        EXPECT_EQ(known[i].second, Stamp::at(files[i]));
    }
}

TEST(OpenPath, TheSeventeenthWaitingJobIsRefused) {
    TempDir dir;
    // Eighteen files for three roles: 0 is in work, 1 to 16 are accepted behind it, and 17 is the
    // one too many.
    for (int i = 0; i < 18; ++i) write_file(dir.file(std::to_string(i) + ".pdf"), pdf_with_pages(1));
    auto gate = std::make_shared<Gate>();
    Fixture f;
    f.app->file_seams.prepare = Gate::prepare(gate);
    f.settle();
    gate->close();
    ASSERT_EQ(f.app->open_path_then(dir.file("0.pdf"), std::nullopt), OpenOutcome::Pending);
    // The first job has to be inside its prepare step before the others are sent. Were it still in
    // the queue, it would take up one of the sixteen places and the refusal would come a file too
    // early.
    ASSERT_TRUE(gate->wait_entered(1)) << "the first job is being worked on, not waiting";
    for (int i = 1; i <= 16; ++i) {
        ASSERT_EQ(f.app->open_path_then(dir.file(std::to_string(i) + ".pdf"), std::nullopt),
                  OpenOutcome::Pending);
    }
    EXPECT_EQ(f.app->open_path_then(dir.file("17.pdf"), std::nullopt), OpenOutcome::Failed);
    EXPECT_EQ(f.app->toast, "Couldn't open 17.pdf: too many documents are waiting to open");
    // One job in work and sixteen behind it. The refused file has left no entry.
    EXPECT_EQ(f.app->pending_opens.size(), 17u);
    // Ids start at 1, so 0.pdf is job 1 and 16.pdf is job 17. The refusal of 17.pdf used up no
    // number, which is why its second try below gets 18.
    EXPECT_EQ(f.app->pending_opens.back().job, 17u) << "a refused job takes no id";
    gate->open();
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 17; }));
    // A refusal is not remembered: once the queue has emptied, the same path is accepted like any
    // other.
    EXPECT_EQ(f.app->open_path_then(dir.file("17.pdf"), std::nullopt), OpenOutcome::Pending);
    EXPECT_EQ(f.app->pending_opens.back().job, 18u);
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 18; }));
}

// ---- the worker itself ----

struct WorkerRun {
    // Each test starts the worker itself with the prepare step it needs. Resetting this pointer is
    // how the tests drop the handle.
    std::unique_ptr<ow::OpenWorker> worker;
    quorvant_engine::Session session;

    // Sends one job and returns the channel its answer will come on. Every job gets a channel of
    // its own, so a test can read the answers in any order, whichever job ends first.
    std::shared_ptr<ow::ResultChannel> submit(const std::string& name, ow::Input input,
                                              std::uint64_t id) {
        auto ch = std::make_shared<ow::ResultChannel>();
        ow::Job job;
        job.context = session.open_context();
        job.reply = ow::Reply(ch);
        job.name = name;
        job.input = std::move(input);
        job.id = id;
        // A refused job is reported here, at its cause. Otherwise the first sign of it would be a
        // wait on the channel that brings nothing.
        EXPECT_TRUE(worker->submit(std::move(job)));
        return ch;
    }
};

// Waits for at most 30 seconds. If no message comes, the failure is recorded and an empty message
// returned, so callers can go on to look at the body without handling a missing value.
ow::ResultMessage wait_for(const std::shared_ptr<ow::ResultChannel>& ch) {
    auto m = ch->recv_for(std::chrono::seconds(30));
    EXPECT_TRUE(m);
    return m ? std::move(*m) : ow::ResultMessage{};
}

TEST(OpenWorker, EachOutcomeKeepsItsKindAndTheWorkerGoesOn) {
    TempDir dir;
    write_file(dir.file("notes.txt"), pdf_with_pages(2));
    write_file(dir.file("gone.pdf"), pdf_with_pages(1));
    auto gate = std::make_shared<Gate>();
    WorkerRun w;
    w.worker = std::move(*ow::OpenWorker::start(Gate::prepare(gate)));

    auto txt = wait_for(w.submit("notes.txt", {ow::Input::FilePath{dir.file("notes.txt")}}, 1));
    EXPECT_EQ(txt.job, 1u);
    auto* prepared = std::get_if<ow::ResultMessage::Prepared>(&txt.body);
    ASSERT_TRUE(prepared) << "the PDF signature wins over the name";
    ASSERT_TRUE(prepared->result);
    EXPECT_EQ(prepared->result->info.pages.size(), 2u);

    fs::remove(dir.file("gone.pdf"));
    auto gone = wait_for(w.submit("gone.pdf", {ow::Input::FilePath{dir.file("gone.pdf")}}, 2));
    ASSERT_TRUE(std::holds_alternative<ow::ResultMessage::ReadFailed>(gone.body));

    // The same notes.txt opened as job 1. Given as a linked path it is refused, so it is the kind
    // of input that decides here and not the contents of the file.
    auto linked =
        wait_for(w.submit("x.txt", {ow::Input::LinkedPath{dir.file("notes.txt")}}, 3));
    ASSERT_TRUE(std::holds_alternative<ow::ResultMessage::LinkRefused>(linked.body));

    // A snapshot that can't be read has its own kind of failure, apart from ReadFailed, so the two
    // can be told differently.
    auto snap = wait_for(w.submit("r.pdf", {ow::Input::Snapshot{nullptr, "k"}}, 4));
    ASSERT_TRUE(std::holds_alternative<ow::ResultMessage::SnapshotFailed>(snap.body));

    // No job is in work at this point, as every one before was waited for. The gate clears the
    // flag when it uses it, so job 5 is the one that throws and job 6 goes through.
    gate->throw_next = true;
    auto boom = wait_for(w.submit("b.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, 5));
    auto* panicked = std::get_if<ow::ResultMessage::Panicked>(&boom.body);
    ASSERT_TRUE(panicked);
    // The exception said "boom". The answer carries a fixed text instead, so an exception's own
    // wording does not reach the user.
    EXPECT_EQ(panicked->text, "opening failed unexpectedly in the background worker");

    // An exception in one job must not take the worker with it: the same handle serves the next
    // job.
    auto next = wait_for(w.submit("c.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(3))}}, 6));
    ASSERT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(next.body));

    // Bytes a reader makes on the worker are prepared as any others; a failed read keeps the
    // name it is told under.
    using Read = quorvant_core::Result<std::vector<std::uint8_t>, std::string>;
    // Must outlive job 7: the reader holds a reference to it and runs on the worker's thread.
    // Waiting for the answer in the same statement ensures that.
    const std::string four = pdf_with_pages(4);
    auto made = wait_for(w.submit(
        "d.pdf", {ow::Input::Read{[&] { return Read(std::vector<std::uint8_t>(four.begin(), four.end())); },
                                  "sub/d.pdf"}},
        7));
    auto* read = std::get_if<ow::ResultMessage::Prepared>(&made.body);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->result);
    EXPECT_EQ(read->result->info.pages.size(), 4u);
    // The bytes come back along with the result, so that what the reader made is not lost. They
    // are compared in full with what it returned.
    ASSERT_TRUE(read->bytes);
    EXPECT_EQ(std::string(read->bytes->begin(), read->bytes->end()), four);
    auto unread = wait_for(w.submit(
        "e.pdf", {ow::Input::Read{[] { return Read(std::unexpected(std::string("damaged"))); },
                                  "sub/e.pdf"}},
        8));
    auto* failed = std::get_if<ow::ResultMessage::ReadFailed>(&unread.body);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "damaged");
    // The job is called "e.pdf" but the failure names "sub/e.pdf", the second field of the Read
    // input.
    EXPECT_EQ(failed->name, "sub/e.pdf");
}

TEST(OpenWorker, DroppingTheHandleClosesTheWaitingChannelsUnanswered) {
    auto gate = std::make_shared<Gate>();
    gate->close();
    WorkerRun w;
    w.worker = std::move(*ow::OpenWorker::start(Gate::prepare(gate)));
    auto running = w.submit("r.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, 1);
    // The first job has to be taken before the handle goes. If it were still waiting, its channel
    // would be closed without an answer too, and the last part of the test would have nothing to
    // receive.
    ASSERT_TRUE(gate->wait_entered(1));
    std::vector<std::shared_ptr<ow::ResultChannel>> waiting;
    for (std::uint64_t i = 2; i <= 4; ++i) {
        waiting.push_back(w.submit("w.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, i));
    }
    w.worker.reset();
    for (auto& ch : waiting) {
        EXPECT_TRUE(ch->closed());
        // Closed and empty: a waiting job gets no message at all, so whoever asked must take a
        // closed channel without a message as the end of that open.
        EXPECT_FALSE(ch->try_recv());
    }
    gate->open();
    // The job already taken still answers.
    auto m = wait_for(running);
    EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(m.body));
    EXPECT_EQ(gate->entered, 1);
}

// Quitting with an idle worker waits for its thread to end: the prepare step it owns is gone
// by the time the handle is. Quitting while a job is held in its read returns at once (the job
// is only let go of once the handle is gone) and the thread ends by itself afterwards.
TEST(OpenWorker, DroppingTheHandleJoinsAnIdleThreadAndLetsABusyOneGo) {
    auto gate = std::make_shared<Gate>();
    {
        WorkerRun w;
        w.worker = std::move(*ow::OpenWorker::start(Gate::prepare(gate)));
        auto done = wait_for(w.submit("a.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, 1));
        ASSERT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(done.body));
        // The count of owners serves as a sign of life. The prepare step holds a copy of the
        // gate's pointer, so while the worker exists the count is above 1, and 1 means that this
        // test's own pointer is the last.
        EXPECT_GT(gate.use_count(), 1) << "the thread holds its prepare step";
        w.worker.reset();
        EXPECT_EQ(gate.use_count(), 1) << "the idle thread ended before the handle was gone";
    }

    gate->close();
    WorkerRun w;
    w.worker = std::move(*ow::OpenWorker::start(Gate::prepare(gate)));
    auto held = w.submit("b.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, 2);
    // The gate counts over its whole life and is used for both halves of the test: a.pdf was entry
    // 1, so b.pdf is entry 2. Waiting for 1 would return at once, before the job was held.
    ASSERT_TRUE(gate->wait_entered(2));
    w.worker.reset();  // would never return if it waited for the held job
    EXPECT_GT(gate.use_count(), 1) << "the busy thread still runs";
    gate->open();
    auto m = wait_for(held);
    EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(m.body));
    // Nobody joins a thread that was let go, so its end can only be polled for: 2000 turns of 5
    // ms, about 10 seconds at most.
    for (int i = 0; i < 2000 && gate.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(gate.use_count(), 1) << "the let-go thread ended by itself";
}

TEST(OpenPath, ADroppedWorkerLeavesEveryWaitingOpenAToast) {
    auto gate = std::make_shared<Gate>();
    TempDir dir;
    for (int i = 0; i < 4; ++i) write_file(dir.file(std::to_string(i) + ".pdf"), pdf_with_pages(1));
    Fixture f;
    f.app->file_seams.prepare = Gate::prepare(gate);
    f.settle();
    gate->close();
    for (int i = 0; i < 4; ++i) f.app->open_path_then(dir.file(std::to_string(i) + ".pdf"), {});
    ASSERT_TRUE(gate->wait_entered(1));
    // Drops the application's own worker while its opens are pending. The frames pumped below then
    // have to clear every entry, whether its job answered or its channel just closed.
    f.app->open_worker.reset();
    gate->open();
    ASSERT_TRUE(pump(f, [&] { return f.app->pending_opens.empty(); }));
    EXPECT_EQ(f.app->docs.size(), 1u) << "the running job still opens";
    // The toast has room for one text, so the one left at the end belongs to 3.pdf, the last file
    // asked for.
    EXPECT_EQ(f.app->toast, "Couldn't open 3.pdf: the background worker stopped");
}

// ---- a slow file holds no other ----

// Holds the prepare step of the files named "slow…" until released, and counts the prepares
// that ended.
struct SlowHold {
    std::mutex m;
    std::condition_variable cv;
    // Stays set once released, unlike the gate's flag, which can be closed again. A "slow" file
    // prepared after that passes straight through.
    bool released = false;
    bool fail_held = false;  // a held prepare fails once released
    // Both only grow. `held` counts the slow files that reached the hold, `finished` the prepares
    // of any file that returned normally; one that throws is not counted there.
    int held = 0, finished = 0;

    static ow::Prepare prepare(std::shared_ptr<SlowHold> self) {
        return [self](const quorvant_engine::open::OpenContext& c, std::string name,
                      std::optional<std::string> path, Bytes bytes,
                      std::optional<std::string> password) {
            if (name.starts_with("slow")) {
                std::unique_lock lock(self->m);
                ++self->held;
                self->cv.notify_all();
                self->cv.wait(lock, [&] { return self->released; });
                // Thrown with the lock held; unwinding releases it. The count of finished prepares
                // is skipped on this way out.
                if (self->fail_held) throw std::runtime_error("held and failed");
            }
            // The lock ended with the block above, so files are prepared side by side. If it were
            // kept, one slow file would hold up every other and defeat what these tests look for.
            auto r = c.prepare_open(std::move(name), std::move(path), std::move(bytes),
                                    std::move(password));
            std::lock_guard lock(self->m);
            ++self->finished;
            self->cv.notify_all();
            return r;
        };
    }
    // Counts arrivals, not the files held at this moment, so wait_held(2) needs two slow files to
    // have come in since the start.
    bool wait_held(int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return held >= n; });
    }
    void release() {
        {
            // Set under the mutex, so that a prepare which has just checked the flag and is about
            // to sleep can't miss the change and wait for good.
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    }
    int finished_now() {
        std::lock_guard lock(m);
        return finished;
    }
    int held_now() {
        std::lock_guard lock(m);
        return held;
    }
};

// Waits for the channel to close, its message read if one came (at most ~30 s).
bool closes_unanswered(const std::shared_ptr<ow::ResultChannel>& ch) {
    for (int i = 0; i < 3000; ++i) {
        // The order of these two reads matters. Once the channel was seen closed nothing more can
        // be sent, so finding it empty afterwards is final. Read the other way round, a message
        // that arrived between the two would be missed.
        const bool closed = ch->closed();
        if (ch->try_recv()) return false;
        if (closed) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Running out of time gives the same result as an answer, so a check for true fails in either
    // case.
    return false;
}

TEST(OpenWorker, AJobInWorkHoldsNoLaterOneAndACancelledOneAnswersNothing) {
    auto hold = std::make_shared<SlowHold>();
    WorkerRun w;
    w.worker = std::move(*ow::OpenWorker::start(SlowHold::prepare(hold)));
    // Two slow files in work at once, then quick ones: every quick one answers while both
    // slow ones are still held.
    std::vector<std::shared_ptr<ow::JobState>> states;
    std::vector<std::shared_ptr<ow::ResultChannel>> slow;
    for (std::uint64_t id = 1; id <= 2; ++id) {
        auto ch = std::make_shared<ow::ResultChannel>();
        ow::Job job;
        job.context = w.session.open_context();
        job.reply = ow::Reply(ch);
        job.name = "slow" + std::to_string(id) + ".pdf";
        job.input = {ow::Input::Bytes{bytes_of(pdf_with_pages(2))}};
        job.id = id;
        // The job is built by hand here, not by WorkerRun::submit, because the test needs its
        // shared state. It must be copied out before the job is moved into the worker.
        states.push_back(job.state);
        ASSERT_TRUE(w.worker->submit(std::move(job)));
        slow.push_back(ch);
        // Waiting after each submit proves that the second slow file came into work while the
        // first was still held, so the two are not simply taken one after the other.
        ASSERT_TRUE(hold->wait_held(static_cast<int>(id)));
    }
    for (std::uint64_t id = 3; id <= 4; ++id) {
        auto quick = wait_for(w.submit("quick.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(3))}}, id));
        EXPECT_EQ(quick.job, id);
        auto* prepared = std::get_if<ow::ResultMessage::Prepared>(&quick.body);
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(prepared->result);
        EXPECT_EQ(prepared->result->info.pages.size(), 3u);
    }
    for (const auto& ch : slow) {
        EXPECT_FALSE(ch->closed()) << "the slow files are still in work";
    }
    EXPECT_TRUE(states[0]->started);
    // A share below zero means that none is known. The application's state report shows such an
    // open with a progress of null.
    EXPECT_LT(states[0]->fraction.load(), 0.0f) << "the open reports no share";
    // The first is cancelled while in work: it ends without an answer; the second answers.
    states[0]->cancelled = true;
    hold->release();
    EXPECT_TRUE(closes_unanswered(slow[0]));
    auto second = wait_for(slow[1]);
    EXPECT_EQ(second.job, 2u);
    EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(second.body));
    // Cancelling an id the worker no longer holds changes nothing.
    w.worker->cancel(1);
    w.worker->cancel(99);
    // One more job through the same handle shows that neither the cancelled job nor the unknown
    // ids harmed the worker.
    auto after = wait_for(w.submit("after.pdf", {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, 5));
    EXPECT_EQ(after.job, 5u);
}

// Jobs queued together while one thread waits for work: that thread takes one of them, so every
// further job gets a thread of its own, and a quick job queued behind held ones answers while
// they are all in work (four at once: the first held job, the burst's held ones, the quick one).
TEST(OpenWorker, JobsQueuedTogetherBesideOneWaitingThreadEachGetAThread) {
    for (const int held_in_burst : {1, 2}) {
        SCOPED_TRACE(fmt::format("{} held job(s) before the quick one", held_in_burst));
        auto hold = std::make_shared<SlowHold>();
        WorkerRun w;
        w.worker = std::move(*ow::OpenWorker::start(SlowHold::prepare(hold)));
        std::uint64_t id = 0;
        std::vector<std::shared_ptr<ow::ResultChannel>> held;
        // Raises the id before sending, so after each call `id` is that of the job just sent. That
        // is why it is copied for the quick job. With two held jobs in the burst they run: slow1
        // is 1, between is 2, slow2 and slow3 are 3 and 4, quick is 5.
        auto submit = [&](const std::string& name) {
            ++id;
            return w.submit(name, {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}}, id);
        };
        held.push_back(submit("slow1.pdf"));
        ASSERT_TRUE(hold->wait_held(1));
        // A quick job in between leaves the thread that took it waiting for the next one,
        // within its hand-off time, so that it can take only one of the jobs that follow.
        const auto between = wait_for(submit("between.pdf"));
        ASSERT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(between.body));
        // The answer is sent before the thread goes back to waiting for work. The pause gives it
        // time to get there, or the burst might find no waiting thread and the case would not be
        // met.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < held_in_burst; ++i) held.push_back(submit(fmt::format("slow{}.pdf", i + 2)));
        const auto quick = submit("quick.pdf");
        const std::uint64_t quick_id = id;
        // If the waiting thread were counted as free for every job of the burst, the quick one
        // could be left queued behind a held file, and this wait would run out.
        const auto answer = wait_for(quick);
        EXPECT_EQ(answer.job, quick_id) << "the quick job answered while the held ones are in work";
        EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(answer.body));
        EXPECT_TRUE(hold->wait_held(1 + held_in_burst)) << "every held job is in work";
        // The answer came while no held job had ended, so it did not come from a thread that a
        // finished job had freed.
        for (const auto& ch : held) EXPECT_FALSE(ch->closed());
        hold->release();
        for (const auto& ch : held) {
            EXPECT_TRUE(std::holds_alternative<ow::ResultMessage::Prepared>(wait_for(ch).body));
        }
    }
}

// Cancel of a job in work reaches the one part of an open that can stop early, a dynamic
// form's layout: the open sees the window's flag and sees it set.
TEST(OpenWorker, CancelInWorkReachesTheOpensOwnStop) {
    auto seen = std::make_shared<std::atomic<int>>(0);  // 1: a flag was given; 2: it was set
    WorkerRun w;
    w.worker = std::move(*ow::OpenWorker::start(
        [seen](const quorvant_engine::open::OpenContext& c, std::string name, std::optional<std::string> path,
               Bytes bytes, std::optional<std::string> password) {
            // Without a flag `seen` stays 0, and the test fails at its wait for 1 instead of
            // passing by accident.
            if (c.xfa_layout.cancel) {
                *seen = 1;
                // Stands in for the long layout: it polls the flag for at most 2000 turns of 10
                // ms, about 20 seconds, so that a cancel which never arrives ends in a failure and
                // not in a hang.
                for (int i = 0; i < 2000 && !c.xfa_layout.cancel->load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (c.xfa_layout.cancel->load()) *seen = 2;
            }
            // The prepare step still runs to its end after the cancel. Whatever it returns, the
            // channel has to close without a message.
            return c.prepare_open(std::move(name), std::move(path), std::move(bytes), std::move(password));
        }));
    auto ch = std::make_shared<ow::ResultChannel>();
    ow::Job job;
    job.context = w.session.open_context();
    job.reply = ow::Reply(ch);
    job.name = "form.pdf";
    job.input = {ow::Input::Bytes{bytes_of(pdf_with_pages(1))}};
    job.id = 1;
    // The state is shared between the job and whoever asked, and it is the way to cancel. It is
    // copied before the job is moved away.
    const auto state = job.state;
    ASSERT_TRUE(w.worker->submit(std::move(job)));
    for (int i = 0; i < 2000 && *seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(seen->load(), 1) << "the open was given the job's cancel flag";
    // Sent only after the open has seen its flag. A cancel that came earlier could end the job
    // before its prepare step ran, and `seen` would never reach 2.
    state->cancelled = true;
    EXPECT_TRUE(closes_unanswered(ch));
    EXPECT_EQ(seen->load(), 2) << "the open saw the cancel";
}

TEST(OpenPath, ASecondFileOpensWhileTheFirstIsInWorkAndCancelEndsTheFirst) {
    TempDir dir;
    write_file(dir.file("slow.pdf"), pdf_with_pages(2));
    write_file(dir.file("quick.pdf"), pdf_with_pages(1));
    auto hold = std::make_shared<SlowHold>();
    Fixture f;
    f.app->file_seams.prepare = SlowHold::prepare(hold);
    f.settle();
    ASSERT_EQ(f.app->open_path_then(dir.file("slow.pdf"), kFollowUp), OpenOutcome::Pending);
    ASSERT_TRUE(hold->wait_held(1));
    ASSERT_EQ(f.app->open_path_then(dir.file("quick.pdf"), std::nullopt), OpenOutcome::Pending);
    // The state report lists both while the first is held.
    const json pending = f.app->state()["pending_opens"];
    // Entries stand in the order in which the files were asked for, so the held file comes first.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0]["name"], "slow.pdf");
    EXPECT_EQ(pending[0]["path"], dir.file("slow.pdf"));
    EXPECT_EQ(pending[0]["progress"], nullptr) << "the open reports no share";
    EXPECT_EQ(pending[0]["started"], true);
    EXPECT_EQ(pending[1]["name"], "quick.pdf");

    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1; }))
        << "the second file waited behind the first";
    ASSERT_TRUE(f.app->tab_document(0));
    EXPECT_EQ(f.app->tab_document(0)->name, "quick.pdf");
    ASSERT_EQ(f.app->pending_opens.size(), 1u);
    EXPECT_EQ(f.app->pending_opens[0].name, "slow.pdf");

    // Its row: the name, "Opening…" and a Cancel that names the file.
    f.step();
    const auto& tree = f.h->tree();
    EXPECT_TRUE(tree.find(qt::Role::Label, "slow.pdf"));
    EXPECT_TRUE(tree.find(qt::Role::Label, "Opening\u2026"));
    const auto* bar = tree.find(qt::Role::ProgressIndicator, "slow.pdf");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->value) << "no share to show";
    // The window may show other buttons labelled "Cancel", so the label alone is not enough: the
    // right one carries the file's name as its description.
    const qt::AccessNode* cancel = nullptr;
    for (const auto* n : tree.find_by_label("Cancel")) {
        if (n->role == qt::Role::Button && n->description == "slow.pdf") cancel = n;
    }
    ASSERT_TRUE(cancel);
    // The click is delivered to the window and takes effect in the step that follows. One more
    // step is then needed for a tree drawn without the row.
    f.h->act(cancel->id, qt::AccessAction::Click);
    f.step();
    EXPECT_TRUE(f.app->pending_opens.empty());
    EXPECT_EQ(f.app->state()["pending_opens"], json::array());
    f.step();
    EXPECT_FALSE(f.h->tree().find(qt::Role::Label, "Opening\u2026")) << "the row is gone";

    // The held open ends later: nothing of it is adopted or told, and the other tab stays.
    hold->release();
    // Two prepares have ended, quick.pdf and the cancelled slow.pdf. Only from here on is there a
    // late result that could wrongly be taken in, and the frames that follow give it the chance.
    ASSERT_TRUE(pump(f, [&] { return hold->finished_now() == 2; }));
    for (int i = 0; i < 20; ++i) f.step();
    EXPECT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(f.app->tab_document(0)->name, "quick.pdf");
    EXPECT_TRUE(f.seen.executed.empty()) << "the cancelled open's follow-up never runs";
    // The streamed part is evaluated only when the check fails, that is, when there is a toast to
    // show.
    EXPECT_FALSE(f.app->toast) << *f.app->toast;
    // The same file opens again afterwards.
    ASSERT_EQ(f.app->open_path_then(dir.file("slow.pdf"), std::nullopt), OpenOutcome::Pending);
    // The hold is still released, so slow.pdf is not stopped a second time.
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 2; }));
    EXPECT_FALSE(f.app->cancel_open(12345)) << "no such open";
}

// ---- files asked for together ----

// The ways several files are asked for at once once the window runs: each opens "slow.pdf"
// (held in its prepare step), "b.pdf" and "c.pdf", in that order.
struct TogetherPath {
    const char* name;
    // Makes the request on a window that has settled and returns while the files are still
    // opening; the caller has to pump. An ASSERT inside ends this function alone, not the test
    // that called it.
    std::function<void(Fixture&, const TempDir&)> ask;
};

// The order carries meaning: the first file is the one SlowHold stops, and write_together gives
// file i a length of i + 1 pages, so the files have 1, 2 and 3.
const std::vector<std::string> kTogether{"slow.pdf", "b.pdf", "c.pdf"};

// Callers rely on the order of this list. front() is the dialog's selection, used where one way of
// asking is enough, and the last entry is the recovery, which the image test takes off the end.
std::vector<TogetherPath> together_paths(const std::vector<std::string>& names = kTogether) {
    // Takes the names by copy, because the functions returned here are called after the parameter
    // may be gone.
    auto paths = [names](const TempDir& dir) {
        std::vector<std::string> out;
        for (const auto& n : names) out.push_back(dir.file(n));
        return out;
    };
    return {
        {"a selection in the open dialog",
         [paths](Fixture& f, const TempDir& dir) {
             // Stands in for the user's choice, so pick() gets its files without a real dialog.
             f.app->pickers.preset = paths(dir);
             f.app->pick(std::nullopt);
         }},
        {"a drop of several files",
         [paths, names](Fixture& f, const TempDir& dir) {
             // The window reports a drop in one pass; the application holds it for a frame.
             qt::RawInput raw;
             for (const auto& p : paths(dir)) raw.dropped_files.push_back({p});
             // The first call takes the files out of the input. The second, with an empty input,
             // puts them into `next`, which is what the count below checks.
             f.app->raw_input_hook(f.h->ctx(), raw);
             qt::RawInput next;
             f.app->raw_input_hook(f.h->ctx(), next);
             ASSERT_EQ(next.dropped_files.size(), names.size());
             // This frame is driven by hand, because the input it has to receive is the one the
             // hook has just filled.
             f.h->ctx().begin_pass(std::move(next));
             f.app->logic(f.h->ctx());
             f.app->ui(f.h->ctx().root_ui());
             f.h->ctx().end_pass();
         }},
        {"a command line handed to the running window",
         [paths](Fixture& f, const TempDir& dir) {
             auto queued = std::make_shared<std::vector<quorvant_ui::app::system_events::Event>>();
             queued->push_back(quorvant_ui::app::system_events::OpenDocuments{paths(dir), {}});
             // The drain may be asked again on later frames. Exchanging the queue for an empty one
             // delivers the request once; the shared pointer keeps the queue alive after this
             // function returns.
             f.app->set_event_drain([queued] { return std::exchange(*queued, {}); });
         }},
        {"a recovery of several snapshots",
         [](Fixture& f, const TempDir& dir) {
             const fs::path folder = fs::path(dir.path()) / "Recovery";
             rc::RecoveryStore store(folder);
             std::vector<std::string> keys;
             // Uses the fixed list and not `names`, so this way of asking fits the default files
             // only.
             for (std::size_t i = 0; i < kTogether.size(); ++i) {
                 rc::RecoveryMeta m;
                 m.key = fmt::format("5-5-{}", i);
                 m.name = kTogether[i];
                 m.saved_at = 1000;
                 const std::string bytes = quorvant_testkit::read_file(dir.file(kTogether[i]));
                 ASSERT_TRUE(store.write(m, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
                 keys.push_back(m.key);
             }
             // The snapshots are written first through a store of the test's own. The application
             // then gets a second store on the same folder and finds them there.
             f.app->enable_recovery(rc::RecoveryStore(folder));
             f.app->dialog.reset();
             f.app->recover(keys);
         }},
    };
}

std::vector<std::string> tab_names(Fixture& f) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < f.app->docs.size(); ++i) {
        const auto* d = f.app->tab_document(i);
        out.push_back(d ? d->name : "?");
    }
    return out;
}

// Whether the open of `name` has answered (its channel closed) or already became a tab.
bool answered(Fixture& f, const std::string& name) {
    // An open that is still pending is judged by its channel, before any tab is looked at. One
    // that is neither pending nor a tab gives false, so a file that failed or was cancelled never
    // counts as answered here.
    for (const auto& p : f.app->pending_opens) {
        if (p.name == name) return p.rx->closed();
    }
    const auto tabs = tab_names(f);
    return std::find(tabs.begin(), tabs.end(), name) != tabs.end();
}

void write_together(const TempDir& dir) {
    for (std::size_t i = 0; i < kTogether.size(); ++i) {
        write_file(dir.file(kTogether[i]), pdf_with_pages(static_cast<int>(i) + 1));
    }
}

// The first file of the request ends last (held until the others have answered): the tabs
// still come in the order asked, and the last one asked has the focus.
TEST(OpenTogether, TabsComeInTheOrderAskedWhicheverOpenEndsFirst) {
    for (const auto& path : together_paths()) {
        SCOPED_TRACE(path.name);
        TempDir dir;
        write_together(dir);
        auto hold = std::make_shared<SlowHold>();
        Fixture f;
        f.app->file_seams.prepare = SlowHold::prepare(hold);
        f.settle();
        path.ask(f, dir);
        ASSERT_TRUE(pump(f, [&] { return hold->held_now() == 1; }));
        ASSERT_TRUE(pump(f, [&] { return answered(f, "b.pdf") && answered(f, "c.pdf"); }))
            << "the later files open while the first is in work";
        // The others have answered, so a wrong early tab would come within a frame or so. Five
        // frames give it room before the check that there is none.
        for (int i = 0; i < 5; ++i) f.step();
        EXPECT_EQ(tab_names(f), std::vector<std::string>{}) << "no tab before the first's";
        // An answered open that waits for its turn stays in pending_opens, so the user still sees
        // it, and it can still be cancelled.
        EXPECT_EQ(f.app->pending_opens.size(), kTogether.size()) << "each keeps its row";
        hold->release();
        ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == kTogether.size(); }));
        EXPECT_EQ(tab_names(f), kTogether);
        // Focus goes to the last file of the request, index 2 of 3, although the first file was
        // the last to finish.
        EXPECT_EQ(f.app->active, kTogether.size() - 1);
        EXPECT_TRUE(f.app->pending_opens.empty());
        EXPECT_FALSE(f.app->toast) << *f.app->toast;
    }
}

// A first open that is cancelled, fails or asks for its password holds none of the others;
// a file asked for on its own never waits for a request it is not part of.
TEST(OpenTogether, AnOpenThatEndsWithoutATabHoldsNoneOfTheRest) {
    enum class End { Cancelled, Failed, AsksPassword };
    struct Row {
        const char* name;
        End end;
    };
    const Row rows[] = {
        {"cancelled", End::Cancelled},
        {"failed", End::Failed},
        {"asks for its password", End::AsksPassword},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_together(dir);
        // SlowHold picks its files by name, so the protected copy has to be called slow.pdf as
        // well. It is written under another name first and then moved over the plain one.
        if (row.end == End::AsksPassword) {
            const std::string locked = encrypt(dir, "slow.pdf", "locked.pdf", "user", "owner");
            fs::rename(locked, dir.file("slow.pdf"));
        }
        auto hold = std::make_shared<SlowHold>();
        // Set before the window asks for anything, because the prepare step reads it as soon as it
        // is released.
        hold->fail_held = row.end == End::Failed;
        Fixture f;
        f.app->file_seams.prepare = SlowHold::prepare(hold);
        f.settle();
        together_paths().front().ask(f, dir);
        ASSERT_TRUE(pump(f, [&] { return hold->held_now() == 1; }));
        ASSERT_TRUE(pump(f, [&] { return answered(f, "b.pdf") && answered(f, "c.pdf"); }));
        if (row.end == End::Cancelled) {
            // Pending opens stand in the order asked, so the front one is slow.pdf.
            ASSERT_TRUE(f.app->cancel_open(f.app->pending_opens.front().job));
            // Here the others must open before the release: the cancel alone frees their place.
            // The other two endings can't show until the held step has run, so those release
            // first.
            ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 2; }))
                << "the rest open while the cancelled one is still in work";
            hold->release();
        } else {
            hold->release();
            // An open that ends in a password prompt leaves pending_opens too, so the same wait
            // serves for the failure and for the prompt.
            ASSERT_TRUE(pump(f, [&] { return f.app->pending_opens.empty(); }));
        }
        EXPECT_EQ(tab_names(f), (std::vector<std::string>{"b.pdf", "c.pdf"}));
        EXPECT_TRUE(f.app->pending_opens.empty());
        if (row.end == End::Failed) {
            ASSERT_TRUE(f.app->toast);
            EXPECT_NE(f.app->toast->find("slow.pdf"), std::string::npos) << *f.app->toast;
        }
        if (row.end == End::AsksPassword) {
            ASSERT_TRUE(f.app->password_prompt);
            EXPECT_EQ(f.app->password_prompt->name, "slow.pdf");
        }
    }
    // A file asked for alone while a request's first file is in work opens at once.
    TempDir dir;
    write_together(dir);
    write_file(dir.file("alone.pdf"), pdf_with_pages(4));
    auto hold = std::make_shared<SlowHold>();
    Fixture f;
    f.app->file_seams.prepare = SlowHold::prepare(hold);
    f.settle();
    together_paths().front().ask(f, dir);
    ASSERT_TRUE(pump(f, [&] { return hold->held_now() == 1; }));
    ASSERT_EQ(f.app->open_path_then(dir.file("alone.pdf"), std::nullopt), OpenOutcome::Pending);
    // b.pdf and c.pdf are still kept back by slow.pdf, so the single tab can only be the file
    // asked for alone.
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1; }));
    EXPECT_EQ(tab_names(f), (std::vector<std::string>{"alone.pdf"}));
    hold->release();
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 4; }));
    // The order asked holds within a request, not between requests: alone.pdf came later but is
    // first, and the three others follow in their own order.
    EXPECT_EQ(tab_names(f), (std::vector<std::string>{"alone.pdf", "slow.pdf", "b.pdf", "c.pdf"}));
}

// An image asked for first is converted on a file job after the worker answered; its tab
// still comes before those of the PDFs asked for after it, however long the conversion takes.
// A conversion that ends without a tab (damaged, or cancelled from its progress line) holds
// none of them.
TEST(OpenTogether, AnImageConvertedOnAFileJobKeepsItsPlaceInTheRequest) {
    enum class End { Converted, Damaged, Cancelled };
    struct Row {
        const char* name;
        End end;
        std::vector<std::string> tabs;
    };
    const Row rows[] = {
        {"converted", End::Converted, {"photo.pdf", "b.pdf", "c.pdf"}},
        {"damaged", End::Damaged, {"b.pdf", "c.pdf"}},
        {"cancelled", End::Cancelled, {"b.pdf", "c.pdf"}},
    };
    const std::vector<std::string> names{"photo.png", "b.pdf", "c.pdf"};
    // The recovery path is left out: snapshots are PDFs.
    auto paths = together_paths(names);
    paths.pop_back();
    for (const auto& row : rows) {
        for (const auto& path : paths) {
            SCOPED_TRACE(std::string(row.name) + ", " + path.name);
            TempDir dir;
            // A picture of 6 by 4 pixels with 4 bytes each, 96 bytes in all.
            auto png = quorvant_ui::workflows::create_ui::png_from_rgba(
                6, 4, std::vector<std::uint8_t>(6 * 4 * 4, 0x80));
            ASSERT_TRUE(png) << png.error();
            // The first 40 bytes still hold the PNG signature (8) and the whole header chunk (25),
            // 33 together, and end inside the next chunk. The file still looks like an image but
            // can't be decoded.
            if (row.end == End::Damaged) png->resize(40);
            write_file(dir.file("photo.png"), std::string(png->begin(), png->end()));
            write_file(dir.file("b.pdf"), pdf_with_pages(2));
            write_file(dir.file("c.pdf"), pdf_with_pages(3));
            Fixture f;
            std::vector<std::function<void()>> held;
            // Keeps each file job instead of running it, so the conversion takes place when the
            // test calls it, on the test's own thread.
            f.app->services().run_file_job = [&held](std::function<void()> w) {
                held.push_back(std::move(w));
            };
            f.settle();
            path.ask(f, dir);
            ASSERT_TRUE(pump(f, [&] {
                // Exactly one job: the image went on to be converted, while the two PDFs needed no
                // file job.
                return held.size() == 1 && answered(f, "b.pdf") && answered(f, "c.pdf");
            })) << "the PDFs answer while the image's conversion is held";
            for (int i = 0; i < 5; ++i) f.step();
            EXPECT_EQ(tab_names(f), std::vector<std::string>{}) << "no tab before the image's";
            if (row.end == End::Cancelled) {
                // The held work itself is not removed by this and still runs in the loop below.
                // Its late result must then add no tab and raise no toast.
                f.app->cancel_file_jobs();
                ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 2; }))
                    << "the PDFs open while the cancelled work is still held";
            }
            for (auto& w : held) w();
            held.clear();
            ASSERT_TRUE(pump(f, [&] { return f.app->pending_opens.empty(); }));
            for (int i = 0; i < 5; ++i) f.step();
            EXPECT_EQ(tab_names(f), row.tabs);
            EXPECT_EQ(f.app->active, row.tabs.size() - 1);
            if (row.end == End::Damaged) {
                ASSERT_TRUE(f.app->toast);
                EXPECT_NE(f.app->toast->find("photo.png"), std::string::npos) << *f.app->toast;
            } else {
                EXPECT_FALSE(f.app->toast) << *f.app->toast;
            }
        }
    }
}

// ---- passwords ----

TEST(Passwords, WrongThenRightKeepsTheFollowUpAndNeverRereadsTheFile) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(4));
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "user", "owner");
    // This gate is never closed. It is here for its list of passwords, one for each prepare.
    auto gate = std::make_shared<Gate>();
    Fixture f;
    f.app->file_seams.prepare = Gate::prepare(gate);
    f.settle();
    ASSERT_EQ(f.app->open_path_then(locked, kFollowUp), OpenOutcome::Pending);
    ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
    EXPECT_FALSE(f.app->password_prompt->error);
    EXPECT_EQ(f.app->password_prompt->path, locked);
    // The file is gone: a retry must use the bytes already read.
    fs::remove(locked);
    f.app->submit_password(std::string("wrong"));
    // The prompt goes down as soon as a password is sent, so the wait after this can't be
    // satisfied by the old one.
    EXPECT_FALSE(f.app->password_prompt);
    ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
    EXPECT_EQ(f.app->password_prompt->error, "Incorrect password. Try again.");
    EXPECT_TRUE(f.seen.executed.empty());
    f.app->submit_password(std::string("user"));
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1; }));
    EXPECT_FALSE(f.app->password_prompt);
    EXPECT_EQ(f.seen.executed, (std::vector<std::string>{std::string(kFollowUp)}));
    // One prepare for each try: the first without a password, which found that the file needs one,
    // then the wrong one and the right one, each passed on unchanged.
    EXPECT_EQ(gate->passwords, (std::vector<std::optional<std::string>>{
                                   std::nullopt, std::string("wrong"), std::string("user")}));
    ASSERT_EQ(f.app->recent.size(), 1u);
    EXPECT_EQ(f.app->recent[0].path, locked);
}

TEST(Passwords, AnEmptyPasswordIsAPasswordAndCancelKeepsTheRecovery) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(1));
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "user", "owner");
    auto gate = std::make_shared<Gate>();
    Fixture f;
    f.app->file_seams.prepare = Gate::prepare(gate);
    f.settle();
    f.app->open_path_then(locked, std::nullopt);
    ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
    // An empty string is a password to be tried, and it reaches the prepare step. No value at all,
    // as used further down, means that the user cancelled.
    f.app->submit_password(std::string());
    ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
    EXPECT_EQ(gate->passwords.back(), std::string());
    EXPECT_EQ(f.app->password_prompt->error, "Incorrect password. Try again.");
    // Makes the prompt look like that of a recovered snapshot. Cancelling must then put the
    // snapshot back among the offers, or the user's work would be out of reach.
    f.app->password_prompt->recovery = quorvant_ui::app::RecoveryMeta{.name = "snap"};
    f.app->submit_password(std::nullopt);
    EXPECT_FALSE(f.app->password_prompt);
    ASSERT_EQ(f.app->recovery_offers.size(), 1u);
    EXPECT_EQ(f.app->recovery_offers[0].name, "snap");
    f.step();
    EXPECT_TRUE(f.app->docs.empty());
}

TEST(Passwords, BeforeTheFirstFrameTheFollowUpWaitsInThePrompt) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(2));
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "user", "owner");
    Fixture f;
    EXPECT_EQ(f.app->open_path_then(locked, kFollowUp), OpenOutcome::Opened);
    ASSERT_TRUE(f.app->password_prompt);
    EXPECT_EQ(f.app->password_prompt->follow_up, kFollowUp);
    // No pumping is needed: before the first frame every password is tried within the call, and
    // the next prompt or the document is there when it returns.
    f.app->submit_password(std::string("nope"));
    ASSERT_TRUE(f.app->password_prompt);
    EXPECT_EQ(f.app->password_prompt->error, "Incorrect password. Try again.");
    // A wrong password makes a new prompt, and the follow-up has to be carried over to it or it
    // would be lost with the old one.
    EXPECT_EQ(f.app->password_prompt->follow_up, kFollowUp);
    f.app->submit_password(std::string("user"));
    EXPECT_FALSE(f.app->password_prompt);
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(f.seen.executed, (std::vector<std::string>{std::string(kFollowUp)}));
}

// Two protected files named at launch, a plain one between them: the prompts come one at a
// time, each naming its file, the second once the first was answered (even wrongly, then
// rightly) or cancelled, and every file that can open opens.
TEST(Passwords, TwoProtectedFilesAtLaunchAreAskedForInTurn) {
    for (const bool cancel_first : {false, true}) {
        SCOPED_TRACE(cancel_first ? "the first cancelled" : "both answered");
        TempDir dir;
        write_file(dir.file("plain.pdf"), pdf_with_pages(2));
        // Each file has its own password, so the answer to the first prompt can't open the second
        // file by accident.
        const auto one = encrypt(dir, "plain.pdf", "one.pdf", "first", "owner1");
        const auto two = encrypt(dir, "plain.pdf", "two.pdf", "second", "owner2");
        Fixture f;
        EXPECT_EQ(f.app->open_path_then(one, std::nullopt), OpenOutcome::Opened);
        EXPECT_EQ(f.app->open_path_then(dir.file("plain.pdf"), std::nullopt), OpenOutcome::Opened);
        // Opened again, though this file has no tab and its prompt is not even showing: it waits
        // in queued_password_prompts behind that of one.pdf.
        EXPECT_EQ(f.app->open_path_then(two, kFollowUp), OpenOutcome::Opened);
        ASSERT_EQ(f.app->docs.size(), 1u) << "the plain file opened";
        ASSERT_TRUE(f.app->password_prompt);
        EXPECT_EQ(f.app->password_prompt->path, one) << "the first file is asked for first";
        ASSERT_EQ(f.app->queued_password_prompts.size(), 1u);
        if (cancel_first) {
            f.app->submit_password(std::nullopt);
        } else {
            f.app->submit_password(std::string("wrong"));
            ASSERT_TRUE(f.app->password_prompt);
            EXPECT_EQ(f.app->password_prompt->path, one) << "a wrong password asks again first";
            EXPECT_EQ(f.app->password_prompt->error, "Incorrect password. Try again.");
            f.app->submit_password(std::string("first"));
        }
        // The second prompt comes up within the call that settled the first, with no frame between
        // them, and it carries no error over from the earlier file.
        ASSERT_TRUE(f.app->password_prompt);
        EXPECT_EQ(f.app->password_prompt->path, two);
        EXPECT_FALSE(f.app->password_prompt->error);
        EXPECT_EQ(f.app->password_prompt->follow_up, kFollowUp);
        EXPECT_TRUE(f.app->queued_password_prompts.empty());
        f.app->submit_password(std::string("second"));
        EXPECT_FALSE(f.app->password_prompt);
        // The plain file and two.pdf make two; one.pdf is the third when its prompt was answered
        // and not cancelled.
        EXPECT_EQ(f.app->docs.size(), cancel_first ? 2u : 3u);
        EXPECT_EQ(f.seen.executed, (std::vector<std::string>{std::string(kFollowUp)}));
    }
}

// The same through the open worker: the second answer waits behind the first prompt.
TEST(Passwords, TwoProtectedFilesOnTheWorkerAreAskedForInTurn) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(2));
    const auto one = encrypt(dir, "plain.pdf", "one.pdf", "first", "owner1");
    const auto two = encrypt(dir, "plain.pdf", "two.pdf", "second", "owner2");
    Fixture f;
    f.settle();
    f.app->open_path_then(one, std::nullopt);
    f.app->open_path_then(two, std::nullopt);
    // The first answer raises its prompt; the second file's answer waits behind that modal
    // prompt and is taken in only once the first has been answered.
    ASSERT_TRUE(pump(f, [&] { return f.app->password_prompt.has_value(); }));
    EXPECT_EQ(f.app->password_prompt->path, one);
    f.app->submit_password(std::string("first"));
    ASSERT_TRUE(pump(f, [&] {
        // Both conditions must hold in the same frame: one.pdf has become a tab and the prompt has
        // moved on to two.pdf. Checking for a prompt alone would not show whose it is.
        return f.app->docs.size() == 1 && f.app->password_prompt &&
               f.app->password_prompt->path == two;
    })) << "the second file is asked for once the first has opened";
    f.app->submit_password(std::string("second"));
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 2; }));
    EXPECT_FALSE(f.app->password_prompt);
    EXPECT_TRUE(f.app->queued_password_prompts.empty());
}

TEST(Passwords, ThePermissionsPasswordLiftsRestrictions) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(2));
    write_file(dir.file("other.pdf"), pdf_with_pages(1));
    // With an empty user password the file opens without asking but with its restrictions in
    // force. "owner" is the password that lifts them.
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "", "owner", true);
    Fixture f;
    ASSERT_EQ(f.app->open_path_then(locked, std::nullopt), OpenOutcome::Opened);
    ASSERT_EQ(f.app->docs.size(), 1u) << "an empty user password opens without asking";
    f.settle();

    f.app->request_unlock(kFollowUp);
    ASSERT_TRUE(f.app->unlock_prompt);
    EXPECT_EQ(f.app->unlock_prompt->name, "locked.pdf");
    f.app->unlock_prompt->typed = "bad";
    // The password is passed as an argument, while `typed` is the text in the prompt's field. A
    // wrong one clears the field and keeps the prompt with its command, so the user can try again.
    f.app->submit_unlock(std::string("bad"));
    ASSERT_TRUE(f.app->unlock_prompt);
    EXPECT_EQ(f.app->unlock_prompt->typed, "");
    EXPECT_EQ(f.app->unlock_prompt->error, "Incorrect password. Try again.");
    EXPECT_EQ(f.app->unlock_prompt->command, kFollowUp);
    f.app->submit_unlock(std::string("owner"));
    EXPECT_FALSE(f.app->unlock_prompt);
    EXPECT_EQ(f.seen.executed, (std::vector<std::string>{std::string(kFollowUp)}));

    // A second request replaces the first and its command; after a tab switch the command
    // does not run.
    f.app->request_unlock(kFollowUp);
    // This request has no command, so when the password is accepted nothing runs and the toast
    // tells the user instead.
    f.app->request_unlock(std::nullopt);
    f.app->submit_unlock(std::string("owner"));
    EXPECT_EQ(f.app->toast, "Restrictions lifted");
    f.app->request_unlock(kFollowUp);
    // Opening another document moves the focus away from the one the prompt is for. The password
    // still lifts that document's restrictions, but the command would now act on the wrong tab, so
    // it is left out and the count stays at 1.
    f.open("other.pdf");
    f.app->submit_unlock(std::string("owner"));
    EXPECT_EQ(f.app->toast, "Restrictions lifted");
    EXPECT_EQ(f.seen.executed.size(), 1u);
}

TEST(Passwords, CorpusFilesOpenWithTheirListedPasswords) {
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string file = (corpus / "pdfjs/print_protection.pdf").string();
    if (!fs::exists(file)) GTEST_SKIP() << "corpus missing";
    Fixture f;
    f.app->open_path_then(file, std::nullopt);
    // There would be no prompt to test if the file opened straight away, so that case is skipped
    // and not failed.
    if (f.app->docs.size() == 1) GTEST_SKIP() << "opens without a password";
    ASSERT_TRUE(f.app->password_prompt);
    f.app->submit_password(std::string("password"));
    EXPECT_FALSE(f.app->password_prompt) << f.app->password_prompt->error.value_or("");
    EXPECT_EQ(f.app->docs.size(), 1u);
}

}  // namespace

}  // namespace open_test
