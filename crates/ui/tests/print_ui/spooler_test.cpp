// The print workflow of a headless window against a private scheduler of the printing system
// with PDF printers ("Office" with driver options, "Lab" the default): the real listing, option
// reads and lp, with the printed files and the scheduler's own job records as the oracle.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/print_spooler.hpp"
#include "quorvant_testkit/tool.hpp"

#include "print_fixture.hpp"

#include <signal.h>

#include <gmock/gmock.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace spooler_test {

namespace {

using namespace std::chrono_literals;
using print_test::PrintFixture;
using quorvant_testkit::run_tool;
namespace pd = quorvant_ui::workflows::print_ui::draft;

// An unreadable path gives an empty string instead of an error; binary mode keeps the PDF's bytes
// as they are on disk.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The program's own listing and the tracemonkey paper (14 pages) in the active tab.
void set_up(PrintFixture& f) {
    // Has to be in place before open_print_and_list below, which otherwise takes the fixture's
    // made-up printers in place of the scheduler's.
    f.app->print_tasks.seams.list_printers = [] { return morvo_print::printers(); };
    f.open("tracemonkey.pdf", read_all(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf"));
    f.run(2);
    f.open_print_and_list();
}

// An ASSERT that fails in here leaves this helper but not the test that called it, so the callers
// check the toast themselves. The toast is cleared first, so that what they read comes from this
// job.
void print_to_office(PrintFixture& f) {
    f.app->print_draft.printer = "Office";
    // Marks Office as picked by the user; without it the default, Lab, is what a listing may put
    // back.
    f.app->print_draft.printer_chosen = true;
    f.app->toast.reset();
    f.start_job();
    ASSERT_TRUE(f.until([&] { return f.app->print_tasks.jobs.empty(); }));
}

// Where the first word `word` of a `pdftotext -bbox` page starts: (xMin, yMin), y downwards.
std::optional<std::pair<double, double>> word_at(const std::string& bbox, const std::string& word) {
    // The search takes the closing part first and then steps back to the tag it belongs to. The
    // ">" in front makes it a match of the whole word: "v0" does not match "rev0".
    const std::size_t end = bbox.find(">" + word + "</word>");
    if (end == std::string::npos) return std::nullopt;
    const std::size_t begin = bbox.rfind("<word ", end);
    if (begin == std::string::npos) return std::nullopt;
    const std::string tag = bbox.substr(begin, end - begin);
    auto number = [&](const std::string& name) {
        const std::size_t at = tag.find(name + "=\"");
        // Stays -1 when the attribute is missing or is no number, since from_chars leaves its
        // target alone on failure.
        double v = -1;
        if (at != std::string::npos) {
            // Skips the name and the two characters =" to reach the first digit. from_chars then
            // stops at the closing quote and takes no notice of the locale.
            const char* first = tag.data() + at + name.size() + 2;
            std::from_chars(first, tag.data() + tag.size(), v);
        }
        return v;
    };
    return std::pair{number("xMin"), number("yMin")};
}

// The job number in lp's "request id is Office-N (1 file(s))".
std::string job_id_of(const std::string& text) {
    // The hyphen keeps the search off the printer name at the front: in "Sent to Office: request
    // id is Office-12" it passes "Office:" and finds "Office-12", which gives "12". Text without a
    // job number gives an empty string.
    const std::size_t at = text.find("Office-");
    if (at == std::string::npos) return {};
    std::string digits;
    // Starts 7 characters on, the length of "Office-". The cast is needed because isdigit is
    // undefined for negative char values.
    for (std::size_t i = at + 7;
         i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        digits += text[i];
    return digits;
}

TEST(PrintSpoolerWorkflow, ListsThePrintersAndChoosesTheDefault) {
    QV_REQUIRE_CORPUS();
    // Comes before set_up, whose listing asks whichever scheduler is reachable at that moment.
    QV_START_PRINT_SPOOLER(spooler);
    PrintFixture f;
    set_up(f);
    // ElementsAre fixes the order too: Lab is listed before Office. The last field of each printer
    // is the default flag.
    EXPECT_THAT(f.app->print_draft.printers,
                testing::ElementsAre(morvo_print::Printer{"Lab", "Lab", true},
                                     morvo_print::Printer{"Office", "Front office", false}));
    EXPECT_EQ(f.app->print_draft.printer, "Lab");
    // Taking the default does not count as a choice, so a later listing is free to move it.
    EXPECT_FALSE(f.app->print_draft.printer_chosen);
}

TEST(PrintSpoolerWorkflow, FourPagesASheetPrintInReadingOrder) {
    QV_REQUIRE_CORPUS();
    QV_START_PRINT_SPOOLER(spooler);
    PrintFixture f;
    set_up(f);
    f.app->print_draft.mode = pd::PrintMode::Multiple;
    f.app->print_draft.pages_per_sheet = 4;
    // The PDF printer's output has its text drawn as shapes: the reading order is read from the
    // sheets that went to lp, the sheet count from what came out.
    quorvant_testkit::TempDir dir;
    const std::string sent = dir.path() + "/sent.pdf";
    // The capture copies the real submit before the assignment replaces it, so the wrapper calls
    // the original and not itself.
    f.app->print_tasks.seams.submit =
        [sent, real = f.app->print_tasks.seams.submit](std::span<const std::uint8_t> pdf,
                                                       const morvo_print::Job& job,
                                                       const std::atomic<bool>& stop) {
            // The stream is a temporary: it is closed at the end of this statement, and the file
            // is complete before lp gets the job.
            std::ofstream(sent, std::ios::binary)
                .write(reinterpret_cast<const char*>(pdf.data()),
                       static_cast<std::streamsize>(pdf.size()));
            return real(pdf, job, stop);
        };
    // Taken before the job starts, so that wait_for_output can tell the new file from those
    // already there.
    const auto before = spooler.outputs();
    print_to_office(f);
    ASSERT_TRUE(f.app->toast);
    // MatchesRegex covers the whole string, so nothing may follow the job number in the toast.
    EXPECT_THAT(*f.app->toast,
                testing::MatchesRegex("Sent to Office: request id is Office-[0-9]+"));

    // An empty job list means that lp has returned, not that the printer is done; the scheduler
    // writes the PDF in its own time.
    const auto file = spooler.wait_for_output(before, 120s);
    ASSERT_TRUE(file) << "no PDF came out";
    EXPECT_THAT(run_tool({"pdfinfo", *file}).out, testing::ContainsRegex("Pages: +4\n"));
    const std::string bbox = run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", sent, "-"}).out;
    // One word for each of the pages 1 to 4, all on the first sheet, so each word's place tells
    // where its page was put.
    const auto p1 = word_at(bbox, "Trace-based"), p2 = word_at(bbox, "Hence,"),
               p3 = word_at(bbox, "v0"), p4 = word_at(bbox, "i=4.");
    ASSERT_TRUE(p1 && p2 && p3 && p4) << bbox.substr(0, 2000);
    EXPECT_LT(p1->first, p2->first) << "page 2 right of page 1";
    EXPECT_LT(p3->first, p4->first) << "page 4 right of page 3";
    EXPECT_LT(p1->second, p3->second) << "page 3 below page 1";
    EXPECT_LT(p2->second, p4->second) << "page 4 below page 2";
    // Pages 1 and 3 share a column, but their words do not start at the same indent, hence the
    // tolerance.
    EXPECT_NEAR(p1->first, p3->first, 30);
}

TEST(PrintSpoolerWorkflow, ABookletJobGoesShortEdgeWithItsCopies) {
    QV_REQUIRE_CORPUS();
    QV_START_PRINT_SPOOLER(spooler);
    PrintFixture f;
    set_up(f);
    // The test sets no two-sided option: the short edge expected below has to come from the
    // booklet mode itself.
    f.app->print_draft.mode = pd::PrintMode::Booklet;
    f.app->print_draft.copies = 2;
    const auto before = spooler.outputs();
    print_to_office(f);
    ASSERT_TRUE(f.app->toast);
    // The toast is the test's one source for the number under which the scheduler filed the job.
    const std::string job_id = job_id_of(*f.app->toast);
    ASSERT_FALSE(job_id.empty()) << *f.app->toast;
    ASSERT_TRUE(spooler.wait_for_output(before, 120s));

    const std::string test = spooler.root() + "/job.test";
    // The temporary stream is closed with this statement, so ipptool finds a complete file. $uri
    // is filled from the address on the command line and $job_id from the -d argument.
    std::ofstream(test) << "{\n"
                           "  OPERATION Get-Job-Attributes\n"
                           "  GROUP operation-attributes-tag\n"
                           "  ATTR charset attributes-charset utf-8\n"
                           "  ATTR naturalLanguage attributes-natural-language en\n"
                           "  ATTR uri printer-uri $uri\n"
                           "  ATTR integer job-id $job_id\n"
                           "  ATTR keyword requested-attributes all\n"
                           "  STATUS successful-ok\n"
                           "}\n";
    const auto got = run_tool({"ipptool", "-tv", "-d", "job_id=" + job_id,
                               "ipp://" + spooler.server() + "/printers/Office", test});
    ASSERT_EQ(got.exit_code, 0) << got.out << got.err;
    // The parentheses are escaped because ipptool prints the value's type in literal ones.
    EXPECT_THAT(got.out, testing::ContainsRegex("sides \\(keyword\\) = two-sided-short-edge"));
    EXPECT_THAT(got.out, testing::ContainsRegex("copies \\(integer\\) = 2"));
}

TEST(PrintSpoolerWorkflow, TheDriverOptionsOfOfficeArrive) {
    QV_REQUIRE_CORPUS();
    QV_START_PRINT_SPOOLER(spooler);
    PrintFixture f;
    set_up(f);
    auto& d = f.app->print_draft;
    // Two fields work together: the request starts a read, and the wanted name decides whose
    // answer is taken in. The frames that until runs pick the request up.
    d.options_wanted = "Office";
    d.options_request = "Office";
    ASSERT_TRUE(f.until([&] { return d.options.has_value(); }));
    EXPECT_EQ(d.options->first, "Office");
    std::vector<std::string> keys;
    for (const auto& o : d.options->second)
        keys.push_back(o.key);
    // Compared in order, so the options have to arrive in the sequence listed here.
    EXPECT_THAT(keys, testing::ElementsAre("Resolution", "PDFVer", "Truncate", "Label", "TitlePref",
                                           "LogType"));
}

TEST(PrintSpoolerWorkflow, AStoppedSchedulerGivesTheSpoolersOwnError) {
    QV_REQUIRE_CORPUS();
    QV_START_PRINT_SPOOLER(spooler);
    PrintFixture f;
    set_up(f);
    // The listing has already succeeded by now, so the draft still knows Office and the failure
    // can come from lp alone.
    ASSERT_EQ(::kill(spooler.scheduler_pid(), SIGTERM), 0);
    // Left for the spooler to reap when the test ends.
    for (int i = 0; i < 200; ++i) {
        // Waits up to 200 * 50 ms = 10 s. If the scheduler still answers after that, the loop just
        // ends and the checks on lp's error decide.
        if (run_tool({"lpstat", "-r"}).out.find("not running") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    print_to_office(f);
    ASSERT_TRUE(f.app->toast);
    EXPECT_THAT(*f.app->toast, testing::StartsWith("lp: ")) << "lp's own words";
    EXPECT_THAT(*f.app->toast, testing::Not(testing::StartsWith("Sent")));
}

} // namespace

}  // namespace spooler_test
