// Printers, driver options and jobs against a private scheduler of the printing system with PDF
// printers: Office (the PDF driver with options, "Front office") and Lab (without, the default).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "morvo_print/print.hpp"
#include "quorvant_print/spool.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/print_spooler.hpp"
#include "quorvant_testkit/tool.hpp"

namespace spooler_test {

namespace {

using namespace std::chrono_literals;
using morvo_print::Printer;
using morvo_print::PrinterOption;
namespace spool = quorvant_print::spool;
using quorvant_testkit::run_tool;

// Goes through the lpoptions command. The language is passed explicitly, so a test that expects
// translated labels names it, as the "de" calls do.
std::vector<PrinterOption> options_of(const std::string& name, const std::string& lang = "en") {
    return spool::printer_options_via_within(name, {"lpoptions", {}, {}}, lang);
}

// Returns a pointer into the caller's vector, valid only while that vector lives, or null when no
// option has the key.
const PrinterOption* find(const std::vector<PrinterOption>& options, const std::string& key) {
    for (const auto& o : options) {
        if (o.key == key) return &o;
    }
    return nullptr;
}

// Flattening each option to key=default lets one ElementsAre check the keys, their order and the
// defaults together.
std::vector<std::string> keys_and_defaults(const std::vector<PrinterOption>& options) {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.key + "=" + o.default_value);
    return out;
}

TEST(Spooler, ListsThePrintersWithTheDefault) {
    QV_START_PRINT_SPOOLER(spooler);
    EXPECT_THAT(morvo_print::printers(),
                testing::ElementsAre(Printer{"Lab", "Lab", true},
                                     Printer{"Office", "Front office", false}));

    // A scheduler that is not there: nothing listens on port 1.
    quorvant_testkit::ScopedEnv env;
    // CUPS_SERVER overrides the server that CUPS clients contact, so the scheduler started above
    // is bypassed. An unreachable server must give an empty list.
    env.set("CUPS_SERVER", "127.0.0.1:1");
    EXPECT_TRUE(morvo_print::printers().empty());
}

TEST(Spooler, DriverOptionsOfOffice) {
    QV_START_PRINT_SPOOLER(spooler);
    const auto options = options_of("Office");
    EXPECT_THAT(keys_and_defaults(options),
                testing::ElementsAre("Resolution=300dpi", "PDFVer=1.2", "Truncate=64", "Label=2",
                                     "TitlePref=0", "LogType=7"));
    for (const auto& o : options) {
        SCOPED_TRACE(o.key);
        EXPECT_EQ(o.group, "General");
    }
    const PrinterOption* res = find(options, "Resolution");
    // ASSERT rather than EXPECT: the test has to stop here, before the pointer is dereferenced
    // below.
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->label, "Output Resolution");
    std::vector<std::string> values;
    for (const auto& c : res->choices) values.push_back(c.first);
    EXPECT_THAT(values, testing::ElementsAre("150dpi", "300dpi", "600dpi", "1200dpi", "2400dpi"));
    EXPECT_EQ(res->choices[0].second, "150 DPI");

    // The user's choice, kept by lpoptions in the private home folder, becomes the default.
    ASSERT_EQ(run_tool({"lpoptions", "-p", "Office", "-o", "Resolution=600dpi"}).exit_code, 0);
    // The options are read afresh because the earlier list predates the change. The temporary
    // vector lives until the end of the full expression, so find's pointer is still valid here;
    // stored in a variable, it would dangle.
    EXPECT_EQ(find(options_of("Office"), "Resolution")->default_value, "600dpi");
    // An instance reads its queue's file.
    EXPECT_EQ(keys_and_defaults(options_of("Office/duplex")).size(), 6u);
    EXPECT_EQ(find(options_of("Office/duplex"), "Resolution")->label, "Output Resolution");
}

