// The dialogs that guard against lost work in the real program's window under Xvfb: the
// snapshots of a run that ended without saving offered at start-up and recovered with a click,
// then Save writing the document's own file; the revert and overwrite questions. Screenshots,
// light and dark, go to QV_SCREENSHOT_DIR.

#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

namespace recovery_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace rc = quorvant_ui::persist::recovery;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The returned predicate owns its text, so it stays valid after the caller's temporary string is
// gone.
auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}
// For the snapshot rows, whose labels go on after the file name and a comma with text the test
// does not fix.
auto starts(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l.starts_with(text); };
}

void dark(Driver& d, bool on) {
    d.on_main([on](auto& app) {
        app.set_theme_preference(on ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
    });
    d.settle(8);
}

// Cuts toward zero, so 12.9 becomes "12": xdotool is given whole pixels.
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// Moves first and settles before the click, so the program has the pointer over the target when
// the button goes down.
void click(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
}

// Leaves the light theme on whatever it was before. The theme changes redraw the window, so bounds
// read earlier are best looked up again afterwards.
void shots_of(Driver& d, const std::string& base) {
    d.settle(6);
    dark(d, false);
    d.screenshot(base + "-light.png");
    dark(d, true);
    d.screenshot(base + "-dark.png");
    dark(d, false);
}

}  // namespace

TEST(RecoveryWindow, AnOfferedSnapshotIsRecoveredWithAClickAndSavedToItsFile) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdfinfo", "qpdf");
    quorvant_test::WindowHome home;
    const std::string original = home.dir.file("tracemonkey.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", original);
    // The copy takes over the corpus file's permission bits; if those are read-only, the save at
    // the end could not write to it without this.
    fs::permissions(original, fs::perms::owner_read | fs::perms::owner_write);
    // The snapshot a crashed run left: the first page turned.
    const std::string turned = home.dir.file("turned.pdf");
    // The turned page goes to another file and `original` stays unturned, so a rotation found
    // there at the end can only have come through the save.
    ASSERT_EQ(run_tool({"qpdf", original, "--rotate=+90:1", turned}).exit_code, 0);
    const auto folder = rc::RecoveryStore::default_dir_for(std::nullopt);
    ASSERT_TRUE(folder);
    rc::RecoveryStore store(*folder);
    rc::RecoveryMeta meta;
    // The key names the snapshot's two files in the folder, key.pdf and key.json, which are looked
    // for again after the save.
    meta.key = "1700000000-4242-1";
    meta.name = "tracemonkey.pdf";
    // Ties the snapshot to the document's own file, so that Save writes there; the `tied` check
    // below confirms it after recovery.
    meta.path = original;
    meta.saved_at = 1700000000;
    const std::string bytes = quorvant_testkit::read_file(turned);
    ASSERT_TRUE(store.write(meta, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));

    // No files are named, so the single document counted after the click is the recovered one.
    quorvant::Launch launch;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "recovery");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Recover unsaved documents?"), 120s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_label(qt::Role::Label, starts("tracemonkey.pdf, "), 10s))
            << d.labels_seen();
        shots_of(d, shots + "/recovery");
        auto recover = d.wait_label(qt::Role::Button, is("Recover"), 10s);
        ASSERT_TRUE(recover) << d.labels_seen();
        click(d, recover->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s))
            << d.labels_seen();
        // Filled in on the main loop and checked after it, so the expectations run on the test's
        // side.
        bool unsaved = false, tied = false;
        d.on_main([&](auto& app) {
            unsaved = app.has_unsaved_work(0);
            const auto* doc = app.tab_document(0);
            tied = doc && doc->path == original;
        });
        EXPECT_TRUE(unsaved);
        EXPECT_TRUE(tied);
        // The result is dropped because the save stops at a question; the dialog and the later
        // wait for no unsaved work show how it goes.
        d.on_main([](auto& app) { (void)app.execute("file.save"); });
        // The snapshot recorded no stamp of the file, so the file may have moved on since the
        // crash: the save asks before replacing it.
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Save over the changed file?"), 30s))
            << d.labels_seen();
        auto anyway = d.wait_label(qt::Role::Button, is("Save anyway"), 10s);
        ASSERT_TRUE(anyway) << d.labels_seen();
        click(d, anyway->bounds.center());
        // The snapshot files are checked after this wait, since a save still under way may not
        // have dropped them yet.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(0); }, 120s))
            << d.labels_seen();
        EXPECT_FALSE(fs::exists(*folder / (meta.key + ".pdf"))) << "saving drops the snapshot";
        EXPECT_FALSE(fs::exists(*folder / (meta.key + ".json")));

        // The revert question, then the overwrite question over a file changed behind our back.
        d.on_main([](auto& app) {
            // Sets the dialog directly instead of going through a command, so the question shows
            // although the document was just saved and has nothing to revert.
            app.dialog = quorvant_ui::app::Dialog(quorvant_ui::app::DialogKind::Revert);
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Revert"), 30s)) << d.labels_seen();
        shots_of(d, shots + "/revert");
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 30s));
        d.on_main([](auto& app) {
            // The waiting save and its dialog are set in one step on the main loop, so no frame is
            // drawn with one and not the other.
            app.pending_overwrite =
                quorvant_ui::app::PendingOverwrite{"", app.docs[0].doc, false, {}};
            app.dialog = quorvant_ui::app::Dialog(quorvant_ui::app::DialogKind::OverwriteChanged);
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Save over the changed file?"), 30s))
            << d.labels_seen();
        shots_of(d, shots + "/overwrite");
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.pending_overwrite; }, 30s))
            << "Escape drops the waiting save";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    // Looks at the file after the program's run is over. The text searched for includes pdfinfo's
    // column spacing, so the blanks in it matter.
    const auto info = run_tool({"pdfinfo", "-f", "1", "-l", "1", original});
    EXPECT_NE(info.out.find("Page    1 rot:   90"), std::string::npos) << info.out;
    // qpdf also exits with a code other than 0 for mere warnings, so the saved file must pass
    // without them.
    EXPECT_EQ(run_tool({"qpdf", "--check", original}).exit_code, 0);
}

