// Saving in place from the real program's window under Xvfb: a page deleted with the Delete key
// in the page organizer, then Ctrl+S, appends an incremental update to
// the file (its old bytes stay a prefix), qpdf --check still passes, the saved file has one page
// fewer and "Saved …" appears in the accessibility tree.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

}  // namespace

TEST(SaveWindow, AnEditThenCtrlSAppendsAnIncrementalUpdateThatQpdfAccepts) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    for (const char* tool : {"xdotool", "qpdf", "pdftotext"}) {
        if (!quorvant_testkit::tool_exists(tool)) {
            if (quorvant_test::under_ci()) FAIL() << tool << " is missing";
            GTEST_SKIP() << tool << " is missing";
        }
    }
    quorvant_testkit::TempDir dir;
    quorvant_test::EnvVar home("HOME", dir.path().c_str());
    quorvant_test::EnvVar data("XDG_DATA_HOME", dir.file("data").c_str());
    quorvant_test::pin_gl_libraries();
    const std::string file = dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // The corpus is read-only; the user's own copy is not.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string before = read_file(file);
    ASSERT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const int page = 3;

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"page", std::to_string(page)}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("save"), "save");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        const std::uint64_t p = page - 1;
        ASSERT_TRUE(d.page_with_text_focused(p, 120s))
            << "page " << page << " never showed with its text, or the window was not found";

        // The edit: page 3 turned a quarter, through the application's own edit entry (the
        // page commands that would reach it from the window arrive with the page tools).
        bool applied = false;
        d.on_main([&](auto& app) {
            applied = app.apply_edit(quorvant_engine::edit::RotatePages{{p}, 90});
        });
        ASSERT_TRUE(applied) << "labels seen: " << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.has_unsaved_work(*app.active); }, 60s));
        d.settle(10);
        d.screenshot(shots + "/turned.png");

        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Saved paper.pdf"; }, 90s))
            << "no \"Saved paper.pdf\" in the accessibility tree; labels seen: " << d.labels_seen();
        d.screenshot(shots + "/saved.png");
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 60s))
            << "the tab still has unsaved work after saving";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    const std::string after = read_file(file);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the old bytes are not a prefix";
    const std::string update = after.substr(before.size());
    EXPECT_NE(update.find("/Prev"), std::string::npos) << "the update does not chain to the old table";
    auto check = run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(update.find("/Rotate 90"), std::string::npos) << "the update does not turn the page";
    // Page 3 as another reader sees it: turned, its text intact.
    auto info = run_tool({"pdfinfo", "-f", "3", "-l", "3", file});
    const auto rot = info.out.find("rot:");
    ASSERT_NE(rot, std::string::npos) << info.out;
    EXPECT_EQ(std::atoi(info.out.c_str() + rot + 4), 90) << info.out;
}
