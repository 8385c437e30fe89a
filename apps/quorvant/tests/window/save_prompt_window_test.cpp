// The questions that guard unsaved work, in the real program's window under Xvfb: the save
// prompt's Tab cycle and its Return on the marked button; saves from the close prompt that fail
// (the path taken by a folder; "Save anyway" over a changed file that cannot be written), after
// which the tab, its changes and its snapshot all stay; "Save anyway" that succeeds and closes;
// and two protected files named at launch, asked for one after the other, both opening.

#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace save_prompt_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace rc = quorvant_ui::persist::recovery;
using quorvant_test::Driver;
using namespace std::chrono_literals;

// The predicate owns its text, moved into the closure, so it stays valid after the argument is
// gone. It compares the whole label: a longer label that merely contains the text does not match.
auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}

// Gives a test its own file to change under a name it chooses, since the prompts quote that name.
// copy_file is called without an overwrite option, so a name already used in the same directory
// throws.
std::string user_copy(const quorvant_testkit::TempDir& dir, const std::string& corpus_name,
                      const std::string& name) {
    const std::string file = dir.file(name);
    fs::copy_file(quorvant_testkit::corpus_dir() / corpus_name, file);
    // This replaces the mode outright instead of adding to it. Owner read and write let the tests
    // save over the copy, append to it and remove it whatever mode the corpus file has.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// The label of the one focused node, or "" when none or several are.
std::string focused_label(Driver& d) {
    std::string label;
    // Counting on past the first match makes two marked nodes fail a comparison with "Save", where
    // taking the first one could pass by luck.
    int focused = 0;
    for (const auto& n : d.tree()) {
        if (n.focused) {
            ++focused;
            label = n.label;
        }
    }
    return focused == 1 ? label : std::string();
}

// Counts the entries directly inside the directory whose extension is exactly ".pdf". Opening with
// an error code turns a missing directory into an empty range, so the answer is 0 before a
// snapshot has ever been written.
std::size_t snapshot_files(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".pdf") ++n;
    }
    return n;
}

}  // namespace

