// The JavaScript dialogs in the real window: Ctrl+J opens the console, code typed into it runs on
// Ctrl+Return and its echo and result show in the output; Document JavaScripts and the Action
// Wizard open from the Tools list. Screenshots of the three dialogs, light and dark, go to
// QV_SCREENSHOT_DIR/js_dialogs when it is set.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace js_dialogs_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using namespace std::chrono_literals;

bool shows(Driver& d, qt::Role role, const std::string& label) {
    return d
        .wait_label(role, [&](const std::string& l) { return l == label; }, 20s)
        .has_value();
}

void both_themes(Driver& d, const std::string& shots, const std::string& name) {
    d.settle(6);
    d.screenshot(shots + "/" + name + "-light.png");
    ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
    d.settle(6);
    d.screenshot(shots + "/" + name + "-dark.png");
    ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Light); }));
    d.settle(2);
}

TEST(JsDialogsWindow, TheConsoleRunsTypedCodeAndTheOtherDialogsOpenFromTheTools) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("js-colors.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/js-colors.pdf", file);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "js_dialogs");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        d.xdotool({"key", "ctrl+j"});
        ASSERT_TRUE(shows(d, qt::Role::Label, "Output appears here.")) << d.labels_seen();
        // The code field has the keyboard once the console has opened.
        d.settle(6);
        d.xdotool({"type", "--delay", "80", "1+1"});
        // Every key has reached the field before the run is asked for.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.js_console.input == "1+1"; }, 30s))
            << "typed: " << [&] {
                   std::string in;
                   d.on_main([&](auto& app) { in = app.js_console.input; });
                   return in;
               }();
        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(shows(d, qt::Role::Label, "> 1+1")) << d.labels_seen();
        EXPECT_TRUE(shows(d, qt::Role::Label, "2"));
        bool kept = false;
        d.on_main([&](auto& app) { kept = app.js_console.input == "1+1"; });
        EXPECT_TRUE(kept) << "Ctrl+Return adds no line break and the input stays";
        both_themes(d, shots, "console");
        d.xdotool({"key", "Escape"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 20s));

        // From the Tools list, as a user finds them.
        for (const auto& [command, title, shot] :
             {std::tuple{"tools.document_js", "Document JavaScripts", "document-js"},
              std::tuple{"actions.wizard", "Action Wizard", "action-wizard"}}) {
            SCOPED_TRACE(command);
            d.on_main([c = command](auto& app) { app.run_command(c); });
            ASSERT_TRUE(d.wait_label(qt::Role::Label, [t = std::string(title)](const std::string& l) { return l == t; },
                                     20s))
                << d.labels_seen();
            both_themes(d, shots, shot);
            d.xdotool({"key", "Escape"});
            ASSERT_TRUE(d.wait_main([](auto& app) { return !app.dialog; }, 20s));
        }
    });
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace

}  // namespace js_dialogs_window_test