// Forty snapshots: the rows scroll while the buttons stay on screen, the wheel over the rows
// brings the last one into view, and Recover opens every document.
TEST(RecoveryWindow, FortySnapshotsScrollAndTheButtonsStayOnScreen) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string page = home.dir.file("page.pdf");
    // Takes page 1 alone, which keeps forty copies small and quick to open.
    ASSERT_EQ(run_tool({"qpdf", "--empty", "--pages",
                        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(), "1", "--",
                        page})
                  .exit_code,
              0);
    const std::string bytes = quorvant_testkit::read_file(page);
    const auto folder = rc::RecoveryStore::default_dir_for(std::nullopt);
    ASSERT_TRUE(folder);
    rc::RecoveryStore store(*folder);
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        rc::RecoveryMeta meta;
        meta.key = fmt::format("1700000000-4242-{}", i);
        // Two digits keep the names the same length and distinct as prefixes: doc00.pdf to
        // doc39.pdf.
        meta.name = fmt::format("doc{:02}.pdf", i);
        // One second apart, so the order by time is fixed: doc39 has 1700000039 and is the newest.
        // No path is set here, unlike in the test above.
        meta.saved_at = 1700000000 + static_cast<std::uint64_t>(i);
        ASSERT_TRUE(store.write(meta, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    }

    quorvant::Launch launch;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "recovery");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Recover unsaved documents?"), 120s))
            << d.labels_seen();
        auto recover = d.wait_label(qt::Role::Button, is("Recover"), 10s);
        ASSERT_TRUE(recover) << d.labels_seen();
        shots_of(d, shots + "/forty");
        // Looked up again after the theme changes, because the checks below and `last_visible` use
        // these bounds.
        recover = d.wait_label(qt::Role::Button, is("Recover"), 10s);
        ASSERT_TRUE(recover);
        qt::Rect screen;
        d.on_main([&](auto& app) { screen = app.ctx->input().screen_rect; });
        EXPECT_GE(recover->bounds.min.y, screen.min.y);
        EXPECT_LE(recover->bounds.max.y, screen.max.y) << "the footer stays on screen";
        // Newest first: doc39 heads the list, doc00 ends it.
        auto first_row = d.wait_label(qt::Role::Label, starts("doc39.pdf, "), 10s);
        ASSERT_TRUE(first_row) << d.labels_seen();
        // Holds `recover` by reference, so it measures against the bounds found last. The pointer
        // returned leads into the tree passed in; with a temporary d.tree() it may be tested for
        // null but not kept.
        auto last_visible = [&](const std::vector<qt::AccessNode>& tree) -> const qt::AccessNode* {
            for (const auto& n : tree) {
                // The row's bottom must not be below the button's top: with the button at 600, a
                // row ending at 610 is still hidden or cut off, and one ending at 600 counts as
                // shown.
                if (n.label.starts_with("doc00.pdf, ") && n.bounds.max.y <= recover->bounds.min.y) {
                    return &n;
                }
            }
            return nullptr;
        };
        EXPECT_FALSE(last_visible(d.tree())) << "forty rows do not fit above the buttons";
        // The wheel over the rows scrolls them until the last one shows above the buttons.
        d.xdotool({"mousemove", "--window", d.window(), str(first_row->bounds.center().x),
                   str(first_row->bounds.center().y)});
        d.settle(2);
        // Stops as soon as the last row shows; 60 notches is the limit, after which the assertion
        // below fails instead of the loop running on.
        for (int i = 0; i < 60 && !last_visible(d.tree()); ++i) {
            // X reports one notch of the wheel downwards as a click of button 5.
            d.xdotool({"click", "5"});
            d.settle(2);
        }
        ASSERT_TRUE(last_visible(d.tree())) << d.labels_seen();
        recover = d.wait_label(qt::Role::Button, is("Recover"), 10s);
        ASSERT_TRUE(recover);
        click(d, recover->bounds.center());
        // The open worker holds a bounded number of files at a time; the window hands it the
        // others as it takes them, so every snapshot opens.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                // An open document is asked for too, because both queues may be empty before the
                // click has been handled.
                return !app.docs.empty() && app.pending_opens.empty() && app.recoveries_waiting.empty();
            },
            240s))
            << d.labels_seen();
        std::size_t tabs = 0;
        d.on_main([&](auto& app) { tabs = app.docs.size(); });
        EXPECT_EQ(tabs, static_cast<std::size_t>(kCount));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    for (int i = 0; i < kCount; ++i) {
        // Recovered documents that have not been saved keep their snapshots on disk, so another
        // crash would not lose them; in the first test the save removed them.
        EXPECT_TRUE(fs::exists(*folder / fmt::format("1700000000-4242-{}.pdf", i))) << i;
    }
}

}  // namespace recovery_window_test
