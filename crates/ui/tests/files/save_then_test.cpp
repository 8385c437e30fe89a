// Saving a tab and then running what waits on it: in place, through the Save dialog with its
// suggested name, a chosen name kept byte for byte, and a failed save that runs nothing.

#include "open_fixture.hpp"

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/undo_limit.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/editing/save.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace save_then_test {

namespace {

using namespace files_test;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
using ::testing::_;
using ::testing::NiceMock;

TEST(SaveThen, SuggestedNamesEndInPdf) {
    struct Row {
        std::string_view name, suggested;
    };
    const Row rows[] = {{"A.PDF", "A.PDF"}, {"A", "A.pdf"}, {"a.pdf", "a.pdf"},
                        {"report.pdf.txt", "report.pdf.txt.pdf"}, {"", ".pdf"}};
    for (const auto& r : rows) {
        EXPECT_EQ(quorvant_ui::editing::save::suggested_pdf_name(r.name), r.suggested) << r.name;
    }
}

TEST(SaveThen, TheChosenNameIsKeptByteForByteAndTheFollowUpRunsOnlyAfterASave) {
    TempDir dir;
    Fixture f;
    f.settle();
    f.open("A");
    std::vector<quorvant_ui::platform::pickers::Ask> asked;
    std::vector<std::string> answer;
    f.app->services().show_picker = [&](QuorvantApp& app, quorvant_ui::platform::pickers::Waiting r) {
        asked.push_back(r.ask);
        app.pickers.picked->push(quorvant_ui::platform::pickers::Picked{r.guard, answer, std::move(r.then)});
    };
    int ran = 0;
    // A name that is not UTF-8 (Latin-1 "é").
    const std::string chosen = dir.path() + "/caf\xe9.pdf";
    answer = {chosen};
    f.app->save_then(0, false, [&](QuorvantApp&) { ++ran; });
    f.step();
    f.step();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].file_name, "A.pdf");
    EXPECT_EQ(ran, 1) << f.app->toast.value_or("");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(chosen)));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path() + "/caf\xef\xbf\xbd.pdf")));
    EXPECT_EQ(f.app->tab_document(0)->path, chosen);

    // Plain Save now writes in place without asking.
    f.app->save_then(0, false, [&](QuorvantApp&) { ++ran; });
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ran, 2);

    // A save that fails runs nothing; a cancelled dialog neither.
    answer = {dir.path() + "/no/such/folder/x.pdf"};
    f.app->save_then(0, true, [&](QuorvantApp&) { ++ran; });
    f.step();
    f.step();
    answer = {};
    f.app->save_then(0, true, [&](QuorvantApp&) { ++ran; });
    f.step();
    f.step();
    EXPECT_EQ(ran, 2);
    f.app->save_then(5, true, [&](QuorvantApp&) { ++ran; });
    EXPECT_EQ(asked.size(), 3u);
}

// A file saved under a new name joins the recent files at their head, with its size and pages
// as written; saving again refreshes the entry instead of adding one.
TEST(SaveThen, TheSavedFileHeadsTheRecentFilesWithItsFigures) {
    TempDir dir;
    Fixture f;
    f.settle();
    f.open("A");
    std::vector<std::string> answer;
    f.app->services().show_picker = [&](QuorvantApp& app, quorvant_ui::platform::pickers::Waiting r) {
        app.pickers.picked->push(quorvant_ui::platform::pickers::Picked{r.guard, answer, std::move(r.then)});
    };
    const std::string target = dir.path() + "/copy.pdf";
    answer = {target};
    f.app->save_then(0, true, nullptr);
    f.step();
    f.step();
    ASSERT_FALSE(f.app->recent.empty()) << f.app->toast.value_or("");
    const auto& first = f.app->recent.front();
    EXPECT_EQ(first.path, target);
    EXPECT_EQ(first.name, "copy.pdf");
    EXPECT_EQ(first.size, std::filesystem::file_size(target));
    EXPECT_EQ(first.pages, f.app->tab_document(0)->info.pages.size());
    const std::size_t entries = f.app->recent.size();
    // Saved again in place: still one entry.
    f.app->save_then(0, false, nullptr);
    f.step();
    f.step();
    EXPECT_EQ(f.app->recent.size(), entries);
    EXPECT_EQ(f.app->recent.front().path, target);
    EXPECT_EQ(f.app->recent.front().size, std::filesystem::file_size(target));
}

