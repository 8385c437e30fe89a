// The compare screen's costs on the headless harness: one frame of the Compare pane with 2,000
// rows, one shading build over 10,000 changes and 1,000 visual regions, and the application's
// frame with two documents side by side beside the same frame with one document.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/compare_ui.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace cu = quorvant_ui::workflows::compare_ui;
using quorvant_compare::Change;
using quorvant_compare::ChangeKind;
using quorvant_ui::app::QuorvantApp;

// Builds a comparison without running one. Only new_doc is set, to a made-up id; the application
// benchmark replaces it and sets old_doc with the ids of documents it has opened.
cu::CompareState state_of(std::size_t changes, std::size_t regions) {
    cu::CompareState s;
    s.new_doc = quorvant_ui::app::DocId{1};
    for (std::size_t i = 0; i < changes; ++i) {
        Change c;
        c.kind = static_cast<ChangeKind>(i % 3);
        // Forty changes a page, 18 apart. Change 85 is on page 2 at y = 90, with an old box from
        // (72, 90) to (300, 102); the new box is 20 wider.
        const double y = static_cast<double>(i % 40) * 18;
        c.old_side = {"former words " + std::to_string(i), i / 40, {{72, y, 300, y + 12}}, {}};
        c.new_side = {"present words " + std::to_string(i), i / 40, {{72, y, 320, y + 12}}, {}};
        s.comparison.changes.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < regions; ++i) {
        // Four regions a page, with y repeating after ten. Region 13 is on page 3, from y = 210 to
        // 240. Their x starts at 400, to the right of every change box, so the two never overlap.
        const double y = static_cast<double>(i % 10) * 70;
        s.visual.push_back({i / 4, {400, y, 500, y + 30}});
    }
    return s;
}

// The callback refers to s, slot and tokens, so they are declared before the harness. Three frames
// run before the timing to let the layout settle.
void BM_ComparePane2000Rows(benchmark::State& state) {
    const cu::CompareState s = state_of(2000, 10);
    const auto tokens = quorvant_ui::theme::Tokens::light();
    std::optional<cu::CompareRequest> slot;
    qt::Harness h([&](qt::Ui& ui) { cu::panel(ui, &s, s.new_doc, slot, tokens); }, {360, 900});
    h.run(3);
    for (auto _ : state) {
        const auto& out = h.step();
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_ComparePane2000Rows)->Unit(benchmark::kMillisecond);

void BM_CompareShading(benchmark::State& state) {
    const cu::CompareState s = state_of(10000, 1000);
    for (auto _ : state) {
        // Both arguments use the same state and differ only in this flag, so the two results show
        // what it costs.
        auto entries = cu::shading(s, state.range(0) != 0);
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_CompareShading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A ten-page PDF with a line of text on each page.
std::string pages_with_text(const std::string& word) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // Notes the offset before appending. The cross-reference table takes object numbers from the
    // order of these calls, so objects must be added in ascending number with no gaps.
    auto add = [&](const std::string& o) {
        offsets.push_back(pdf.size());
        pdf += o;
    };
    add("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
    std::string kids;
    // Objects 1 to 3 are the catalog, the page tree and the font. Page i is then object 4 + 2i and
    // its content 5 + 2i: the third page is object 8 with content 9.
    for (int i = 0; i < 10; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    add("2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 10 >> endobj\n");
    add("3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n");
    for (int i = 0; i < 10; ++i) {
        const std::string text = "BT /F1 24 Tf 72 700 Td (" + word + " page " + std::to_string(i + 1) + ") Tj ET";
        add(std::to_string(4 + 2 * i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            "/Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >> endobj\n");
        // The length counts the drawing operators alone, not the newline before endstream.
        add(std::to_string(5 + 2 * i) + " 0 obj << /Length " + std::to_string(text.size()) + " >> stream\n" +
            text + "\nendstream endobj\n");
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // A table entry has to be exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter, a space and a newline. Offset 1234 is padded to 0000001234.
    for (auto off : offsets) {
        std::string n = std::to_string(off);
        pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    pdf += "trailer << /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Arg 1: side by side with the comparison of the two; arg 0: the new document alone.
void BM_CompareAreaFrame(benchmark::State& state) {
    auto owned = std::make_unique<QuorvantApp>();
    QuorvantApp* app = owned.get();
    // Older is opened first; docs[0] and docs[1] below rely on this order. Both documents are open
    // for either argument, so the two runs differ only in the comparison.
    for (const char* word : {"Older", "Newer"}) {
        const std::string pdf = pages_with_text(word);
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
        auto r = app->open_bytes_with_focus(std::string(word) + ".pdf", bytes, true);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
    }
    if (state.range(0) != 0) {
        // Ten changes and four regions all fall on page 0 of the two documents.
        cu::CompareState s = state_of(10, 4);
        s.old_doc = app->docs[0].doc;
        s.new_doc = app->docs[1].doc;
        s.side_by_side = true;
        app->comparison = std::move(s);
        app->shade_compare(1);
    }
    // The harness takes ownership of the application here, so all setup through app comes before
    // this line.
    qt::Harness h(std::move(owned), {1440, 920});
    h.run(60);  // fonts, layouts and both documents' pages settle
    for (auto _ : state) {
        const auto& out = h.step();
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_CompareAreaFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
