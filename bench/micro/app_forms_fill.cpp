// Filling forms in place: one frame of the page input over a page of 500 widgets with the
// pointer moving (hit test, tooltip and cursor), one Tab step over 5,000 widgets on 100
// pages, and one frame of the editor over a multi-line field of 2,000 characters with the form
// marks of a page of 500 widgets, 100 of them showing fresh values.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace cv = quorvant_ui::canvas;
namespace fu = quorvant_ui::tools::forms_ui;
namespace tk = quorvant_toolkit;

namespace {

// A US Letter page in points: 8.5 by 11 inches at 72 points to the inch.
constexpr float kW = 612, kH = 792;

quorvant_render::inspect::PageInfo page_info() {
    quorvant_render::inspect::PageInfo p;
    p.visible_box = {0, 0, kW, kH};
    p.size = {kW, kH};
    return p;
}

// `per_page` text fields on each of `pages` pages, in a grid, each one widget with a tooltip.
fu::Fields grid(std::size_t pages, std::size_t per_page) {
    fu::Fields out;
    const std::size_t cols = 20;
    for (std::size_t p = 0; p < pages; ++p) {
        for (std::size_t i = 0; i < per_page; ++i) {
            fu::Field f;
            f.name = "f" + std::to_string(p) + "_" + std::to_string(i);
            f.kind = quorvant_forms::FieldKind::Text;
            f.tooltip = "Field " + std::to_string(i);
            quorvant_forms::Widget w;
            w.page = p;
            // Twenty columns, 29.5 apart, and rows 29 apart, with boxes of 26 by 24, leave gaps of
            // 3.5 and 5 for the pointer to fall into. Field 47 is in column 7, row 2: x = 10 +
            // 206.5 = 216.5 and y = 20 + 58 = 78. With 500 fields the last row ends at 740, still
            // inside the page height of 792.
            const double x = 10 + static_cast<double>(i % cols) * 29.5;
            const double y = 20 + static_cast<double>(i / cols) * 29;
            w.rect = {x, y, x + 26, y + 24};
            // Taken before the push, so it equals the field's index in the result and runs on
            // across pages: with 50 fields a page, the second page starts at 50.
            w.tab_index = out.size();
            f.widgets.push_back(w);
            out.push_back(std::move(f));
        }
    }
    return out;
}

void BM_PageInputFrame(benchmark::State& state) {
    const fu::Fields fields = grid(1, 500);
    const std::vector<quorvant_render::inspect::PageInfo> pages{page_info()};
    cv::DocView view;
    cv::xform::PageXform xf;
    // Page points are shown at 4/3, so the page covers 816 by 1056 on the screen.
    xf.screen = {{0, 0}, {kW * 4 / 3, kH * 4 / 3}};
    xf.view_size = {kW, kH};
    view.page_xforms = {{0, xf}};
    float t = 0;
    for (auto _ : state) {
        t += 7.3f;
        // Keeps the pointer's x between 0 and 612. After 84 steps t is about 613.2 and wraps to
        // about 1.2, so the next pass hits slightly different spots.
        if (t > kW) t -= kW;
        fu::PageFacts f;
        f.xf = &xf;
        f.pages = pages;
        f.hover = tk::Vec2{t, kH * 4 / 3 - t};  // along a diagonal, over widgets and gaps
        f.may_fill = true;
        benchmark::DoNotOptimize(fu::page_input(view, fields, f));
    }
}
BENCHMARK(BM_PageInputFrame);

void BM_TabStep(benchmark::State& state) {
    const fu::Fields fields = grid(100, 50);
    cv::DocView view;
    view.page_count = 100;
    std::size_t at = 0;
    for (auto _ : state) {
        // The Tab step moves the focus, so each round sets it again to a chosen field.
        view.forms.focus = fu::open_focus(fields[at], 0);
        fu::tab_to_next_field(view, fields, true);
        benchmark::DoNotOptimize(view.forms.focus);
        // 977 has no factor in common with 5,000, so the walk reaches every field before one
        // repeats, and each jump lands some twenty pages further on.
        at = (at + 977) % fields.size();
    }
}
BENCHMARK(BM_TabStep);

// Paints nothing; text measured at 0.5 em a character.
struct NullPainter final : cv::overlays::OverlayPainter {
    // Counts the drawing calls; measuring a text does not add to it. The benchmark reads it after
    // each frame so that the painting has a visible result.
    std::size_t shapes = 0;
    void rect(tk::Rect, float, cv::Rgba, float, cv::Rgba, cv::overlays::Place) override { ++shapes; }
    void circle(tk::Vec2, float, cv::Rgba, float, cv::Rgba) override { ++shapes; }
    std::optional<tk::Vec2> text_size(std::string_view t, float size) override {
        return tk::Vec2{0.5f * size * static_cast<float>(t.size()), 1.2f * size};
    }
    void text(tk::Vec2, std::string_view, float, cv::Rgba, tk::Rect) override { ++shapes; }
};

void BM_EditorAndMarksFrame(benchmark::State& state) {
    // One list serves both users: the overlay borrows it by raw pointer and the paint context
    // holds the shared pointer, so the two always see the same values.
    auto fields = std::make_shared<fu::Fields>(grid(1, 500));
    for (std::size_t i = 0; i < fields->size(); i += 5) (*fields)[i].value = {"value " + std::to_string(i)};
    // A reference into the vector, so the list must not grow from here on. Field 0 also got a
    // short value in the loop above, which the long text replaces.
    fu::Field& notes = fields->front();
    notes.flags = fu::flag::kMultiline;
    notes.widgets[0].rect = {10, 400, 300, 700};
    std::string text;
    while (text.size() < 2000) text += "The quick brown fox jumps over the lazy dog. ";
    // The sentence has 45 characters, so the loop stops at 45 copies, 2,025 characters, and the
    // cut makes it exactly 2,000.
    text.resize(2000);
    notes.value = {text};
    const std::vector<quorvant_render::inspect::PageInfo> pages{page_info()};
    quorvant_render::inspect::DocInfo info;
    info.pages = pages;
    cv::DocView view;
    view.page_count = 1;
    cv::xform::PageXform xf;
    xf.screen = {{0, 0}, {kW * 4 / 3, kH * 4 / 3}};
    xf.view_size = {kW, kH};
    // The same step of 5 as for the values above, so the 100 fields marked as changed are the ones
    // that have a value.
    for (std::size_t i = 0; i < fields->size(); i += 5) view.changed_widgets.insert({(*fields)[i].name, 0});
    view.forms.focus = fu::open_focus(notes, 0);
    cv::PaintCx cx;
    cx.frame.info = &info;
    cx.frame.form_fields = fields;
    NullPainter painter;
    tk::Harness h(
        [&](tk::Ui& ui) {
            view.page_xforms = {{0, xf}};
            fu::OverlayFacts f;
            f.fields = fields.get();
            f.pages = pages;
            fu::overlay(ui, view, f);
            fu::paint_marks(painter, view, cx, xf);
        },
        tk::Vec2{1200, 1200});
    // Three untimed frames let the editor take its first layout before the measurement.
    h.run(3);
    for (auto _ : state) {
        h.step();
        benchmark::DoNotOptimize(painter.shapes);
    }
}
BENCHMARK(BM_EditorAndMarksFrame);

}  // namespace

BENCHMARK_MAIN();