TEST(SavePromptWindow, TabWalksTheButtonsAndReturnAnswersTheMarkedOne) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = user_copy(home.dir, "pdfjs/tracemonkey.pdf", "paper.pdf");
    quorvant::Launch launch;
    launch.files = {file};
    // A failed ASSERT in here returns from the lambda alone, so the checks on run after it are
    // still reached. That holds for the other tests too.
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        d.on_main([](auto& app) {
            // The turn of page index 0 gives the tab unsaved work, without which there would be
            // nothing to ask about. It is made in the same main-thread call as the close request,
            // and before it.
            EXPECT_TRUE(app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
            app.close_request = quorvant_ui::app::CloseRequest::document(app.docs[0].doc);
        });
        // An ASSERT, because the keys sent below would otherwise land on the page instead of the
        // prompt.
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Save changes to \u201cpaper.pdf\u201d before closing?"), 60s))
            << d.labels_seen();
        d.settle(6);
        EXPECT_EQ(focused_label(d), "Save") << "the prompt opens on Save";
        // Tab walks Save → Don't save → Cancel → Save; Shift+Tab walks back.
        for (const char* next : {"Don't save", "Cancel", "Save"}) {
            // Starting on Save, three presses must mark Don't save, Cancel and Save again; the
            // third shows that the cycle wraps at its end.
            d.xdotool({"key", "Tab"});
            d.settle(3);
            EXPECT_EQ(focused_label(d), next);
        }
        // From Save, one step back wraps to Cancel. That also leaves Cancel marked for the Return
        // that follows.
        d.xdotool({"key", "shift+Tab"});
        d.settle(3);
        EXPECT_EQ(focused_label(d), "Cancel");
        // Return answers the marked button: Cancel keeps the tab and its change.
        d.xdotool({"key", "Return"});
        // The cleared request shows that the answer was taken in, but not which answer it was; the
        // tab count and the unsaved work checked next tell Cancel apart from the two buttons that
        // close.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.close_request; }, 30s));
        d.settle(4);
        d.on_main([](auto& app) {
            EXPECT_EQ(app.docs.size(), 1u);
            EXPECT_TRUE(app.has_unsaved_work(0));
        });
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(SavePromptWindow, AFailedSaveFromTheClosePromptKeepsTheTabItsChangesAndItsSnapshot) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = user_copy(home.dir, "pdfjs/tracemonkey.pdf", "paper.pdf");
    const auto snapshots = rc::RecoveryStore::default_dir_for(std::nullopt);
    // The directory is optional, and the lambda and the last check both dereference it.
    ASSERT_TRUE(snapshots);
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        d.on_main([](auto& app) {
            EXPECT_TRUE(app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
            // The snapshot is counted straight after this call with no wait between, so it has to
            // be on disk by the time the main-thread call is done.
            app.autosave_now();
        });
        // The starting point for the last check: one snapshot at the end means "kept" because
        // there was exactly one here.
        ASSERT_EQ(snapshot_files(*snapshots), 1u);
        // The file can no longer be written: a folder, with something in it, now stands at its
        // path (a folder refuses even a privileged writer).
        fs::remove(file);
        // The order matters: a directory cannot be created while the file still holds the name.
        fs::create_directory(file);
        // The temporary stream closes at the end of the statement, so the entry exists before the
        // save starts. A plain remove fails on a directory that is not empty, so the folder cannot
        // simply be cleared out of the way.
        std::ofstream(file + "/inside.txt") << "x";
        d.on_main([](auto& app) { app.close_request = quorvant_ui::app::CloseRequest::document(app.docs[0].doc); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Save changes to \u201cpaper.pdf\u201d before closing?"), 60s))
            << d.labels_seen();
        d.settle(6);
        d.xdotool({"key", "Return"});  // Save
        // The save fails, and nothing of the close goes on.
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l.starts_with("Couldn't save"); }, 60s))
            << d.labels_seen();
        // Both conditions are needed: with the request gone but a document job still running, the
        // checks below could look at the tab before the save had finished failing.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.close_request && app.doc_jobs.empty(); }, 120s))
            << d.labels_seen();
        d.settle(10);
        d.on_main([](auto& app) {
            EXPECT_EQ(app.docs.size(), 1u) << "the tab stays open";
            EXPECT_TRUE(app.has_unsaved_work(0)) << "the change stays";
            EXPECT_EQ(app.recovery_keys.size(), 1u);
        });
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    // Counted again once run_program has returned, so the snapshot must also outlast the end of
    // the run.
    EXPECT_EQ(snapshot_files(*snapshots), 1u) << "the snapshot stays";
}

TEST(SavePromptWindow, TwoProtectedFilesAtLaunchAreAskedForInTurnAndBothOpen) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string a = user_copy(home.dir, "qpdf/enc-R3_V2_U_view_O_master.pdf", "first.pdf");
    const std::string b = user_copy(home.dir, "qpdf/enc-XI-R6_V5_U_view_O_master.pdf", "second.pdf");
    quorvant::Launch launch;
    launch.files = {a, b};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The order is that of launch.files. The second question is awaited only after the first
        // file has opened, and the name in the label tells which file is being asked for.
        for (const char* name : {"first.pdf", "second.pdf"}) {
            SCOPED_TRACE(name);
            const std::string asks =
                std::string("\u201c") + name + "\u201d is protected. Enter a password to open it.";
            ASSERT_TRUE(d.wait_label(qt::Role::Label, is(asks), 120s)) << d.labels_seen();
            d.settle(4);
            // The same password is typed for both files, with 30 ms between keystrokes.
            d.xdotool({"type", "--delay", "30", "view"});
            d.settle(4);
            d.xdotool({"key", "Return"});
            ASSERT_TRUE(d.wait_main([&](auto& app) {
                for (std::size_t t = 0; t < app.docs.size(); ++t) {
                    // The document is looked up by name, not by tab position, and a tab may have
                    // no document to give, hence the null check. A refused password ends in the
                    // timeout.
                    const auto* doc = app.tab_document(t);
                    if (doc && doc->name == name) return true;
                }
                return false;
            }, 120s)) << d.labels_seen();
        }
        d.on_main([](auto& app) { EXPECT_EQ(app.docs.size(), 2u); });
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(SavePromptWindow, SaveAnywayFromTheClosePromptSavesOverTheChangedFileAndCloses) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = user_copy(home.dir, "pdfjs/tracemonkey.pdf", "paper.pdf");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        d.on_main([](auto& app) { EXPECT_TRUE(app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90})); });
        // The file moves on meanwhile, so the save asks first.
        std::ofstream(file, std::ios::app) << "\n";
        d.on_main([](auto& app) { app.close_request = quorvant_ui::app::CloseRequest::document(app.docs[0].doc); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Save changes to \u201cpaper.pdf\u201d before closing?"), 60s))
            << d.labels_seen();
        d.settle(6);
        d.xdotool({"key", "Return"});  // Save
        ASSERT_TRUE(d.wait_label(qt::Role::Button, is("Save anyway"), 60s)) << d.labels_seen();
        // Found in the question's first frame, the button may not yet be where it settles.
        d.settle(6);
        auto anyway = d.wait_label(qt::Role::Button, is("Save anyway"), 10s);
        ASSERT_TRUE(anyway) << d.labels_seen();
        // With --window the coordinates count from the window's corner, so its place on the screen
        // does not matter. The casts drop the fraction: a centre at 412.7 is clicked at 412.
        d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(anyway->bounds.center().x)),
                   std::to_string(static_cast<int>(anyway->bounds.center().y))});
        d.settle(2);
        d.xdotool({"click", "1"});
        // An empty tab list means that the close went on by itself after the save, with no second
        // request from the test.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.empty(); }, 120s)) << d.labels_seen();
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    // qpdf exits with 0 when it finds neither errors nor warnings, so the file written over the
    // changed one has to be sound as a whole.
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);
}

