// Form data and comments from the window: the names, file types and formats the dialogs use,
// exports refused before anything is written, imports that change nothing when the file or the
// document is not what was chosen, and merged tables. Dialogs are held by a stand-in so that
// each request can be looked at and answered when the test chooses; jobs run at once.

#include "held_dialogs.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/workflows/files.hpp"
#include "quorvant_xfdf/types.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace form_data_test {

namespace {

using namespace dialogs_test;
namespace tk = quorvant_testkit;
namespace wf = quorvant_ui::workflows::files;
namespace pk = quorvant_ui::platform::pickers;
using quorvant_xfdf::Format;

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

struct Dialogs : HeldDialogs {
    tk::TempDir dir;

    std::string file(const std::string& name, std::string_view bytes) {
        tk::write_file(dir.file(name), bytes);
        return dir.file(name);
    }
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }
    std::string saved_bytes() {
        auto bytes = app->session.save_bytes(app->docs[*app->active].doc);
        EXPECT_TRUE(bytes);
        return bytes ? std::string((*bytes)->begin(), (*bytes)->end()) : std::string();
    }
};

// A saved copy with the time of its save taken out of /ModDate.
std::string without_mod_date(std::string bytes) {
    const std::string key = "/ModDate (D:";
    for (auto at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const auto end = bytes.find(')', at);
        if (end == std::string::npos) break;
        bytes.erase(at + key.size(), end - at - key.size());
    }
    return bytes;
}

TEST(FormDataFiles, StemsExtensionsAndFileTypes) {
    const struct {
        const char* name;
        const char* stem;
    } stems[] = {
        {"a.pdf.pdf", "a"}, {"a.PDF", "a"},           {"a.pdf.PDF", "a.pdf"}, {"a.PDF.pdf", "a"},
        {"scan.Pdf", "scan.Pdf"}, {"notes", "notes"}, {"form.pdf.txt", "form.pdf.txt"},
    };
    for (const auto& c : stems) EXPECT_EQ(wf::export_stem(c.name), c.stem) << c.name;

    const struct {
        const char* path;
        std::optional<Format> format;
    } formats[] = {
        {"/t/x.TSV", Format::Text}, {"/t/y.tab", Format::Text}, {"/t/values", std::nullopt},
        {"/t/.xfdf", std::nullopt}, {"/t/a.b/c", std::nullopt}, {"/t/X.XDP", Format::Xdp},
        {"/t/v.csv", Format::Csv},  {"/t/v.xfdf ", std::nullopt},
    };
    for (const auto& c : formats) {
        SCOPED_TRACE(c.path);
        const auto ext = wf::extension_of(c.path);
        EXPECT_EQ(ext ? Format::from_extension(*ext) : std::nullopt, c.format);
    }

    using Filters = pk::Filters;
    EXPECT_EQ(wf::data_export_types(true, false), (Filters{{"XFDF", {"xfdf"}}, {"FDF", {"fdf"}}}));
    EXPECT_EQ(wf::data_export_types(true, true), wf::data_export_types(true, false));
    EXPECT_EQ(wf::data_export_types(false, false),
              (Filters{{"XFDF", {"xfdf"}}, {"FDF", {"fdf"}}, {"XML", {"xml"}}, {"CSV", {"csv"}},
                       {"Text", {"txt"}}}));
    EXPECT_EQ(wf::data_export_types(false, true),
              (Filters{{"XML", {"xml"}}, {"XDP", {"xdp"}}, {"XFDF", {"xfdf"}}, {"FDF", {"fdf"}},
                       {"CSV", {"csv"}}, {"Text", {"txt"}}}));
}

