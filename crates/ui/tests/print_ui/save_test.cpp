// "Save as PDF" with a scripted file dialog answer, checked with qpdf and pdfinfo; and the paper
// that the preferences keep from one start to the next.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "print_fixture.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace save_test_file {

namespace {

using print_test::PrintFixture;
using quorvant_testkit::run_tool;
namespace pd = quorvant_ui::workflows::print_ui::draft;

// Binary mode hands the bytes back unchanged. A path that cannot be opened reads as an empty
// string, so a missing file shows up as a failed comparison in the caller.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename());
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PrintSave, ThePrintReadyPdfIsWrittenWhereTheDialogSays) {
    QV_REQUIRE_CORPUS();
    PrintFixture f;
    f.open("tracemonkey.pdf", read_all(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf"));
    f.run(2);
    f.open_print_and_list();
    ASSERT_EQ(f.app->print_draft.printer, std::nullopt) << "no printers: Save as PDF";
    f.app->print_draft.mode = pd::PrintMode::Multiple;
    f.app->print_draft.pages_per_sheet = 4;

    quorvant_testkit::TempDir dir;
    const std::string target = dir.path() + "/sheets.pdf";
    f.app->pickers.preset = std::vector<std::string>{target};
    // The wait below ends on the presence of a toast; one left from opening the document or the
    // dialog would end it too early.
    f.app->toast.reset();
    // False is no failure here: the PDF is made after the call returns, so the outcome is read
    // from the toast.
    EXPECT_FALSE(f.app->print_now());
    ASSERT_TRUE(f.until([&] { return !f.app->dialog && f.app->toast; }));
    EXPECT_EQ(f.app->toast, "Saved the print-ready PDF to " + target);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"sheets.pdf"})
        << "nothing else is left beside it";
    EXPECT_EQ(run_tool({"qpdf", "--check", target}).exit_code, 0);
    // 14 / 4 is 3.5, so three full sheets and a fourth with the last two pages.
    EXPECT_THAT(run_tool({"pdfinfo", target}).out, testing::ContainsRegex("Pages: +4\n"))
        << "14 pages, four to a sheet";

    // A folder that is not there: the dialog has closed, the toast says why.
    f.open_print_and_list();
    // The folder "gone" is never created, so the print itself succeeds and the write is what
    // fails.
    f.app->pickers.preset = std::vector<std::string>{dir.path() + "/gone/sheets.pdf"};
    f.app->toast.reset();
    EXPECT_FALSE(f.app->print_now());
    ASSERT_TRUE(f.until([&] { return !f.app->dialog && f.app->toast; }));
    EXPECT_THAT(*f.app->toast, testing::StartsWith("Could not save: "));
    // StartsWith alone would accept the bare prefix; this asks for a reason after it.
    EXPECT_NE(*f.app->toast, "Could not save: ");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"sheets.pdf"});
}

TEST(PrintSave, APathThatIsNotUtf8IsWrittenAsGivenAndShownReplaced) {
    PrintFixture f;
    quorvant_testkit::TempDir dir;
    // 0xE9 opens a three-byte sequence in UTF-8, but a full stop follows, so the name is invalid
    // there. The file must keep that byte, while the toast shows U+FFFD in its place.
    const std::string target = dir.path() + "/caf\xE9.pdf";
    f.app->pickers.preset = std::vector<std::string>{target};
    ASSERT_TRUE(f.app->save_print_pdf("a.pdf", {'%', 'P', 'D', 'F'}));
    ASSERT_TRUE(f.until([&] { return f.app->toast.has_value(); }));
    EXPECT_EQ(f.app->toast, "Saved the print-ready PDF to " + dir.path() + "/caf\uFFFD.pdf");
    EXPECT_EQ(read_all(target), "%PDF");
}

TEST(PrintPaper, TheChosenPaperIsWhatTheNextStartShows) {
    std::string stored;
    {
        quorvant_ui::app::QuorvantApp app;
        app.print_draft.paper = 4; // A4
        // The string is the one link between the two windows: the first is gone before the second
        // restores from it. It holds the paper's name, not the row number 4.
        stored = app.persist();
    }
    EXPECT_THAT(stored, testing::HasSubstr("\"print_paper\":\"A4\""));
    quorvant_ui::app::QuorvantApp next;
    next.restore(stored);
    EXPECT_EQ(next.print_draft.paper, 4u);
    auto s = next.print_draft.settings(1, {});
    ASSERT_TRUE(s);
    // A4 in points: 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72 = 841.89.
    EXPECT_EQ(s->paper, (quorvant_print::settings::PaperSize{595.28, 841.89}));
    // back() ties the check to the order as well: the paper has to be the last option of the job.
    EXPECT_EQ(next.print_draft.job("").options.back(),
              (std::pair<std::string, std::string>{"media", "A4"}));

    quorvant_ui::app::QuorvantApp unknown;
    unknown.restore(R"({"print_paper":"B5"})");
    EXPECT_EQ(unknown.print_draft.paper, 0u) << "a name no row has leaves US Letter";
}

} // namespace

}  // namespace save_test_file
