// A save marked on a worker's copy of the document and taken into the session's document must
// leave it as marking the bytes saved in place does: the same working state, bytes, lists and
// inspection (or, deferred, the same page list and a job that brings the rest), the history as
// it was, and a revert that puts back what the save gave.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/saved_copy.hpp"
#include "quorvant_engine/session.hpp"
#include "save_support.hpp"
#include "../same_inspection.hpp"

namespace saved_copy_test {

namespace {

using engine_test::expect_same_inspection;

using namespace quorvant_engine;
using quorvant_engine::doc_state::DocId;
using save_test::corpus;
using save_test::read_bytes;

// Sessions whose text-line edit changes the catalog (a content edit that keeps every page).
std::unique_ptr<Session> new_session(bool defer) {
    auto edit = std::make_shared<::testing::NiceMock<quorvant_edit::testing::FakeService>>();
    ON_CALL(*edit, replace_line)
        .WillByDefault([](auto& d, auto, auto, const std::string&) -> quorvant_edit::Result<void> {
            auto root = d.trailer().get("Root")->as_ref().value();
            d.set(root.num, root.generation, *d.get(root.num));
            return {};
        });
    auto services = Services::defaults();
    services.edit = edit;
    auto session = std::make_unique<Session>(services);
    session->defer_inspection = defer;
    // One moment for every save: a save dates the file it writes, so two saves a second apart
    // differ in their bytes, and two whole rewrites even in size (the date sits in a
    // compressed object stream).
    session->clock = [] { return std::int64_t{1'700'000'000}; };
    return session;
}

// A worker's session holding a copy of the document as the window makes it: without the
// history, and with only the page records of the inspection.
Session worker_copy(const Session& main, const document::Document& doc) {
    Session w(main.services());
    w.defer_inspection = main.defer_inspection;
    w.clock = main.clock;
    document::Document copy = doc;
    copy.editor->undo.clear();
    copy.editor->redo.clear();
    copy.info = {};
    copy.info.pages = doc.info.pages;
    w.documents.push_back(std::move(copy));
    return w;
}

// Runs the deferred document's inspection job, as the window's worker does, and takes it in.
void finish_inspection(Session& session, DocId id) {
    while (auto job = session.inspection_job(id)) {
        ASSERT_EQ(session.adopt_inspection(job->run()), document::InspectionTaken::Taken);
    }
}

TEST(SavedCopy, MarkingACopyOnAWorkerLeavesTheDocumentAsMarkingItInPlace) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* what;
        const char* file;
        std::optional<std::string> password;
        std::vector<edit::Edit> edits;
        bool full;  // a rewrite to another file
        bool defer;
    };
    const edit::Edit content = edit::EditTextLine{"changed", {0, 0}};
    const std::vector<Row> rows = {
        {"unchanged", "pdfjs/tracemonkey_with_annotations.pdf", std::nullopt, {}, false, false},
        {"rotated, thousands of named links", "perf/pdf-spec-1-100.pdf", std::nullopt,
         {edit::RotatePages{{0, 3}, 90}},
         false, false},
        {"content edit, deferred", "pdfjs/issue12706.pdf", std::nullopt, {content}, false, true},
        {"rotated, deferred", "pdfjs/tracemonkey_with_annotations.pdf", std::nullopt,
         {edit::RotatePages{{1}, 180}}, false, true},
        {"encrypted, rotated", "qpdf/20-pages.pdf", "user", {edit::RotatePages{{19}, 270}},
         false, false},
        {"rewritten whole", "pdfjs/issue12706.pdf", std::nullopt, {content}, true, false},
        {"rewritten whole, deferred", "pdfjs/tracemonkey_with_annotations.pdf", std::nullopt,
         {edit::RotatePages{{2}, 90}}, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto in_place = new_session(row.defer);
        auto on_worker = new_session(row.defer);
        const auto data = read_bytes(corpus(row.file));
        auto a = in_place->open(row.file, {}, data, row.password).value();
        auto b = on_worker->open(row.file, {}, data, row.password).value();
        for (const auto& e : row.edits) {
            ASSERT_TRUE(in_place->apply(a, e));
            ASSERT_TRUE(on_worker->apply(b, e));
        }
        if (row.defer) {
            finish_inspection(*in_place, a);
            finish_inspection(*on_worker, b);
        }
        auto& expected = **in_place->find(a);
        auto& doc = **on_worker->find(b);
        const auto undo_steps = doc.editor->undo.size();
        const auto changes = doc.changes;

        auto want = row.full ? in_place->save_full_bytes(a) : in_place->save_bytes(a);
        ASSERT_TRUE(want) << want.error().message();
        ASSERT_TRUE(in_place->mark_saved(a, *want, std::string("/tmp/saved.pdf")));

        auto w = worker_copy(*on_worker, doc);
        auto bytes = row.full ? w.save_full_bytes(b) : w.save_bytes(b);
        ASSERT_TRUE(bytes) << bytes.error().message();
        ASSERT_TRUE(w.check_save(b, *bytes));
        auto marked = saved_copy::mark(w, b, *bytes, std::string("/tmp/saved.pdf"));
        ASSERT_TRUE(marked) << marked.error().message();
        EXPECT_TRUE(w.documents.empty());
        ASSERT_TRUE(saved_copy::adopt(*on_worker, b, std::move(*marked)));

        EXPECT_EQ(doc.id, b);
        EXPECT_EQ(doc.bytes, *bytes);
        EXPECT_EQ(doc.editor->saved_bytes, *bytes);
        EXPECT_EQ(*doc.bytes, *expected.bytes);
        EXPECT_EQ(doc.editor->doc.file(), doc.bytes);
        EXPECT_FALSE(doc.modified);
        EXPECT_EQ(doc.changes, changes + 1);
        EXPECT_EQ(doc.name, "saved.pdf");
        EXPECT_EQ(doc.path, expected.path);
        EXPECT_EQ(doc.editor->undo.size(), undo_steps) << "the history stays";
        EXPECT_TRUE(doc.pool);
        EXPECT_EQ(doc.info_pending, expected.info_pending);
        EXPECT_EQ(doc.info_current, expected.info_current);
        if (row.defer) {
            finish_inspection(*in_place, a);
            finish_inspection(*on_worker, b);
        }
        expect_same_inspection(doc.info, expected.info, true);
        ASSERT_TRUE(doc.fields && expected.fields);
        EXPECT_EQ(doc.fields->size(), expected.fields->size());
        ASSERT_TRUE(doc.signatures && expected.signatures);
        EXPECT_EQ(doc.signatures->size(), expected.signatures->size());
        ASSERT_TRUE(doc.editor->saved_derived);
        EXPECT_EQ(doc.editor->saved_derived->info.pages, expected.info.pages);

        // Undo goes back before the save, and revert brings back what the save gave.
        if (!row.edits.empty()) {
            ASSERT_TRUE(on_worker->undo(b));
            EXPECT_TRUE(doc.modified);
            ASSERT_TRUE(on_worker->revert(b));
            EXPECT_EQ(doc.bytes, *bytes);
            EXPECT_FALSE(doc.modified);
            EXPECT_EQ(doc.info.pages, expected.info.pages);
        }
    }
}

// The copy's document is gone once the session's document is closed: nothing is taken in.
TEST(SavedCopy, ADocumentClosedMeanwhileTakesNothing) {
    QV_REQUIRE_CORPUS();
    auto session = new_session(false);
    const auto data = read_bytes(corpus("qpdf/20-pages.pdf"));
    auto id = session->open("a.pdf", {}, data, std::string("user")).value();
    auto w = worker_copy(*session, **session->find(id));
    auto bytes = w.save_bytes(id);
    ASSERT_TRUE(bytes);
    auto marked = saved_copy::mark(w, id, *bytes, std::nullopt);
    ASSERT_TRUE(marked);
    std::erase_if(session->documents, [&](const auto& d) { return d.id == id; });
    auto taken = saved_copy::adopt(*session, id, std::move(*marked));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, EditError::Kind::NoSuchDocument);
}

}  // namespace

}  // namespace saved_copy_test
