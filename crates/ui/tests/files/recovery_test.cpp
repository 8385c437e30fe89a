// Crash recovery in the application: snapshots of changed documents, the offer at start-up,
// recovering (before the first frame and through the open worker), discarding, and the
// snapshots' end when the work they hold is closed or no longer unsaved.

#include "open_fixture.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/snapshot_writer.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/dialogs/loss_guards.hpp"
#include "quorvant_ui/persist/recovery.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace recovery_test {

namespace {

using namespace files_test;
namespace fs = std::filesystem;
namespace rc = quorvant_ui::persist::recovery;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;

// The snapshot files of a folder (lock files left out), sorted.
std::vector<std::string> snapshot_files(const fs::path& dir) {
    // A folder that does not exist yet gives an empty list, since the error code overload yields
    // an end iterator instead of throwing. Tests rely on this to check that nothing was written.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // Sorting puts a pair's ".json" before its ".pdf", so with a single pair files[0] is the
        // meta and files[1] the snapshot.
        if (!name.starts_with("instance-")) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Leaves instance, file stamp and the encrypted flag at their defaults; a test that needs one sets
// it on the result. The fixed time of 1000 is what tests vary to get a known order of offers.
rc::RecoveryMeta offered(std::string key, std::string name, std::optional<std::string> path) {
    rc::RecoveryMeta m;
    m.key = std::move(key);
    m.name = std::move(name);
    m.path = std::move(path);
    m.saved_at = 1000;
    return m;
}

// Turns page index 0 by a further 90 degrees, so two calls leave it at 180. A failed ASSERT here
// returns only from this helper, and the calling test goes on.
void rotate_first_page(Fixture& f) {
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
}

TEST(RecoveryAutosave, OnePairPerDocumentOverwrittenAndDeletedWhenTheTabCloses) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    write_file(dir.file("a.pdf"), pdf_with_pages(2));
    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    EXPECT_FALSE(f.app->dialog) << "an empty folder offers nothing";
    ASSERT_EQ(f.app->open_path_then(dir.file("a.pdf"), std::nullopt),
              quorvant_ui::app::OpenOutcome::Opened);
    // This call writes before it returns, so the folder can be listed straight after it without
    // waiting for the writer.
    f.app->autosave_now();
    EXPECT_TRUE(snapshot_files(folder).empty()) << "nothing changed yet";

    rotate_first_page(f);
    f.app->autosave_now();
    const auto files = snapshot_files(folder);
    ASSERT_EQ(files.size(), 2u);
    // Cuts the four characters of ".pdf", which turns "100-7-1.pdf" into the key "100-7-1".
    const std::string key = files[1].substr(0, files[1].size() - 4);
    EXPECT_EQ(files[0], key + ".json");
    EXPECT_EQ(files[1], key + ".pdf");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: only the owner may enter the
    // folder, because it holds copies of the user's documents.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string snapshot = (folder / (key + ".pdf")).string();
    EXPECT_EQ(run_tool({"qpdf", "--check", snapshot}).exit_code, 0);
    // The rotation exists only in the open tab, as the file on disk was not saved, so finding it
    // proves that the snapshot holds the edited state.
    EXPECT_NE(run_tool({"qpdf", "--json", snapshot}).out.find("\"/Rotate\": 90"), std::string::npos);
    auto meta = rc::parse_meta(read_file((folder / (key + ".json")).string()));
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->name, "a.pdf");
    EXPECT_EQ(meta->path, dir.file("a.pdf"));
    ASSERT_TRUE(f.app->recovery->lock());
    // The meta names the lock of the copy that wrote it. The same name is compared in the claiming
    // test below, where it keeps another running copy from offering the snapshot.
    EXPECT_EQ(meta->instance, f.app->recovery->lock()->name());

    // A later change overwrites the same pair.
    rotate_first_page(f);
    f.app->autosave_now();
    EXPECT_EQ(snapshot_files(folder), files);
    EXPECT_NE(run_tool({"qpdf", "--json", snapshot}).out.find("\"/Rotate\": 180"),
              std::string::npos);

