// The page dialogs in the real program's window under Xvfb: Number pages opened by its command
// and applied with OK through xdotool, saved and read back with qpdf; Rotate pages, Split,
// Extract and Replace shown and cancelled through xdotool. Screenshots of the five go to
// QV_SCREENSHOT_DIR.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace page_dialogs_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;
using K = quorvant_ui::state::DialogKind;

// The returned predicate owns its copy of the text, so one built from a literal stays valid for as
// long as wait_label keeps calling it. It compares whole labels: "OK" does not match a longer
// label that contains it.
auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}

// The cast drops the fraction, so a centre at 103.7 is sent to xdotool as "103".
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// Clicks the button of this label in the open dialog; false when it never showed.
bool click_button(Driver& d, const std::string& label) {
    const auto node = d.wait_label(qt::Role::Button, is(label), 30s);
    if (!node) return false;
    d.xdotool({"mousemove", "--window", d.window(), str(node->bounds.center().x),
               str(node->bounds.center().y)});
    d.settle(2);
    d.xdotool({"click", "1"});
    // The click counts only once app.dialog is empty. A dialog that stays open after the press
    // therefore gives false too, and a caller that got true can open the next one without an old
    // dialog in the way.
    return d.wait_main([](auto& app) { return !app.dialog.has_value(); }, 30s);
}

}  // namespace

// Number pages comes first because it is the one dialog applied and saved. The four after it are
// cancelled, so the file qpdf reads at the end holds just that edit.
TEST(PageDialogsWindow, FiveDialogsShowAndNumberPagesApplies) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // The copy can inherit a read-only mode from the corpus. The permissions are replaced so that
    // Ctrl+S can write the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", std::ios::binary);
    const std::string form{std::istreambuf_iterator<char>(in), {}};

    quorvant::Launch launch;
    launch.files = {file};
    const std::string settings = home.dir.file("settings");
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "page-dialogs");
    // A failed ASSERT in this lambda returns from the lambda only; the checks after run_program
    // still run.
    auto run = quorvant_test::run_program(x.display(), launch, settings, [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << d.labels_seen();

        // Prefix and style are in the draft before the command runs, but the end of the range is
        // set after it, so nothing the command writes to `to` can replace the 4. Style 2 is the
        // one read back below as /r, lower-case roman: with the prefix, "A-i", "A-ii" and so on.
        d.on_main([](auto& app) {
            app.number_draft.prefix = "A-";
            app.number_draft.style = 2;
            (void)app.execute("page.number");
            app.number_draft.to = 4;
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Number pages"), 60s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/number-pages.png");
        ASSERT_TRUE(click_button(d, "OK"));
        // A closed dialog does not yet prove an edit. Without this wait, the check for no unsaved
        // work after Ctrl+S could pass at once with nothing written.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.has_unsaved_work(*app.active); }, 60s));
        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 90s));

        d.on_main([](auto& app) { (void)app.execute("page.rotate_dialog"); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Rotate Pages"), 60s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/rotate-pages.png");
        ASSERT_TRUE(click_button(d, "Cancel"));

        // Split, Extract and Replace are opened by setting app.dialog directly. Their drafts are
        // filled first, in the same call, so the dialog finds its values when it is drawn.
        d.on_main([](auto& app) {
            app.pages_per_file = 5;
            app.dialog = quorvant_ui::state::Dialog(K::Split);
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Split document"), 60s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/split.png");
        ASSERT_TRUE(click_button(d, "Cancel"));

        d.on_main([](auto& app) {
            app.extract_draft.file_name = "paper";
            app.dialog = quorvant_ui::state::Dialog(K::Extract);
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Extract pages"), 60s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/extract.png");
        ASSERT_TRUE(click_button(d, "Cancel"));

        // The draft is filled by hand, with no file picker involved. The name and the page count
        // of 2 describe the bytes read into `form`, so all three must change together.
        d.on_main([&](auto& app) {
            quorvant_ui::app::ReplaceDraft r;
            r.doc = app.docs[*app.active].doc;
            r.name = "form_two_pages.pdf";
            r.source = std::make_shared<const std::vector<std::uint8_t>>(form.begin(), form.end());
            r.source_page_count = 2;
            r.targets = {2, 6};
            r.from = 3;
            r.to = 7;
            app.replace_draft = std::move(r);
            app.dialog = quorvant_ui::state::Dialog(K::ReplacePages);
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Replace Pages"), 60s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/replace.png");
        ASSERT_TRUE(click_button(d, "Cancel"));
        d.settle(4);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    // Page 1 (zero-based 0) starts "A-i" in the saved file's label tree.
    const auto json = run_tool({"qpdf", "--json", "--json-key=pagelabels", file});
    // qpdf exits with 3 when it has only warnings, so a saved file that qpdf merely warns about
    // fails here as well.
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // /P is the label prefix and /S the numbering style. The "u:" is how qpdf's JSON marks a text
    // string and is not part of the prefix.
    EXPECT_NE(json.out.find("\"/P\": \"u:A-\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"/S\": \"/r\""), std::string::npos) << json.out;
}

}  // namespace page_dialogs_window_test
