// The office page model and the HTML writer over a generated 1,000-page document: 60 text
// blocks a page in two columns of paragraphs with headings, and a 3 × 4 table on every tenth
// page. One pass is `items` plus `html`; the aim is 100 ms or less.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quorvant_export/as_html.hpp"
#include "quorvant_export/layout.hpp"

namespace {

using namespace quorvant_export::layout;

Block block(std::string text, double l, double t, double width, double size) {
    Block b;
    b.text = std::move(text);
    b.rect = {l, t - size * 1.2, l + width, t};
    b.size = size;
    return b;
}

std::vector<Page> model(std::size_t count) {
    std::vector<Page> pages(count);
    const std::string words =
        "The quick brown fox jumps over the lazy dog while the export keeps reading order. ";
    for (std::size_t p = 0; p < count; ++p) {
        Page& page = pages[p];
        page.width = 612;
        page.height = 792;
        std::size_t n = 0;
        if (p % 10 == 0) {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c, ++n)
                    page.blocks.push_back(block("cell " + std::to_string(r * 3 + c), 72 + 150 * c,
                                                740 - 16 * r, 80, 10));
        }
        for (std::size_t i = 0; n < 60; ++i, ++n) {
            const bool right = i % 2 == 1;
            const double top = 660 - 20 * static_cast<double>(i / 2);
            Block b = block(i % 15 == 0 ? "Section heading" : words + words, right ? 320 : 72, top, 220,
                            i % 15 == 0 ? 16 : 10);
            b.bold = i % 15 == 0;
            page.blocks.push_back(std::move(b));
        }
    }
    return pages;
}

void ItemsAndHtml(benchmark::State& state) {
    const auto pages = model(1000);
    for (auto _ : state) {
        auto items = quorvant_export::layout::items(pages);
        benchmark::DoNotOptimize(items);
        auto out = quorvant_export::as_html::html(pages, "Generated");
        benchmark::DoNotOptimize(out);
    }
}

void Items(benchmark::State& state) {
    const auto pages = model(1000);
    for (auto _ : state) {
        auto items = quorvant_export::layout::items(pages);
        benchmark::DoNotOptimize(items);
    }
}

}  // namespace

BENCHMARK(Items)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ItemsAndHtml)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
