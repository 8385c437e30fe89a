// The accessibility commands in a real window under Xvfb: the check-options dialog on
// issue12706.pdf, its Start Checking with the notice and the Accessibility panel, and the
// alternate-text editor with its preview on the pdf.js marked-content file; the Accessibility
// pane's results, findings, explanation and comparison, the finding that opens its heading in the
// Tags pane, and the Tags pane on the long structure tree of pdf-spec-1-100.pdf. Screenshots,
// light and dark, go to QV_SCREENSHOT_DIR/a11y and QV_SCREENSHOT_DIR/a11y-panes when set.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace a11y_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::app::Theme;
using quorvant_ui::state::RightPanel;
using namespace std::chrono_literals;

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

// Moves the pointer onto `n` and clicks `button` there (1 primary, 3 secondary).
void click_at(Driver& d, const qt::AccessNode& n, int button) {
    const auto c = n.bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
               std::to_string(static_cast<int>(c.y))});
    d.settle(2);
    d.xdotool({"click", std::to_string(button)});
    d.settle(4);
}

void click(Driver& d, qt::Role role, std::string_view label) {
    const auto n = node(d, role, label);
    ASSERT_TRUE(n) << label << "\n" << d.labels_seen();
    click_at(d, *n, 1);
}

// `base`.png in the light theme and `base`-dark.png in the dark one.
void shots(Driver& d, const std::string& base) {
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        d.on_main([theme](auto& app) { app.set_theme_preference(theme); });
        d.settle(10);
        ASSERT_TRUE(d.screenshot(base + (theme == Theme::Dark ? "-dark.png" : ".png")));
    }
    d.on_main([](auto& app) { app.set_theme_preference(Theme::Light); });
    d.settle(4);
}

TEST(A11yWindow, CheckOptionsAndTheAlternateTextEditor) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string dir = quorvant_test::screenshot_dir(home.dir.file("a11y"), "a11y");
    fs::create_directories(dir);
    quorvant::Launch launch;
    launch.files = {
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string(),
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/chrome-text-selection-markedContent.pdf")
            .string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 2 && app.active; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 0;
            app.run_command("a11y.check");
        }));
        ASSERT_TRUE(node(d, qt::Role::Label, "Checking Options (31 of 32 in all categories)"))
            << d.labels_seen();
        EXPECT_TRUE(node(d, qt::Role::CheckBox, "Document has appropriate color contrast"));
        shots(d, dir + "/check-options");
        click(d, qt::Role::Button, "Start Checking");
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.a11y && app.a11y->state.report.has_value() && app.toast.has_value();
            },
            90s));
        bool panel = false, dialog = true;
        std::string toast;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            panel = app.right_panel == quorvant_ui::state::RightPanel::Accessibility;
            dialog = app.dialog.has_value();
            toast = app.toast.value_or("");
        }));
        EXPECT_TRUE(panel);
        EXPECT_FALSE(dialog);
        EXPECT_NE(toast.find("The checker found"), std::string::npos) << toast;

        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 1;
            app.run_command("a11y.alt_text");
        }));
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 [](const std::string& l) { return l.starts_with("Figure 1 of "); }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.a11y && app.a11y->alt && app.a11y->alt->preview.has_value(); },
            60s));
        shots(d, dir + "/alt-text");
        click(d, qt::Role::Button, "Cancel");
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

void type(Driver& d, qt::Role role, std::string_view field, std::string_view text) {
    click(d, role, field);
    d.xdotool({"key", "ctrl+a", "BackSpace"});
    if (!text.empty()) d.xdotool({"type", "--delay", "20", std::string(text)});
    d.settle(6);
}

