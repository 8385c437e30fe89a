// Recognizing text in the real program with the system recognizer, driven through the control
// channel: the Recognize Text screen on a 300-dpi scan of tracemonkey's first page (light and
// dark), its progress and result in the notice, Find on the recognized words and pdftotext of
// the saved file; the edit-text tool giving a scanned page its text by itself, and leaving a scan
// that already has a text layer alone; and "In multiple files" writing searchable copies into a
// folder answered by a stand-in zenity, with the file that needs a password failing alone.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace recognize_text_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_test::notice_of;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

void pause(ControlledProgram& p, std::chrono::seconds s = 1s) {
    p.wait_state([](const json&) { return false; }, s);
}

void click(ControlledProgram& p, const std::string& label) {
    const CliRun r = p.run("click", {"--label", label});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    pause(p);
}

// Page 1 of tracemonkey scanned at 300 dpi: a picture and no text, at `path`.
void make_scan(const std::string& work, const std::string& path) {
    ASSERT_EQ(run_tool({"pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile",
                        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(), work + "/page"})
                  .exit_code,
              0);
    ASSERT_EQ(run_tool({"img2pdf", "--imgsize", "300dpi", work + "/page.png", "-o", path}).exit_code, 0);
}

// The program, started, with a fresh scan at `scan` as its one document.
void open_scan(ControlledProgram& p, const std::string& scan) {
    ASSERT_TRUE(p.ready()) << p.log();
    make_scan(p.dir().path(), scan);
    if (::testing::Test::HasFatalFailure()) return;
    quorvant_test::open_doc(p, scan);
}

void shots(ControlledProgram& p, const std::string& name) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "recognize-text");
    fs::create_directories(dir);
    for (const char* theme : {"light", "dark"}) {
        ASSERT_EQ(p.run("set", {"theme", theme}).status, 0);
        pause(p);
        EXPECT_EQ(p.screenshot(dir + "/" + name + "-" + theme + ".png").status, 0);
    }
    ASSERT_EQ(p.run("set", {"theme", "light"}).status, 0);
}

// The progress line's text.
std::string line_of(const json& s) {
    return s["progress"].is_object() ? s["progress"].value("label", "") : "";
}

bool dirty(const json& s) {
    return !s["documents"].empty() && s["documents"][0].value("dirty", false);
}

TEST(RecognizeTextWindow, TheScreenMakesTheScanSearchable) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext");
    quorvant_test::StandInZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    const std::string scan = p.dir().file("scan.pdf");
    open_scan(p, scan);
    if (HasFatalFailure()) return;

    ASSERT_EQ(p.run("command", {"ocr.recognize"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "RecognizeText"; }, 30s).is_null())
        << p.state().dump();
    shots(p, "screen");
    std::set<std::string> seen, lines;
    const std::regex done("Recognized ([0-9]+) words on 1 page");
    const std::size_t from = p.log().size();
    click(p, "Recognize text");
    const json finished = p.wait_state(
        [&](const json& s) {
            seen.insert(notice_of(s));
            lines.insert(line_of(s));
            return std::regex_match(notice_of(s), done);
        },
        600s);
    ASSERT_FALSE(finished.is_null()) << p.state().dump() << p.log();
    EXPECT_TRUE(lines.contains("Recognizing text\u2026 page 1 of 1")) << ::testing::PrintToString(lines);
    EXPECT_FALSE(seen.contains("Recognizing text\u2026 page 1 of 1")) << "the progress is not a toast";
    EXPECT_EQ(line_of(finished), "") << "the line goes with the job";
    const auto [frames, longest] = quorvant_test::frames_after(p.log(), from);
    EXPECT_GT(frames, 2) << "the window stopped drawing while it recognized";
    std::printf("frames while recognizing: %d, longest %.1f ms\n", frames, longest);
    EXPECT_TRUE(dirty(finished));
    shots(p, "recognized");

    // Find reads the recognized words.
    ASSERT_EQ(p.run("key", {"F", "--modifiers", "cmd"}).status, 0);
    pause(p);
    ASSERT_EQ(p.run("type", {"Specialization"}).status, 0);
    ASSERT_EQ(p.run("key", {"Enter"}).status, 0);
    bool found = false;
    for (int i = 0; i < 30 && !found; ++i) {
        for (const auto& w : p.inspect({"--query", " of "}))
            found = found || std::regex_match(w.value("label", ""), std::regex("[0-9]+ of [0-9]+"));
        if (!found) pause(p);
    }
    EXPECT_TRUE(found) << p.inspect().dump();
    EXPECT_EQ(p.screenshot(p.dir().file("find.png")).status, 0);
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);

    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return !dirty(s); }, 120s).is_null()) << p.state().dump();
    const std::string text = run_tool({"pdftotext", scan, "-"}).out;
    for (const char* word : {"Trace-based", "Specialization", "Mozilla"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text.substr(0, 400);
}

// With the edit-text tool out, a scanned page gets its text by itself, without progress, and
// the words it got are counted at the end; a scan that already has its text layer is left as it
// was, with nothing said.
TEST(RecognizeTextWindow, TheEditToolReadsAScanByItself) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext");
    quorvant_test::StandInZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    const std::string scan = p.dir().file("scan.pdf");
    open_scan(p, scan);
    if (HasFatalFailure()) return;
    pause(p, 2s);
    ASSERT_EQ(p.run("set", {"quick", "edit-text"}).status, 0);
    std::set<std::string> seen;
    const std::regex done("Recognized ([0-9]+) words on 1 page");
    const json read = p.wait_state(
        [&](const json& s) {
            seen.insert(notice_of(s));
            seen.insert(line_of(s));
            return dirty(s) && std::regex_match(notice_of(s), done);
        },
        600s);
    ASSERT_FALSE(read.is_null()) << p.state().dump() << p.log();
    for (const auto& n : seen) EXPECT_FALSE(n.starts_with("Recognizing text")) << "no progress shows: " << n;
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "recognize-text");
    fs::create_directories(dir);
    EXPECT_EQ(p.screenshot(dir + "/edit-tool.png").status, 0);
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return !dirty(s); }, 120s).is_null()) << p.state().dump();
    EXPECT_NE(run_tool({"pdftotext", scan, "-"}).out.find("Specialization"), std::string::npos);

    // A scan that has its own text layer.
    ASSERT_EQ(p.run("command", {"file.close"}).status, 0);
    pause(p, 2s);
    const std::string layered = quorvant_test::corpus_copy(p, "pdfjs/issue5747.pdf", "issue5747.pdf");
    quorvant_test::open_doc(p, layered);
    if (HasFatalFailure()) return;
    ASSERT_EQ(p.run("set", {"quick", "edit-text"}).status, 0);
    pause(p, 20s);
    const json after = p.state();
    EXPECT_FALSE(dirty(after)) << after.dump();
    EXPECT_FALSE(std::regex_search(notice_of(after), std::regex("Recogni"))) << notice_of(after);
}

