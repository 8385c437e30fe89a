// Saves and reverts on their worker: the frame is never the one that makes, checks or writes
// the bytes; the document is busy until the answer is taken in, what would change it waits
// and then runs in order, a job that runs long shows its notice, a worker that throws is
// reported, and a revert whose document was saved or changed meanwhile changes nothing.

#include "app_fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace doc_jobs_test {

namespace {

using namespace app_test;
using quorvant_ui::app::DocId;
namespace e = quorvant_engine::edit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps the jobs' work until the test runs it, on a thread of its own as the program would.
struct Held {
    std::vector<std::function<void()>> work;
    void install(QuorvantApp& app) {
        app.services().run_doc_job = [this](std::function<void()> w) { work.push_back(std::move(w)); };
    }
    void run_all() {
        for (auto& w : work) std::thread(std::move(w)).join();
        work.clear();
    }
};

struct Rig {
    Fixture f;
    Held held;
    quorvant_testkit::TempDir dir;
    DocId id;
    Rig() {
        f.settle();
        f.open("A");
        id = f.app->docs[0].doc;
        held.install(*f.app);
    }
    const quorvant_engine::document::Document& doc() { return **f.app->session.find(id); }
    std::uint16_t rotation() { return doc().info.pages[0].rotation; }
};

TEST(DocJobs, ASaveRunsOnItsWorkerAndWhatWouldChangeTheDocumentWaitsForIt) {
    Rig r;
    auto& app = *r.f.app;
    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
    const std::string target = r.dir.file("A.pdf");
    int followed = 0;
    ASSERT_TRUE(app.save_doc_to_then(r.id, target, false, [&](QuorvantApp&) { ++followed; }));
    ASSERT_EQ(r.held.work.size(), 1u);
    EXPECT_TRUE(app.doc_busy(r.id));
    EXPECT_FALSE(fs::exists(target)) << "the frame wrote nothing itself";

    // Undo and an edit arrive while it runs: the undo waits, a direct edit is refused.
    app.undo();
    EXPECT_EQ(r.rotation(), 90);
    const auto refused = app.apply_edit_to(r.id, e::RotatePages{{1}, 90});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("being saved"), std::string::npos);

    // The notice shows only once the job has run for 300 ms.
    r.f.step();
    EXPECT_FALSE(app.progress);
    r.f.now += 300ms;
    r.f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Saving A\u2026");

    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_FALSE(app.progress);
    EXPECT_EQ(followed, 1);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", target}).exit_code, 0);
    EXPECT_EQ(r.doc().path, target);
    // The undo that waited ran after the save was marked: the document is modified again.
    EXPECT_EQ(r.rotation(), 0);
    EXPECT_TRUE(r.doc().modified);
    EXPECT_TRUE(app.toast.value_or("").starts_with("Undid")) << app.toast.value_or("");
}

TEST(DocJobs, AWorkerThatThrowsOrFailsReportsItAndLeavesTheDocumentAsItWas) {
    using Hook = void (*)(std::string_view);
    const std::vector<Hook> throwers = {
        [](std::string_view) { throw std::runtime_error("broken invariant"); },
        [](std::string_view) { throw 7; },
    };
    for (const Hook thrower : throwers) {
        Rig r;
        auto& app = *r.f.app;
        ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
        const std::string target = r.dir.file("A.pdf");
        int followed = 0;
        ASSERT_TRUE(app.save_doc_to_then(r.id, target, false, [&](QuorvantApp&) { ++followed; }));
        quorvant_ui::app::worker_fault_hook = thrower;
        r.held.run_all();
        quorvant_ui::app::worker_fault_hook = nullptr;
        r.f.step();
        EXPECT_EQ(app.toast.value_or(""),
                  "Couldn't save A: it failed unexpectedly in the background");
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(r.doc().modified);
        EXPECT_EQ(r.rotation(), 90);
        EXPECT_EQ(followed, 0);
    }
    // A write that fails names the target.
    Rig r;
    auto& app = *r.f.app;
    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
    const std::string missing = r.dir.file("no-such-folder/A.pdf");
    ASSERT_TRUE(app.save_doc_to(r.id, missing, false));
    r.held.run_all();
    r.f.step();
    EXPECT_TRUE(app.toast.value_or("").starts_with("Couldn't save " + missing + ": "))
        << app.toast.value_or("");
    EXPECT_TRUE(r.doc().modified);
}

