// What a document state's bytes gave is kept instead of read again: by marking saved the bytes
// written from that very state, by undo and redo, and by revert. Each kept inspection must equal
// a whole inspection of the bytes it stands for.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_sign/service.hpp"
#include "derived_state.hpp"
#include "save_support.hpp"
#include "../same_inspection.hpp"

namespace kept_inspection_test {

namespace {

using engine_test::expect_same_inspection;

using namespace quorvant_engine;
using quorvant_render::inspect::DocInfo;
using save_test::corpus;
using save_test::read_bytes;

// The document's inspection, field list and signature list against what a whole refresh of its
// current bytes makes.
void expect_fresh(const Session& session, const document::Document& doc) {
    std::optional<std::string> password;
    if (doc.password) password = std::string(doc.password->text());
    auto walked = quorvant_render::inspect::core::inspect(doc.bytes, password);
    ASSERT_TRUE(walked) << walked.error().message();
    document::fill_info_fields(*walked, doc.editor->doc, session.services(), false);
    expect_same_inspection(doc.info, *walked);
    EXPECT_EQ(doc.info.file_size, doc.bytes->size());
    const auto& services = session.services();
    ASSERT_TRUE(doc.fields);
    EXPECT_EQ(doc.fields->size(), services.forms->fields_with_adopted(doc.editor->doc).fields.size());
    ASSERT_TRUE(doc.signatures);
    EXPECT_EQ(doc.signatures->size(),
              services.sign->list_cached(doc.editor->doc, doc.bytes, *doc.trust, *doc.digests)
                  .size());
}

// Sessions whose text-line edit changes the catalog (a content edit that keeps every page).
struct Fixture {
    std::shared_ptr<::testing::NiceMock<quorvant_edit::testing::FakeService>> edit =
        std::make_shared<::testing::NiceMock<quorvant_edit::testing::FakeService>>();
    std::unique_ptr<Session> session;

    Fixture() {
        ON_CALL(*edit, replace_line)
            .WillByDefault([](auto& d, auto, auto, const std::string&) -> quorvant_edit::Result<void> {
                auto root = d.trailer().get("Root")->as_ref().value();
                d.set(root.num, root.generation, *d.get(root.num));
                return {};
            });
        auto services = Services::defaults();
        services.edit = edit;
        session = std::make_unique<Session>(services);
    }
};

edit::Edit content_edit() { return edit::EditTextLine{"changed", {0, 0}}; }

TEST(KeptInspection, MarkSavedKeepsWhatAFreshInspectionOfTheSavedBytesGives) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* what;
        const char* file;
        std::optional<std::string> password;
        std::vector<edit::Edit> edits;
    };
    const std::vector<Row> rows = {
        {"unchanged", "perf/pdf-spec-1-100.pdf", std::nullopt, {}},
        {"rotated", "perf/pdf-spec-1-100.pdf", std::nullopt, {edit::RotatePages{{0, 3}, 90}}},
        {"content edit", "pdfjs/issue12706.pdf", std::nullopt, {content_edit()}},
        {"rotated after a content edit", "pdfjs/comments.pdf", std::nullopt,
         {content_edit(), edit::RotatePages{{0}, 180}}},
        {"encrypted, rotated", "qpdf/20-pages.pdf", "user", {edit::RotatePages{{19}, 270}}},
        {"encrypted, unchanged", "qpdf/20-pages.pdf", "user", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        auto& session = *f.session;
        auto id = session.open(row.file, {}, read_bytes(corpus(row.file)), row.password).value();
        auto& doc = *session.find(id).value();
        for (const auto& e : row.edits) ASSERT_TRUE(session.apply(id, e));
        auto bytes = session.save_bytes(id);
        ASSERT_TRUE(bytes) << bytes.error().message();
        ASSERT_TRUE(session.check_save(id, *bytes));
        ASSERT_TRUE(session.mark_saved(id, *bytes, std::nullopt));
        EXPECT_EQ(doc.bytes, *bytes);
        EXPECT_FALSE(doc.modified);
        expect_fresh(session, doc);
        // A second save of the unchanged document hands back the same bytes and keeps all.
        auto again = session.save_bytes(id);
        ASSERT_TRUE(again);
        ASSERT_TRUE(session.mark_saved(id, *again, std::nullopt));
        expect_fresh(session, doc);
        // Revert puts back what the save gave.
        if (!row.edits.empty()) {
            ASSERT_TRUE(session.apply(id, row.edits.back()));
        }
        ASSERT_TRUE(session.revert(id));
        EXPECT_EQ(doc.bytes, doc.editor->saved_bytes);
        expect_fresh(session, doc);
    }
}

TEST(KeptInspection, UndoAndRedoSwapBackWhatAFreshInspectionGives) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        std::optional<std::string> password;
    };
    const std::vector<Row> rows = {
        {"perf/pdf-spec-1-100.pdf", std::nullopt},  // links, outline
        {"pdfjs/issue12706.pdf", std::nullopt},     // layers, fields
        {"qpdf/20-pages.pdf", "user"},              // encrypted
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        Fixture f;
        auto& session = *f.session;
        auto id = session.open(row.file, {}, read_bytes(corpus(row.file)), row.password).value();
        auto& doc = *session.find(id).value();
        const std::uint64_t last = doc.info.pages.size() - 1;
        const std::vector<edit::Edit> edits = {
            edit::RotatePages{{0}, 90},
            edit::SetPageBoxes{},  // filled below
            content_edit(),
            edit::RotatePages{{last}, 180},
        };
        std::vector<DocInfo> seen{doc.info.clone()};
        std::vector<bool> current{doc.info_current};
        for (std::size_t i = 0; i < edits.size(); ++i) {
            SCOPED_TRACE(i);
            if (std::holds_alternative<edit::SetPageBoxes>(edits[i].value)) {
                // A page edit of many pages takes the whole refresh.
                std::vector<std::uint64_t> all;
                for (std::uint64_t p = 0; p <= last; ++p) all.push_back(p);
                ASSERT_TRUE(session.apply(id, edit::RotatePages{all, 90}));
            } else {
                ASSERT_TRUE(session.apply(id, edits[i]));
            }
            if (doc.info_current) expect_fresh(session, doc);
            seen.push_back(doc.info.clone());
            current.push_back(doc.info_current);
        }
        // Back to the start and forward again: each step lands on the state it left, and a
        // state whose inspection was whole equals a fresh one.
        for (std::size_t i = edits.size(); i-- > 0;) {
            SCOPED_TRACE(::testing::Message() << "undo to " << i);
            ASSERT_TRUE(session.undo(id));
            EXPECT_TRUE(doc.info == seen[i]);
            EXPECT_EQ(doc.info_current, current[i]);
            if (doc.info_current) expect_fresh(session, doc);
        }
        EXPECT_FALSE(doc.modified);
        for (std::size_t i = 1; i <= edits.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "redo to " << i);
            ASSERT_TRUE(session.redo(id));
            EXPECT_TRUE(doc.info == seen[i]);
            if (doc.info_current) expect_fresh(session, doc);
        }
        EXPECT_TRUE(doc.modified);
    }
}

