// The office export from the window, jobs run at once and dialogs held by a stand-in: what the
// save dialog asks and what is written for each format, and a document that forbids copying.

#include "held_dialogs.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace office_export_test {
namespace {

using namespace dialogs_test;
namespace tk = quorvant_testkit;
namespace pk = quorvant_ui::platform::pickers;
using quorvant_ui::app::Readiness;

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

struct Exporting : HeldDialogs {
    tk::TempDir dir;

    // Starts the export (the fixture's command handler only records commands) and runs the
    // frames that take in its conversion, until the save dialog is asked for or a notice says
    // why not.
    void export_html() { export_as(2); }
    void export_as(std::uint8_t kind) {
        app->toast.reset();
        app->export_office_dialog(kind);
        for (int i = 0; i < 3000 && held.empty() && !app->toast; ++i) {
            run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

TEST(OfficeExportDialog, AsksWhereAndWritesTheHtml) {
    QV_REQUIRE_CORPUS();
    Exporting f;
    f.open("tracemonkey.pdf.pdf", tk::read_file(corpus("pdfjs/tracemonkey.pdf")));
    EXPECT_EQ(quorvant_ui::app::readiness(*f.app, "export.html"), Readiness::Ready);
    f.export_html();
    ASSERT_EQ(f.held.size(), 1u) << f.toast();
    const pk::Ask& ask = f.held[0].ask;
    EXPECT_EQ(ask.kind, pk::AskKind::SaveFile);
    EXPECT_EQ(ask.title, "Export");
    EXPECT_EQ(ask.file_name, "tracemonkey.html");
    EXPECT_EQ(ask.filters, (pk::Filters{{"HTML", {"html"}}}));

    const std::string out = f.dir.file("out.html");
    f.answer({out});
    EXPECT_EQ(f.toast(), "Exported to " + out);
    const std::string html = tk::read_file(out);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    // No Info title: the name without its ".pdf" endings.
    EXPECT_NE(html.find("<title>tracemonkey</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1>Trace-based"), std::string::npos);

    // Cancelled: nothing is written and nothing said.
    f.export_html();
    ASSERT_EQ(f.held.size(), 1u);
    f.answer({});
    EXPECT_EQ(f.toast(), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()), {}), 1);

    // A folder that cannot take the file says why.
    f.export_html();
    ASSERT_EQ(f.held.size(), 1u);
    const std::string missing = f.dir.file("no/such/folder/out.html");
    f.answer({missing});
    EXPECT_EQ(f.toast().rfind("Couldn't write " + missing + ": ", 0), 0u) << f.toast();
}

// The conversion runs on a job the user can cancel from its notice: then it neither asks nor
// writes. Meanwhile the document stays free for edits.
TEST(OfficeExportDialog, CancelledExportAsksNothing) {
    QV_REQUIRE_CORPUS();
    Exporting f;
    const auto id = f.open("tracemonkey.pdf", tk::read_file(corpus("pdfjs/tracemonkey.pdf")));
    std::function<void()> parked;
    f.app->services().run_doc_job = [&](std::function<void()> work) { parked = std::move(work); };
    f.app->export_office_dialog(2);
    ASSERT_TRUE(parked);
    ASSERT_EQ(f.app->doc_jobs.size(), 1u);
    EXPECT_EQ(f.app->doc_jobs[0].kind, quorvant_ui::app::DocJobKind::ExportOffice);
    EXPECT_FALSE(f.app->doc_busy(id));
    EXPECT_TRUE(quorvant_ui::app::cancellable(quorvant_ui::app::DocJobKind::ExportOffice));
    quorvant_ui::app::cancel_document_work(*f.app);
    EXPECT_TRUE(f.app->doc_jobs.empty());
    parked();
    for (int i = 0; i < 4; ++i) f.run(1);
    EXPECT_TRUE(f.held.empty());
    EXPECT_EQ(f.toast(), "");
}

TEST(OfficeExportDialog, CopyingNotAllowedOpensNoDialog) {
    QV_REQUIRE_CORPUS();
    Exporting f;
    f.open("issue17215.pdf", tk::read_file(corpus("pdfjs/issue17215.pdf")));
    f.export_html();
    EXPECT_TRUE(f.held.empty());
    EXPECT_EQ(f.toast(), "The document's security settings don't allow copying text and images");
    // The command is refused the same way before it reaches the dialog.
    f.app->toast.reset();
    f.app->run_command("export.html");
    EXPECT_TRUE(f.held.empty());
    EXPECT_EQ(f.toast(), "The document's security settings don't allow copying text and images");
}

TEST(OfficeExportDialog, EveryFormatAsksAndWrites) {
    QV_REQUIRE_CORPUS();
    Exporting f;
    f.open("tracemonkey.pdf", tk::read_file(corpus("pdfjs/tracemonkey.pdf")));
    struct Case {
        const char* command;
        std::uint8_t kind;
        const char* filter;
        const char* ext;
        std::string_view starts;  // the file's first bytes
    };
    for (const Case c : {Case{"export.docx", 0, "DOCX", "docx", "PK\x03\x04"}, Case{"export.pptx", 1, "PPTX", "pptx", "PK\x03\x04"},
                         Case{"export.rtf", 3, "RTF", "rtf", "{\\rtf1\\ansi"}}) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(quorvant_ui::app::readiness(*f.app, c.command), Readiness::Ready);
        f.export_as(c.kind);
        ASSERT_EQ(f.held.size(), 1u) << f.toast();
        const pk::Ask& ask = f.held[0].ask;
        EXPECT_EQ(ask.title, "Export");
        EXPECT_EQ(ask.file_name, std::string("tracemonkey.") + c.ext);
        EXPECT_EQ(ask.filters, (pk::Filters{{c.filter, {c.ext}}}));
        const std::string out = f.dir.file(std::string("out.") + c.ext);
        f.answer({out});
        EXPECT_EQ(f.toast(), "Exported to " + out);
        EXPECT_TRUE(tk::read_file(out).starts_with(c.starts));
    }
}

}  // namespace
}  // namespace office_export_test