    // Quitting with the change unsaved keeps it; closing the tab drops it.
    f.app->shutdown_recovery();
    EXPECT_EQ(snapshot_files(folder), files);
    f.app->close_tab(0);
    EXPECT_TRUE(snapshot_files(folder).empty());
    EXPECT_TRUE(f.app->recovery_keys.empty());
}

// The writer thread is held by a job that waits for `open`, so what follows is queued.
struct HeldWriter {
    // Set once, by release(); a second set_value would throw, which is why the destructor first
    // looks at whether done is still valid.
    std::promise<void> open;
    // Written on the thread that runs the job and polled by the constructor, hence atomic.
    std::atomic<bool> holding{false};
    std::future<void> done;

    // Returns only once the job is running and blocking the writer. Without that wait, a write
    // queued by the test could slip in ahead of the job. The call is made from a thread of its
    // own, so the constructor can return while the gate is still shut.
    HeldWriter() {
        done = std::async(std::launch::async, [this] {
            auto gate = open.get_future().share();
            rc::run_after_writes([&] {
                holding = true;
                gate.wait();
            });
        });
        while (!holding) std::this_thread::yield();
    }
    // Covers a test that leaves early on a failed ASSERT. The future of std::async waits for its
    // task when destroyed, so with the gate still shut the test would hang here.
    ~HeldWriter() {
        if (done.valid()) release();
    }
    void release() {
        // Opening the gate must come before get(), which waits for the task to end. get() also
        // makes done invalid, and that is how the destructor knows the release has happened.
        open.set_value();
        done.get();
    }
};

// The typed value of a password field stays out of the snapshot on disk, in its raw bytes and
// in every decoded stream, while the field itself is there.
TEST(RecoveryAutosave, APasswordFieldsValueNeverReachesTheSnapshot) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    write_file(dir.file("form.pdf"), quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [10 10 150 30] /P 3 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    // Made of letters, digits and hyphens only, so neither a PDF string nor JSON has to escape it
    // and a plain search can match it.
    constexpr std::string_view kSecret = "Wq4-snapshot-Secret";
    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    ASSERT_EQ(f.app->open_path_then(dir.file("form.pdf"), std::nullopt),
              quorvant_ui::app::OpenOutcome::Opened);
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::FillIn{
        "pin", quorvant_forms::FieldValue::Text{std::string(kSecret)}}));
    f.app->autosave_now();
    const auto files = snapshot_files(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::string snapshot = (folder / files[1]).string();
    EXPECT_EQ(read_file(snapshot).find(kSecret), std::string::npos);
    const auto json = run_tool({"qpdf", "--json", "--json-stream-data=inline",
                                "--decode-level=all", snapshot});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // Guards against a hollow pass: a snapshot that had lost the whole field would not contain the
    // value either.
    EXPECT_NE(json.out.find("\"u:pin\""), std::string::npos);
    EXPECT_EQ(json.out.find(kSecret), std::string::npos);
}

// Uses HeldWriter to freeze the writer, which makes the moment between queueing a write and its
// reaching the disk last long enough to be checked.
TEST(RecoveryAutosave, TheFrameHandsTheWriteOnAndARemovalWaitsForIt) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    write_file(dir.file("a.pdf"), pdf_with_pages(2));
    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    ASSERT_EQ(f.app->open_path_then(dir.file("a.pdf"), std::nullopt),
              quorvant_ui::app::OpenOutcome::Opened);
    rotate_first_page(f);
    {
        // With the writer busy the frame's autosave still returns, its bookkeeping done.
        HeldWriter held;
        rc::autosave_in_background(*f.app);
        EXPECT_EQ(f.app->recovery_keys.size(), 1u);
        // The change counts as taken care of as soon as the write is queued, not when it is on
        // disk, so the next frame has no reason to queue the same state again.
        EXPECT_TRUE(f.app->tab_document(0)->snapshot_changes == f.app->tab_document(0)->changes);
        EXPECT_TRUE(snapshot_files(folder).empty()) << "nothing was written on this thread";
        // The release has to come before settle_writes, which waits for the queue; with the job
        // still holding the writer it would never return.
        held.release();
        rc::settle_writes();
        EXPECT_EQ(snapshot_files(folder).size(), 2u);
    }
    {
        // A close right after an autosave that has not reached the disk yet: the removal runs
        // after the write, so no snapshot of the closed tab comes back.
        rotate_first_page(f);
        HeldWriter held;
        // The rotation above made the document differ from its last snapshot again, so this call
        // does have a write to queue behind the held job.
        rc::autosave_in_background(*f.app);
        // The gate is opened from a second thread because close_tab may wait for the queued write;
        // releasing after the close on this thread could then block forever. The delay gives the
        // close time to begin while the write is still pending.
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            held.release();
        });
        f.app->close_tab(0);
        // Joined before the block ends, since the thread uses held by reference and destroying a
        // joinable thread terminates the program.
        opener.join();
        rc::settle_writes();
        EXPECT_TRUE(snapshot_files(folder).empty());
        EXPECT_TRUE(f.app->recovery_keys.empty());
    }
}

