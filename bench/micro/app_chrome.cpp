// The window chrome per frame: the tab strip and the mode bar with 50 open documents, built,
// laid out, stated and drawn in the headless harness; BM_EmptyHarness is the same harness
// drawing nothing, so the difference of the two is the chrome's own cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/chrome_host.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;

std::string one_page() {
    const char* objects[] = {
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n",
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n",
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (const char* o : objects) {
        offsets.push_back(pdf.size());
        pdf += o;
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (auto off : offsets) {
        std::string n = std::to_string(off);
        pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    pdf += "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void BM_StripAndModeBar50Tabs(benchmark::State& state) {
    QuorvantApp app;
    const std::string pdf = one_page();
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    for (int i = 0; i < 50; ++i) {
        auto r = app.open_bytes_with_focus("report-" + std::to_string(i) + ".pdf", bytes, true);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
    }
    qt::Harness h(
        [&](qt::Ui& ui) {
            const qt::Rect whole = ui.max_rect();
            const qt::Rect strip = qt::Rect::from_min_size(whole.min, {whole.width(), 38});
            const qt::Rect bar =
                qt::Rect::from_min_size({whole.min.x, strip.max.y}, {whole.width(), 48});
            quorvant_ui::chrome::tab_strip(ui, app, strip);
            quorvant_ui::chrome::mode_bar(
                ui, app, bar, quorvant_ui::theme::Tokens::get(ui.ctx()).divider.color());
        },
        {1440, 920});
    h.run(10);  // fonts, names and the width plan settle
    for (auto _ : state) {
        const auto& out = h.step();
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_StripAndModeBar50Tabs)->Unit(benchmark::kMicrosecond);

void BM_EmptyHarness(benchmark::State& state) {
    qt::Harness h([](qt::Ui&) {}, {1440, 920});
    h.run(3);
    for (auto _ : state) {
        const auto& out = h.step();
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_EmptyHarness)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
