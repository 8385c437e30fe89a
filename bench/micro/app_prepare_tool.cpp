// Preparing a form: one frame of the tool over a page of 2,000 widgets with 300 selected (the
// hit tests of the pointer, the current widget's handles and the painting of every box, badge
// and handle), and distributing 1,000 widgets.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/prepare/arrange.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"

namespace cv = quorvant_ui::canvas;
namespace pr = quorvant_ui::tools::prepare;
namespace tk = quorvant_toolkit;

namespace {

constexpr float kW = 612, kH = 792;

// `n` text fields on page 0 in a grid, one widget each.
std::vector<quorvant_forms::Field> grid(std::size_t n) {
    std::vector<quorvant_forms::Field> out;
    const std::size_t cols = 40;
    for (std::size_t i = 0; i < n; ++i) {
        quorvant_forms::Field f;
        f.name = "form.field" + std::to_string(i);
        quorvant_forms::Widget w;
        w.page = 0;
        const double x = 4 + static_cast<double>(i % cols) * 15;
        const double y = 4 + static_cast<double>(i / cols) * 15.5;
        w.rect = {x, y, x + 13, y + 12};
        f.widgets.push_back(w);
        out.push_back(std::move(f));
    }
    return out;
}

// Counts what would be painted, so that the work is not optimised away.
class CountingPainter final : public cv::overlays::OverlayPainter {
  public:
    std::size_t shapes = 0;
    void rect(tk::Rect, float, cv::Rgba, float, cv::Rgba, cv::overlays::Place) override { ++shapes; }
    void circle(tk::Vec2, float, cv::Rgba, float, cv::Rgba) override { ++shapes; }
    std::optional<tk::Vec2> text_size(std::string_view text, float size) override {
        return tk::Vec2{static_cast<float>(text.size()) * size * 0.55f, size * 1.2f};
    }
    void text(tk::Vec2, std::string_view, float, cv::Rgba, tk::Rect) override { ++shapes; }
};

void BM_PrepareToolFrame(benchmark::State& state) {
    const auto fields = std::make_shared<const std::vector<quorvant_forms::Field>>(grid(2000));
    quorvant_render::inspect::DocInfo info;
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {0, 0, kW, kH};
    page.size = {kW, kH};
    info.pages = {page};
    cv::DocView view;
    cv::xform::PageXform xf;
    xf.screen = {{0, 0}, {kW * 4 / 3, kH * 4 / 3}};
    xf.view_size = {kW, kH};
    view.prepare.current = cv::WidgetRef{(*fields)[0].name, 0};
    for (std::size_t i = 1; i <= 300; ++i) view.prepare.selection.push_back({(*fields)[i * 5].name, 0});
    cv::PaintCx cx;
    cx.frame.form_fields = fields;
    cx.frame.info = &info;
    cx.frame.form_prep_on = true;
    float t = 0;
    for (auto _ : state) {
        t = t + 1.7f;
        if (t > 700) t = 0;
        const tk::Vec2 p{t, t * 1.1f};
        cx.pointer.hover = p;
        // The pointer's hover: the current widget's handles, then the widget under it.
        const auto cur = pr::screen_rect(xf, info.pages, 0, (*fields)[0].widgets[0].rect);
        benchmark::DoNotOptimize(pr::handle_at(cur, p));
        benchmark::DoNotOptimize(pr::widget_at(xf, info.pages, 0, *fields, p));
        CountingPainter painter;
        pr::paint_overlay(painter, view, cx, xf);
        benchmark::DoNotOptimize(painter.shapes);
    }
}
BENCHMARK(BM_PrepareToolFrame)->Unit(benchmark::kMicrosecond);

void BM_PrepareDistribute(benchmark::State& state) {
    std::vector<quorvant_forms::Field> fields = grid(1000);
    // Uneven spacing, so that every middle widget moves.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto& r = fields[i].widgets[0].rect;
        const double x = static_cast<double>((i * 7919) % 1000) * 0.6;
        r = {x, r[1], x + 13, r[3]};
    }
    const cv::WidgetRef current{fields[0].name, 0};
    std::vector<cv::WidgetRef> selection;
    for (std::size_t i = 1; i < fields.size(); ++i) selection.push_back({fields[i].name, 0});
    for (auto _ : state) {
        auto moved = pr::arranged(fields, current, selection, pr::ArrangeOp::DistributeHorizontally);
        benchmark::DoNotOptimize(moved.data());
    }
}
BENCHMARK(BM_PrepareDistribute)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
