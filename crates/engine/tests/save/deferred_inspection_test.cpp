// A session that defers inspections opens and refreshes with the page list alone and takes the
// whole inspection in from a job. What the job brings must equal what the session that
// inspects at once holds, and an answer for a state the document has left must be dropped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "save_support.hpp"
#include "../same_inspection.hpp"

namespace deferred_inspection_test {

namespace {

using engine_test::expect_same_inspection;

using namespace quorvant_engine;
using quorvant_engine::doc_state::DocId;
using quorvant_render::inspect::DocInfo;
using save_test::corpus;
using save_test::read_bytes;

// What a whole refresh of the document's current bytes gives.
DocInfo walked(const Session& session, const document::Document& doc) {
    std::optional<std::string> password;
    if (doc.password) password = std::string(doc.password->text());
    auto info = quorvant_render::inspect::core::inspect(doc.bytes, password);
    EXPECT_TRUE(info) << info.error().message();
    if (!info) return {};
    if (doc.editor) document::fill_info_fields(*info, doc.editor->doc, session.services(), false);
    return std::move(*info);
}

// The document's job, run as a worker would, and taken in.
document::InspectionTaken run_job(Session& session, DocId id) {
    auto job = session.inspection_job(id);
    EXPECT_TRUE(job);
    if (!job) return document::InspectionTaken::Gone;
    return session.adopt_inspection(job->run());
}

struct Opened {
    std::unique_ptr<Session> session;
    DocId id;
    document::Document& doc() { return **session->find(id); }
};

Opened open_file(const std::string& rel, const std::optional<std::string>& password, bool defer,
                 Services services = Services::defaults()) {
    Opened o{std::make_unique<Session>(services), {}};
    o.session->defer_inspection = defer;
    auto id = o.session->open(rel, std::nullopt, read_bytes(corpus(rel)), password);
    EXPECT_TRUE(id) << rel << ": " << (id ? "" : id.error().message());
    if (id) o.id = *id;
    return o;
}

std::vector<quorvant_render::inspect::PageInfo> without_labels(
    std::vector<quorvant_render::inspect::PageInfo> pages) {
    for (auto& p : pages) p.label.clear();
    return pages;
}

TEST(DeferredInspection, OpenShowsThePagesAndTheJobBringsWhatAWholeOpenGives) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        std::optional<std::string> password;
    };
    const std::vector<Row> rows = {
        {"perf/pdf-spec-1-100.pdf", std::nullopt},            // thousands of named links
        {"long/pgfmanual.pdf", std::nullopt},                 // a long outline, links alone
        {"pdfjs/tracemonkey_with_annotations.pdf", std::nullopt},
        {"pdfjs/form_two_pages.pdf", std::nullopt},           // a form
        {"qpdf/20-pages.pdf", "user"},                        // encrypted
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        auto whole = open_file(row.file, row.password, false);
        auto early = open_file(row.file, row.password, true);
        if (!whole.session || !early.session || testing::Test::HasFailure()) continue;
        auto& w = whole.doc();
        auto& e = early.doc();
        EXPECT_FALSE(w.info_pending);
        EXPECT_FALSE(whole.session->inspection_job(whole.id));
        // The pages are there at once; the rest is not.
        EXPECT_TRUE(e.info_pending);
        EXPECT_FALSE(e.info_current);
        // The pages' boxes and turns are there at once, and the label of the page the window
        // opens on; the other labels come with the rest.
        EXPECT_EQ(without_labels(e.info.pages), without_labels(w.info.pages));
        const auto opening = whole.session->services().organize->initial_view(w.editor->doc);
        const std::size_t first = opening.open_page < w.info.pages.size() ? opening.open_page : 0;
        EXPECT_EQ(e.info.pages[first].label, w.info.pages[first].label);
        EXPECT_EQ(e.info.version, w.info.version);
        EXPECT_TRUE(e.info.annotations.empty());
        EXPECT_TRUE(e.info.links.empty());
        EXPECT_EQ(e.info.title, w.info.title);
        // The bookmarks are read beside the page list, and whether there are comments is
        // known, for the pane the window shows first.
        EXPECT_TRUE(e.info.outline == w.info.outline);
        EXPECT_EQ(e.info.outline_truncated, w.info.outline_truncated);
        EXPECT_EQ(e.comments_at_open, !w.info.annotations.empty());
        EXPECT_EQ(run_job(*early.session, early.id), document::InspectionTaken::Taken);
        EXPECT_FALSE(e.info_pending);
        EXPECT_TRUE(e.info_current);
        expect_same_inspection(e.info, w.info, true);
        EXPECT_EQ(e.form_notes, w.form_notes);
        EXPECT_FALSE(early.session->inspection_job(early.id)) << "nothing more to make";
        // Revert before any save puts back what the open gave, whole.
        ASSERT_TRUE(early.session->apply(early.id, edit::RotatePages{{0}, 90}));
        ASSERT_TRUE(early.session->revert(early.id));
        EXPECT_FALSE(e.info_pending);
        expect_same_inspection(e.info, w.info, true);
    }
}