// With flattening before saving on, a save that fails leaves the document's bytes and history
// as they were: the flatten is taken back, the redo stack given back, and a full history keeps
// its oldest entry. A save that succeeds keeps the flatten in the file and the history.
TEST(SaveThen, AFailedSaveTakesBackTheFlattenBeforeIt) {
    TempDir dir;
    auto edit = std::make_shared<NiceMock<quorvant_edit::testing::FakeService>>();
    // Flattening leaves a mark in the catalog, so that it shows in the bytes.
    ON_CALL(*edit, flatten_which(_, _, _, _))
        .WillByDefault([](quorvant_edit::Doc& doc, auto&&...) -> quorvant_edit::Result<std::uint64_t> {
            const auto root = doc.trailer().get("Root")->as_ref().value();
            quorvant_cos::Dict catalog = *doc.get(root.num)->as_dict();
            catalog.set("QVFlattened", quorvant_cos::Object::boolean(true));
            doc.set(root.num, root.generation, catalog);
            return {};
        });
    auto services = quorvant_engine::Services::defaults();
    services.edit = edit;
    struct Row {
        const char* what;
        std::size_t history;  // entries before the save
        bool redo;
    };
    for (const Row row : {Row{"one entry and one to redo", 2, true},
                          Row{"a full history", quorvant_engine::history::kUndoLimit, false}}) {
        SCOPED_TRACE(row.what);
        Fixture f;
        f.app->session = quorvant_engine::Session(services);
        f.open("A");
        f.app->flatten_fill_sign = true;
        const auto id = f.app->docs[0].doc;
        auto& doc = *f.app->session.find(id).value();
        for (std::size_t i = 0; i < row.history; ++i)
            ASSERT_TRUE(f.app->session.apply(id, quorvant_engine::edit::RotatePages{{0}, 90}));
        if (row.redo) {
            ASSERT_TRUE(f.app->session.undo(id));
        }
        const std::string bytes_before(doc.bytes->begin(), doc.bytes->end());
        const auto undo_before = doc.editor->undo.size();
        const auto redo_before = doc.editor->redo.size();
        const auto oldest = doc.editor->undo.front().doc.read_state();
        const bool modified = doc.modified;
        const auto flattened = [&] {
            const auto& d = doc.editor->doc;
            const auto root = d.trailer().get("Root")->as_ref().value();
            return d.get(root.num)->as_dict()->get("QVFlattened") != nullptr;
        };

        EXPECT_FALSE(f.app->save_doc_to(id, dir.path() + "/no/such/folder/x.pdf", false));
        EXPECT_THAT(f.app->toast.value_or(""), ::testing::StartsWith("Couldn't save"));
        EXPECT_EQ(std::string(doc.bytes->begin(), doc.bytes->end()), bytes_before);
        EXPECT_EQ(doc.editor->undo.size(), undo_before);
        EXPECT_EQ(doc.editor->redo.size(), redo_before);
        EXPECT_TRUE(oldest.matches(doc.editor->undo.front().doc));
        EXPECT_EQ(doc.modified, modified);
        EXPECT_FALSE(flattened());

        ASSERT_TRUE(f.app->save_doc_to(id, dir.path() + "/x.pdf", false)) << f.app->toast.value_or("");
        EXPECT_TRUE(flattened());
        EXPECT_EQ(doc.editor->undo.size(), std::min(undo_before + 1, quorvant_engine::history::kUndoLimit));
        EXPECT_TRUE(doc.editor->redo.empty());
    }
}