// Two cases in a row: edits made with no store, and the same edits once a store is there. The
// second shows that a change made before recovery was enabled is still picked up.
TEST(RecoveryAutosave, NoStoreWritesNothingAndAnOrderlyEndWithNothingUnsavedDeletes) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    Fixture f;
    f.open("a.pdf");
    rotate_first_page(f);
    f.app->autosave_now();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(f.app->tab_document(0)->snapshot_changes == f.app->tab_document(0)->changes)
        << "without a store the engine is not asked";

    f.app->enable_recovery(rc::RecoveryStore(folder));
    f.app->autosave_now();
    ASSERT_EQ(snapshot_files(folder).size(), 2u);
    // Undo brings the document back to its saved state, so shutdown deletes the pair. With the
    // change still in place it would keep it, as the first test shows.
    f.app->undo();
    ASSERT_FALSE(f.app->any_unsaved_work());
    f.app->shutdown_recovery();
    EXPECT_TRUE(snapshot_files(folder).empty());
}

TEST(RecoveryOffer, RecoveringBeforeTheFirstFrameOpensAnUnsavedTabOfTheOriginalFile) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    // The test fills the folder through a store of its own, standing in for an earlier run that
    // left two snapshots behind.
    rc::RecoveryStore store(folder);
    const std::string original = dir.file("report.pdf");
    write_file(original, pdf_with_pages(1));
    // Three pages against the original's one, so the page count checked below tells which of the
    // two was opened.
    const std::string snap = pdf_with_pages(3);
    auto meta = offered("100-7-1", "report.pdf", original);
    ASSERT_TRUE(store.write(meta, std::vector<std::uint8_t>(snap.begin(), snap.end())));
    auto other = offered("100-7-2", "notes.pdf", std::nullopt);
    // Older than the other entry's 1000, so report.pdf is expected first in the offers.
    other.saved_at = 900;
    ASSERT_TRUE(store.write(other, std::vector<std::uint8_t>(snap.begin(), snap.end())));

    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, quorvant_ui::app::DialogKind::Recovery);
    ASSERT_EQ(f.app->recovery_offers.size(), 2u);
    EXPECT_EQ(f.app->recovery_offers[0].key, "100-7-1");

    // No frame has run yet, so the document is open when the call returns and no pumping is
    // needed. The unknown key is passed over without stopping the known one.
    f.app->recover({"100-7-1", "no-such-key"});
    ASSERT_EQ(f.app->docs.size(), 1u);
    const auto* doc = f.app->tab_document(0);
    EXPECT_EQ(doc->name, "report.pdf");
    EXPECT_EQ(doc->path, original);
    EXPECT_EQ(doc->info.pages.size(), 3u);
    // The tab counts as unsaved although nothing was edited in this run, because its content
    // differs from the file at its path.
    EXPECT_TRUE(f.app->has_unsaved_work(0));
    ASSERT_EQ(f.app->recovery_offers.size(), 1u);
    EXPECT_EQ(f.app->recovery_offers[0].key, "100-7-2");
    // The tab takes over the snapshot's key, so later autosaves overwrite this pair instead of
    // starting a second one.
    EXPECT_EQ(f.app->recovery_keys.at(f.app->docs[0].doc), "100-7-1");
    EXPECT_TRUE(fs::exists(folder / "100-7-1.pdf")) << "the files belong to the tab now";
    // The first autosave of the recovered tab needs nothing: the snapshot is its content.
    f.app->autosave_now();
    // Two pairs: the recovered tab's and that of notes.pdf, which is still only offered.
    EXPECT_EQ(snapshot_files(folder).size(), 4u);

    // The dialog's Discard takes every entry still listed.
    quorvant_ui::dialogs::Pending p;
    p.recover = false;
    p.close = true;
    quorvant_ui::dialogs::finish_dialog(*f.app, quorvant_ui::app::DialogKind::Recovery, 0, false,
                                        p);
    EXPECT_TRUE(f.app->recovery_offers.empty());
    // Recovering had already taken 100-7-1 off the offers, so the discard cannot reach the files
    // that now belong to the open tab.
    EXPECT_EQ(snapshot_files(folder),
              (std::vector<std::string>{"100-7-1.json", "100-7-1.pdf"}));
}