TEST(Spooler, TranslationsOfAnInstalledPpd) {
    QV_START_PRINT_SPOOLER(spooler);
    std::string ppd = quorvant_testkit::read_file("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
    // Only the option's name and its 150dpi choice get German text, which leaves 300dpi to show
    // the fallback. The \x escapes are the two UTF-8 bytes of ö; they end correctly because the
    // next letter, s, is not a hex digit.
    ppd +=
        "*de.Translation Resolution/Aufl\xC3\xB6sung: \"\"\n*de.Resolution 150dpi/Entwurf: \"\"\n";
    const std::string copy = spooler.root() + "/Buero.ppd";
    quorvant_testkit::write_file(copy, ppd);
    ASSERT_EQ(spooler.add_queue("Buero", copy), std::nullopt);

    const auto de = options_of("Buero", "de");
    const PrinterOption* res = find(de, "Resolution");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->label, "Aufl\xC3\xB6sung");
    EXPECT_EQ(res->choices[0].second, "Entwurf");
    // A choice without a German entry keeps the PPD's own text.
    EXPECT_EQ(res->choices[1].second, "300 DPI");

    const auto en = options_of("Buero", "en");
    EXPECT_EQ(find(en, "Resolution")->label, "Output Resolution");
    EXPECT_EQ(find(en, "Resolution")->choices[0].second, "150 DPI");
}

TEST(Spooler, WithoutThePpdFilesTheListingGivesTheOptions) {
    QV_START_PRINT_SPOOLER(spooler);
    quorvant_testkit::TempDir empty;
    quorvant_testkit::ScopedEnv env;
    // CUPS looks for its ppd folder under this root, so an empty one hides the PPD while the
    // scheduler still answers lpoptions.
    env.set("CUPS_SERVERROOT", empty.path());
    const auto options = options_of("Office", "de");
    EXPECT_THAT(keys_and_defaults(options),
                testing::ElementsAre("Resolution=300dpi", "PDFVer=1.2", "Truncate=64", "Label=2",
                                     "TitlePref=0", "LogType=7"));
    const PrinterOption* res = find(options, "Resolution");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->label, "Output Resolution");
    // This is where the two sources differ: the PPD gives the group "General" and the text "150
    // DPI", while the listing leaves the group empty and the first choice's label repeats its
    // value.
    EXPECT_EQ(res->group, "");
    EXPECT_EQ(res->choices.size(), 5u);
    EXPECT_EQ(res->choices[0], (std::pair<std::string, std::string>{"150dpi", "150dpi"}));
}

TEST(Spooler, PrintsADocumentThroughLp) {
    QV_REQUIRE_CORPUS();
    QV_START_PRINT_SPOOLER(spooler);
    const std::string bytes = quorvant_testkit::read_file(
        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    ASSERT_FALSE(bytes.empty());
    // The span only views the string's bytes, so the string must outlive both submissions below.
    const std::span<const std::uint8_t> pdf(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
    morvo_print::Job job;
    job.printer = "Office";
    job.title = "Report";
    // Office defaults to Label=2, so 1 can only come from this job.
    job.options = {{"Label", "1"}};
    // Taken before submitting, so that the job's own file cannot be counted among the old ones.
    const auto before = spooler.outputs();
    auto sent = spool::submit_with_progress(pdf, job);
    ASSERT_TRUE(sent) << sent.error().message();
    // MatchesRegex covers the whole string, so the file count that lp normally prints after the id
    // must be gone.
    EXPECT_THAT(*sent, testing::MatchesRegex("request id is Office-[0-9]+"));

    // Submitting only queues the job; the PDF appears later.
    const auto file = spooler.wait_for_output(before, 120s);
    ASSERT_TRUE(file) << "no PDF came out";
    // The job number in front of the name is the PDF printer's proof that the option arrived.
    EXPECT_THAT(std::filesystem::path(*file).filename().string(), testing::StartsWith("job_"));
    // The newline ends the number, so a count such as 140 would not match.
    EXPECT_THAT(run_tool({"pdfinfo", *file}).out, testing::ContainsRegex("Pages: +14\n"));

    // Only the printer changes, so the refusal comes from its name.
    job.printer = "NoSuch";
    auto refused = spool::submit_with_progress(pdf, job);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "lp: Error - The printer or class does not exist.");
}

}  // namespace

}  // namespace spooler_test
