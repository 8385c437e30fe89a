#include "quorvant_ui/tools/measure/engine_page.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "built_surfaces.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

using namespace quorvant_ui::tools::measure_ui;
using quorvant_ui::app::QuorvantApp;

// A letter page with a 200 × 100-point rectangle stroked in its content.
std::string rectangle_pdf() {
    const std::string content = "1 w 100 500 200 100 re S\n";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> "
        "endobj\n4 0 obj << /Length " +
        std::to_string(content.size()) + " >> stream\n" + content +
        "endstream endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

std::unique_ptr<QuorvantApp> app_with_rectangle() {
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    auto app = std::make_unique<QuorvantApp>(std::move(s));
    const std::string bytes = rectangle_pdf();
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const auto r = app->open_bytes_with_focus("r.pdf", data, true);
    EXPECT_TRUE(r) << r.error();
    return app;
}

// Drives the real engine: the page's drawing, its view mapping and the measurement library.
struct RealTab {
    std::unique_ptr<QuorvantApp> app = app_with_rectangle();
    PagePlacement placement{0, 0, 612 * 2, 792 * 2, 0, 612, 792};
    MeasureView view;
    std::shared_ptr<const quorvant_engine::edit::Edit> pending_edit;

    PageOutput click(Tool tool, Point user, double dx = 0) {
        const EnginePage page(app->session.services(), *app->tab_document(*app->active), true);
        const auto shown = page.to_view(0, user);
        EXPECT_TRUE(shown);
        FrameInput in;
        const Point s = placement.to_screen(*shown);
        in.pointer = Point{s.first + dx, s.second};
        in.clicked = true;
        return page_input(PageCall{view, pending_edit, page, 0, placement, in, tool,
                                   "Ann", quorvant_ui::persist::units::Unit::Inches});
    }
    const quorvant_measure::NewMeasurement* pending() {
        if (!pending_edit) return nullptr;
        const auto* add =
            std::get_if<quorvant_engine::edit::AddMeasurement>(&pending_edit->value);
        return add ? &add->measurement : nullptr;
    }
};

TEST(EnginePage, RealAreaSnapsToTheDrawnCornersAndSaves) {
    RealTab t;
    const Point corners[] = {{100, 500}, {300, 500}, {300, 600}, {100, 600}};
    for (const Point& c : corners) t.click(Tool::Area, c, 3);
    auto& view = t.view;
    ASSERT_EQ(view.points.size(), 4u) << view.message.value_or("");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(view.points[i].first, corners[i].first, 1e-3);
        EXPECT_NEAR(view.points[i].second, corners[i].second, 1e-3);
    }
    ASSERT_TRUE(view.reading);
    EXPECT_EQ(view.reading->text, "3.86 in^2");

    t.click(Tool::Area, corners[0], 2);  // closes
    const auto* m = t.pending();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->points.size(), 4u);
    EXPECT_EQ(m->scale.area_unit, "in^2");
    auto edit = *t.pending_edit;
    EXPECT_EQ(edit.label().text, "Measure area");
    ASSERT_TRUE(t.app->apply_edit(std::move(edit)));
    const auto* doc = t.app->tab_document(*t.app->active);
    ASSERT_TRUE(doc && doc->editor);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Measure area");
}

TEST(EnginePage, RealDistanceAndCalibration) {
    RealTab t;
    t.click(Tool::Distance, {100, 600}, 3);
    auto& view = t.view;
    ASSERT_EQ(view.points.size(), 1u);
    t.click(Tool::Distance, {300, 600}, -3);
    const auto* m = t.pending();
    ASSERT_NE(m, nullptr);
    const auto r = quorvant_measure::reading(m->kind, m->points, m->scale);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "2.78 in");

    // Two endpoints 144 points apart, paper unit "in".
    t.click(Tool::Calibrate, {100, 500}, 3);
    t.click(Tool::Calibrate, {244, 500});
    EXPECT_NEAR(view.page_distance, 2.0, 1e-9);
}

}  // namespace