TEST(RecoveryOffer, AfterTheFirstFrameTheOpenWorkerReadsTheSnapshot) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    rc::RecoveryStore store(folder);
    const std::string snap = pdf_with_pages(2);
    ASSERT_TRUE(store.write(offered("5-5-5", "draft.pdf", std::nullopt),
                            std::vector<std::uint8_t>(snap.begin(), snap.end())));
    // A meta that no longer describes the snapshot is put right when it is recovered.
    write_file((folder / "5-5-5.json").string(), "{damaged");

    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    ASSERT_EQ(f.app->recovery_offers.size(), 1u);
    // With the meta unreadable the snapshot is offered all the same, under its file name;
    // "draft.pdf" stood only in the meta.
    EXPECT_EQ(f.app->recovery_offers[0].name, "5-5-5.pdf");
    // Gets past the first frame. From here on recovering goes through the worker, and its results
    // have to be pumped for.
    f.settle();
    quorvant_ui::dialogs::Pending p;
    p.recover = true;
    p.close = true;
    quorvant_ui::dialogs::finish_dialog(*f.app, quorvant_ui::app::DialogKind::Recovery, 0, false,
                                        p);
    // The list is emptied when the request is made, before the document has arrived.
    EXPECT_TRUE(f.app->recovery_offers.empty());
    ASSERT_TRUE(pump(f, [&] { return f.app->docs.size() == 1; }));
    EXPECT_FALSE(f.app->tab_document(0)->path) << "a snapshot without a path is a new document";
    EXPECT_TRUE(f.app->has_unsaved_work(0));
    auto meta = rc::parse_meta(read_file((folder / "5-5-5.json").string()));
    ASSERT_TRUE(meta) << meta.error();
    EXPECT_EQ(meta->key, "5-5-5");

    // A snapshot gone from the folder fails with its name.
    f.app->recovery_offers.push_back(offered("6-6-6", "gone.pdf", std::nullopt));
    // The offer was added by hand, as no such files exist; this is the case of a snapshot that
    // vanishes between the offer and the answer.
    f.app->recover({"6-6-6"});
    ASSERT_TRUE(pump(f, [&] { return f.app->toast.has_value(); }));
    EXPECT_NE(f.app->toast->find("Couldn't recover gone.pdf"), std::string::npos) << *f.app->toast;
    EXPECT_EQ(f.app->docs.size(), 1u);
}

TEST(RecoveryOffer, MoreSnapshotsThanTheOpenWorkerHoldsAllOpenInTheirOrder) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    rc::RecoveryStore store(folder);
    const std::string snap = pdf_with_pages(1);
    // Enough to fill the worker's queue twice and leave three over: a limit of 4 would give 11.
    constexpr std::size_t kCount = quorvant_ui::platform::open_worker::kMaxWaiting * 2 + 3;
    std::vector<std::string> keys;  // newest first, as they are offered
    for (std::size_t i = 0; i < kCount; ++i) {
        auto meta = offered(fmt::format("7-7-{}", i), fmt::format("doc{:02}.pdf", i), std::nullopt);
        // Times fall as i grows (2000, 1999, 1998), so the order of the loop is newest first. The
        // keys would not sort that way as text, where "7-7-10" comes before "7-7-2".
        meta.saved_at = 2000 - i;
        ASSERT_TRUE(store.write(meta, std::vector<std::uint8_t>(snap.begin(), snap.end())));
        keys.push_back(meta.key);
    }
    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    ASSERT_EQ(f.app->recovery_offers.size(), kCount);
    f.settle();
    quorvant_ui::dialogs::Pending p;
    p.recover = true;
    p.close = true;
    quorvant_ui::dialogs::finish_dialog(*f.app, quorvant_ui::app::DialogKind::Recovery, 0, false,
                                        p);
    // What the worker cannot hold yet waits in recoveries_waiting and must not show up as an
    // error.
    EXPECT_FALSE(f.app->toast) << "nothing is refused";
    ASSERT_TRUE(pump(f, [&] {
        return f.app->docs.size() == kCount && f.app->recoveries_waiting.empty();
    }));
    for (std::size_t i = 0; i < kCount; ++i) {
        // Tabs are compared by position, so a snapshot that overtook another on its way through
        // the worker would fail here.
        EXPECT_EQ(f.app->recovery_keys.at(f.app->docs[i].doc), keys[i]) << i;
    }
}