TEST(FormDataDialogs, ExportAsksWithItsNameAndWritesWhatTheExtensionSays) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    f.open("form_two_pages.pdf.pdf", tk::read_file(corpus("pdfjs/form_two_pages.pdf")));
    f.app->export_data_dialog(false, true);
    ASSERT_EQ(f.held.size(), 1u);
    const pk::Ask& ask = f.held[0].ask;
    EXPECT_EQ(ask.kind, pk::AskKind::SaveFile);
    EXPECT_EQ(ask.title, "Export form data");
    EXPECT_EQ(ask.file_name, "form_two_pages.xfdf");
    // A document opened from bytes has no folder: the picker starts in the last folder used,
    // else the home folder.
    EXPECT_NE(ask.folder, std::nullopt);
    EXPECT_EQ(ask.filters, wf::data_export_types(false, false));

    // "values" has no extension: XFDF under that very name, no extension added.
    const std::string values = f.dir.file("values");
    f.answer({values});
    EXPECT_EQ(f.toast(), "Exported to " + values);
    EXPECT_NE(tk::read_file(values).find("<xfdf"), std::string::npos);

    const std::string tsv = f.dir.file("x.TSV");
    f.app->export_data_dialog(false, true);
    f.answer({tsv});
    EXPECT_EQ(f.toast(), "Exported to " + tsv);
    EXPECT_TRUE(tk::read_file(tsv).starts_with("Text1\tText2")) << tk::read_file(tsv);

    f.app->export_data_dialog(true, false);
    ASSERT_EQ(f.held.size(), 1u);
    EXPECT_EQ(f.held[0].ask.title, "Export comments");
    f.answer({});  // cancelled: nothing
    EXPECT_EQ(f.toast(), "Exported to " + tsv);
}

// Comments are exported as XFDF: the proposed name ends in ".xfdf" whatever the document's
// name, and only the two comment formats are offered.
TEST(FormDataDialogs, TheCommentExportProposesAnXfdfName) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    f.open("form_two_pages.pdf", tk::read_file(corpus("pdfjs/form_two_pages.pdf")));
    f.app->export_data_dialog(true, false);
    ASSERT_EQ(f.held.size(), 1u);
    const pk::Ask& ask = f.held[0].ask;
    EXPECT_EQ(ask.kind, pk::AskKind::SaveFile);
    ASSERT_TRUE(ask.file_name);
    EXPECT_EQ(*ask.file_name, "form_two_pages.xfdf");
    EXPECT_EQ(ask.filters, (pk::Filters{{"XFDF", {"xfdf"}}, {"FDF", {"fdf"}}}));
}

TEST(FormDataDialogs, RefusedExportsWriteNothing) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    f.open("form_two_pages.pdf", tk::read_file(corpus("pdfjs/form_two_pages.pdf")));
    const std::size_t before = f.files_in_dir();
    f.app->export_data_dialog(false, true);
    f.answer({f.dir.file("data.xdp")});
    EXPECT_EQ(f.toast(),
              "XDP holds XFA form data; this document is not an XFA form (use .xml, .csv or .txt)");
    EXPECT_EQ(f.files_in_dir(), before);

    f.open("comments.pdf", tk::read_file(corpus("pdfjs/comments.pdf")));
    for (const char* name : {"notes.csv", "notes.xml", "notes.txt", "notes.xdp"}) {
        SCOPED_TRACE(name);
        f.app->export_data_dialog(true, false);
        f.answer({f.dir.file(name)});
        EXPECT_EQ(f.toast(), "Comments can be saved only as XFDF or FDF (use .xfdf or .fdf)");
        EXPECT_EQ(f.files_in_dir(), before);
    }

    // A folder that cannot be written into (here a file stands where the folder should be,
    // which stops root as well).
    const std::string blocker = f.file("blocker", "x");
    f.app->export_data_dialog(true, false);
    f.answer({blocker + "/c.xfdf"});
    EXPECT_TRUE(f.toast().starts_with("Couldn't write " + blocker + "/c.xfdf: ")) << f.toast();
    EXPECT_EQ(f.files_in_dir(), before + 1);
}

