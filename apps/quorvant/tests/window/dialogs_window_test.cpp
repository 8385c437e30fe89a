// The dialog host's prompts in the real program's window under Xvfb, typed into with xdotool
// and read through the accessibility tree: the open password of an encrypted corpus file (a
// wrong one first), lifting its restrictions with the permissions password, and quitting with
// two edited documents. Screenshots of the prompts, light and dark, go to QV_SCREENSHOT_DIR.

#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace dialogs_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The predicate owns its text, so the temporary passed in may be gone by the time a wait calls it.
// It asks for equality: a label with extra words around the text doesn't match.
auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}

// Each test works on its own copy, because a save writes back into the file. copy_file has no
// options here, so reusing a name in the same directory throws instead of overwriting.
std::string user_copy(const quorvant_testkit::TempDir& dir, const std::string& corpus_name,
                      const std::string& name) {
    const std::string file = dir.file(name);
    fs::copy_file(quorvant_testkit::corpus_dir() / corpus_name, file);
    // Replaces the mode outright: a read-only corpus file would otherwise pass its mode on to the
    // copy, and a save could not write to it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// The theme is set on the main thread, and the settle after it gives the window time to redraw, so
// a screenshot taken right after the call shows the new theme.
void dark(Driver& d, bool on) {
    d.on_main([on](auto& app) {
        app.set_theme_preference(on ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
    });
    d.settle(8);
}

}  // namespace

TEST(DialogsWindow, PasswordWrongThenRightThenUnlock) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdfinfo");
    quorvant_test::WindowHome home;
    // The new name matters: the corpus name contains both passwords, and the search for "master"
    // further down would match any label that showed it.
    const std::string file = user_copy(home.dir, "qpdf/enc-R3_V2_U_view_O_master.pdf", "locked.pdf");
    const auto info = run_tool({"pdfinfo", "-upw", "view", file});
    const auto at = info.out.find("Pages:");
    // Without this stop, a missing "Pages:" would make at + 6 wrap round to 5, and the count would
    // be read from unrelated text.
    ASSERT_NE(at, std::string::npos) << info.out;
    // "Pages:" is six characters long; stoul skips the blanks after it and stops at the first
    // non-digit, so "Pages:   12" gives 12.
    const std::size_t pages = static_cast<std::size_t>(std::stoul(info.out.substr(at + 6)));

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "dialogs");
    // A failed ASSERT inside this lambda returns from the lambda only; the checks after
    // run_program still follow.
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Password required"), 120s))
            << d.labels_seen();
        d.settle(6);
        dark(d, false);
        d.screenshot(shots + "/password-light.png");
        dark(d, true);
        d.screenshot(shots + "/password-dark.png");
        dark(d, false);

        // No click comes first, so the typing lands only if the prompt already holds the keyboard
        // focus.
        d.xdotool({"type", "--delay", "30", "wrong"});
        d.settle(4);
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Incorrect password. Try again."), 60s))
            << d.labels_seen();
        bool empty = false;
        // With the prompt gone, the null test stops before typed is read and empty stays false, so
        // a closed prompt fails the check too.
        d.on_main([&](auto& app) { empty = app.password_prompt && app.password_prompt->typed.empty(); });
        EXPECT_TRUE(empty) << "the field starts empty again";
        d.screenshot(shots + "/password-wrong.png");
        // The message on screen says "Incorrect", so the prompt's own wording doesn't trip this
        // search.
        EXPECT_EQ(d.labels_seen().find("wrong"), std::string::npos) << "the password reached the tree";

        d.xdotool({"type", "--delay", "30", "view"});
        d.settle(4);
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.docs.empty(); }, 120s)) << d.labels_seen();
        // Stays 0 when the tab has no document, which then fails against the count from pdfinfo.
        std::size_t shown = 0;
        d.on_main([&](auto& app) {
            if (const auto* doc = app.tab_document(0)) shown = doc->info.pages.size();
        });
        EXPECT_EQ(shown, pages);

        // Lifting the restrictions: the permissions password.
        d.on_main([](auto& app) { (void)app.execute("protect.unlock"); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Permissions password"), 60s)) << d.labels_seen();
        d.settle(4);
        d.xdotool({"type", "--delay", "30", "master"});
        d.settle(4);
        d.xdotool({"key", "Return"});
        EXPECT_TRUE(d.wait_label_ever(is("Restrictions lifted"), 60s)) << d.labels_seen();
        EXPECT_EQ(d.labels_seen().find("master"), std::string::npos) << "the password reached the tree";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(DialogsWindow, QuittingAsksAboutEachEditedDocumentInTabOrder) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string a = user_copy(home.dir, "pdfjs/tracemonkey.pdf", "first.pdf");
    const std::string b = user_copy(home.dir, "qpdf/comment-annotation-direct.pdf", "second.pdf");
    const std::string a_before = quorvant_testkit::read_file(a);

    quorvant::Launch launch;
    launch.files = {a, b};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "dialogs");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 2; }, 120s));
        for (std::size_t tab : {0u, 1u}) {
            bool applied = false;
            // The tab is made active before its edit, so each document gets its own change. The
            // result leaves through applied, and the ASSERT sits outside this callback, where a
            // failure ends the whole session.
            d.on_main([&](auto& app) {
                app.active = tab;
                applied = app.apply_edit(quorvant_engine::edit::RotatePages{{0}, 90});
            });
            ASSERT_TRUE(applied) << d.labels_seen();
        }
        d.on_main([](auto& app) { app.close_request = quorvant_ui::app::CloseRequest::quit(); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 is("Save changes to \u201cfirst.pdf\u201d before closing?"), 60s))
            << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/save-light.png");
        dark(d, true);
        d.screenshot(shots + "/save-dark.png");
        dark(d, false);
        // Enter answers the marked button, "Save" on a new prompt.
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 is("Save changes to \u201csecond.pdf\u201d before closing?"), 60s))
            << d.labels_seen();
        d.settle(4);
        // Escape calls off the rest of the quit but not the save already made: the first tab has
        // closed, so one of the two is left.
        d.xdotool({"key", "Escape"});
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.close_request; }, 30s));
        d.settle(6);
        // Both start at values the checks below reject, so a callback that never ran can't pass.
        std::size_t tabs = 0;
        bool quitting = true;
        d.on_main([&](auto& app) {
            tabs = app.docs.size();
            quitting = app.quit_confirmed;
        });
        EXPECT_EQ(tabs, 1u) << "the second stays open";
        EXPECT_FALSE(quitting) << "the window stays";

        // The link prompt for the screenshots, light and dark.
        d.on_main([](auto& app) {
            app.request_document_url("https://ex\u0430mple.com/sign-in?next=/account",
                                     quorvant_ui::app::UrlRequester::Link);
        });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Open this web page?"), 30s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/link-light.png");
        dark(d, true);
        d.screenshot(shots + "/link-dark.png");
        d.xdotool({"key", "Escape"});
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.address_prompt; }, 30s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    const std::string a_after = quorvant_testkit::read_file(a);
    // Only the sizes are compared: the saved rotation is expected to leave the file longer than it
    // was before the launch.
    EXPECT_GT(a_after.size(), a_before.size()) << "the first document was saved";
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a save that merely
    // opens isn't enough.
    const auto check = run_tool({"qpdf", "--check", a});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace dialogs_window_test
