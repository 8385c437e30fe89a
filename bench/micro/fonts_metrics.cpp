// Per-glyph costs of the font queries: splitting shown strings, widths, code-to-text lookups
// and encoding text back into codes.

#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/std14.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using quorvant_fonts::pdf::Codes;
using quorvant_fonts::pdf::Metrics;

// A composite font with an identity ToUnicode map, as Identity-H fonts are read.
Metrics identity_font() {
    Metrics m;
    m.cid = true;
    m.code_bytes = 2;
    m.default_width = 1000;
    m.code_space.kind = Codes::Kind::TwoBytes;
    // Codes 1 to 1999 get widths from 500 to 799, repeating every 300 codes: code 299 gets 799 and
    // code 300 gets 500 again. Higher codes have no entry here.
    for (std::uint32_t c = 1; c < 2000; ++c)
        m.single_widths[c] = 500 + c % 300;
    // Fills m.unicode, which the lookups in BM_IdentityText read. Callers build the Metrics before
    // their loops, so this parse is not timed.
    quorvant_fonts::pdf::parse_to_unicode(quorvant_fonts::pdf::identity_to_unicode(), m.unicode);
    return m;
}

std::string sample_text() {
    std::string s;
    // Each round adds 45 bytes of ASCII, 1,800 bytes in all; the benchmarks that use this text
    // count its bytes as items.
    for (int i = 0; i < 40; ++i)
        s += "The quick brown fox jumps over the lazy dog. ";
    return s;
}

void BM_FallbackCodesAndWidths(benchmark::State& state) {
    const Metrics m = Metrics::fallback();
    const std::string text = sample_text();
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : m.codes(text))
            sum += m.width(p.code);
        // The sum depends on every width, so the compiler cannot drop the lookups.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FallbackCodesAndWidths);

void BM_IdentityText(benchmark::State& state) {
    const Metrics m = identity_font();
    for (auto _ : state) {
        std::size_t n = 0;
        // Covers 0x20 to 0x201F, exactly the 0x2000 codes counted as items below; a code without
        // text adds nothing to n but still counts.
        for (std::uint32_t code = 0x20; code < 0x2020; ++code) {
            if (const auto t = m.unicode.text(code)) n += t->size();
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 0x2000);
}
BENCHMARK(BM_IdentityText);

void BM_IdentityEncode(benchmark::State& state) {
    const Metrics m = identity_font();
    const std::string text = sample_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.encode(text));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IdentityEncode);

void BM_HelveticaWrap(benchmark::State& state) {
    const std::string text = sample_text();
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvant_fonts::wrap(text, 10, 300));
    // Items here are input bytes, not wrapped lines.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_HelveticaWrap);

} // namespace

BENCHMARK_MAIN();
