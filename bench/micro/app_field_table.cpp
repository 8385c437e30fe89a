// Tables of text fields: the cached result of unchanged settings, the cells and the edit of a
// 100-row, 50-column table against a form of 2,000 fields, and one preview of that table.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_forms/types.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/field_table_ui.hpp"

namespace cv = quorvant_ui::canvas;
namespace ft = quorvant_ui::tools::field_table_ui;
namespace tk = quorvant_toolkit;

namespace {

// big_table's rectangle is this 1224 by 1584 page less a margin of 12 on each side, which gives
// 1212 and 1572; change the two together.
const quorvant_engine::scan_fields::Frame kPage{{0, 0}, {1224, 1584}, {1224, 1584}, 0};

// Only the names are filled in, and each is distinct: form.field0, form.field1 and so on.
std::vector<quorvant_forms::Field> form(std::size_t n) {
    std::vector<quorvant_forms::Field> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i].name = "form.field" + std::to_string(i);
    return out;
}

// 100 rows by 50 columns make 5,000 cells.
ft::FieldTableDraft big_table() {
    ft::FieldTableDraft d = ft::new_draft("Table1", {}, 0, 0, {12, 12, 1212, 1572});
    d.table.rows = 100;
    d.table.set_columns(50, d.base_name);
    return d;
}

// Draws nothing and just counts calls, so the preview's timing holds no rendering cost.
class CountingPainter final : public cv::overlays::OverlayPainter {
  public:
    std::size_t shapes = 0;
    void rect(tk::Rect, float, cv::Rgba, float, cv::Rgba, cv::overlays::Place) override { ++shapes; }
    void circle(tk::Vec2, float, cv::Rgba, float, cv::Rgba) override { ++shapes; }
    // An estimate in place of real font metrics: four bytes at size 10 measure 22 by 12. Measuring
    // is not counted as a shape.
    std::optional<tk::Vec2> text_size(std::string_view text, float size) override {
        return tk::Vec2{static_cast<float>(text.size()) * size * 0.55f, size * 1.2f};
    }
    void text(tk::Vec2, std::string_view, float, cv::Rgba, tk::Rect) override { ++shapes; }
};

void BM_FieldTableLaidUnchanged(benchmark::State& state) {
    const auto fields = form(2000);
    ft::FieldTableDraft d = big_table();
    (void)d.laid(kPage, fields);
    for (auto _ : state) benchmark::DoNotOptimize(d.laid(kPage, fields));
}
BENCHMARK(BM_FieldTableLaidUnchanged);

void BM_FieldTableLaidChanged(benchmark::State& state) {
    const auto fields = form(2000);
    ft::FieldTableDraft d = big_table();
    // Steps through 0.001, 0.002 and so on until it passes 0.5, then returns to 0. Successive
    // values always differ, so the result cached for the previous settings never fits.
    double spacing = 0;
    for (auto _ : state) {
        // A new spacing each time, as a dragged stepper gives.
        spacing = spacing > 0.5 ? 0 : spacing + 0.001;
        d.table.row_spacing = spacing;
        benchmark::DoNotOptimize(d.laid(kPage, fields));
    }
}
BENCHMARK(BM_FieldTableLaidChanged)->Unit(benchmark::kMillisecond);

void BM_FieldTablePreview(benchmark::State& state) {
    ft::FieldTableDraft d = big_table();
    // Laid out once, untimed. The form is a temporary that ends with this statement, so the result
    // must not depend on it afterwards.
    const auto laid = d.laid(kPage, form(2000));
    CountingPainter p;
    for (auto _ : state) {
        ft::paint_preview(p, {{0, 0}, {2448, 3168}}, {1224, 1584}, 0, *laid);
        // The count is never reset and runs on across iterations; it is used only to keep the
        // painting from being optimised away.
        benchmark::DoNotOptimize(p.shapes);
    }
}
BENCHMARK(BM_FieldTablePreview)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
