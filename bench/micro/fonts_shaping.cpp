// Costs of shaping one line: with a document's own program (the shaper built per call, or once
// in a held face; the bidi analysis runs for right-to-left text) and with a compiled-in script
// face (built once and kept), and drawing one shaped glyph's outline.

#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/shaping.hpp"
#include "quorvant_fonts/source_shaping.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

namespace shaping = quorvant_fonts::shaping;

const quorvant_fonts::morvo::MorvoFont* face_for(std::string_view tag) {
    for (const auto* f : quorvant_fonts::morvo::document_faces())
        if (std::find(f->scripts.begin(), f->scripts.end(), tag) != f->scripts.end()) return f;
    return nullptr;
}

// About 80 characters of Latin and Hebrew.
const std::string kMixed = "Kestrelon writes \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD "
                           "and \u05D1\u05D5\u05E7\u05E8 \u05D8\u05D5\u05D1 in one line, twice: "
                           "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A "
                            "\u0627\u0644\u0639\u0627\u0644\u0645 \u0645\u0631\u062D\u0628\u0627 "
                            "\u0628\u0643\u0645 \u0641\u064A \u0627\u0644\u0639\u0627\u0644\u0645";

void BM_SourceShapeLatinLine(benchmark::State& state) {
    const auto program = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvant_fonts::source_shaping::shape(program, line).has_value());
}
BENCHMARK(BM_SourceShapeLatinLine)->Unit(benchmark::kMicrosecond);

void BM_SourceFaceLatinLine(benchmark::State& state) {
    const quorvant_fonts::source_shaping::SourceFace face(
        quorvant_fonts::morvo::INTER_REGULAR_FACE.data);
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
    for (auto _ : state)
        benchmark::DoNotOptimize(face.shape(line).has_value());
}
BENCHMARK(BM_SourceFaceLatinLine)->Unit(benchmark::kMicrosecond);

void BM_SourceShapeArabicLine(benchmark::State& state) {
    const auto* f = face_for("Arab");
    if (!f) return state.SkipWithError("no Arabic face compiled in");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            quorvant_fonts::source_shaping::shape(f->data, kArabic).has_value());
}
BENCHMARK(BM_SourceShapeArabicLine)->Unit(benchmark::kMicrosecond);

void BM_SourceShapeMixedLine(benchmark::State& state) {
    const auto* f = face_for("Hebr");
    if (!f) return state.SkipWithError("no Hebrew face compiled in");
    // The Hebrew face has no Latin: the call fails at the first Latin glyph, after the bidi
    // analysis and the shaping of the first run, which is what this measures.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            quorvant_fonts::source_shaping::shape(f->data, kMixed).has_value());
}
BENCHMARK(BM_SourceShapeMixedLine)->Unit(benchmark::kMicrosecond);

void BM_ShapeScriptArabic(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            shaping::shape_script(kArabic, true, shaping::ShapedScript::Arabic).has_value());
}
BENCHMARK(BM_ShapeScriptArabic)->Unit(benchmark::kMicrosecond);

void BM_ArabicHas(benchmark::State& state) {
    char32_t c = 0x0600;
    for (auto _ : state) {
        benchmark::DoNotOptimize(shaping::arabic_has(c));
        c = c == 0x06FF ? 0x0600 : c + 1;
    }
}
BENCHMARK(BM_ArabicHas);

void BM_ShapedGlyphOutline(benchmark::State& state) {
    const auto clusters = shaping::shape_script("\u0628", true, shaping::ShapedScript::Arabic);
    if (!clusters || clusters->empty()) return state.SkipWithError("no Arabic face compiled in");
    const std::uint32_t glyph = clusters->front().glyphs.front().glyph;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            shaping::shaped_glyph(shaping::ShapedScript::Arabic, glyph).has_value());
}
BENCHMARK(BM_ShapedGlyphOutline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