// "In multiple files": two scans and a file that needs a password, written into a folder.
TEST(RecognizeTextWindow, InMultipleFilesWritesSearchableCopies) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext", "qpdf");
    quorvant_test::StandInZenity zenity;
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string a = p.dir().file("scan-a.pdf"), b = p.dir().file("scan-b.pdf");
    make_scan(p.dir().path(), a);
    if (HasFatalFailure()) return;
    fs::copy_file(a, b);
    const std::string locked = quorvant_test::corpus_copy(p, "qpdf/enc-R3_V2_U_view_O_master.pdf",
                                                          "enc-R3_V2_U_view_O_master.pdf");
    const std::string out = p.dir().file("searchable");
    fs::create_directories(out);
    zenity.answer_with(a + "\n" + b + "\n" + locked);
    zenity.answer_folders_with(out);

    const std::size_t from = p.log().size();
    ASSERT_EQ(p.run("command", {"ocr.recognize_batch"}).status, 0);
    const std::regex done("Recognized ([0-9]+) words in 2 files; failed: enc-R3_V2_U_view_O_master\\.pdf: the "
                          "document is protected by a password");
    std::set<std::string> seen, lines;
    const json finished = p.wait_state(
        [&](const json& s) {
            seen.insert(notice_of(s));
            lines.insert(line_of(s));
            return std::regex_match(notice_of(s), done);
        },
        900s);
    ASSERT_FALSE(finished.is_null()) << ::testing::PrintToString(seen) << p.log();
    // The file job's progress is on the progress line, with its Stop, not in a toast.
    EXPECT_TRUE(lines.contains("Recognizing text\u2026 file 1 of 3") || lines.contains("Recognizing text\u2026 file 2 of 3"))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(line_of(finished), "") << "the line goes with the job";
    const auto [frames, longest] = quorvant_test::frames_after(p.log(), from);
    EXPECT_GT(frames, 2);
    RecordProperty("longest_frame_ms", std::to_string(longest));
    std::printf("frames while recognizing files: %d, longest %.1f ms\n", frames, longest);
    for (const std::string name : {"scan-a.pdf", "scan-b.pdf"}) {
        const std::string written = out + "/" + name;
        ASSERT_TRUE(fs::exists(written)) << written;
        const auto check = run_tool({"qpdf", "--check", written});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        EXPECT_NE(run_tool({"pdftotext", written, "-"}).out.find("Specialization"), std::string::npos) << name;
    }
    EXPECT_FALSE(fs::exists(out + "/enc-R3_V2_U_view_O_master.pdf"));
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "recognize-text");
    fs::create_directories(dir);
    EXPECT_EQ(p.screenshot(dir + "/files-done.png").status, 0);
}

}  // namespace
}  // namespace recognize_text_window_test