TEST(DocJobs, ARevertRunsOnItsWorkerAndIsDroppedWhenTheDocumentChangedMeanwhile) {
    Rig r;
    auto& app = *r.f.app;
    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
    ASSERT_TRUE(app.save_doc_to(r.id, r.dir.file("A.pdf"), false));
    r.held.run_all();
    r.f.step();
    ASSERT_FALSE(r.doc().modified);

    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
    app.revert_active();
    EXPECT_TRUE(app.doc_busy(r.id));
    EXPECT_EQ(r.rotation(), 180);
    r.f.now += 300ms;
    r.f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Reverting A.pdf\u2026");
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(app.toast.value_or(""), "Reverted to the last saved version");
    EXPECT_EQ(r.rotation(), 90);
    EXPECT_FALSE(r.doc().modified);
    EXPECT_EQ(r.doc().id, r.id);

    // The document changes under a running revert (as a save's mark would change it): the
    // reopened version is not taken in.
    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
    app.revert_active();
    (*app.session.find(r.id))->changes += 1;
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(app.toast.value_or(""),
              "A.pdf was saved or changed while it was being reverted, so it was not reverted.");
    EXPECT_EQ(r.rotation(), 180);
    EXPECT_TRUE(r.doc().modified);
}

TEST(DocJobs, AReloadReadsTheFileOnItsWorkerAndTakesItsPlace) {
    Rig r;
    auto& app = *r.f.app;
    const std::string path = r.dir.file("A.pdf");
    ASSERT_TRUE(app.save_doc_to(r.id, path, false));
    r.held.run_all();
    r.f.step();
    ASSERT_EQ(r.doc().info.pages.size(), 2u);

    // Someone else writes three pages there; the file-changed bar's Reload takes them in.
    quorvant_testkit::write_file(path, pdf_with_pages(3));
    app.docs[0].file_changed = true;
    app.reload_doc(r.id);
    EXPECT_TRUE(app.doc_busy(r.id));
    EXPECT_EQ(r.doc().info.pages.size(), 2u) << "nothing is read or opened by the frame";
    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_EQ(r.doc().info.pages.size(), 3u);
    EXPECT_EQ(app.docs[0].page_count, 3u);
    EXPECT_FALSE(app.docs[0].file_changed);
    EXPECT_EQ(r.doc().id, r.id);
    EXPECT_FALSE(r.doc().modified);

    // A file that went away: said so, and the document stays.
    fs::remove(path);
    app.reload_doc(r.id);
    r.held.run_all();
    r.f.step();
    EXPECT_TRUE(app.toast.value_or("").starts_with("Couldn't reload A.pdf: ")) << app.toast.value_or("");
    EXPECT_EQ(r.doc().info.pages.size(), 3u);
}

}  // namespace

