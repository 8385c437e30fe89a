// An Action Wizard action of the single step "Reduce file size" in the real program, driven
// through the control channel: made in the wizard, saved and started on a copy of a 14-page file
// with its pictures, the files and the folder answered by a stand-in zenity on PATH. The final
// notice counts the file, and the copy written into the folder is smaller, sound and whole.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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
    // The file dialogs are zenity's when no session bus answers; this one answers at once: the
    // folder when asked for one, else the file.
    fs::create_directories(dir.file("bin"));
    const std::string zenity = dir.file("bin/zenity");
    quorvant_testkit::write_file(zenity, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = --directory ]; then echo '" +
                                             out + "'; exit 0; fi\ndone\necho '" + input + "'\n");
    ::chmod(zenity.c_str(), 0755);
    const char* path_now = std::getenv("PATH");
    ControlledProgram p(x.display(), {}, 120s,
                        {{"PATH", dir.file("bin") + ":" + (path_now ? path_now : "/usr/bin:/bin")},
                         {"DBUS_SESSION_BUS_ADDRESS", ""},
                         {"XDG_RUNTIME_DIR", dir.file("run")}});
    ASSERT_TRUE(p.ready()) << p.log();

    ASSERT_EQ(p.run("command", {"actions.wizard"}).status, 0);
    click(p, "New Action\u2026");
    ASSERT_TRUE(wait_label(p, "Action name:"));
    ASSERT_EQ(p.run("focus", {"--label", "Action name:"}).status, 0);
    ASSERT_EQ(p.run("type", {"Shrink"}).status, 0);
    click(p, "Step to add");
    // The choice in the open list: the entry, not the tool of the same name behind the dialog.
    bool chosen = false;
    for (const auto& w : p.inspect({"--query", "Reduce file size"})) {
        if (w.value("label", "") != "Reduce file size" || !w.contains("id")) continue;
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
    ASSERT_TRUE(wait_label(p, "1. Reduce file size")) << p.inspect().dump();
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "actions-reduce");
    EXPECT_EQ(p.screenshot(shots + "/editor.png").status, 0);
    click(p, "Save");
    click(p, "Start");

    const json done = p.wait_state(
        [](const json& s) { return s["notice"].is_string() && s["notice"] == "Shrink: 1 file done"; },
        300s);
    ASSERT_FALSE(done.is_null()) << p.state().dump() << p.log();
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".pdf") written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_LT(fs::file_size(written[0]), kOriginalBytes);
    RecordProperty("bytes_out", std::to_string(fs::file_size(written[0])));
    const auto check = run_tool({"qpdf", "--check", written[0].string()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(run_tool({"qpdf", "--show-npages", written[0].string()}).out, "14\n");
    EXPECT_EQ(p.screenshot(shots + "/done.png").status, 0);
}

}  // namespace
}  // namespace actions_reduce_window_test
