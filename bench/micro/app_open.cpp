// Opening a large file through the open worker on the headless harness: the time from
// open_path_then to the adopted tab, and the longest main-thread pass while the worker reads
// and prepares it. The file is QV_OPEN_FILE, else the corpus's perf/pdf-spec-1-100.pdf.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;
using Clock = std::chrono::steady_clock;

// The environment is read on each call, so QV_OPEN_FILE wins even when a corpus directory was
// compiled in. The last fallback is relative and therefore depends on the working directory.
std::string open_file() {
    if (const char* f = std::getenv("QV_OPEN_FILE")) return f;
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf";
#else
    return "../shared/corpus/perf/pdf-spec-1-100.pdf";
#endif
}

void BM_OpenThroughWorker(benchmark::State& state) {
    const std::string file = open_file();
    if (!std::filesystem::exists(file)) {
        state.SkipWithError(("no file " + file).c_str());
        return;
    }
    double longest_ms = 0, open_ms = 0;
    for (auto _ : state) {
        auto owned = std::make_unique<QuorvantApp>();
        // The harness takes ownership in the next statement, so this pointer is valid only while h
        // lives, which is until the end of the iteration.
        QuorvantApp* app = owned.get();
        qt::Harness h(std::move(owned), {1440, 920});
        // These passes run before the clock starts, which keeps the first frames out of both
        // figures.
        h.run(3);
        const auto start = Clock::now();
        app->open_path_then(file, std::nullopt);
        double longest = 0;
        while (app->docs.empty()) {
            const auto before = Clock::now();
            h.step();
            // Only the step is timed here. The sleep below counts towards open_ms but not towards
            // the longest pass.
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            if (!app->pending_opens.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // With nothing pending and no tab, no later pass would end the loop, so it stops here
            // and the check below reports the error.
            if (app->pending_opens.empty() && app->docs.empty()) break;  // failed
        }
        open_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The maximum runs over all iterations, whereas open_ms keeps just the last one.
        longest_ms = std::max(longest_ms, longest);
        if (app->docs.empty()) {
            state.SkipWithError(app->toast.value_or("the file did not open").c_str());
            return;
        }
        // Manual time is given in seconds, so 250 ms is passed as 0.25.
        state.SetIterationTime(open_ms / 1000.0);
    }
    state.counters["open_ms"] = open_ms;
    state.counters["longest_pass_ms"] = longest_ms;
}
BENCHMARK(BM_OpenThroughWorker)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
