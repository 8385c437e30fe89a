// Driver options of a destination from a PPD file in a private scheduler folder, translated, with
// a stub lpoptions first on the search path; and job submission through the print library.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "quorvant_print/spool.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"

namespace spool_test {

namespace {

using namespace std::chrono_literals;
using morvo_print::PrinterOption;
namespace spool = quorvant_print::spool;
using quorvant_testkit::read_file;
using quorvant_testkit::write_file;
using quorvant_testkit::write_script;

// A scheduler folder with PPD files, and a stub lpoptions that logs its arguments and prints
// `listing`.
struct SchedulerFolder {
    // Declared before env, so it is built first and destroyed last: the variables set through env
    // point into this folder for as long as env lives.
    quorvant_testkit::TempDir root;
    quorvant_testkit::ScopedEnv env;
    SchedulerFolder() {
        ::mkdir(root.file("ppd").c_str(), 0755);
        ::mkdir(root.file("bin").c_str(), 0755);
        // CUPS_SERVERROOT makes the code under test look for PPD files in root/ppd, and the bin
        // folder in front of the search path makes the bare name lpoptions resolve to the stub.
        env.set("CUPS_SERVERROOT", root.path()).prepend_path(root.file("bin"));
        // A stub exists from the start, so a test that sets no listing gets an empty one and does
        // not reach an lpoptions installed on the machine.
        lpoptions("");
    }
    void ppd(const std::string& queue, const std::string& text) {
        write_file(root.file("ppd/" + queue + ".ppd"), text);
    }
    // Replaces the stub. The log line runs before the body, so a run is recorded even when the
    // body exits with an error; appending keeps the runs of one folder in order, and "$*" joins
    // the arguments with spaces.
    void lpoptions(const std::string& body) {
        write_script(root.file("bin"), "lpoptions",
                     "echo \"$*\" >> '" + root.file("calls") + "'\n" + body);
    }
    std::string calls() const { return read_file(root.file("calls")); }
    std::vector<PrinterOption> options(const std::string& name, const std::string& lang = "en") {
        return spool::printer_options_via_within(name, {"lpoptions", {}, {}}, lang);
    }
};

// One option whose file default is Tray1. Tests star Tray2 in the listing to tell the current
// choice from the file's own default.
const std::string kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenGroup: General/General Options\n"
    "*OpenUI *InputSlot/Media Source: PickOne\n"
    "*DefaultInputSlot: Tray1\n"
    "*InputSlot Tray1/Upper: \"\"\n"
    "*InputSlot Tray2/Lower: \"\"\n"
    "*CloseUI: *InputSlot\n"
    "*CloseGroup: General\n";

// Reduces each option to "key=default" in list order, leaving out labels, groups and choices.
std::vector<std::string> defaults(const std::vector<PrinterOption>& options) {
    std::vector<std::string> d;
    for (const auto& o : options) d.push_back(o.key + "=" + o.default_value);
    return d;
}

TEST(PrinterOptions, DestinationNameRule) {
    SchedulerFolder s;
    s.ppd("Office", kPpd);
    s.ppd("Laser_4", kPpd);
    // The star differs from the file's default, so the expected Tray2 can only come from the
    // listing.
    s.lpoptions("echo 'InputSlot/Media Source: Tray1 *Tray2'");
    for (const std::string name : {"Office", "Office/duplex", "Laser_4"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(defaults(s.options(name)), testing::ElementsAre("InputSlot=Tray2"));
    }
    // The file read is the queue's; lpoptions is asked about the whole name.
    EXPECT_EQ(s.calls(), "-p Office -l\n-p Office/duplex -l\n-p Laser_4 -l\n");

    // Among these are a trailing slash, a second slash, a dot part on either side of the slash, a
    // name of 65 characters and a letter outside ASCII. Names end up in a file path and in an
    // argument, so they must be refused before either is used.
    const std::string bad[] = {"",    ".",   "..",      "a b",   "a\"b", "a=b",
                               "a:b", "a\\b", "Office/", "a/b/c", std::string(65, 'n'),
                               "/x",  "x/..", "\xC3\xA9"};
    for (const auto& name : bad) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(s.options(name).empty());
        EXPECT_FALSE(spool::is_destination_name(name));
    }
    EXPECT_EQ(s.calls(), "-p Office -l\n-p Office/duplex -l\n-p Laser_4 -l\n");  // nothing ran
}

// The star replaces the file's default only when both the key and the starred word exist in the
// PPD file; in the other rows Tray1 stands.
TEST(PrinterOptions, CurrentChoicesFromLpoptions) {
    struct Row {
        const char* what;
        std::string listing;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        {"starred value", "InputSlot/Media Source: Tray1 *Tray2", {"InputSlot=Tray2"}},
        {"starred value that is no choice", "InputSlot/Media Source: Tray1 *Tray9",
         {"InputSlot=Tray1"}},
        {"key no option has", "Other/Other: *x", {"InputSlot=Tray1"}},
        {"failing and silent", "exit 1", {"InputSlot=Tray1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SchedulerFolder s;
        s.ppd("Office", kPpd);
        // A row starting with "exit" is run as shell code; other rows are echoed. The single
        // quotes keep the shell from expanding the "*", so a listing must not contain a single
        // quote itself.
        s.lpoptions(r.listing.starts_with("exit") ? r.listing : "echo '" + r.listing + "'");
        EXPECT_EQ(defaults(s.options("Office")), r.want);
    }
}

TEST(PrinterOptions, SlowLpoptionsIsKilledAndTheFileDefaultsStand) {
    SchedulerFolder s;
    s.ppd("Office", kPpd);
    // With exec the sleep takes over the shell's own process, so killing that one process leaves
    // no sleeping child behind.
    s.lpoptions("exec sleep 60");
    // The limit of 200 ms is far below the 60 s sleep, so no listing arrives and Tray1 from the
    // file remains.
    const auto options =
        spool::printer_options_via_within("Office", {"lpoptions", {}, {}}, "en", 200ms);
    EXPECT_THAT(defaults(options), testing::ElementsAre("InputSlot=Tray1"));
}

TEST(PrinterOptions, OnlyTheFirst16MiBOfTheFileAreRead) {
    SchedulerFolder s;
    std::string big = kPpd;
    // Each filler line is 3 + 1020 + 1 = 1024 bytes, and as a PPD comment it adds no option.
    const std::string comment = "*% " + std::string(1020, 'x') + "\n";
    while (big.size() < 20u << 20) big += comment;
    // Starts beyond 20 MiB, past the 16 MiB that are read. Were it read, Late would appear as a
    // second option.
    big += "*OpenUI *Late: PickOne\n*Late a: \"\"\n*CloseUI: *Late\n";
    s.ppd("Office", big);
    EXPECT_THAT(defaults(s.options("Office")), testing::ElementsAre("InputSlot=Tray1"));
}

TEST(PrinterOptions, WithoutAReadablePpdTheListingGivesTheOptions) {
    SchedulerFolder s;  // no PPD file at all
    // printf turns the escaped \n into line breaks, giving three listing lines.
    s.lpoptions(
        "printf 'PageSize/Page Size: Letter *A4\\nResolution/Output Resolution: 150dpi *300dpi "
        "600dpi\\nLabel/Label outputfiles: 0 1 *2\\n'");
    const auto options = s.options("Office", "de");
    // Three lines give two options: PageSize is left out.
    ASSERT_EQ(options.size(), 2u);
    // A listing has no groups and no texts for choices, so the group is empty and each choice is
    // shown by its keyword. The label is the text after the slash.
    EXPECT_EQ(options[0], (PrinterOption{"Resolution", "Output Resolution", "",
                                         {{"150dpi", "150dpi"}, {"300dpi", "300dpi"},
                                          {"600dpi", "600dpi"}},
                                         "300dpi"}));
    EXPECT_EQ(options[1].key, "Label");
    EXPECT_EQ(options[1].default_value, "2");

    // A file that opens but cannot be read counts as none, as one the user may not open does
    // (the scheduler writes them readable for its own group only).
    ::mkdir(s.root.file("ppd/Lab.ppd").c_str(), 0755);
    // Reading from a directory fails even for root, whom file modes would not stop. The stub
    // prints the same listing for any name, so the result must equal the one without a file.
    EXPECT_EQ(s.options("Lab"), options);
}

TEST(OptionsFromLpoptions, ParserRules) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<std::string> want;  // key=default:choice count
    };
    std::string many_choices = "Many:";
    // Gives c0 to c400 without a star: the last one is dropped and c0, as the first, becomes the
    // default.
    for (int i = 0; i < 401; ++i) many_choices += " c" + std::to_string(i);
    // In the row with bad words, "a=b" and the 65-character word are dropped and the second x adds
    // nothing, which leaves one choice, x. In the CRLF row the carriage return must not stick to
    // q.
    const Row rows[] = {
        {"reserved keys",
         "Duplex/2-Sided: *None DuplexNoTumble\nPageRegion: *A4\nInk: *Black",
         {"Ink=Black:1"}},
        {"no starred word: the first", "Ink/Ink: Black Color", {"Ink=Black:2"}},
        {"key that is no option word", "Bad=Key/x: *a\nOk: *b", {"Ok=b:1"}},
        {"bad words dropped, duplicates once", "Q: a=b *x x " + std::string(65, 'v'), {"Q=x:1"}},
        {"no choices at all", "Empty/Empty:\nNone: a=b", {}},
        {"400 choices", many_choices, {"Many=c0:400"}},
        {"CRLF lines", "A: *x y\r\nB: p *q\r\n", {"A=x:2", "B=q:2"}},
        {"line without colon", "just words *here", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> got;
        for (const auto& o : spool::options_from_lpoptions(r.text)) {
            EXPECT_TRUE(o.group.empty());
            got.push_back(o.key + "=" + o.default_value + ":" + std::to_string(o.choices.size()));
        }
        EXPECT_EQ(got, r.want);
    }
    std::string many_options;
    // K0 to K400 are 401 options with one choice each, so this checks the limit on options apart
    // from the one on choices.
    for (int i = 0; i < 401; ++i) many_options += "K" + std::to_string(i) + ": *a\n";
    EXPECT_EQ(spool::options_from_lpoptions(many_options).size(), 400u);
}

// A PPD with translations for several languages.
const std::string kTranslated =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenGroup: General/General Options\n"
    "*OpenUI *InputSlot/Media Source: PickOne\n"
    "*DefaultInputSlot: Tray1\n"
    "*InputSlot Tray1/Upper: \"\"\n"
    "*InputSlot Tray2/Lower: \"\"\n"
    "*CloseUI: *InputSlot\n"
    "*CloseGroup: General\n"
    "*de.Translation General/Allgemein:\r\n"
    "*de.Translation InputSlot/Papierquelle: \"\"\n"
    "*de.InputSlot Tray1/Fach 1: \"\"\n"
    "*de.InputSlot Tray2/: \"\"\n"
    "*de.InputSlot Tray2 no slash: \"\"\n"
    "*pt_BR.Translation InputSlot/Origem (BR):\n"
    "*pt.Translation InputSlot/Origem:\n"
    "*zh_TW.Translation InputSlot/TW:\n"
    "*zh.Translation InputSlot/ZH:\n"
    "*en.Translation InputSlot/English source:\n"
    "*en_GB.Translation InputSlot/British source:\n"
    "*fr.Translation InputSlot/Source \xE9:\n"
    "*fr.Translation General/G\xC3\xA9n\xC3\xA9ral:\n";

// The more specific language wins, then the plain one: pt-BR takes pt_BR, while DE-at has no lines
// of its own and takes de. Each text is looked up by itself, so pt-BR keeps the file's group name.
TEST(Translate, LanguageCandidates) {
    struct Row {
        std::string tag, group, label, tray1;
    };
    const Row rows[] = {
        {"de", "Allgemein", "Papierquelle", "Fach 1"},
        {"DE-at", "Allgemein", "Papierquelle", "Fach 1"},
        {"pt-BR", "General Options", "Origem (BR)", "Upper"},
        {"pt_pt", "General Options", "Origem", "Upper"},
        {"zh-Hant", "General Options", "TW", "Upper"},
        {"zh-Hans", "General Options", "ZH", "Upper"},
        {"zh-Latn", "General Options", "ZH", "Upper"},
        {"en", "General Options", "Media Source", "Upper"},
        {"en-GB", "General Options", "British source", "Upper"},
        {"en-US", "General Options", "Media Source", "Upper"},  // falls back to "en": none
        {"fr", "G\xC3\xA9n\xC3\xA9ral", "Media Source", "Upper"},  // the Latin-1 line is skipped
        {"it", "General Options", "Media Source", "Upper"},
        {"", "General Options", "Media Source", "Upper"},
        {"-_", "General Options", "Media Source", "Upper"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        // Parsed anew for each row, because translate() changes the options in place.
        auto options = morvo_print::parse_ppd(morvo_print::ppd_text(kTranslated));
        spool::translate(options, kTranslated, r.tag);
        ASSERT_EQ(options.size(), 1u);
        EXPECT_EQ(options[0].group, r.group);
        EXPECT_EQ(options[0].label, r.label);
        EXPECT_EQ(options[0].choices[0].second, r.tray1);
        EXPECT_EQ(options[0].choices[1].second, "Lower");  // empty text and no "/" change nothing
    }
}

TEST(Translate, TranslatedLabelsAreNotCut) {
    const std::string long_text(300, 'L');
    // The translation follows the closed group, and the test goes through the file and the stub,
    // so a cut at any stage would show.
    const std::string file = kPpd + "*de.Translation InputSlot/" + long_text + ":\n";
    SchedulerFolder s;
    s.ppd("Office", file);
    const auto options = s.options("Office", "de");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].label, long_text);
}

TEST(PpdFolder, FollowsTheSchedulerFolder) {
    quorvant_testkit::ScopedEnv env;
    // A value from the environment the tests run in would otherwise change the first result. The
    // second check shows that the variable is read again on each call.
    env.unset("CUPS_SERVERROOT");
    EXPECT_EQ(spool::ppd_folder(), "/etc/cups/ppd");
    env.set("CUPS_SERVERROOT", "/srv/cups");
    EXPECT_EQ(spool::ppd_folder(), "/srv/cups/ppd");
}

TEST(SpoolSubmit, ErrorTextBecomesASpoolError) {
    quorvant_testkit::TempDir bin;
    quorvant_testkit::ScopedEnv env;
    env.prepend_path(bin.path());
    // The stub reads its input to the end before failing, so the sender does not write into a
    // closed pipe. The line break that echo adds is absent from the expected error text.
    write_script(bin.path(), "lp", "cat >/dev/null; echo 'lp: Error - no luck' >&2; exit 1");
    const std::vector<std::uint8_t> pdf(100, 'x');
    auto sent = spool::submit_with_progress(pdf, morvo_print::Job{});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), quorvant_print::PrintError::spool("lp: Error - no luck"));
    EXPECT_EQ(sent.error().message(), "lp: Error - no luck");

    // Overwrites the failing stub. On success the value is what lp printed on standard output,
    // again without the line break.
    write_script(bin.path(), "lp", "cat >/dev/null; echo 'request id is Lab-3 (1 file(s))'");
    auto ok = spool::submit_with_progress(pdf, morvo_print::Job{});
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, "request id is Lab-3 (1 file(s))");
}

}  // namespace

}  // namespace spool_test
