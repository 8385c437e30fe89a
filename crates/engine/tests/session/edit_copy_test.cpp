// Page edits applied on a worker's copy of a document and taken into the session: the result
// and its history are those of the same edit applied in the session, and a document changed
// meanwhile keeps its own state.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace edit_copy_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

doc_state::Bytes corpus_bytes(const std::string& rel) {
    const std::string text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

Session fixed_session() {
    Session s;
    s.clock = [] { return std::int64_t{1'700'000'000}; };
    return s;
}

// A session holding only the copy, as a worker's does.
Session worker_of(const Session& main, document::Document copy) {
    Session w(main.services());
    w.clock = main.clock;
    w.documents.push_back(std::move(copy));
    return w;
}

std::vector<std::string> labels(const document::Document& doc) {
    std::vector<std::string> out;
    for (const auto& p : doc.info.pages) out.push_back(p.label + "/" + std::to_string(p.rotation));
    return out;
}

TEST(EditCopy, APageEditOnACopyEndsAsTheSameEditInTheSession) {
    QV_REQUIRE_CORPUS();
    const auto original = corpus_bytes("perf/abuild-manual-1-100.pdf");
    const edit::Edit edits[] = {edit::Edit{edit::MovePages{{0, 1}, 10}},
                                edit::Edit{edit::DeletePages{{3, 5, 7}}},
                                edit::Edit{edit::DuplicatePages{std::nullopt, {2}}},
                                edit::Edit{edit::InsertBlankPage{4, 300, 400}}};
    for (const auto& page_edit : edits) {
        SCOPED_TRACE(page_edit.label().text);
        ASSERT_TRUE(edit_copy::is_page_edit(page_edit));
        // Both with an earlier step in their history, so that the splice shows.
        Session here = fixed_session(), there = fixed_session();
        auto a = here.open("a.pdf", {}, original, std::nullopt).value();
        auto b = there.open("a.pdf", {}, original, std::nullopt).value();
        ASSERT_TRUE(here.apply(a, edit::RotatePages{{0}, 90}));
        ASSERT_TRUE(there.apply(b, edit::RotatePages{{0}, 90}));
        ASSERT_TRUE(here.apply(a, page_edit));

        const std::uint64_t changes = there.find(b).value()->changes;
        auto copy = edit_copy::copy_without_history(there, b);
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->editor->undo.empty());
        EXPECT_EQ(there.find(b).value()->editor->undo.size(), 1u);
        Session worker = worker_of(there, std::move(*copy));
        auto edited = edit_copy::apply(worker, b, page_edit);
        ASSERT_TRUE(edited) << edited.error().message();
        EXPECT_TRUE(worker.documents.empty());
        ASSERT_TRUE(edit_copy::adopt(there, b, std::move(*edited), changes));

        const auto& mine = *here.find(a).value();
        const auto& theirs = *there.find(b).value();
        EXPECT_EQ(labels(theirs), labels(mine));
        EXPECT_EQ(theirs.changes, mine.changes);
        EXPECT_EQ(theirs.modified, mine.modified);
        ASSERT_EQ(theirs.editor->undo.size(), 2u);
        const auto saved_here = here.save_bytes(a), saved_there = there.save_bytes(b);
        ASSERT_TRUE(saved_here && saved_there);
        EXPECT_EQ(**saved_there, **saved_here);
        // Undone twice, the document is the file as opened again.
        ASSERT_TRUE(there.undo(b));
        ASSERT_TRUE(there.undo(b));
        EXPECT_EQ(*there.find(b).value()->bytes, *original);
        ASSERT_TRUE(there.redo(b));
        EXPECT_EQ(there.find(b).value()->info.pages.front().rotation, 90);
    }
}

// What the frame does with an edit made on a worker stays small on a long document: the copy
// shares the links of the session's document instead of copying them, and the edited copy
// comes back with the marker scan the menus read at once, made on the worker and equal to one
// made afresh, so that the frame that takes it in scans nothing.
TEST(EditCopy, TheFrameNeitherCopiesTheLinksNorScansTheMarkers) {
    QV_REQUIRE_CORPUS();
    const auto original = corpus_bytes("perf/pdf-spec-1-100.pdf");
    Session main = fixed_session();
    auto id = main.open("a.pdf", {}, original, std::nullopt).value();
    const auto& before = *main.find(id).value();
    ASSERT_FALSE(before.info.links.empty());
    ASSERT_TRUE(before.markers(main.services()));
    const std::uint64_t changes = before.changes;

    auto copy = edit_copy::copy_without_history(main, id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(&copy->info.links.get(), &before.info.links.get());
    Session worker = worker_of(main, std::move(*copy));
    auto edited = edit_copy::apply(worker, id, edit::RotatePages{{0}, 90});
    ASSERT_TRUE(edited) << edited.error().message();
    const auto scanned = edited->marker_cell.peek();
    ASSERT_TRUE(scanned);
    const auto links = edited->info.links;
    ASSERT_TRUE(edit_copy::adopt(main, id, std::move(*edited), changes));

    const auto& after = *main.find(id).value();
    EXPECT_EQ(after.marker_cell.peek(), scanned);
    EXPECT_EQ(*scanned, main.services().edit->scan_markers(after.editor->doc));
    EXPECT_EQ(after.info.links, links);
    EXPECT_EQ(after.info.pages.front().rotation, 90);
    // Undone, the page turns back and the links are those the document had.
    ASSERT_TRUE(main.undo(id));
    const auto& undone = *main.find(id).value();
    EXPECT_EQ(undone.info.pages.front().rotation, 0);
    EXPECT_EQ(undone.info.links, links);
}

// The thread that takes an edited or stepped copy in frees nothing of the document it
// replaces (on a long document its old pools take most of a frame to free): what only that
// document held is freed on another thread, soon.
TEST(EditCopy, TheReplacedDocumentIsFreedOffTheThreadThatTakesTheCopyIn) {
    const std::string pdf = tk::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    for (const bool step : {false, true}) {
        SCOPED_TRACE(step ? "undo" : "edit");
        Session main = fixed_session();
        auto id = main.open("a.pdf", {}, bytes, std::nullopt).value();
        if (step) {
            ASSERT_TRUE(main.apply(id, edit::RotatePages{{0}, 90}));
        }
        const std::uint64_t changes = main.find(id).value()->changes;
        auto copy = step ? edit_copy::copy_for_step(main, id, true) : edit_copy::copy_without_history(main, id);
        ASSERT_TRUE(copy);
        Session worker = worker_of(main, std::move(*copy));
        auto arrived = step ? edit_copy::step(worker, id, true) : edit_copy::apply(worker, id, edit::RotatePages{{0}, 90});
        ASSERT_TRUE(arrived) << arrived.error().message();

        // Bytes that only the session's document holds from here on.
        struct Seen {
            std::mutex mutex;
            std::condition_variable freed;
            std::optional<std::thread::id> on;
        };
        auto seen = std::make_shared<Seen>();
        main.find(id).value()->editor->saved_bytes = doc_state::Bytes(
            new std::vector<std::uint8_t>{1, 2, 3}, [seen](const std::vector<std::uint8_t>* b) {
                delete b;
                std::lock_guard lock(seen->mutex);
                seen->on = std::this_thread::get_id();
                seen->freed.notify_all();
            });
        if (step) {
            ASSERT_TRUE(edit_copy::adopt_step(main, id, std::move(*arrived), changes, true));
        } else {
            ASSERT_TRUE(edit_copy::adopt(main, id, std::move(*arrived), changes));
        }
        EXPECT_EQ(main.find(id).value()->info.pages.front().rotation, step ? 0 : 90);
        std::unique_lock lock(seen->mutex);
        ASSERT_TRUE(seen->freed.wait_for(lock, std::chrono::seconds(30), [&] { return seen->on.has_value(); }));
        EXPECT_NE(*seen->on, std::this_thread::get_id());
    }
}

TEST(EditCopy, ADocumentChangedMeanwhileKeepsItsOwnState) {
    QV_REQUIRE_CORPUS();
    const auto original = corpus_bytes("perf/abuild-manual-1-100.pdf");
    Session main = fixed_session();
    auto id = main.open("a.pdf", {}, original, std::nullopt).value();
    const std::uint64_t changes = main.find(id).value()->changes;
    auto copy = edit_copy::copy_without_history(main, id);
    ASSERT_TRUE(copy);
    Session worker = worker_of(main, std::move(*copy));
    auto edited = edit_copy::apply(worker, id, edit::DeletePages{{0}});
    ASSERT_TRUE(edited);
    // The frame turned a page before the answer came.
    ASSERT_TRUE(main.apply(id, edit::RotatePages{{1}, 90}));
    const auto before = labels(*main.find(id).value());
    auto adopted = edit_copy::adopt(main, id, std::move(*edited), changes);
    ASSERT_FALSE(adopted);
    EXPECT_EQ(adopted.error().message(),
              "The document changed while the page edit ran; the edit was not kept.");
    EXPECT_EQ(labels(*main.find(id).value()), before);
    EXPECT_EQ(main.find(id).value()->editor->undo.size(), 1u);

    // A closed document takes nothing in.
    auto again = edit_copy::copy_without_history(main, id);
    ASSERT_TRUE(again);
    Session worker2 = worker_of(main, std::move(*again));
    auto edited2 = edit_copy::apply(worker2, id, edit::DeletePages{{0}});
    ASSERT_TRUE(edited2);
    main.documents.clear();
    EXPECT_FALSE(edit_copy::adopt(main, id, std::move(*edited2), changes + 1));

    EXPECT_FALSE(edit_copy::is_page_edit(edit::Edit{edit::RotatePages{{0}, 90}}));
}

// Undo and redo of a page edit run on a copy as they do in the session: the same pages, change
// count, modified flag, history and saved bytes, step after step.
TEST(EditCopy, UndoAndRedoOnACopyEndAsTheSameStepsInTheSession) {
    QV_REQUIRE_CORPUS();
    const auto original = corpus_bytes("perf/abuild-manual-1-100.pdf");
    const edit::Edit edits[] = {edit::Edit{edit::MovePages{{0, 1}, 10}},
                                edit::Edit{edit::DeletePages{{3, 5, 7}}},
                                edit::Edit{edit::InsertBlankPage{4, 300, 400}}};
    for (const auto& page_edit : edits) {
        SCOPED_TRACE(page_edit.label().text);
        Session here = fixed_session(), there = fixed_session();
        auto a = here.open("a.pdf", {}, original, std::nullopt).value();
        auto b = there.open("a.pdf", {}, original, std::nullopt).value();
        for (Session* s : {&here, &there}) {
            const auto id = s == &here ? a : b;
            ASSERT_TRUE(s->apply(id, edit::RotatePages{{0}, 90}));
            ASSERT_TRUE(s->apply(id, page_edit));
        }
        EXPECT_TRUE(edit_copy::steps_page_edit(*there.find(b).value(), true));
        EXPECT_FALSE(edit_copy::steps_page_edit(*there.find(b).value(), false));
        for (const bool undo : {true, false, true}) {
            SCOPED_TRACE(undo ? "undo" : "redo");
            ASSERT_TRUE(undo ? here.undo(a) : here.redo(a));
            const std::uint64_t changes = there.find(b).value()->changes;
            auto copy = edit_copy::copy_for_step(there, b, undo);
            ASSERT_TRUE(copy);
            EXPECT_EQ((undo ? copy->editor->undo : copy->editor->redo).size(), 1u);
            EXPECT_TRUE((undo ? copy->editor->redo : copy->editor->undo).empty());
            Session worker = worker_of(there, std::move(*copy));
            auto stepped = edit_copy::step(worker, b, undo);
            ASSERT_TRUE(stepped) << stepped.error().message();
            EXPECT_TRUE(worker.documents.empty());
            ASSERT_TRUE(edit_copy::adopt_step(there, b, std::move(*stepped), changes, undo));

            const auto& mine = *here.find(a).value();
            const auto& theirs = *there.find(b).value();
            EXPECT_EQ(labels(theirs), labels(mine));
            EXPECT_EQ(theirs.changes, mine.changes);
            EXPECT_EQ(theirs.modified, mine.modified);
            EXPECT_EQ(theirs.editor->undo.size(), mine.editor->undo.size());
            EXPECT_EQ(theirs.editor->redo.size(), mine.editor->redo.size());
            EXPECT_EQ(*theirs.bytes, *mine.bytes);
            EXPECT_EQ(*theirs.display_bytes, *mine.display_bytes);
        }
        // The page edit stays undone; the rotation before it undoes in the session as usual.
        EXPECT_TRUE(edit_copy::steps_page_edit(*there.find(b).value(), false));
        EXPECT_FALSE(edit_copy::steps_page_edit(*there.find(b).value(), true));
        ASSERT_TRUE(there.undo(b));
        EXPECT_EQ(*there.find(b).value()->bytes, *original);
        EXPECT_FALSE(there.find(b).value()->modified);
    }
}

TEST(EditCopy, AStepOnACopyIsNotKeptWhenTheDocumentChangedOrClosed) {
    QV_REQUIRE_CORPUS();
    const auto original = corpus_bytes("perf/abuild-manual-1-100.pdf");
    Session main = fixed_session();
    auto id = main.open("a.pdf", {}, original, std::nullopt).value();
    // Nothing to take back yet.
    EXPECT_FALSE(edit_copy::copy_for_step(main, id, true));
    EXPECT_FALSE(edit_copy::copy_for_step(main, id, false));
    ASSERT_TRUE(main.apply(id, edit::DeletePages{{0}}));

    const std::uint64_t changes = main.find(id).value()->changes;
    auto copy = edit_copy::copy_for_step(main, id, true);
    ASSERT_TRUE(copy);
    Session worker = worker_of(main, std::move(*copy));
    auto stepped = edit_copy::step(worker, id, true);
    ASSERT_TRUE(stepped);
    // The frame turned a page before the answer came.
    ASSERT_TRUE(main.apply(id, edit::RotatePages{{1}, 90}));
    const auto before = labels(*main.find(id).value());
    auto adopted = edit_copy::adopt_step(main, id, std::move(*stepped), changes, true);
    ASSERT_FALSE(adopted);
    EXPECT_EQ(adopted.error().message(),
              "The document changed while the undo ran; nothing was undone.");
    EXPECT_EQ(labels(*main.find(id).value()), before);
    EXPECT_EQ(main.find(id).value()->editor->undo.size(), 2u);
    EXPECT_TRUE(main.find(id).value()->editor->redo.empty());

    // A closed document takes nothing in.
    const std::uint64_t now = main.find(id).value()->changes;
    auto again = edit_copy::copy_for_step(main, id, true);
    ASSERT_TRUE(again);
    Session worker2 = worker_of(main, std::move(*again));
    auto stepped2 = edit_copy::step(worker2, id, true);
    ASSERT_TRUE(stepped2);
    main.documents.clear();
    EXPECT_FALSE(edit_copy::adopt_step(main, id, std::move(*stepped2), now, true));
}

// A page edit that cannot keep the answer about password values (the form holds one) has it
// found again on the worker, so the next recovery snapshot walks nothing on the frame; the
// answer is what a walk of the edited document gives.
TEST(EditCopy, TheWorkerAnswersWhetherTheEditedFormHoldsPasswordValues) {
    const std::string form = tk::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /V (4711) /T (pin) /Rect [10 10 150 30] /P 3 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    Session main = fixed_session();
    auto id = main
                  .open("form.pdf", {}, std::make_shared<const std::vector<std::uint8_t>>(
                                            form.begin(), form.end()),
                        std::nullopt)
                  .value();
    for (const edit::Edit& e : {edit::Edit{edit::MovePages{{0}, 1}},
                                edit::Edit{edit::DeletePages{{0}}}}) {
        SCOPED_TRACE(e.label().text);
        const std::uint64_t changes = main.find(id).value()->changes;
        Session worker = worker_of(main, edit_copy::copy_without_history(main, id).value());
        auto edited = edit_copy::apply(worker, id, e);
        ASSERT_TRUE(edited) << edited.error().message();
        auto answer = edited->password_cell.peek();
        ASSERT_NE(answer, nullptr);
        EXPECT_TRUE(*answer);  // the page with the field stays
        EXPECT_EQ(*answer, !quorvant_forms::values::password_fields(edited->editor->doc).empty());
        ASSERT_TRUE(edit_copy::adopt(main, id, std::move(*edited), changes));
        EXPECT_NE(main.find(id).value()->password_cell.peek(), nullptr);
    }
}

}  // namespace

}  // namespace edit_copy_test