TEST(RecoveryOffer, AnEncryptedSnapshotAsksForItsPasswordBeforeItIsTiedToItsFile) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(1));
    const auto locked = encrypt(dir, "plain.pdf", "locked.pdf", "user", "owner");
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    rc::RecoveryStore store(folder);
    const std::string bytes = read_file(locked);
    auto meta = offered("9-9-9", "locked.pdf", locked);
    meta.encrypted = true;
    ASSERT_TRUE(store.write(meta, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));

    Fixture f;
    f.app->enable_recovery(rc::RecoveryStore(folder));
    f.app->recover({"9-9-9"});
    ASSERT_TRUE(f.app->password_prompt);
    EXPECT_TRUE(f.app->docs.empty());
    // The prompt carries the recovery along, so that the right password finishes it instead of
    // opening an ordinary file.
    ASSERT_TRUE(f.app->password_prompt->recovery);
    // Keys are held per open document, and until the password is accepted there is none to tie the
    // snapshot to.
    EXPECT_TRUE(f.app->recovery_keys.empty());
    f.app->submit_password(std::string("user"));
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(f.app->tab_document(0)->path, locked);
    EXPECT_TRUE(f.app->has_unsaved_work(0));
    EXPECT_EQ(f.app->recovery_keys.size(), 1u);
}

// A copy claims what it offers: the snapshot of a copy that died names this copy's lock at
// once, so another copy running on the same folder neither offers it nor can discard it; the
// lock files of dead copies are swept away on the way.
TEST(RecoveryOffer, ACopyClaimsWhatItOffersAndNoOtherRunningCopyOffersIt) {
    TempDir dir;
    const fs::path folder = fs::path(dir.path()) / "Recovery";
    const std::string original = dir.file("report.pdf");
    write_file(original, pdf_with_pages(1));
    rc::RecoveryStore writer(folder);
    auto meta = offered("100-7-1", "report.pdf", original);
    // A lock name that no running copy holds, which marks the snapshot as left behind and free to
    // be offered.
    meta.instance = "instance-999999-0.lock";
    const std::string snap = pdf_with_pages(2);
    ASSERT_TRUE(writer.write(meta, std::vector<std::uint8_t>(snap.begin(), snap.end())));
    write_file((folder / *meta.instance).string(), "");  // the dead copy's lock, unlocked

    Fixture first;
    first.app->enable_recovery(rc::RecoveryStore(folder));
    ASSERT_EQ(first.app->recovery_offers.size(), 1u);
    EXPECT_FALSE(fs::exists(folder / *meta.instance)) << "the dead copy's lock file is swept";
    ASSERT_TRUE(first.app->recovery->lock());
    const std::string own = first.app->recovery->lock()->name();
    auto claimed = rc::parse_meta(read_file((folder / "100-7-1.json").string()));
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(claimed->instance, own) << "offered is claimed";

    // A second copy started while the first still asks, and again once it recovered.
    for (const bool recovered : {false, true}) {
        // The first copy lives through both passes and keeps its lock. The second must see nothing
        // on offer, whether the first is still asking or already has the document open.
        SCOPED_TRACE(recovered ? "recovered" : "offered");
        if (recovered) {
            first.app->recover({"100-7-1"});
            ASSERT_EQ(first.app->docs.size(), 1u);
            claimed = rc::parse_meta(read_file((folder / "100-7-1.json").string()));
            ASSERT_TRUE(claimed);
            EXPECT_EQ(claimed->instance, own);
        }
        Fixture second;
        second.app->enable_recovery(rc::RecoveryStore(folder));
        EXPECT_TRUE(second.app->recovery_offers.empty());
        EXPECT_FALSE(second.app->dialog);
        EXPECT_TRUE(fs::exists(folder / "100-7-1.pdf"));
    }
}