TEST(SavePromptWindow, AFailedSaveAnywayKeepsTheTabItsChangesAndItsSnapshot) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = user_copy(home.dir, "pdfjs/tracemonkey.pdf", "paper.pdf");
    const auto snapshots = rc::RecoveryStore::default_dir_for(std::nullopt);
    ASSERT_TRUE(snapshots);
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s));
        ASSERT_TRUE(d.page_with_text_focused(0, 120s));
        d.on_main([](auto& app) {
            EXPECT_TRUE(app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
            app.autosave_now();
        });
        // Taken before the size limit below is set, so the snapshot itself is written in full.
        ASSERT_EQ(snapshot_files(*snapshots), 1u);
        // The file moves on meanwhile, so the save asks first.
        std::ofstream(file, std::ios::app) << "\n";
        d.on_main([](auto& app) { app.close_request = quorvant_ui::app::CloseRequest::document(app.docs[0].doc); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Save changes to \u201cpaper.pdf\u201d before closing?"), 60s))
            << d.labels_seen();
        d.settle(6);
        d.xdotool({"key", "Return"});  // Save
        ASSERT_TRUE(d.wait_label(qt::Role::Button, is("Save anyway"), 60s)) << d.labels_seen();
        d.settle(6);
        auto anyway = d.wait_label(qt::Role::Button, is("Save anyway"), 10s);
        ASSERT_TRUE(anyway) << d.labels_seen();
        // And the file cannot be written: this process may write no file past a few bytes, a
        // limit that holds for a privileged writer too.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit tight = before;
        // Only the soft limit is lowered, so an unprivileged process may raise it again
        // afterwards. With SIGXFSZ ignored, a write starting at or beyond byte 4096 fails with an
        // error instead of ending the process.
        tight.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(anyway->bounds.center().x)),
                   std::to_string(static_cast<int>(anyway->bounds.center().y))});
        d.settle(2);
        d.xdotool({"click", "1"});
        // Both outcomes are kept in variables and judged after the old limit is back. An ASSERT
        // here could leave the lambda with the limit still on, and it would then hold for every
        // later file write of this process.
        const bool told =
            d.wait_label_ever([](const std::string& l) { return l.starts_with("Couldn't save"); }, 60s);
        const bool settled =
            d.wait_main([](auto& app) { return !app.dialog && !app.close_request && app.doc_jobs.empty(); }, 60s);
        ::setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_TRUE(told) << d.labels_seen();
        ASSERT_TRUE(settled);
        d.settle(10);
        d.on_main([](auto& app) {
            EXPECT_EQ(app.docs.size(), 1u) << "the tab stays open";
            EXPECT_TRUE(app.has_unsaved_work(0)) << "the change stays";
            // The application still keeps its one recovery entry for the tab, matching the file
            // counted after the run.
            EXPECT_EQ(app.recovery_keys.size(), 1u);
        });
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(snapshot_files(*snapshots), 1u) << "the snapshot stays";
}

}  // namespace save_prompt_window_test
