// Pages and PDFs from picked files in the real program's window under Xvfb. The file dialog's
// answer is given as the dialog would hand it over (the pickers' preset answer); everything
// after it runs as in use: "Insert pages from file…" puts a file's pages into the open document
// and undo takes them out again; "Create PDF from multiple files…" with a PDF, a page image and
// a text file shows the combined document's organizer grid.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace picked_files_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// Both tests hand the program its picked files through pickers.preset, run a menu command and then
// poll this page count until it reaches the expected sum. It gives 0 while no tab is active or its
// document isn't there yet, so it can be polled during loading. The preset has to be set before
// the command runs, which is why both happen in one on_main call. The Driver lambda runs while the
// program is up, and the outcome of the program itself is checked after run_program returns.
std::size_t active_pages(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    return doc ? doc->info.pages.size() : 0;
}

}  // namespace

TEST(PickedFilesWindow, InsertPagesFromFileThenUndo) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    quorvant_test::WindowHome home;
    const std::string source = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const std::string file = home.dir.file("paper.pdf");
    fs::copy_file(source, file);
    const std::string three = home.dir.file("three.pdf");
    // Pages 4 to 6 make a file of three pages, so the insertion has to take the document from 14
    // pages to 17.
    ASSERT_EQ(run_tool({"qpdf", "--empty", "--pages", source, "4-6", "--", three}).exit_code, 0);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "picked-files");

    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The insertion needs a loaded document and an active tab, since the next step
        // dereferences app.active.
        ASSERT_TRUE(d.wait_main([](auto& app) { return active_pages(app) == 14; }, 120s))
            << d.labels_seen();
        d.on_main([&](auto& app) {
            app.pickers.preset = std::vector<std::string>{three};
            // The selection decides where the pages go, so it is set before the command runs.
            app.docs[*app.active].selected_pages = {1};
            app.run_command("page.insert");
        });
        ASSERT_TRUE(d.wait_main([](auto& app) { return active_pages(app) == 17; }, 60s))
            << d.labels_seen();
        std::set<std::uint64_t> selected;
        d.on_main([&](auto& app) { selected = app.docs[*app.active].selected_pages; });
        // The new pages follow the selected page 1 as 2, 3 and 4, and the selection moves from
        // that page to them.
        EXPECT_EQ(selected, (std::set<std::uint64_t>{2, 3, 4}));
        d.settle(10);
        d.screenshot(shots + "/inserted.png");
        d.on_main([](auto& app) { app.run_command("edit.undo"); });
        // The count going back to 14 shows that one undo takes out all three pages together.
        EXPECT_TRUE(d.wait_main([](auto& app) { return active_pages(app) == 14; }, 60s));
    });
    // An ASSERT that fails in the lambda leaves only the lambda, so the program's start and its
    // error are checked here separately.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(PickedFilesWindow, OnePdfFromThreeFilesShowsItsOrganizerGrid) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftoppm");
    quorvant_test::WindowHome home;
    const std::string source = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const std::string stem = home.dir.file("figure");
    // With -singlefile pdftoppm adds no page number, so the picture is exactly stem + ".png", the
    // name given to the picker below. The low resolution keeps it small.
    ASSERT_EQ(run_tool({"pdftoppm", "-png", "-r", "40", "-f", "3", "-l", "3", "-singlefile", source,
                        stem})
                  .exit_code,
              0);
    const std::string note = home.dir.file("note.txt");
    // One short line, so that the text file adds exactly one page.
    quorvant_testkit::write_file(note, "A note that becomes a page of its own.\n");
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "picked-files");

    // Launched without a file, so the single document waited for below can only be the combined
    // one.
    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_FALSE(d.window().empty());
        d.on_main([&](auto& app) {
            app.pickers.preset = std::vector<std::string>{source, stem + ".png", note};
            app.run_command("create.multiple");
        });
        // The 14 pages of the PDF, one for the picture and one for the note make 16. The organize
        // check makes sure that the tab shows the grid and not the ordinary page view.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.docs.size() == 1 && app.active && app.docs[*app.active].organize &&
                       active_pages(app) == 16;
            },
            120s))
            << d.labels_seen();
        // Either end of the grid will do. Page 1 is looked for only after page 16 has failed to
        // show for 60 seconds.
        EXPECT_TRUE(d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 16"; },
                                 60s) ||
                    d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 1"; },
                                 60s));
        // The message may have left the window during the waits above, so this asks whether the
        // label was seen at any time.
        EXPECT_TRUE(d.wait_label_ever(
            [](const std::string& l) { return l == "Created a PDF from 3 files"; }, 30s))
            << d.labels_seen();
        d.settle(30);
        d.screenshot(shots + "/combined-grid.png");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace picked_files_window_test