// The subtypes of the annotations the document's pages list.
std::vector<std::string> listed_subtypes(const quorvant_cos::document::Document& doc) {
    std::vector<std::string> out;
    for (const auto& page : quorvant_model::pages(doc)) {
        const auto* annots = page.dict.get("Annots");
        const auto list = annots ? doc.resolve(*annots) : nullptr;
        if (!list || !list->as_array()) continue;
        for (const auto& a : *list->as_array()) {
            const auto d = doc.dict(a);
            out.emplace_back(d ? d->name("Subtype").value_or("") : "");
        }
    }
    return out;
}

// The same with the real flattening on a page with two fill-and-sign marks (a typed text
// flagged as one and a check mark stamp) beside a comment and a filled field: a save that
// fails gives the marks back as they were, one that succeeds writes them into the page and
// leaves the comment and the field listed, in the file and in the document.
TEST(SaveThen, FlatteningFillAndSignMarksOnSaveIsTakenBackWhenTheSaveFails) {
    TempDir dir;
    Fixture f;
    auto r = f.app->open_bytes_with_focus("marks.pdf", bytes_of(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /FreeText /QVFillSign true /Rect [20 150 120 170] /Contents (Ann)
   /DA (/Helv 12 Tf 0 g) /AP << /N 8 0 R >> >> endobj
5 0 obj << /Type /Annot /Subtype /Stamp /Name /QVCheck /Rect [140 150 160 170] /AP << /N 8 0 R >> >> endobj
6 0 obj << /Type /Annot /Subtype /Square /Rect [20 20 80 80] /AP << /N 8 0 R >> >> endobj
7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Bo) /Rect [150 20 250 50] /P 3 0 R
   /AP << /N 8 0 R >> >> endobj
8 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length {{len}} >>
stream
0 0 1 rg 0 0 20 20 re f
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")), true);
    ASSERT_TRUE(r) << r.error();
    f.app->flatten_fill_sign = true;
    const auto id = f.app->docs[0].doc;
    auto& doc = *f.app->session.find(id).value();
    ASSERT_TRUE(doc.editor);
    const std::vector<std::string> all{"FreeText", "Stamp", "Square", "Widget"};
    const std::vector<std::string> kept{"Square", "Widget"};
    ASSERT_EQ(listed_subtypes(doc.editor->doc), all);
    const std::string bytes_before(doc.bytes->begin(), doc.bytes->end());

    EXPECT_FALSE(f.app->save_doc_to(id, dir.path() + "/no/such/folder/x.pdf", false));
    EXPECT_THAT(f.app->toast.value_or(""), ::testing::StartsWith("Couldn't save"));
    EXPECT_EQ(listed_subtypes(doc.editor->doc), all);
    EXPECT_EQ(std::string(doc.bytes->begin(), doc.bytes->end()), bytes_before);
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_FALSE(doc.modified);

    const std::string target = dir.path() + "/x.pdf";
    ASSERT_TRUE(f.app->save_doc_to(id, target, false)) << f.app->toast.value_or("");
    EXPECT_EQ(listed_subtypes(doc.editor->doc), kept);
    EXPECT_EQ(doc.editor->undo.size(), 1u);
    const std::string written = quorvant_testkit::read_file(target);
    auto reread = quorvant_cos::document::Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(written.begin(), written.end()), {},
        quorvant_cos::document::Document::kMaxDecodeLimit);
    ASSERT_TRUE(reread);
    EXPECT_EQ(listed_subtypes(*reread), kept);
    // Both marks were drawn into the page as form objects of its own.
    const auto page = quorvant_model::pages(*reread).at(0);
    const auto* resources = page.dict.get("Resources");
    const auto res = resources ? reread->dict(*resources) : std::nullopt;
    const auto* xobjects = res ? res->get("XObject") : nullptr;
    const auto drawn = xobjects ? reread->dict(*xobjects) : std::nullopt;
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->get("QVFl0") && drawn->get("QVFl1"));
}

}  // namespace

}  // namespace save_then_test
