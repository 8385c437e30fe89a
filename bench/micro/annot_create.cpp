// Creating and resizing comments, the work of one edit each.
//
//   bench_annot_create [--benchmark_filter=...]
//
// Each iteration starts from a fresh copy of a one-page document (the copy is cheap and shared)
// and times one call: BM_AddInk adds an ink drawing of 5,000 points in one stroke, BM_AddTextBox
// a text box holding 10 KB of text, and BM_ResizeInk gives that drawing a new rectangle (its
// points scaled and its appearance drawn again).

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;
namespace shape = quorvant_annot::shape;

Document one_page() {
    const std::string text = "%PDF-1.7\n"
                             "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                             "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> "
                             "endobj\n"
                             "trailer << /Size 4 /Root 1 0 R >>\n%%EOF\n";
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    return Document::open_as(buf, {}, Document::kMaxDecodeLimit).value();
}

quorvant_annot::NewAnnotation ink_of(std::size_t points) {
    std::vector<quorvant_annot::Point> stroke;
    stroke.reserve(points);
    for (std::size_t i = 0; i < points; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(points);
        stroke.emplace_back(100 + 400 * t, 400 + 150 * std::sin(t * 60));
    }
    quorvant_annot::NewAnnotation a;
    a.shape = shape::Ink{{std::move(stroke)}};
    a.color = {0.1, 0.2, 0.8};
    a.width = 2;
    return a;
}

const quorvant_annot::Meta kMeta{"bench", "D:20260101000000Z"};

void BM_AddInk(benchmark::State& state) {
    const Document base = one_page();
    const auto ink = ink_of(5000);
    for (auto _ : state) {
        Document doc = base.clone();
        auto r = quorvant_annot::create::add_annotation(doc, ink, kMeta);
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AddInk)->Unit(benchmark::kMillisecond);

void BM_AddTextBox(benchmark::State& state) {
    const Document base = one_page();
    quorvant_annot::NewAnnotation box;
    box.shape = shape::TextBox{11, {72, 72, 540, 720}};
    std::string text;
    while (text.size() < 10 * 1024)
        text += "The quick brown fox jumps over the lazy dog, & then <rests>. ";
    box.contents = text.substr(0, 10 * 1024);
    for (auto _ : state) {
        Document doc = base.clone();
        auto r = quorvant_annot::create::add_annotation(doc, box, kMeta);
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AddTextBox)->Unit(benchmark::kMillisecond);

void BM_ResizeInk(benchmark::State& state) {
    Document base = one_page();
    if (!quorvant_annot::create::add_annotation(base, ink_of(5000), kMeta)) {
        state.SkipWithError("the drawing could not be added");
        return;
    }
    for (auto _ : state) {
        Document doc = base.clone();
        auto r = quorvant_annot::modify::set_rect(doc, 0, 0, {50, 50, 560, 700}, kMeta);
        if (!r) state.SkipWithError(r.error().message().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ResizeInk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
