// The measurement panel in the Tools pane of a real window under Xvfb, driven with xdotool: a
// saved measurement on page 3 is clicked in the panel's list, the view goes to its page, selects
// its annotation and the panel shows its reading; screenshots light and dark.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/measure/panel.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace measure_panel_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::state::LeftPanel;
using namespace std::chrono_literals;

// Drops the fraction, so a centre at 120.7 is sent as "120"; the pointer only has to land
// somewhere inside the row.
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// Matches the whole label, not a part of it, and polls for up to 60 seconds. The bounds in the
// result are those of the moment it was found, so use them before the layout changes.
std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

TEST(MeasurePanelWindow, PickingASavedMeasurementShowsItsPageAndReading) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("measure"), "measure-panel");
    fs::create_directories(shots);
    quorvant::Launch launch;
    launch.files = {
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_annotations.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The edit below goes to the active document, so an open tab alone is not enough: one must
        // also be active.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 90s))
            << d.labels_seen();
        // The points lie 144 apart on a level line, and at 1/72 inch per point that reads 2.00 in.
        // Pages count from 0 here and from 1 in the panel, so page 2 is listed as "Page 3".
        // Changing a point, the scale or the label means changing the texts awaited below.
        ASSERT_TRUE(d.on_main([](auto& app) {
            quorvant_measure::NewMeasurement m;
            m.points = {{100, 300}, {244, 300}};
            m.scale = *quorvant_measure::Scale::make("in", 2, 1.0 / 72);
            m.page = 2;
            m.label = "door";
            app.apply_edit(quorvant_engine::edit::AddMeasurement{m});
            app.left_panel = LeftPanel::of_tool("measure");
            app.left_panel_open = true;
        }));
        const auto row = node(d, qt::Role::Button, "Page 3: 2.00 in door");
        ASSERT_TRUE(row) << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Label, "Saved measurements: 1"));
        d.xdotool({"mousemove", "--window", d.window(), str(row->bounds.center().x), str(row->bounds.center().y)});
        d.settle(2);
        d.xdotool({"click", "1"});
        // The click takes effect on a later frame, so this polls. The page number alone would not
        // show that the annotation was selected, hence the check of the selected comment and its
        // own page.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto& tab = app.docs[0];
                return tab.page == 2 && tab.selected_comment && tab.selected_comment->page == 2;
            },
            30s));
        // The list's row is a Button whose text also holds the page and "door"; a Label with
        // exactly this text can therefore only be the reading.
        ASSERT_TRUE(node(d, qt::Role::Label, "2.00 in")) << d.labels_seen();
        d.settle(12);
        for (const bool dark : {false, true}) {
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
            }));
            d.settle(12);
            ASSERT_TRUE(d.screenshot(shots + "/measure-panel-" + (dark ? "dark" : "light") + ".png"));
        }
    });
    // A failed ASSERT inside the lambda leaves just the lambda, so these checks still tell whether
    // the program started and ended without an error.
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

}  // namespace

}  // namespace measure_panel_window_test
