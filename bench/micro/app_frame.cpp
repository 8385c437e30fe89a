// The application's idle frame: logic and ui on the headless harness with 20 open tabs and
// nothing pending.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;

// A two-page PDF with its cross-reference table computed.
std::string two_pages() {
    // The objects must stay in the order of their numbers, 1 to 4, because the table below lists
    // the offsets in that order without naming the objects.
    const char* objects[] = {
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n",
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n",
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n",
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (const char* o : objects) {
        // Recorded before the append, so it points at the object's number. The first is 9, the
        // length of the header line.
        offsets.push_back(pdf.size());
        pdf += o;
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (auto off : offsets) {
        std::string n = std::to_string(off);
        // A table entry is exactly 20 bytes, with the offset padded to ten digits: 9 becomes
        // "0000000009 00000 n " and a newline. The space before the newline is part of that
        // length.
        pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    pdf += "trailer << /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void BM_IdleFrame(benchmark::State& state) {
    auto owned = std::make_unique<QuorvantApp>();
    // Kept because ownership moves to the harness further down; the tabs are opened through it
    // before that.
    QuorvantApp* app = owned.get();
    const std::string pdf = two_pages();
    // All twenty tabs are opened from this one buffer.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    for (int i = 0; i < 20; ++i) {
        auto r = app->open_bytes_with_focus("tab" + std::to_string(i) + ".pdf", bytes, true);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
    }
    qt::Harness h(std::move(owned), {1440, 920});
    h.run(10);  // fonts, title and the first layouts settle
    for (auto _ : state) {
        const auto& out = h.step();
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
