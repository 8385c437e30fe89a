// Costs of embedding a whole face: the checks alone, a first embedding into an empty document
// (CMaps, widths, compressing the program) and a repeated one that finds the font it wrote.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace e = quorvant_fonts::embedding;
using quorvant_cos::Dict;
using quorvant_cos::document::Document;

void BM_ValidateInter(benchmark::State& state) {
    const auto program = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    for (auto _ : state)
        benchmark::DoNotOptimize(e::validate(program).has_value());
}
BENCHMARK(BM_ValidateInter);

void BM_EmbedInterFirst(benchmark::State& state) {
    const auto program = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    for (auto _ : state) {
        Document doc = Document::new_empty();
        Dict fonts;
        benchmark::DoNotOptimize(e::embed(doc, fonts, program, "Inter").has_value());
    }
}
BENCHMARK(BM_EmbedInterFirst)->Unit(benchmark::kMillisecond);

void BM_EmbedInterAgain(benchmark::State& state) {
    const auto program = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    Document doc = Document::new_empty();
    Dict fonts;
    if (!e::embed(doc, fonts, program, "Inter")) state.SkipWithError("embedding failed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(e::embed(doc, fonts, program, "Inter").has_value());
    }
}
BENCHMARK(BM_EmbedInterAgain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
