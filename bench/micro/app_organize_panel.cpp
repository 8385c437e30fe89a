// One frame of the Organize pages panel in the headless harness, for a 1,000-page document with
// a scattered selection of 200 pages that the range field shows.

#include <benchmark/benchmark.h>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/organize_panel.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
namespace op = quorvant_ui::panels::organize_panel;

void BM_OrganizePanelFrame(benchmark::State& state) {
    inspect::DocInfo info;
    for (int p = 0; p < 1000; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        pi.visible_box = {0, 0, 612, 792};
        info.pages.push_back(pi);
    }
    auto view = quorvant_ui::canvas::DocView::make(quorvant_ui::canvas::DocId{1}, info, {});
    for (std::uint64_t p = 0; p < 1000; p += 5) view.selected_pages.insert(p);
    qt::Harness h(
        [&](qt::Ui& ui) {
            const op::Outcome o = op::panel(ui, op::PanelInput{view, info, true});
            benchmark::DoNotOptimize(o.action.has_value());
        },
        {300, 900});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_OrganizePanelFrame);

}  // namespace

BENCHMARK_MAIN();
