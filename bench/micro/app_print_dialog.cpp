// The Print dialog: one frame of the whole dialog over the first 100 pages of the PDF
// specification printed 16-up (settings, the kept layout, the preview planning and the
// drawing), CPU time per frame; and the measuring of the label areas of its first 50 pages, as
// the dialog's worker does it, wall time (compare `mutool draw -r 72 -o /dev/null` of the same
// pages).
//
//   bench_app_print_dialog [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/dialogs/print.hpp"
#include "quorvant_ui/workflows/print_ui/labels.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace lb = quorvant_ui::workflows::print_ui::labels;
using quorvant_ui::app::QuorvantApp;

std::string spec_file() {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf";
#else
    return "../shared/corpus/perf/pdf-spec-1-100.pdf";
#endif
}

std::shared_ptr<const std::vector<std::uint8_t>> read_spec() {
    std::ifstream in(spec_file(), std::ios::binary);
    if (!in) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

void BM_PrintDialogSixteenUp(benchmark::State& state) {
    auto bytes = read_spec();
    if (!bytes) {
        state.SkipWithError("corpus file missing");
        return;
    }
    QuorvantApp app;
    if (!app.open_bytes_with_focus("pdf-spec-1-100.pdf", bytes, true)) {
        state.SkipWithError("the file does not open");
        return;
    }
    app.open_print();
    pd::PrintDraft& d = app.print_draft;
    d.mode = pd::PrintMode::Multiple;
    d.pages_per_sheet = 16;
    d.page_border = true;
    d.preview_sheet = 2;
    qt::Harness h(
        [&](qt::Ui& ui) {
            quorvant_ui::dialogs::Pending pending;
            (void)quorvant_ui::dialogs::dialog_print(ui, app, pending);
            // The plan goes to the pool after the frame; here it is only counted.
            app.docs[0].render.planned.clear();
            app.docs[0].render.want_thumbs.clear();
        },
        {1100, 900});
    h.run(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(&h.step());
}

void BM_LabelAreasFifty(benchmark::State& state) {
    auto bytes = read_spec();
    if (!bytes) {
        state.SkipWithError("corpus file missing");
        return;
    }
    auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
    if (!info) {
        state.SkipWithError("the file does not open");
        return;
    }
    lb::Snapshot s;
    s.bytes = bytes;
    for (const auto& p : info->pages)
        s.sizes.emplace_back(p.size.first, p.size.second);
    s.pages.resize(50);
    std::iota(s.pages.begin(), s.pages.end(), std::uint64_t{0});
    std::size_t found = 0;
    for (auto _ : state) {
        const lb::Areas areas = lb::measure(s);
        found = static_cast<std::size_t>(
            std::count_if(areas.begin(), areas.end(), [](const auto& a) { return a.has_value(); }));
        benchmark::DoNotOptimize(areas.data());
    }
    state.counters["areas"] = static_cast<double>(found);
}

} // namespace

BENCHMARK(BM_PrintDialogSixteenUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelAreasFifty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
