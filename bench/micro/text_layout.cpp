// Reading order and search over synthetic pages: a dense two-column page of body text, and the
// queries that find and selection run on every page.

#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/layout.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace qt = quorvant_render::text;
namespace dev = quorvant_render::text::device;

// Two columns of `lines` lines of 9-point text, words of 3 to 9 letters, drawn line by line
// alternating columns (as many producers draw them).
std::vector<qt::RecordedGlyph> two_column_page(int lines) {
    dev::TextDevice d;
    std::uint32_t seed = 7;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int l = 0; l < lines; ++l) {
        for (int col = 0; col < 2; ++col) {
            double x = 50.0 + 270.0 * col;
            const double y = 60.0 + 11.0 * l;
            while (x < 50.0 + 270.0 * col + 240.0) {
                const int len = 3 + static_cast<int>(next() % 7);
                for (int k = 0; k < len; ++k) {
                    dev::DrawnGlyph g;
                    g.kind = dev::GlyphKind::TrueType;
                    g.unicode = std::string(1, static_cast<char>('a' + next() % 26));
                    g.width = 500.0;
                    d.draw_glyph(g, dev::Matrix{}, dev::Matrix{0.009, 0, 0, -0.009, x, y},
                                 dev::DrawMode::Fill);
                    x += 4.5;
                }
                x += 2.5;
            }
        }
    }
    return d.take_glyphs();
}

void BM_OrderPage(benchmark::State& state) {
    const auto glyphs = two_column_page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto page = qt::layout::order_page(glyphs, 612, 792);
        benchmark::DoNotOptimize(page);
    }
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs.size()));
}
BENCHMARK(BM_OrderPage)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

// A hostile page: every glyph a segment and a block of its own, on one baseline. The pairwise
// passes run into their comparison bounds.
void BM_ScatteredGlyphs(benchmark::State& state) {
    std::vector<qt::TextGlyph> glyphs;
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        qt::TextGlyph g;
        g.text = "w";
        const float x = 40.0f * static_cast<float>(k);
        g.box = {x, 100.0f, x + 6.0f, 110.0f};
        glyphs.push_back(g);
    }
    for (auto _ : state) {
        auto arranged = qt::layout::arrange(glyphs);
        benchmark::DoNotOptimize(arranged);
    }
}
BENCHMARK(BM_ScatteredGlyphs)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_FindOnPage(benchmark::State& state) {
    const qt::PageText page = qt::layout::order_page(two_column_page(60), 612, 792);
    for (auto _ : state) {
        auto hits = page.find_opts_limited("the", false, true, qt::kNoLimit);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_FindOnPage)->Unit(benchmark::kMicrosecond);

void BM_TextOfPage(benchmark::State& state) {
    const qt::PageText page = qt::layout::order_page(two_column_page(60), 612, 792);
    for (auto _ : state) {
        auto text = page.text_of(0, page.size());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TextOfPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