TEST(FormDataDialogs, ImportChangesNothingWhenTheDocumentOrTheFileIsNotAsChosen) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    f.open("form.pdf", tk::read_file(corpus("qpdf/need-appearances-utf8.pdf")));
    const std::string before = f.saved_bytes();
    const std::string good = f.file("good.xfdf",
                                    "<xfdf><fields><field name=\"text\"><value>new</value></field>"
                                    "</fields></xfdf>");

    // An edit while the dialog is open: the answer is not used.
    f.app->import_data_dialog();
    ASSERT_EQ(f.held.size(), 1u);
    EXPECT_EQ(f.held[0].ask.title, "Import data");
    EXPECT_EQ(f.held[0].ask.filters,
              (pk::Filters{{"Comment and form data", {"xfdf", "fdf", "xml", "xdp", "csv", "txt"}}}));
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::ClearForm{std::nullopt}));
    const std::string cleared = f.saved_bytes();
    ASSERT_NE(without_mod_date(cleared), without_mod_date(before));
    f.answer({good});
    EXPECT_EQ(f.toast(), "The document changed while you were choosing a file, so nothing was changed.");
    EXPECT_EQ(without_mod_date(f.saved_bytes()), without_mod_date(cleared));

    const std::string fifo = f.dir.file("data.xfdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* label;
        std::string path;
        std::string toast;
    } bad[] = {
        {"a CSV naming no field", f.file("none.csv", "nowhere,other\n1,2\n"),
         "Import none.csv failed: nothing in the file matches this document"},
        {"an XFDF cut off mid-element", f.file("cut.xfdf", "<xfdf><fields><field name=\"text\"><val"),
         "Import cut.xfdf failed: the file can't be read: "},
        // Not "%FDF" and not "<": read as table text, whose two lines name no field.
        {"a PNG renamed values.fdf", f.file("values.fdf", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"),
         "Import values.fdf failed: nothing in the file matches this document"},
        {"a FIFO", fifo, "Couldn't read " + fifo + ": not a regular file"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.label);
        f.app->import_data_dialog();
        f.answer({c.path});
        EXPECT_NE(f.toast().find(c.toast), std::string::npos) << f.toast();
        EXPECT_EQ(without_mod_date(f.saved_bytes()), without_mod_date(cleared));
        EXPECT_FALSE(f.app->session.undo(f.app->docs[*f.app->active].doc)->text.starts_with("Import"));
        ASSERT_TRUE(f.app->session.redo(f.app->docs[*f.app->active].doc));
    }

    // A good file is one undo step named after it.
    f.app->import_data_dialog();
    f.answer({good});
    EXPECT_NE(without_mod_date(f.saved_bytes()), without_mod_date(cleared));
    const auto undone = f.app->session.undo(f.app->docs[*f.app->active].doc);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Import good.xfdf");
    EXPECT_EQ(without_mod_date(f.saved_bytes()), without_mod_date(cleared));
}

// The import itself runs on the file job, on a copy of the document: the document stays as it
// was until the frame takes the copy in, an edit made meanwhile wins over the import, and a
// cancelled import changes nothing.
TEST(FormDataDialogs, AnImportRunsOnACopyAndGivesWayToAnEditMadeMeanwhile) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    std::vector<std::function<void()>> jobs;
    f.app->services().run_file_job = [&](std::function<void()> work) {
        jobs.push_back(std::move(work));
    };
    f.open("form.pdf", tk::read_file(corpus("qpdf/need-appearances-utf8.pdf")));
    const quorvant_ui::app::DocId id = f.app->docs[*f.app->active].doc;
    const std::string before = without_mod_date(f.saved_bytes());
    const std::string good = f.file("good.xfdf",
                                    "<xfdf><fields><field name=\"text\"><value>new</value></field>"
                                    "</fields></xfdf>");
    // Runs the oldest held job's work, then the frames that take its answer in.
    auto run_job = [&] {
        ASSERT_FALSE(jobs.empty());
        auto work = std::move(jobs.front());
        jobs.erase(jobs.begin());
        work();
        f.settle();
    };

    f.app->import_data_dialog();
    f.answer({good});
    run_job();  // the read
    ASSERT_EQ(jobs.size(), 1u) << "the import waits for its own job";
    EXPECT_EQ(without_mod_date(f.saved_bytes()), before);
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::ClearForm{std::nullopt}));
    const std::string cleared = without_mod_date(f.saved_bytes());
    run_job();
    EXPECT_EQ(f.toast(),
              "form.pdf changed while the data was being imported, so nothing was changed.");
    EXPECT_EQ(without_mod_date(f.saved_bytes()), cleared);
    const auto* doc = f.app->tab_document(*f.app->active);
    ASSERT_TRUE(doc && doc->editor);
    ASSERT_EQ(doc->editor->undo.size(), 1u);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Clear form");

    // Left alone, the copy becomes the document with the import as one more undo step.
    f.app->import_data_dialog();
    f.answer({good});
    run_job();
    EXPECT_EQ(without_mod_date(f.saved_bytes()), cleared);
    run_job();
    EXPECT_TRUE(jobs.empty());
    doc = f.app->tab_document(*f.app->active);
    ASSERT_TRUE(doc && doc->editor);
    ASSERT_EQ(doc->editor->undo.size(), 2u);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Import good.xfdf");
    EXPECT_NE(without_mod_date(f.saved_bytes()), cleared);
    ASSERT_TRUE(f.app->session.undo(id));
    EXPECT_EQ(without_mod_date(f.saved_bytes()), cleared);

    // Cancelled while it runs: the copy is dropped, the document stays as it is.
    f.app->import_data_dialog();
    f.answer({good});
    run_job();
    f.app->cancel_file_jobs();
    run_job();
    EXPECT_EQ(without_mod_date(f.saved_bytes()), cleared);
    doc = f.app->tab_document(*f.app->active);
    ASSERT_TRUE(doc && doc->editor);
    EXPECT_EQ(doc->editor->undo.size(), 1u);
}