// "Save anyway" hands what waited for the save (closing the tab, quitting) to the save job:
// it runs from the job's success only, never when the save merely started or when it failed.
TEST(DocJobs, SaveAnywayRunsWhatWaitedOnlyFromTheSavesSuccess) {
    struct Case {
        const char* target;
        bool saved;
    };
    for (const Case c : {Case{"A.pdf", true}, Case{"no-such-folder/A.pdf", false}}) {
        SCOPED_TRACE(c.target);
        Rig r;
        auto& app = *r.f.app;
        ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{0}, 90}));
        int followed = 0;
        app.pending_overwrite = quorvant_ui::app::PendingOverwrite{
            r.dir.file(c.target), r.id, false, [&](QuorvantApp&) { ++followed; }};
        app.dialog = quorvant_ui::app::Dialog(quorvant_ui::state::DialogKind::OverwriteChanged);
        quorvant_ui::dialogs::Pending p;
        p.overwrite = true;
        p.close = true;
        quorvant_ui::dialogs::finish_dialog(app, quorvant_ui::state::DialogKind::OverwriteChanged,
                                            0, false, p);
        EXPECT_FALSE(app.pending_overwrite);
        ASSERT_EQ(r.held.work.size(), 1u);
        EXPECT_EQ(followed, 0) << "nothing runs while the save is still running";
        r.held.run_all();
        r.f.step();
        EXPECT_EQ(followed, c.saved ? 1 : 0) << app.toast.value_or("");
        EXPECT_EQ(r.doc().modified, !c.saved);
        EXPECT_EQ(r.rotation(), 90);
    }
}

// Finding the web addresses of every page runs as the document's job: its notice offers
// Cancel after 300 ms, a cancelled search makes nothing, and a document closed while the
// search runs takes nothing in.
TEST(DocJobs, FindingWebAddressesRunsOnItsWorkerAndCanBeCancelled) {
    Rig r;
    auto& app = *r.f.app;
    app.toast.reset();
    app.links_from_urls();
    ASSERT_EQ(r.held.work.size(), 1u);
    EXPECT_TRUE(app.doc_busy(r.id));
    r.f.step();
    EXPECT_FALSE(app.progress);
    r.f.now += 300ms;
    r.f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Finding web addresses in A\u2026");
    EXPECT_TRUE(app.progress->cancellable);
    quorvant_ui::app::cancel_document_work(app);
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_FALSE(app.progress);
    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.toast) << *app.toast;

    // Run to its end, the answer is taken in: this document has no addresses.
    app.links_from_urls();
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(app.toast.value_or(""), "No unlinked web addresses were found in the text");
    EXPECT_FALSE(app.doc_busy(r.id));

    // Closed while it runs: the job's copy is freed with it and nothing is taken in.
    app.toast.reset();
    app.links_from_urls();
    ASSERT_EQ(r.held.work.size(), 1u);
    app.close_tab(0);
    r.f.step();
    r.held.run_all();
    r.f.step();
    r.f.step();
    EXPECT_FALSE(app.session.find(r.id));
    EXPECT_FALSE(app.toast.has_value() &&
                 *app.toast == "No unlinked web addresses were found in the text");
}

