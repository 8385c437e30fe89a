// Export to HTML in the real program, driven through the control channel, the save dialog
// answered by a stand-in zenity on PATH that records each call: the file written parses; a
// document that forbids copying is refused before any dialog opens; and a long document's
// conversion shows its progress notice while the frames go on.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"
#include "zenity_answer.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace office_export_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_test::frames_after;
using namespace std::chrono_literals;

// The save dialog answers the file the test reads.
struct StandInZenity : quorvant_test::StandInZenity {
    StandInZenity() : quorvant_test::StandInZenity("out.html") {}
};

void open_doc(ControlledProgram& p, const std::string& file) {
    ASSERT_EQ(p.run("open", {file}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();
}

std::string notice_of(const json& s) { return s["notice"].is_string() ? s["notice"].get<std::string>() : ""; }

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
    open_doc(p, (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string());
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