// An import that would replace a value the user filled in asks first: "Cancel" keeps the
// document as it is, "Replace" takes the import in as one undo step.
TEST(FormDataDialogs, AnImportOverFilledInValuesAsksFirst) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    f.open("form.pdf", tk::read_file(corpus("qpdf/need-appearances-utf8.pdf")));
    const std::string good = f.file("good.xfdf",
                                    "<xfdf><fields><field name=\"text\"><value>new</value></field>"
                                    "</fields></xfdf>");
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::FillIn{
        "text", quorvant_forms::FieldValue::Text{"mine"}}));
    const std::string filled = without_mod_date(f.saved_bytes());
    const auto undo_count = [&] { return f.app->tab_document(*f.app->active)->editor->undo.size(); };
    for (const char* answer : {"Cancel", "Replace"}) {
        SCOPED_TRACE(answer);
        f.app->import_data_dialog();
        f.answer({good});
        ASSERT_TRUE(f.app->dialog);
        EXPECT_EQ(f.app->dialog->kind, quorvant_ui::state::DialogKind::ReplaceValues);
        ASSERT_TRUE(f.app->pending_replace);
        EXPECT_EQ(f.app->pending_replace->count, 1u);
        f.run(2);
        EXPECT_TRUE(f.shows(qt::Role::Label, "Replace the value of 1 field?"));
        EXPECT_EQ(without_mod_date(f.saved_bytes()), filled) << "nothing changes before the answer";
        f.h->click_node(qt::Role::Button, answer);
        f.settle();
        EXPECT_FALSE(f.app->dialog);
        EXPECT_FALSE(f.app->pending_replace);
    }
    EXPECT_NE(without_mod_date(f.saved_bytes()), filled);
    EXPECT_EQ(undo_count(), 2u);
    EXPECT_EQ(f.app->tab_document(*f.app->active)->editor->undo.back().label.text, "Import good.xfdf");
    ASSERT_TRUE(f.app->session.undo(f.app->docs[*f.app->active].doc));
    EXPECT_EQ(without_mod_date(f.saved_bytes()), filled);
}

// Clear form asks first only when it would replace a value the user filled in, and is one
// undo step.
TEST(FormDataDialogs, ClearFormOverFilledInValuesAsksFirst) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    f.open("form.pdf", tk::read_file(corpus("qpdf/need-appearances-utf8.pdf")));
    const auto undo_count = [&] { return f.app->tab_document(*f.app->active)->editor->undo.size(); };
    // The program's own command handlers, in place of the fixture's recorder.
    f.app->services().handle_command = quorvant_ui::app::FrameServices::defaults().handle_command;
    // Nothing filled in: no question.
    f.app->run_command("form.clear");
    f.settle();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(undo_count(), 1u);
    ASSERT_TRUE(f.app->session.undo(f.app->docs[*f.app->active].doc));

    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::FillIn{
        "text", quorvant_forms::FieldValue::Text{"mine"}}));
    const std::string filled = without_mod_date(f.saved_bytes());
    for (const char* answer : {"Cancel", "Replace"}) {
        SCOPED_TRACE(answer);
        f.app->run_command("form.clear");
        f.run(2);
        ASSERT_TRUE(f.app->dialog);
        EXPECT_EQ(f.app->dialog->kind, quorvant_ui::state::DialogKind::ReplaceValues);
        EXPECT_TRUE(f.shows(qt::Role::Label, "Replace the value of 1 field?"));
        EXPECT_EQ(without_mod_date(f.saved_bytes()), filled) << "nothing changes before the answer";
        EXPECT_EQ(undo_count(), 1u);
        f.h->click_node(qt::Role::Button, answer);
        f.settle();
        EXPECT_FALSE(f.app->dialog);
    }
    EXPECT_NE(without_mod_date(f.saved_bytes()), filled);
    EXPECT_EQ(undo_count(), 2u);
    EXPECT_EQ(f.app->tab_document(*f.app->active)->editor->undo.back().label.text, "Clear form");
    ASSERT_TRUE(f.app->session.undo(f.app->docs[*f.app->active].doc));
    EXPECT_EQ(without_mod_date(f.saved_bytes()), filled);
}