namespace {

// A long document: its page edits run on the document's worker.
struct LongRig {
    Fixture f;
    Held held;
    DocId id;
    LongRig() {
        f.settle();
        f.open("Long", 400);
        id = f.app->docs[0].doc;
        held.install(*f.app);
    }
    const quorvant_engine::document::Document& doc() { return **f.app->session.find(id); }
};

// A document of `n` pages, each showing the same web address.
std::string pdf_with_addresses(int n) {
    std::string kids, objects;
    const int content = 3 + n, font = 4 + n;
    for (int i = 0; i < n; ++i) {
        const int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                   std::to_string(content) + " 0 R /Resources << /Font << /F1 " +
                   std::to_string(font) + " 0 R >> >> >> endobj\n";
    }
    const std::string text = "BT /F1 12 Tf 72 700 Td (Read www.example.org today) Tj ET";
    objects += std::to_string(content) + " 0 obj << /Length " + std::to_string(text.size()) +
               " >> stream\n" + text + "\nendstream endobj\n";
    objects += std::to_string(font) +
               " 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    return quorvant_testkit::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                                       std::to_string(n) + " >> endobj\n" + objects +
                                       "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                       "startxref\n{{startxref}}\n%%EOF\n");
}

// "Create links from URLs" on a long document adds the links it found on the document's worker
// as well, in the same job, which can still be cancelled: the frame changes nothing until it
// takes the edited copy in. The links are those a shorter document gets on the frame.
TEST(DocJobs, LinksFoundOnALongDocumentAreAddedOnItsWorker) {
    Fixture f;
    Held held;
    f.settle();
    auto& app = *f.app;
    ASSERT_TRUE(app.open_bytes_with_focus("Short", bytes_of(pdf_with_addresses(299)), true));
    ASSERT_TRUE(app.open_bytes_with_focus("Long", bytes_of(pdf_with_addresses(300)), true));
    const DocId shorter = app.docs[0].doc, longer = app.docs[1].doc;
    held.install(app);
    const auto doc = [&](DocId id) -> const quorvant_engine::document::Document& {
        return **app.session.find(id);
    };

    // The shorter one: the search on the worker, the links added on the frame.
    app.active = 0;
    app.links_from_urls();
    held.run_all();
    f.step();
    EXPECT_TRUE(held.work.empty());
    EXPECT_EQ(app.toast.value_or(""), "Created 299 links");

    // The longer one, cancelled while its links are added: nothing changes.
    app.active = 1;
    app.toast.reset();
    app.links_from_urls();
    held.run_all();
    f.step();
    ASSERT_EQ(held.work.size(), 1u) << "the links are added on the worker";
    EXPECT_TRUE(app.doc_busy(longer));
    EXPECT_TRUE(doc(longer).editor->undo.empty());
    EXPECT_FALSE(app.toast) << *app.toast;
    f.now += 300ms;
    f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Finding web addresses in Long\u2026");
    EXPECT_TRUE(app.progress->cancellable);
    quorvant_ui::app::cancel_document_work(app);
    held.run_all();
    f.step();
    EXPECT_FALSE(app.doc_busy(longer));
    EXPECT_TRUE(doc(longer).editor->undo.empty());
    EXPECT_FALSE(doc(longer).modified);
    EXPECT_FALSE(app.toast) << *app.toast;

    // Run to its end: one undo step, the count, and the same links page by page.
    app.links_from_urls();
    held.run_all();
    f.step();
    ASSERT_EQ(held.work.size(), 1u);
    held.run_all();
    f.step();
    EXPECT_FALSE(app.doc_busy(longer));
    EXPECT_EQ(app.toast.value_or(""), "Created 300 links");
    ASSERT_EQ(doc(longer).editor->undo.size(), 1u);
    EXPECT_EQ(doc(longer).editor->undo.back().label.text,
              doc(shorter).editor->undo.back().label.text);
    const auto made = doc(longer).links(app.session.services());
    const auto frame_made = doc(shorter).links(app.session.services());
    ASSERT_TRUE(made && frame_made);
    ASSERT_EQ(made->size(), 300u);
    ASSERT_EQ(frame_made->size(), 299u);
    for (std::size_t i = 0; i < frame_made->size(); ++i) {
        const auto& a = (*made)[i];
        const auto& b = (*frame_made)[i];
        EXPECT_EQ(a.page, b.page);
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.rect, b.rect);
        EXPECT_EQ(a.action.kind, b.action.kind);
        EXPECT_EQ(a.action.target, b.action.target);
        EXPECT_EQ(a.style.border_width, b.style.border_width);
        EXPECT_EQ(a.style.highlight, b.style.highlight);
        EXPECT_EQ(a.style.colour.has_value(), b.style.colour.has_value());
        EXPECT_EQ(a.style.dashed, b.style.dashed);
        EXPECT_EQ(a.style.underline, b.style.underline);
    }
}

