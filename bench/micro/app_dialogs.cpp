// The dialog host per frame: with nothing pending (the pass with and without the host, so the
// host's share is the difference), and with the Properties dialog open on a 100-page document
// (its drafts and footer; the property pages themselves are not drawn yet). CPU time per frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/dialogs.hpp"

namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;

std::string spec_file() {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf";
#else
    return "../shared/corpus/perf/pdf-spec-1-100.pdf";
#endif
}

void pass(benchmark::State& state, bool host) {
    QuorvantApp app;
    qt::Harness h([&](qt::Ui& ui) {
        if (host) quorvant_ui::dialogs::show(app, ui.ctx());
    });
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
}
void BM_EmptyPass(benchmark::State& state) { pass(state, false); }
void BM_ShowNothingPending(benchmark::State& state) { pass(state, true); }
BENCHMARK(BM_EmptyPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowNothingPending)->Unit(benchmark::kMicrosecond);

void BM_PropertiesOpen(benchmark::State& state) {
    const std::string file = spec_file();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        state.SkipWithError(("no file " + file).c_str());
        return;
    }
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    QuorvantApp app;
    auto opened = app.open_bytes_with_focus(
        "pdf-spec-1-100.pdf", std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end()),
        true);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    app.dialog = quorvant_ui::state::Dialog::properties(quorvant_ui::state::PropsTab::Description);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    app.info_draft->values[0] += " (draft)";  // the footer then offers OK
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_PropertiesOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
