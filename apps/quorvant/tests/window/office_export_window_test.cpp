// Export to HTML, RTF, DOCX and PPTX in the real program, driven through the control channel,
// the save dialog answered by a stand-in zenity on PATH that records each call: the files
// written parse or convert; a document that forbids copying is refused before any dialog
// opens; and a long document's conversion shows its progress notice while the frames go on.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace office_export_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_test::frames_after;
using quorvant_test::StandInZenity;
using quorvant_test::notice_of;
using quorvant_test::open_doc;
using namespace std::chrono_literals;

// A zenity that answers with the proposed file name in its own folder.
struct NamingZenity : StandInZenity {
    NamingZenity() {
        quorvant_testkit::write_file(dir.file("zenity"),
                                     "#!/bin/sh\necho \"$@\" >> '" + calls + "'\nname=out\nfor a in \"$@\"; do\n"
                                     "  case \"$a\" in --filename=*) name=$(basename \"${a#--filename=}\");; esac\n"
                                     "done\necho '" + dir.path() + "/'\"$name\"\n");
    }
};

TEST(OfficeExportWindow, HtmlOfTracemonkeyIsWrittenAndParses) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    StandInZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    open_doc(p, (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    const CliRun c = p.run("command", {"export.html"});
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    const std::string done = "Exported to " + zenity.answer;
    const json s = p.wait_state([&](const json& st) { return notice_of(st) == done; }, 180s);
    ASSERT_FALSE(s.is_null()) << p.state().dump() << p.log();
    const std::string calls = quorvant_testkit::read_file(zenity.calls);
    EXPECT_NE(calls.find("--save"), std::string::npos) << calls;
    EXPECT_NE(calls.find("tracemonkey.html"), std::string::npos) << calls;
    const std::string html = quorvant_testkit::read_file(zenity.answer);
    EXPECT_NE(html.find("<h1>Trace-based Just-in-Time Type Specialization for Dynamic Languages</h1>"),
              std::string::npos);
    const auto lint = quorvant_testkit::run_tool({"xmllint", "--html", "--noout", zenity.answer});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
    const auto strict = quorvant_testkit::run_tool(
        {"/usr/bin/python3", "-c",
         "import sys, html5lib\nhtml5lib.HTMLParser(strict=True).parse(open(sys.argv[1], 'rb').read())",
         zenity.answer});
    EXPECT_EQ(strict.exit_code, 0) << strict.err;
}

TEST(OfficeExportWindow, RtfDocxAndPptxOfTracemonkeyConvert) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    NamingZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    open_doc(p, (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string());

    // File › Export offers the three as ready commands.
    ASSERT_EQ(p.run("click", {"--label", "File"}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
    ASSERT_EQ(p.run("click", {"--label", "Export"}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "office_export");
    fs::create_directories(shots);
    EXPECT_EQ(p.screenshot(shots + "/export_menu.png").status, 0);
    const json items = p.inspect({"--query", "Export to"});
    for (const char* label : {"Export to DOCX\u2026", "Export to PPTX\u2026", "Export to RTF\u2026"}) {
        SCOPED_TRACE(label);
        bool ready = false;
        for (const auto& w : items)
            if (w.value("label", "") == label) ready = w.value("enabled", false) && !w.contains("value");
        EXPECT_TRUE(ready) << items.dump();
    }
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);

    const bool soffice = quorvant_testkit::tool_exists("soffice");
    for (const char* ext : {"rtf", "docx", "pptx"}) {
        SCOPED_TRACE(ext);
        const std::string command = std::string("export.") + ext;
        const std::string file = zenity.dir.file(std::string("tracemonkey.") + ext);
        const CliRun c = p.run("command", {command});
        ASSERT_EQ(c.status, 0) << c.out << c.err;
        const std::string done = "Exported to " + file;
        ASSERT_FALSE(p.wait_state([&](const json& st) { return notice_of(st) == done; }, 180s).is_null())
            << p.state().dump() << p.log();
        const std::string calls = quorvant_testkit::read_file(zenity.calls);
        EXPECT_NE(calls.find(std::string("--file-filter=") + (ext[0] == 'r' ? "RTF" : ext[0] == 'd' ? "DOCX" : "PPTX")),
                  std::string::npos)
            << calls;
        if (!soffice) continue;
        quorvant_testkit::TempDir out;
        const auto r = quorvant_testkit::run_tool({"soffice", "-env:UserInstallation=file://" + out.path() + "/profile",
                                                   "--headless", "--convert-to", "pdf", "--outdir", out.path(), file});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto text = quorvant_testkit::run_tool({"pdftotext", out.file("tracemonkey.pdf"), "-"});
        EXPECT_NE(text.out.find("Trace-based"), std::string::npos) << r.out << r.err;
    }
    if (!soffice && std::getenv("CI")) ADD_FAILURE() << "soffice missing";
}

// The window disables the export commands of a document that forbids copying (the dialog's
// own refusal, "The document's security settings don't allow copying text and images", is
// tested headless): the channel refuses the command, File › Export is greyed, and no dialog
// opens.
TEST(OfficeExportWindow, CopyingNotAllowedOpensNoDialog) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    StandInZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    open_doc(p, (quorvant_testkit::corpus_dir() / "pdfjs/issue17215.pdf").string());
    const CliRun c = p.run("command", {"export.html"});
    EXPECT_NE(c.status, 0);
    EXPECT_NE(c.err.find("export.html is disabled right now"), std::string::npos) << c.out << c.err;
    ASSERT_EQ(p.run("click", {"--label", "File"}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    bool greyed = false;
    for (const auto& w : p.inspect({"--query", "Export"}))
        if (w.value("label", "") == "Export" && w.value("role", "") == "menu item") greyed = !w.value("enabled", true);
    EXPECT_TRUE(greyed) << p.inspect({"--query", "Export"}).dump();
    p.wait_state([](const json&) { return false; }, 2s);
    EXPECT_FALSE(zenity.called());
    EXPECT_FALSE(fs::exists(zenity.answer));
}

TEST(OfficeExportWindow, ALongExportShowsProgressAndKeepsDrawing) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    StandInZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    // Four copies of a manual's hundred pages: an export long enough that the progress line is
    // up for many of the test's polls even in a build without the sanitizers, where the hundred
    // pages alone are converted before a poll comes round.
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    std::vector<std::string> args{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 4; ++i)
        args.push_back(quorvant_test::corpus_copy(p, "perf/pdf-spec-1-100.pdf", "part" + std::to_string(i) + ".pdf"));
    const std::string file = p.dir().file("pdf-spec-1-100.pdf");
    args.insert(args.end(), {"--", file});
    ASSERT_EQ(quorvant_testkit::run_tool(args).exit_code, 0);
    open_doc(p, file);
    p.wait_state([](const json&) { return false; }, 3s);  // the first pages have been drawn
    const std::size_t from = p.log().size();
    ASSERT_EQ(p.run("command", {"export.html"}).status, 0);
    const json busy = p.wait_state(
        [](const json& st) {
            return st["progress"].is_object() && st["progress"]["label"] == "Exporting pdf-spec-1-100.pdf\u2026";
        },
        120s);
    ASSERT_FALSE(busy.is_null()) << p.state().dump();
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "office_export");
    fs::create_directories(shots);
    EXPECT_EQ(p.screenshot(shots + "/exporting.png").status, 0);
    const std::string done = "Exported to " + zenity.answer;
    ASSERT_FALSE(p.wait_state([&](const json& st) { return notice_of(st) == done; }, 600s).is_null())
        << p.state().dump();
    // The frames went on while the worker converted; the longest is reported, not asserted:
    // the machine decides that.
    const auto [count, longest] = frames_after(p.log(), from);
    EXPECT_GT(count, 2) << "the window stopped drawing while it exported";
    RecordProperty("longest_frame_ms", std::to_string(longest));
    std::printf("frames while exporting: %d, longest %.1f ms\n", count, longest);
    EXPECT_GT(fs::file_size(zenity.answer), 100000u);
}

}  // namespace
}  // namespace office_export_window_test
