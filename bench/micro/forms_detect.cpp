// Field detection: shapes read from a drawn page and proposals made from them, and shapes found
// in a page image.
//
//   bench_forms_detect [--benchmark_filter=...]
//
// BM_PageShapesAndDetect reads the shapes of page 1 of pdfjs/prefilled_f1040.pdf and proposes
// fields from them (no words, no occupied rectangles). BM_RasterShapes finds boxes and rules in a
// generated 2,318 x 3,000 page image at 2.86 pixels per point holding 120 ruled boxes and 120
// underlines.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/detect.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace {

using quorvant_cos::document::Document;
namespace detect = quorvant_forms::detect;

std::optional<Document> open(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    std::ifstream in(std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel, std::ios::binary);
    if (!in) return std::nullopt;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    auto doc = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

void BM_PageShapesAndDetect(benchmark::State& state) {
    const auto doc = open("pdfjs/prefilled_f1040.pdf");
    if (!doc) {
        state.SkipWithError("file missing");
        return;
    }
    std::size_t proposals = 0;
    for (auto _ : state) {
        const auto shapes = detect::page_shapes(*doc, 0);
        proposals = detect::detect({}, shapes, {}, {}).size();
    }
    state.counters["proposals"] = static_cast<double>(proposals);
}
BENCHMARK(BM_PageShapesAndDetect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RasterShapes(benchmark::State& state) {
    constexpr std::uint32_t w = 2318, h = 3000;
    std::vector<std::uint8_t> px(4ull * w * h, 255);
    const auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x)
                for (std::uint32_t c = 0; c < 3; ++c) px[4 * (static_cast<std::size_t>(y) * w + x) + c] = 0;
    };
    for (std::uint32_t row = 0; row < 60; ++row) {
        const std::uint32_t top = 100 + row * 46;
        for (std::uint32_t col = 0; col < 2; ++col) {
            const std::uint32_t left = 100 + col * 1100;
            fill(left, top, left + 500, top + 3);
            fill(left, top + 40, left + 500, top + 43);
            fill(left, top, left + 3, top + 43);
            fill(left + 497, top, left + 500, top + 43);
            fill(left + 600, top + 38, left + 1000, top + 41);
        }
    }
    std::size_t boxes = 0, lines = 0;
    for (auto _ : state) {
        const auto s = detect::raster::shapes(px, w, h, 2.86);
        boxes = s.boxes.size();
        lines = s.lines.size();
    }
    state.counters["boxes"] = static_cast<double>(boxes);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RasterShapes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