TEST(DocJobs, APageEditOfALongDocumentRunsOnItsWorkerAndItsStepIsTheDocumentsOwn) {
    LongRig r;
    auto& app = *r.f.app;
    // A turn runs there too: its update is written over a copy of the whole file.
    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{1}, 90}));
    ASSERT_EQ(r.held.work.size(), 1u);
    EXPECT_EQ(r.doc().info.pages[1].rotation, 0) << "the frame turned nothing itself";
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(r.doc().info.pages[1].rotation, 90);
    ASSERT_TRUE(app.apply_edit_to(r.id, e::DeletePages{{0}}));
    ASSERT_EQ(r.held.work.size(), 1u);
    EXPECT_TRUE(app.doc_busy(r.id));
    EXPECT_EQ(r.doc().info.pages.size(), 400u) << "the frame applied nothing itself";
    // Another edit is refused while it runs.
    EXPECT_FALSE(app.apply_edit_to(r.id, e::RotatePages{{2}, 90}));
    r.f.step();
    r.f.now += 300ms;
    r.f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Changing the pages of Long\u2026");

    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_FALSE(app.progress);
    EXPECT_EQ(r.doc().info.pages.size(), 399u);
    EXPECT_EQ(app.docs[0].page_count, 399u);
    // The old second page, turned, is now the first.
    EXPECT_EQ(r.doc().info.pages[0].rotation, 90);
    EXPECT_TRUE(r.doc().modified);
    ASSERT_EQ(r.doc().editor->undo.size(), 2u);
    // Its undo and redo run on the worker too.
    app.undo();
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(r.doc().info.pages.size(), 400u);
    EXPECT_EQ(r.doc().info.pages[1].rotation, 90);
    app.redo();
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(r.doc().info.pages.size(), 399u);
}

// A sticky note on a long document is placed on the worker, the document busy meanwhile, and
// selected once taken in; a refused one selects nothing. Its undo swaps back on the frame.
TEST(DocJobs, ACommentOnALongDocumentIsPlacedOnTheWorkerAndSelectedOnceTakenIn) {
    LongRig r;
    auto& app = *r.f.app;
    auto queue_note = [&](std::uint64_t page) {
        quorvant_annot::NewAnnotation note;
        note.page = page;
        note.shape = quorvant_annot::shape::Note{{}, {36, 36}};
        app.docs[0].pending_edit = std::make_shared<const e::Edit>(e::AddAnnotation{note});
        app.docs[0].select_after_queued = page;
        app.process_pending_edits();
    };
    queue_note(2);
    ASSERT_EQ(r.held.work.size(), 1u);
    EXPECT_TRUE(app.doc_busy(r.id));
    EXPECT_TRUE(r.doc().editor->undo.empty()) << "the frame placed nothing itself";
    EXPECT_FALSE(app.docs[0].selected_comment);
    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    ASSERT_EQ(r.doc().editor->undo.size(), 1u);
    ASSERT_TRUE(app.docs[0].selected_comment);
    EXPECT_EQ(app.docs[0].selected_comment->page, 2u);
    const auto placed = *app.docs[0].selected_comment;

    // A note on a page the document lacks is refused on the worker: the selection stays.
    queue_note(4000);
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(r.doc().editor->undo.size(), 1u);
    ASSERT_TRUE(app.docs[0].selected_comment);
    EXPECT_EQ(*app.docs[0].selected_comment, placed);

    app.undo();
    EXPECT_TRUE(r.held.work.empty());
    EXPECT_TRUE(r.doc().editor->undo.empty());
}

// The bytes of the long rig's document after the same edits, undos (true) and redos (false)
// run on a session's own thread, as the frame runs them on a short document.
std::vector<std::uint8_t> own_steps(const quorvant_ui::app::QuorvantApp& app,
                                    const std::vector<e::Edit>& edits,
                                    const std::vector<bool>& steps) {
    quorvant_engine::Session own(app.session.services());
    own.clock = app.session.clock;
    const auto id = own.open("Long", std::nullopt, bytes_of(pdf_with_pages(400)), std::nullopt);
    EXPECT_TRUE(id);
    if (!id) return {};
    for (const auto& edit : edits) EXPECT_TRUE(own.apply(*id, edit));
    for (const bool undo : steps) EXPECT_TRUE(undo ? own.undo(*id) : own.redo(*id));
    return *(*own.find(*id))->bytes;
}

