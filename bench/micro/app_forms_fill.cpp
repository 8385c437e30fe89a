// Filling forms in place: one frame of the page input over a page of 500 widgets with the
// pointer moving (hit test, tooltip and cursor), and one Tab step over 5,000 widgets on 100
// pages.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace cv = quorvant_ui::canvas;
namespace fu = quorvant_ui::tools::forms_ui;
namespace tk = quorvant_toolkit;

namespace {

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
            const double x = 10 + static_cast<double>(i % cols) * 29.5;
            const double y = 20 + static_cast<double>(i / cols) * 29;
            w.rect = {x, y, x + 26, y + 24};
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
    xf.screen = {{0, 0}, {kW * 4 / 3, kH * 4 / 3}};
    xf.view_size = {kW, kH};
    view.page_xforms = {{0, xf}};
    float t = 0;
    for (auto _ : state) {
        t += 7.3f;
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
        view.forms.focus = fu::open_focus(fields[at], 0);
        fu::tab_to_next_field(view, fields, true);
        benchmark::DoNotOptimize(view.forms.focus);
        at = (at + 977) % fields.size();
    }
}
BENCHMARK(BM_TabStep);

}  // namespace

BENCHMARK_MAIN();
