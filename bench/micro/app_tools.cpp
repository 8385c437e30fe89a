// Frames of the tool lists in the headless harness: the full-window All tools list searching
// every group, tool and command label with a one-letter query (the worst case: almost every
// label is lower-cased and searched, and most cards are drawn), the search alone, and the
// Tools pane's stamp palette with its 22 drawn likenesses.

#include <benchmark/benchmark.h>

#include <string>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/panels/all_tools_ui.hpp"
#include "quorvant_ui/panels/edit.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace at = quorvant_ui::panels::all_tools_ui;

void BM_AllToolsFrame(benchmark::State& state, const char* query) {
    bool expanded = true;
    std::string q = query;
    qt::Harness h(
        [&](qt::Ui& ui) {
            (void)at::show(ui, expanded, q, quorvant_ui::theme::Tokens::get(ui.ctx()),
                           [](const auto&) { return true; });
        },
        {1280, 900});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK_CAPTURE(BM_AllToolsFrame, empty, "");
BENCHMARK_CAPTURE(BM_AllToolsFrame, one_letter, "e");

void BM_AllToolsSearch(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(at::search("e"));
}
BENCHMARK(BM_AllToolsSearch);

void BM_StampPaletteFrame(benchmark::State& state) {
    quorvant_ui::app::QuorvantApp app;
    qt::Harness h(
        [&](qt::Ui& ui) {
            quorvant_ui::panels::edit::stamp_palette(ui, app.workbench(), quorvant_ui::theme::Tokens::get(ui.ctx()));
        },
        {320, 1100});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_StampPaletteFrame);

}  // namespace

BENCHMARK_MAIN();