// The page a deferring open opens on (the catalog's, else the first) carries the label the
// inspection gives it before the inspection, so that the window does not show its number first
// and the label a moment later; a label tree the inspection refuses labels no page then either.
TEST(DeferredInspection, TheOpeningPageCarriesItsLabelBeforeTheInspection) {
    QV_REQUIRE_CORPUS();
    // Pages 6 to 9; labels i, ii, then A-1, A-2 unless the row gives others.
    const auto file = [](const std::string& catalog) {
        return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R )" + catalog + R"( >> endobj
2 0 obj << /Type /Pages /Kids [6 0 R 7 0 R 8 0 R 9 0 R] /Count 4 /MediaBox [0 0 200 200] >> endobj
3 0 obj << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> endobj
4 0 obj << /Kids [4 0 R] >> endobj
6 0 obj << /Type /Page /Parent 2 0 R >> endobj
7 0 obj << /Type /Page /Parent 2 0 R >> endobj
8 0 obj << /Type /Page /Parent 2 0 R >> endobj
9 0 obj << /Type /Page /Parent 2 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    };
    struct Row {
        const char* what;
        std::string catalog;
        std::size_t page;
        std::string label;
    };
    const std::vector<Row> rows = {
        {"the first page", "/PageLabels 3 0 R", 0, "i"},
        {"the catalog's opening page", "/PageLabels 3 0 R /OpenAction [8 0 R /Fit]", 2, "A-1"},
        {"an opening page past the last", "/PageLabels 3 0 R /OpenAction [12 /Fit]", 0, "i"},
        {"a cyclic tree", "/PageLabels 4 0 R /OpenAction [7 0 R /Fit]", 1, "2"},
        {"a missing tree", "/PageLabels 5 0 R", 0, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Session session;
        session.defer_inspection = true;
        auto id = session.open("labels.pdf", std::nullopt, save_test::bytes_of(file(row.catalog)),
                               std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        auto& doc = **session.find(*id);
        ASSERT_TRUE(doc.info_pending);
        ASSERT_EQ(doc.info.pages.size(), 4u);
        EXPECT_EQ(doc.info.pages[row.page].label, row.label);
        ASSERT_EQ(run_job(session, *id), document::InspectionTaken::Taken);
        EXPECT_EQ(doc.info.pages[row.page].label, row.label) << "the inspection labels it alike";
    }
    // A long labelled file: the first page is named by its label before the inspection.
    auto spec = open_file("perf/pdf-spec-1-100.pdf", std::nullopt, true);
    ASSERT_TRUE(spec.session);
    ASSERT_TRUE(spec.doc().info_pending);
    EXPECT_EQ(spec.doc().info.pages[0].label, "i");
}

// An XFA form may be laid out at open, which depends on the whole inspection: a deferring open
// reads it whole.
TEST(DeferredInspection, AnXfaFormIsReadWhole) {
    QV_REQUIRE_CORPUS();
    auto early = open_file("pdfjs/annotation-text-widget.pdf", std::nullopt, true);
    ASSERT_TRUE(early.session);
    EXPECT_FALSE(early.doc().info_pending);
    EXPECT_TRUE(early.doc().info_current);
    EXPECT_FALSE(early.session->inspection_job(early.id));
}

TEST(DeferredInspection, AnAnswerForAStateTheDocumentLeftIsDroppedAndTheNewStateAskedFor) {
    QV_REQUIRE_CORPUS();
    auto early = open_file("pdfjs/tracemonkey_with_annotations.pdf", std::nullopt, true);
    auto& doc = early.doc();
    auto old_job = early.session->inspection_job(early.id);
    ASSERT_TRUE(old_job);
    ASSERT_TRUE(early.session->apply(early.id, edit::DeletePages{{1}}));
    const auto pages = doc.info.pages;
    EXPECT_EQ(early.session->adopt_inspection(old_job->run()), document::InspectionTaken::Stale);
    EXPECT_TRUE(doc.info_pending);
    EXPECT_EQ(doc.info.pages, pages) << "the dropped answer changed nothing";
    auto new_job = early.session->inspection_job(early.id);
    ASSERT_TRUE(new_job);
    EXPECT_NE(new_job->changes, old_job->changes);
    EXPECT_EQ(early.session->adopt_inspection(new_job->run()), document::InspectionTaken::Taken);
    expect_same_inspection(doc.info, walked(*early.session, doc), true);
    // A document closed meanwhile.
    auto late = early.session->inspection_job(early.id);
    EXPECT_FALSE(late);
    early.session->documents.clear();
    EXPECT_EQ(early.session->adopt_inspection(new_job->run()), document::InspectionTaken::Gone);
}

// The refreshes that would read the whole document on the frame read the page list (or keep
// the pages, after a save) and leave the rest to the job; content, and Info edits leave
// the inspection partly out of date and ask for a job too. After each, the job's inspection
// equals a whole inspection of the bytes, and it equals what the session that inspects at once
// holds after the same steps.
TEST(DeferredInspection, EveryRefreshTakenFromTheJobEqualsAWholeInspection) {
    QV_REQUIRE_CORPUS();
    using Step = std::function<void(Session&, DocId)>;
    auto apply = [](edit::Edit e) {
        return Step([e](Session& s, DocId id) { auto done = s.apply(id, e);
            ASSERT_TRUE(done) << done.error().message();
        });
    };
    auto save = Step([](Session& s, DocId id) {
        auto bytes = s.save_bytes(id);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(s.check_save(id, *bytes));
        ASSERT_TRUE(s.mark_saved(id, *bytes, std::nullopt));
    });
    auto undo = Step([](Session& s, DocId id) { ASSERT_TRUE(s.undo(id)); });
    // A text-line edit that changes the catalog: a content edit that keeps every page.
    auto fake = std::make_shared<::testing::NiceMock<quorvant_edit::testing::FakeService>>();
    ON_CALL(*fake, replace_line)
        .WillByDefault([](auto& d, auto, auto, const std::string&) -> quorvant_edit::Result<void> {
            auto root = d.trailer().get("Root")->as_ref().value();
            d.set(root.num, root.generation, *d.get(root.num));
            return {};
        });
    auto services = Services::defaults();
    services.edit = fake;
    const edit::Edit content = edit::EditTextLine{"changed", {0, 0}};
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    const std::vector<Row> rows = {
        {"page deleted", {apply(edit::DeletePages{{2}})}},
        {"content edit", {apply(content)}},
        {"Info entry set", {apply(edit::SetInfoEntry{"Title", "Deferred"})}},
        {"content edit, then saved", {apply(content), save}},
        {"page deleted, saved, undone", {apply(edit::DeletePages{{0}}), save, undo}},
        {"blank page inserted, then reverted", {apply(edit::InsertBlankPage{1}),
                                                Step([](Session& s, DocId id) {
                                                    ASSERT_TRUE(s.revert(id));
                                                })}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto whole =
            open_file("pdfjs/tracemonkey_with_annotations.pdf", std::nullopt, false, services);
        auto early =
            open_file("pdfjs/tracemonkey_with_annotations.pdf", std::nullopt, true, services);
        ASSERT_EQ(run_job(*early.session, early.id), document::InspectionTaken::Taken);
        for (const auto& step : row.steps) {
            step(*whole.session, whole.id);
            step(*early.session, early.id);
            // What the frame needs is there before the job.
            EXPECT_EQ(early.doc().info.pages, whole.doc().info.pages);
            if (auto job = early.session->inspection_job(early.id)) {
                EXPECT_EQ(early.session->adopt_inspection(job->run()),
                          document::InspectionTaken::Taken);
            }
            EXPECT_FALSE(early.doc().info_pending);
            EXPECT_TRUE(early.doc().info_current);
            expect_same_inspection(early.doc().info, walked(*early.session, early.doc()), true);
        }
        if (whole.doc().info_current)
            expect_same_inspection(early.doc().info, whole.doc().info, true);
        EXPECT_EQ(early.doc().bytes->size(), whole.doc().bytes->size());
    }
}

}  // namespace

}  // namespace deferred_inspection_test
