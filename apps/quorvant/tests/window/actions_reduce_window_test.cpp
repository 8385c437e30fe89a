// Action Wizard actions of one step in the real program, driven through the control channel:
// made in the wizard, saved and started, the files and the folder answered by a stand-in zenity
// on PATH. "Reduce file size" on a copy of a 14-page file with its pictures writes a smaller,
// sound and whole copy; "Recognize text" on a scan writes a searchable copy and leaves the
// input as it was. The final notice counts the file.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

namespace actions_reduce_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

constexpr std::uintmax_t kOriginalBytes = 1'212'647;

// Polls the window until a widget with `label` shows; false after `limit`.
bool wait_label(ControlledProgram& p, const std::string& label, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& w : p.inspect({"--query", label}))
            if (w.value("label", "") == label) return true;
        p.wait_state([](const json&) { return false; }, 1s);
    }
    return false;
}

void click(ControlledProgram& p, const std::string& label) {
    ASSERT_TRUE(wait_label(p, label)) << label << ": " << p.inspect().dump();
    const CliRun r = p.run("click", {"--label", label});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    p.wait_state([](const json&) { return false; }, 1s);
}

// The program with its file dialogs answered at once: the folder `out` when asked for one,
// else the file `input`.
std::unique_ptr<ControlledProgram> start(quorvant_test::XServer& x, const quorvant_testkit::TempDir& dir,
                                         const std::string& input, const std::string& out) {
    // The file dialogs are zenity's when no session bus answers; this one answers at once: the
    // folder when asked for one, else the file.
    fs::create_directories(dir.file("bin"));
    const std::string zenity = dir.file("bin/zenity");
    quorvant_testkit::write_file(zenity, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = --directory ]; then echo '" +
                                             out + "'; exit 0; fi\ndone\necho '" + input + "'\n");
    ::chmod(zenity.c_str(), 0755);
    const char* path_now = std::getenv("PATH");
    return std::make_unique<ControlledProgram>(
        x.display(), std::vector<std::string>{}, 120s,
        std::map<std::string, std::string>{
            {"PATH", dir.file("bin") + ":" + (path_now ? path_now : "/usr/bin:/bin")},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"XDG_RUNTIME_DIR", dir.file("run")}});
}

// Makes, saves and starts the action `name` of the one step `step` in the wizard.
void run_action(ControlledProgram& p, const std::string& name, const std::string& step, const std::string& shots) {
    ASSERT_EQ(p.run("command", {"actions.wizard"}).status, 0);
    click(p, "New Action\u2026");
    ASSERT_TRUE(wait_label(p, "Action name:"));
    ASSERT_EQ(p.run("focus", {"--label", "Action name:"}).status, 0);
    ASSERT_EQ(p.run("type", {name}).status, 0);
    click(p, "Step to add");
    // The choice in the open list: the entry, not the tool of the same name behind the dialog.
    bool chosen = false;
    for (const auto& w : p.inspect({"--query", step})) {
        if (w.value("label", "") != step || !w.contains("id")) continue;
        const CliRun r = p.run("click", {"--id", w["id"].is_string() ? w["id"].get<std::string>()
                                                                    : w["id"].dump()});
        if (r.status != 0) continue;
        p.wait_state([](const json&) { return false; }, 1s);
        // The combo's face shows the kind chosen.
        chosen = true;
        break;
    }
    ASSERT_TRUE(chosen) << p.inspect().dump();
    click(p, "Add Step");
    ASSERT_TRUE(wait_label(p, "1. " + step)) << p.inspect().dump();
    EXPECT_EQ(p.screenshot(shots + "/editor.png").status, 0);
    click(p, "Save");
    click(p, "Start");
}

// The PDF files in `out` once the notice says `notice`; none when it never does.
std::vector<fs::path> finished(ControlledProgram& p, const std::string& notice, const std::string& out) {
    const json done = p.wait_state(
        [&](const json& s) { return s["notice"].is_string() && s["notice"] == notice; }, 300s);
    EXPECT_FALSE(done.is_null()) << p.state().dump() << p.log();
    std::vector<fs::path> written;
    if (done.is_null()) return written;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".pdf") written.push_back(e.path());
    return written;
}

TEST(ActionsReduceWindow, ReduceFileSizeWritesASmallerSoundCopy) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    quorvant_testkit::TempDir dir;
    const std::string input = dir.file("tracemonkey.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_editable_annotations.pdf",
                  input);
    ASSERT_EQ(fs::file_size(input), kOriginalBytes);
    const std::string out = dir.file("out");
    fs::create_directories(out);
    auto program = start(x, dir, input, out);
    auto& p = *program;
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "actions-reduce");
    run_action(p, "Shrink", "Reduce file size", shots);
    if (HasFatalFailure()) return;

    const auto written = finished(p, "Shrink: 1 file done", out);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_LT(fs::file_size(written[0]), kOriginalBytes);
    RecordProperty("bytes_out", std::to_string(fs::file_size(written[0])));
    const auto check = run_tool({"qpdf", "--check", written[0].string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(run_tool({"qpdf", "--show-npages", written[0].string()}).out, "14\n");
    EXPECT_EQ(p.screenshot(shots + "/done.png").status, 0);
}

TEST(ActionsReduceWindow, RecognizeTextMakesAScanSearchable) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftoppm", "img2pdf", "pdftotext");
    quorvant_testkit::TempDir dir;
    // Page 1 of tracemonkey scanned at 300 dpi: a picture and no text.
    ASSERT_EQ(run_tool({"pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile",
                        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(), dir.file("page")})
                  .exit_code,
              0);
    const std::string input = dir.file("scan.pdf");
    ASSERT_EQ(run_tool({"img2pdf", "--imgsize", "300dpi", dir.file("page.png"), "-o", input}).exit_code, 0);
    ASSERT_EQ(run_tool({"pdftotext", input, "-"}).out.find("Trace-based"), std::string::npos);
    const std::string before = quorvant_testkit::read_file(input);
    const std::string out = dir.file("out");
    fs::create_directories(out);
    auto program = start(x, dir, input, out);
    auto& p = *program;
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "actions-ocr");
    run_action(p, "Searchable", "Recognize text", shots);
    if (HasFatalFailure()) return;

    const auto written = finished(p, "Searchable: 1 file done", out);
    ASSERT_EQ(written.size(), 1u);
    const auto text = run_tool({"pdftotext", written[0].string(), "-"}).out;
    for (const char* word : {"Trace-based", "Just-in-Time", "Specialization", "Mozilla"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text.substr(0, 400);
    EXPECT_TRUE(quorvant_testkit::read_file(input) == before) << "the input changed";
    EXPECT_EQ(p.screenshot(shots + "/done.png").status, 0);
}

}  // namespace
}  // namespace actions_reduce_window_test
