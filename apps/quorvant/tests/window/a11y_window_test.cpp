// The accessibility commands in a real window under Xvfb: the check-options dialog on
// issue12706.pdf, its Start Checking with the notice and the Accessibility panel, and the
// alternate-text editor with its preview on the pdf.js marked-content file. Screenshots of both
// dialogs, light and dark, go to QV_SCREENSHOT_DIR/a11y when set.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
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
using namespace std::chrono_literals;

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

void click(Driver& d, qt::Role role, std::string_view label) {
    const auto n = node(d, role, label);
    ASSERT_TRUE(n) << label << "\n" << d.labels_seen();
    const auto c = n->bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
               std::to_string(static_cast<int>(c.y))});
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(3);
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

}  // namespace
}  // namespace a11y_window_test