// The file's stamp as the window knew it goes into every snapshot; a recovered document's
// save over a file that moved on since (or whose stamp is unknown) asks first.
TEST(RecoveryOffer, ARecoveredSaveAsksBeforeReplacingAFileThatMovedOn) {
    // One row each for a file left alone, a file rewritten after the crash, and a meta without a
    // stamp. Only the first may be saved over without asking.
    struct Case {
        const char* what;
        bool keep_stamp;
        bool change_file;
        bool asks;
    };
    for (const Case c : {Case{"unchanged", true, false, false}, Case{"changed", true, true, true},
                         Case{"no stamp", false, false, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = fs::path(dir.path()) / "Recovery";
        const std::string original = dir.file("a.pdf");
        write_file(original, pdf_with_pages(2));
        {
            // The scope ends without shutdown_recovery being called and with the rotation unsaved,
            // so the pair stays in the folder as after a crash.
            Fixture crashed;
            crashed.app->enable_recovery(rc::RecoveryStore(folder));
            ASSERT_EQ(crashed.app->open_path_then(original, std::nullopt),
                      quorvant_ui::app::OpenOutcome::Opened);
            rotate_first_page(crashed);
            crashed.app->autosave_now();
        }
        const auto files = snapshot_files(folder);
        ASSERT_EQ(files.size(), 2u);
        const std::string key = files[1].substr(0, files[1].size() - 4);
        auto meta = rc::parse_meta(read_file((folder / (key + ".json")).string()));
        ASSERT_TRUE(meta) << meta.error();
        ASSERT_TRUE(meta->file) << "the stamp is recorded";
        // The stamp describes the file the document came from, not the snapshot beside it.
        EXPECT_EQ(meta->file->size, fs::file_size(original));
        if (!c.keep_stamp) {
            meta->file.reset();
            write_file((folder / (key + ".json")).string(), rc::meta_json(*meta));
        }
        // Has to happen after the stamp was recorded and before the save, so that the file no
        // longer matches what the window knew.
        if (c.change_file) write_file(original, pdf_with_pages(5));

        Fixture f;
        f.app->enable_recovery(rc::RecoveryStore(folder));
        f.app->recover({key});
        ASSERT_EQ(f.app->docs.size(), 1u);
        const auto id = f.app->docs[0].doc;
        const bool started = f.app->save_doc_to_then(id, original, false, {});
        EXPECT_EQ(f.app->pending_overwrite.has_value(), c.asks);
        // The return value tells whether the save went ahead: it is false while the question is
        // open, and the request then sits in pending_overwrite.
        EXPECT_EQ(started, !c.asks);
        if (c.asks) {
            ASSERT_TRUE(f.app->dialog);
            EXPECT_EQ(f.app->dialog->kind, quorvant_ui::app::DialogKind::OverwriteChanged);
        }
    }
}

// Ages are cut down, not rounded: 3599 seconds is 59 full minutes. Hours do not turn into days, so
// 25 * 3600 seconds reads "25 h ago". A time ahead of now, as after the clock was set back, reads
// "just now", where a plain unsigned subtraction would wrap to a huge age.
TEST(RecoveryDialog, AgeTexts) {
    const std::uint64_t now = 1'000'000;
    const std::pair<std::uint64_t, const char*> rows[] = {
        {now - 59, "just now"},     {now - 60, "1 min ago"},       {now - 3599, "59 min ago"},
        {now - 3600, "1 h ago"},    {now - 25 * 3600, "25 h ago"}, {now + 500, "just now"},
        {now, "just now"},
    };
    for (const auto& [saved_at, text] : rows) {
        SCOPED_TRACE(saved_at);
        EXPECT_EQ(quorvant_ui::dialogs::snapshot_age(now, saved_at), text);
    }
}

}  // namespace

}  // namespace recovery_test