TEST(A11yPanesWindow, ResultsFindingsAndTheTagsEditorOnIssue12706) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string dir = quorvant_test::screenshot_dir(home.dir.file("a11y-panes"), "a11y-panes");
    fs::create_directories(dir);
    quorvant::Launch launch;
    launch.files = {fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 90s));
        ASSERT_TRUE(d.on_main([](auto& app) { app.run_accessibility_check(); }));
        ASSERT_TRUE(node(d, qt::Role::Button, "Headings (1 issue)")) << d.labels_seen();
        std::size_t failed = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            for (const auto& r : app.a11y->state.report->report->results)
                failed += r.status == quorvant_a11y::Status::Failed;
        }));
        EXPECT_TRUE(node(d, qt::Role::Label, std::to_string(failed) + " issues")) << d.labels_seen();
        EXPECT_TRUE(node(d, qt::Role::Button, "Check again"));
        EXPECT_TRUE(node(d, qt::Role::Button, "Report"));
        shots(d, dir + "/results");

        // Explain on one rule, then another: only the second shows.
        const auto title = d.wait_label(qt::Role::Button, [](const std::string& l) { return l.starts_with("Title - "); }, 10s);
        const auto tagged = d.wait_label(qt::Role::Button, [](const std::string& l) { return l.starts_with("Tagged PDF - "); }, 10s);
        ASSERT_TRUE(title && tagged) << d.labels_seen();
        click_at(d, *title, 3);
        click(d, qt::Role::MenuItem, "Explain");
        click_at(d, *tagged, 3);
        click(d, qt::Role::MenuItem, "Explain");
        d.settle(4);
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l.starts_with("Tags give the document"); }, 10s));
        EXPECT_FALSE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l.starts_with("The window should show"); }, 2s));
        shots(d, dir + "/explanation");

        // A second check with the same settings compares.
        click(d, qt::Role::Button, "Check again");
        ASSERT_TRUE(node(d, qt::Role::Button, "Compare")) << d.labels_seen();
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l.starts_with("Passed: "); }, 10s));
        shots(d, dir + "/compare");

        // The heading finding opens its element in the Tags pane; the categories above fold
        // away to bring it into view.
        for (const char* header : {"Document (1 issue)", "Page Content (1 issue)", "Forms (2 issues)",
                                   "Alternate Text (1 issue)"})
            click(d, qt::Role::Button, header);
        click(d, qt::Role::Button, "Appropriate nesting - Failed");
        const std::string message = "H3 element on page 1: H3 follows an H1; headings should not skip levels";
        click(d, qt::Role::Link, message);
        ASSERT_TRUE(node(d, qt::Role::Label, "31 0 R")) << d.labels_seen();
        const auto type_field = node(d, qt::Role::TextField, "Tag type");
        ASSERT_TRUE(type_field);
        EXPECT_EQ(type_field->value_text, "Heading 3");
        bool on_tags = false;
        std::uint64_t page = 99;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            on_tags = app.right_panel == RightPanel::Tags;
            page = app.docs[*app.active].page;
        }));
        EXPECT_TRUE(on_tags);
        EXPECT_EQ(page, 0u);
        shots(d, dir + "/tags-editor");

        // The search.
        ASSERT_TRUE(node(d, qt::Role::Label, "16 tags")) << d.labels_seen();
        type(d, qt::Role::TextField, "Find a tag", "heading");
        EXPECT_TRUE(node(d, qt::Role::Label, "4 tags")) << d.labels_seen();
        shots(d, dir + "/tags-search");
        type(d, qt::Role::TextField, "Find a tag", "");
        EXPECT_TRUE(node(d, qt::Role::Label, "16 tags")) << d.labels_seen();
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

TEST(A11yPanesWindow, TheLongTagListScrollsAndSearches) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    const fs::path file = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    if (!fs::exists(file)) GTEST_SKIP() << "no pdf-spec-1-100.pdf";
    quorvant_test::WindowHome home;
    const std::string dir = quorvant_test::screenshot_dir(home.dir.file("a11y-panes"), "a11y-panes");
    fs::create_directories(dir);
    quorvant::Launch launch;
    launch.files = {fs::canonical(file).string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) { app.run_command("a11y.tags"); }));
        const auto count = d.wait_label(qt::Role::Label, [](const std::string& l) { return l.ends_with(" tags"); }, 120s);
        ASSERT_TRUE(count) << d.labels_seen();
        std::size_t total = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            total = quorvant_ui::tools::tags_ui::State::tags(app, app.docs[*app.active].doc)->tags.size();
        }));
        EXPECT_GT(total, 10000u);
        EXPECT_EQ(count->label, std::to_string(total) + " tags");
        // Wheel steps over the list until its last row shows.
        const auto first = d.wait_label(qt::Role::ListItem, [](const std::string&) { return true; }, 10s);
        ASSERT_TRUE(first);
        const auto c = first->bounds.center();
        d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
                   std::to_string(static_cast<int>(c.y))});
        const std::uint64_t before = d.passes();
        for (int i = 0; i < 10; ++i) d.xdotool({"click", "--repeat", "20", "--delay", "5", "5"});
        d.settle(4);
        EXPECT_GT(d.passes(), before) << "frames keep coming";
        const auto moved = d.wait_label(qt::Role::ListItem, [&](const std::string& l) { return l != first->label; }, 10s);
        EXPECT_TRUE(moved);
        shots(d, dir + "/long-list");
        type(d, qt::Role::TextField, "Find a tag", "figure");
        const auto searched = d.wait_label(qt::Role::Label, [&](const std::string& l) {
            return l.ends_with(" tags") && l != count->label;
        }, 60s);
        EXPECT_TRUE(searched) << d.labels_seen();
        shots(d, dir + "/long-search");
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

}  // namespace
}  // namespace a11y_window_test
