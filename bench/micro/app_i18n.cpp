// Translation lookups and theme tokens per frame: t on a catalog of 2,500 entries (a text it
// holds and one it lacks), a frame's 500 labels through t, and Tokens::get. The "allocs"
// counter is the number of allocations per lookup (it should stay 0).

#include <benchmark/benchmark.h>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// The replacements below pair malloc with free; g++ cannot see that through the inlined
// allocator calls of this file and would warn at each of them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace i18n = quorvant_ui::i18n;
namespace theme = quorvant_ui::theme;

// English texts of the length and shape of the program's own.
std::vector<std::string> english_texts(std::size_t n) {
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(fmt::format("Couldn't finish step {} of the page tool: {{reason}}", i));
    }
    return out;
}

struct German {
    std::vector<std::string> english = english_texts(2500);
    i18n::Catalog catalog;
    German() {
        for (const auto& e : english) catalog.plain_entries.emplace(e, "Übersetzt: " + e);
    }
};

German& german() {
    static German g;
    return g;
}

void report_allocations(benchmark::State& state, std::uint64_t before, std::uint64_t lookups) {
    const std::uint64_t n = g_allocations.load() - before;
    state.counters["allocs"] = static_cast<double>(n) / static_cast<double>(lookups);
}

void BM_TranslateHit(benchmark::State& state) {
    German& g = german();
    i18n::testing::ScopedCatalog catalog(*i18n::lang_of_pref("de"), g.catalog);
    i18n::ScopedLang lang(*i18n::lang_of_pref("de"));
    std::size_t i = 0;
    std::uint64_t lookups = 0;
    const auto before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::t(g.english[i]));
        i = (i + 7) % g.english.size();
        ++lookups;
    }
    report_allocations(state, before, lookups);
}
BENCHMARK(BM_TranslateHit);

void BM_TranslateMiss(benchmark::State& state) {
    German& g = german();
    i18n::testing::ScopedCatalog catalog(*i18n::lang_of_pref("de"), g.catalog);
    i18n::ScopedLang lang(*i18n::lang_of_pref("de"));
    const std::vector<std::string> missing = english_texts(2600);
    std::size_t i = 2500;
    std::uint64_t lookups = 0;
    const auto before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n::t(missing[i]));
        i = i + 1 < missing.size() ? i + 1 : 2500;
        ++lookups;
    }
    report_allocations(state, before, lookups);
}
BENCHMARK(BM_TranslateMiss);

void BM_FrameOf500Labels(benchmark::State& state) {
    German& g = german();
    i18n::testing::ScopedCatalog catalog(*i18n::lang_of_pref("de"), g.catalog);
    i18n::ScopedLang lang(*i18n::lang_of_pref("de"));
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < 500; ++i) bytes += i18n::t(g.english[i * 5]).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_FrameOf500Labels)->Unit(benchmark::kMicrosecond);

void BM_TokensGet(benchmark::State& state) {
    quorvant_toolkit::Harness h([](quorvant_toolkit::Ui&) {});
    theme::apply(h.ctx(), true);
    std::uint64_t lookups = 0;
    const auto before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(theme::Tokens::get(h.ctx()));
        ++lookups;
    }
    report_allocations(state, before, lookups);
}
BENCHMARK(BM_TokensGet);

}  // namespace

BENCHMARK_MAIN();
