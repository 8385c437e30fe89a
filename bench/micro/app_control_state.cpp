// What the control channel asks of the application most often: the whole state report with 50
// tabs of a 14-page paper, each with every page selected, built and written as text; and the
// two epochs the frame reads on every pass, with a count of the allocations they make.
// QV_CORPUS_DIR names the corpus folder.

#include <benchmark/benchmark.h>

#include "quorvant_ui/app/quorvant_app.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

namespace {

// Out of line, so that the compiler does not pair the replaced operators' malloc and free
// with new and delete expressions it inlines elsewhere.
[[gnu::noinline]] void* counted_malloc(std::size_t size) { return std::malloc(size ? size : 1); }
[[gnu::noinline]] void counted_free(void* p) { std::free(p); }

}  // namespace

// Counts every allocation of the program, so that the epochs' loop can show it makes none.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = counted_malloc(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using quorvant_ui::app::QuorvantApp;

std::string paper() {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/pdfjs/tracemonkey.pdf";
#else
    return "../shared/corpus/pdfjs/tracemonkey.pdf";
#endif
}

// The application with 50 tabs of the paper, every page of each selected.
std::unique_ptr<QuorvantApp> fifty_tabs() {
    std::ifstream in(paper(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    auto app = std::make_unique<QuorvantApp>();
    for (int i = 0; i < 50; ++i) {
        const std::string name = "tracemonkey-" + std::to_string(i) + ".pdf";
        if (!app->open_bytes_with_focus(name, shared, "/papers/" + name, true)) return nullptr;
    }
    for (auto& view : app->docs) {
        std::vector<quorvant_ui::canvas::PageIndex> all;
        for (std::uint64_t p = 0; p < view.page_count; ++p) all.push_back(p);
        view.select_pages(all);
    }
    return app;
}

void BM_StateReport(benchmark::State& state) {
    const auto app = fifty_tabs();
    if (!app || app->docs.size() != 50) {
        state.SkipWithError("the corpus paper did not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(app->state());
}
BENCHMARK(BM_StateReport)->Unit(benchmark::kMicrosecond);

void BM_StateReportText(benchmark::State& state) {
    const auto app = fifty_tabs();
    if (!app || app->docs.size() != 50) {
        state.SkipWithError("the corpus paper did not open");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            app->state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}
BENCHMARK(BM_StateReportText)->Unit(benchmark::kMicrosecond);

void BM_Epochs(benchmark::State& state) {
    const auto app = fifty_tabs();
    if (!app) {
        state.SkipWithError("the corpus paper did not open");
        return;
    }
    app->dialog = quorvant_ui::state::Dialog::properties(quorvant_ui::state::PropsTab::Fonts);
    app->docs[app->docs.size() - 1].find.emplace();
    const std::uint64_t before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(app->input_epoch());
        benchmark::DoNotOptimize(app->capture_epoch());
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_Epochs)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