TEST(DocJobs, UndoAndRedoOfALongDocumentsPageEditRunOnItsWorker) {
    LongRig r;
    auto& app = *r.f.app;
    ASSERT_TRUE(app.apply_edit_to(r.id, e::DeletePages{{0}}));
    r.held.run_all();
    r.f.step();
    ASSERT_TRUE(app.apply_edit_to(r.id, e::MovePages{{0}, 10}));
    r.held.run_all();
    r.f.step();
    ASSERT_EQ(r.doc().info.pages.size(), 399u);
    const std::string moved_first = r.doc().info.pages[0].label;

    // Two undos: the first runs on the worker, the second waits for it.
    app.undo();
    app.undo();
    ASSERT_EQ(r.held.work.size(), 1u);
    EXPECT_TRUE(app.doc_busy(r.id));
    EXPECT_EQ(r.doc().editor->undo.size(), 2u) << "the frame undid nothing itself";
    EXPECT_FALSE(app.apply_edit_to(r.id, e::RotatePages{{2}, 90}));
    r.f.now += 300ms;
    r.f.step();
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Changing the pages of Long\u2026");
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(app.toast.value_or(""), "Undid Move page");
    ASSERT_EQ(r.held.work.size(), 1u) << "the second undo started once the first was in";
    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_FALSE(app.progress);
    EXPECT_EQ(app.toast.value_or(""), "Undid Delete page");
    EXPECT_EQ(r.doc().info.pages.size(), 400u);
    EXPECT_EQ(app.docs[0].page_count, 400u);
    EXPECT_FALSE(r.doc().modified);
    EXPECT_TRUE(r.doc().editor->undo.empty());
    ASSERT_EQ(r.doc().editor->redo.size(), 2u);
    const std::vector<e::Edit> edits{e::DeletePages{{0}}, e::MovePages{{0}, 10}};
    EXPECT_EQ(*r.doc().bytes, own_steps(app, edits, {true, true}));

    app.redo();
    app.redo();
    r.held.run_all();
    r.f.step();
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(app.toast.value_or(""), "Redid Move page");
    EXPECT_EQ(r.doc().info.pages.size(), 399u);
    EXPECT_EQ(r.doc().info.pages[0].label, moved_first);
    EXPECT_TRUE(r.doc().modified);
    ASSERT_EQ(r.doc().editor->undo.size(), 2u);
    EXPECT_EQ(*r.doc().bytes, own_steps(app, edits, {true, true, false, false}));

    // A turn runs on the worker, its undo stays on the frame.
    ASSERT_TRUE(app.apply_edit_to(r.id, e::RotatePages{{1}, 90}));
    r.held.run_all();
    r.f.step();
    EXPECT_EQ(r.doc().info.pages[1].rotation, 90);
    app.undo();
    EXPECT_TRUE(r.held.work.empty());
    EXPECT_EQ(r.doc().info.pages[1].rotation, 0);

    // Closed while its undo runs: nothing is taken in and the job is freed.
    app.undo();
    ASSERT_EQ(r.held.work.size(), 1u);
    app.close_tab(0);
    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_FALSE(app.session.find(r.id));
}

TEST(DocJobs, ALongDocumentClosedWhileItsPageEditRunsFreesTheJob) {
    LongRig r;
    auto& app = *r.f.app;
    ASSERT_TRUE(app.apply_edit_to(r.id, e::MovePages{{0}, 10}));
    ASSERT_EQ(r.held.work.size(), 1u);
    app.close_tab(0);
    r.held.run_all();
    r.f.step();
    EXPECT_FALSE(app.doc_busy(r.id));
    EXPECT_FALSE(app.session.find(r.id));
    EXPECT_TRUE(app.docs.empty());
}

}  // namespace

}  // namespace doc_jobs_test
