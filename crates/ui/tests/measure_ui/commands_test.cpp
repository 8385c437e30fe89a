// The "measure." commands and the tool option on a real application with a document open.

#include "quorvant_ui/tools/measure/page_family.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "built_surfaces.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace commands_test {

namespace {

using namespace quorvant_ui::tools::measure_ui;
using quorvant_ui::app::QuorvantApp;
using Kind = quorvant_ui::state::ActiveTool::Kind;

// Opens a one-page letter document from memory, so the tests need no file on disk. The marks in
// double braces are filled in by the builder, which spares counting the object offsets by hand.
std::unique_ptr<QuorvantApp> app_with_page() {
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    auto app = std::make_unique<QuorvantApp>(std::move(s));
    const std::string bytes = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const auto r = app->open_bytes_with_focus("p.pdf", data, true);
    // EXPECT is used because ASSERT needs a function that returns void; the error is read only
    // when the open has failed.
    EXPECT_TRUE(r) << r.error();
    return app;
}

// A sketch in progress on the active tab.
void start_sketch(QuorvantApp& app) {
    // Needs an active tab. One point and a page number are enough to tell a sketch that was kept
    // from one that was cancelled.
    MeasureView& v = app.docs[*app.active].measure;
    v.sketch_page = 0;
    v.points = {{10, 10}};
}

TEST(MeasureCommands, ToolCommandsCancelTheSketchAndActivateTheirTool) {
    auto app = app_with_page();
    ASSERT_TRUE(app->active);
    const struct {
        const char* id;
        std::uint8_t payload;
    } rows[] = {{"measure.distance", 0}, {"measure.perimeter", 1}, {"measure.area", 2},
                {"measure.calibrate", 3}, {"measure.area", 2}};  // the same tool again
    // The tool is not reset between rows, so from the second row on each command has to replace a
    // measure tool that is already active.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        start_sketch(*app);
        command(app->workbench(), row.id);
        EXPECT_EQ(app->tool.kind, Kind::Measure);
        EXPECT_EQ(app->tool.payload, row.payload);
        EXPECT_TRUE(app->docs[*app->active].measure.points.empty());
        EXPECT_FALSE(app->docs[*app->active].measure.sketch_page);
        EXPECT_EQ(app->left_panel, quorvant_ui::state::LeftPanel::of_tool("measure"));
        EXPECT_TRUE(app->left_panel_open);
    }
}

// ("measure.export" writes the CSV: the panel's tests cover it.)
TEST(MeasureCommands, OtherMeasureCommandsOnlyShowThePane) {
    auto app = app_with_page();
    for (const char* id : {"measure.info", "measure.snap", "measure.scale"}) {
        SCOPED_TRACE(id);
        // A default tool is the Select tool, and the panel is closed first so that its opening can
        // only come from the command.
        app->tool = {};
        app->left_panel_open = false;
        start_sketch(*app);
        // Through the command entry every source uses.
        EXPECT_TRUE(app->execute(id));
        EXPECT_EQ(app->tool.kind, Kind::Select);
        // The sketch keeps its point: showing the pane must not cost the user a measurement in
        // progress.
        EXPECT_EQ(app->docs[*app->active].measure.points.size(), 1u);
        EXPECT_EQ(app->left_panel, quorvant_ui::state::LeftPanel::of_tool("measure"));
        EXPECT_TRUE(app->left_panel_open);
    }
    // The same entry does activate a tool for a tool command, so the Select kind seen above comes
    // from those command names and not from the route they took.
    EXPECT_TRUE(app->execute("measure.perimeter"));
    EXPECT_EQ(app->tool.kind, Kind::Measure);
    EXPECT_EQ(app->tool.payload, 1u);
}

TEST(MeasureCommands, QuickOptionTakesExactNamesOnly) {
    auto app = app_with_page();
    const struct {
        const char* value;
        bool measuring;
        std::uint8_t payload;
    } rows[] = {{"measure-distance", true, 0},  {"measure-perimeter", true, 1},
                {"measure-area", true, 2},      {"measure-calibrate", true, 3},
                {"measure.area", false, 0},     {"measure-Area", false, 0},
                {"measure- area", false, 0},    {"area", false, 0},
                {"measure-", false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        app->tool = {};
        // The result holds a message on failure and is empty on success. With the tool reset just
        // before, a refused name must leave Select in place.
        const auto error = app->set_option("quick", row.value);
        if (row.measuring) {
            EXPECT_FALSE(error) << *error;
            EXPECT_EQ(app->tool.kind, Kind::Measure);
            EXPECT_EQ(app->tool.payload, row.payload);
        } else {
            // The message repeats the value as given. A lacking error becomes an empty string
            // here, so it fails the comparison instead of being dereferenced.
            EXPECT_EQ(error.value_or(""), std::string("unknown tool ") + row.value);
            EXPECT_EQ(app->tool.kind, Kind::Select);
        }
    }
}

}  // namespace

}  // namespace commands_test
