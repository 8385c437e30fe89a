// The text-order functions the page text reader calls for every line of every page, and the
// wrapping of added text boxes: `bidi::to_visual` and `bidi::to_logical` of a 200-character line
// mixing Hebrew, Arabic, Latin and digits and of a 200-character Latin line, and `wrapped` of a
// 5,000-word Latin box and of a 1,000-word Arabic box (shaped with the compiled-in face).
//
//   bench_edit_text_order [--benchmark_filter=...]

#include "quorvant_edit/added/layout.hpp"
#include "quorvant_edit/bidi.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace bidi = quorvant_edit::bidi;
namespace layout = quorvant_edit::added::layout;

std::size_t chars(const std::string& s) {
    std::size_t n = 0;
    for (const char b : s)
        n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    return n;
}

// Words from the sets given, separated by spaces, cut to `count` characters.
std::string line_of(const std::vector<std::vector<std::string>>& sets, std::size_t count,
                    unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    while (chars(out) < count) {
        if (!out.empty()) out += ' ';
        const auto& set = sets[rng() % sets.size()];
        const int len = 2 + static_cast<int>(rng() % 6);
        for (int k = 0; k < len && chars(out) < count; ++k)
            out += set[rng() % set.size()];
    }
    return out;
}

const std::vector<std::string> kHebrew = {"א", "ב", "ג", "ד", "ה", "ו", "ש", "ם", "ל", "ר"};
const std::vector<std::string> kArabic = {"ا", "ب", "ت", "ج", "ح", "د", "ر",
                                          "س", "ع", "م", "ن", "ي", "ل"};
const std::vector<std::string> kLatin = {"a", "b", "c", "d", "e", "k", "o", "r", "s", "t"};
const std::vector<std::string> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

const std::string& mixed_line() {
    static const std::string s = line_of({kHebrew, kArabic, kLatin, kDigits, kHebrew}, 200, 1);
    return s;
}
const std::string& latin_line() {
    static const std::string s = line_of({kLatin}, 200, 2);
    return s;
}

void BM_ToVisualMixed(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bidi::to_visual(mixed_line()));
}
BENCHMARK(BM_ToVisualMixed);

void BM_ToLogicalMixed(benchmark::State& state) {
    const std::string shown = bidi::to_visual(mixed_line());
    for (auto _ : state)
        benchmark::DoNotOptimize(bidi::to_logical(shown));
}
BENCHMARK(BM_ToLogicalMixed);

void BM_ToVisualLatin(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bidi::to_visual(latin_line()));
}
BENCHMARK(BM_ToVisualLatin);

void BM_ToLogicalLatin(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bidi::to_logical(latin_line()));
}
BENCHMARK(BM_ToLogicalLatin);

layout::TextBox box_of(std::string text) {
    layout::TextBox b;
    b.text = std::move(text);
    b.rect = {72, 72, 372, 720};
    b.size = 11;
    return b;
}

std::string words_of(const std::vector<std::string>& set, int words, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    for (int w = 0; w < words; ++w) {
        if (w) out += w % 80 == 0 ? '\n' : ' ';
        const int len = 1 + static_cast<int>(rng() % 9);
        for (int k = 0; k < len; ++k)
            out += set[rng() % set.size()];
    }
    return out;
}

void BM_WrapLatin5000Words(benchmark::State& state) {
    const layout::TextBox b = box_of(words_of(kLatin, 5000, 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(layout::wrapped(b));
}
BENCHMARK(BM_WrapLatin5000Words)->Unit(benchmark::kMillisecond);

void BM_WrapArabic1000Words(benchmark::State& state) {
    if (!quorvant_fonts::shaping::arabic_has(U'ب')) {
        state.SkipWithError("this build has no Arabic face");
        return;
    }
    const layout::TextBox b = box_of(words_of(kArabic, 1000, 4));
    for (auto _ : state)
        benchmark::DoNotOptimize(layout::wrapped(b));
}
BENCHMARK(BM_WrapArabic1000Words)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