TEST(FormDataDialogs, ImportWithoutADocumentSaysSo) {
    Dialogs f;
    f.app->import_data_dialog();
    f.answer({f.file("a.xfdf", "<xfdf/>")});
    EXPECT_EQ(f.toast(), "Open a document first");
}

TEST(FormDataDialogs, MergeReadsEveryFileBeforeItSavesTheTable) {
    QV_REQUIRE_CORPUS();
    Dialogs f;
    const std::string a = f.file("a.xfdf", "<xfdf><fields><field name=\"x\"><value>=SUM(A1)</value>"
                                           "</field></fields></xfdf>");
    const std::string csv = f.file("c.csv", "x\n1\n");
    const std::string fifo = f.dir.file("b.fdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    f.app->merge_data_dialog();
    ASSERT_EQ(f.held.size(), 1u);
    EXPECT_EQ(f.held[0].ask.kind, pk::AskKind::PickFiles);
    EXPECT_EQ(f.held[0].ask.title, "Select data files to merge");
    EXPECT_EQ(f.held[0].ask.filters, (pk::Filters{{"Form data and PDF forms", {"fdf", "xfdf", "pdf"}}}));
    // A read error anywhere wins over a file that is no form data before it.
    f.answer({csv, fifo, a});
    EXPECT_EQ(f.toast(), "Couldn't read b.fdf: not a regular file");
    EXPECT_TRUE(f.held.empty()) << "no save dialog";

    f.app->merge_data_dialog();
    f.answer({a, csv});
    EXPECT_EQ(f.toast(), "c.csv: this file isn't XFDF, FDF, XML or text form data");
    EXPECT_TRUE(f.held.empty());

    f.app->merge_data_dialog();
    f.answer({a});
    ASSERT_EQ(f.held.size(), 1u);
    EXPECT_EQ(f.held[0].ask.kind, pk::AskKind::SaveFile);
    EXPECT_EQ(f.held[0].ask.title, "Save the spreadsheet");
    EXPECT_EQ(f.held[0].ask.file_name, "report.csv");
    // The picker starts in the folder the table's files were just picked from.
    EXPECT_EQ(f.held[0].ask.folder, std::optional<std::string>(f.dir.path()));
    EXPECT_EQ(f.held[0].ask.filters, (pk::Filters{{"CSV", {"csv"}}}));
    const std::string report = f.dir.file("report.csv");
    f.answer({report});
    EXPECT_EQ(f.toast(), "Merged 1 file into " + report);
    EXPECT_EQ(tk::read_file(report), "x\n'=SUM(A1)\n");

    // Files already read, and a place that cannot be written.
    const std::string a_bytes = tk::read_file(a);
    f.app->merge_data_files(
        {{"a.xfdf", std::make_shared<const std::vector<std::uint8_t>>(a_bytes.begin(), a_bytes.end())}});
    f.settle();
    ASSERT_EQ(f.held.size(), 1u);
    const std::string blocked = f.file("blocked", "x") + "/report.csv";
    f.answer({blocked});
    EXPECT_TRUE(f.toast().starts_with("Couldn't write " + blocked + ": ")) << f.toast();
}

}  // namespace

}  // namespace form_data_test