// A turn's refresh reads the turned pages again: from the working document when their entries
// are plain (real corners here), through the parser when not (a box by reference); either way
// the result is what a whole inspection of the new bytes gives.
TEST(KeptInspection, ATurnReadsThePagesItTurnedAsAWholeInspectionWould) {
    auto bytes = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox 9 0 R >>\nendobj\n"
        "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0.0 0.0 612.5 792.0] "
        "/CropBox [10.25 20.0 600.0 780.0] /UserUnit 2.0 >>\nendobj\n"
        "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>\nendobj\n"
        "9 0 obj\n[0 0 420 595]\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Session session;
    auto id = session.open("turned.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                           std::nullopt)
                  .value();
    auto& doc = *session.find(id).value();
    const auto before = doc.info.clone();
    const std::vector<edit::Edit> turns = {edit::RotatePages{{1}, 90}, edit::RotatePages{{0}, 180},
                                           edit::RotatePages{{0, 1}, 270}};
    for (std::size_t i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(session.apply(id, turns[i]));
        ASSERT_TRUE(doc.info_current);
        expect_fresh(session, doc);
    }
    EXPECT_EQ(doc.info.pages[0].rotation, (before.pages[0].rotation + 90) % 360);
    EXPECT_EQ(doc.info.pages[1].rotation, before.pages[1].rotation);
    EXPECT_EQ(doc.info.pages[2], before.pages[2]);
}

// A history made without kept states (or with them dropped) still refreshes on each step.
TEST(KeptInspection, StepsWithoutAKeptStateRefresh) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("a.pdf", {}, read_bytes(corpus("perf/pdf-spec-1-100.pdf")), {}).value();
    auto& doc = *session.find(id).value();
    const auto before = doc.info.clone();
    ASSERT_TRUE(session.apply(id, edit::RotatePages{{2}, 90}));
    ASSERT_TRUE(doc.editor->undo.back().derived);
    doc.editor->undo.back().derived.reset();
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(doc.info.pages, before.pages);
    expect_fresh(session, doc);
    // The undone state was kept on the way: redo swaps it back.
    ASSERT_TRUE(doc.editor->redo.back().derived);
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(doc.info.pages[2].rotation, (before.pages[2].rotation + 90) % 360);
    expect_fresh(session, doc);
}

// The kept states of a long history stay within their budget, newest first; the newest step of
// each stack keeps its own whatever its size.
TEST(KeptInspection, ALongHistoryKeepsOnlyTheNewestStatesWithinTheBudget) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("a.pdf", {}, read_bytes(corpus("perf/pdf-spec-1-100.pdf")), {}).value();
    auto& editor = *session.find(id).value()->editor;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(session.undo(id));
    ASSERT_TRUE(session.undo(id));
    auto kept = [](const std::vector<history::UndoEntry>& stack) {
        std::vector<bool> out;
        for (const auto& e : stack) out.push_back(e.derived.has_value());
        return out;
    };
    EXPECT_EQ(kept(editor.undo), std::vector<bool>(4, true));
    EXPECT_EQ(kept(editor.redo), std::vector<bool>(2, true));
    // Room for about two states: the two newest undo steps and the next redo step keep theirs.
    const auto one = derived::weight(editor.undo.back().derived->info);
    derived::trim(editor, 2 * one + one / 2);
    EXPECT_EQ(kept(editor.undo), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(kept(editor.redo), (std::vector<bool>{false, true}));
    // Nothing but the newest of each.
    derived::trim(editor, 0);
    EXPECT_EQ(kept(editor.undo), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(kept(editor.redo), (std::vector<bool>{false, true}));
    // Undo past the kept states still lands on a fresh inspection.
    while (!editor.undo.empty()) ASSERT_TRUE(session.undo(id));
    expect_fresh(session, *session.find(id).value());
}

}  // namespace

}  // namespace kept_inspection_test
