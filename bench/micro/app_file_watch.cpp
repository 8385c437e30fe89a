// The file watch over 64 PDF files in a temporary folder: the processor time of one polling
// pass while nothing changes, and the time from a completed rewrite of one file (a new file
// moved into place) to its change being ready for the main thread, with the watch idle
// (polling every 250 ms) and busy (another file changing all the time, polling every 40 ms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_ui/platform/file_watch.hpp"

namespace {

namespace fw = quorvant_ui::platform::file_watch;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 64;

// A small but complete PDF of `pad` extra bytes, so that versions differ in size.
std::string pdf(std::size_t pad) {
    return "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n%" + std::string(pad, 'x') +
           "\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

void replace_file(const fs::path& p, const std::string& bytes) {
    const fs::path tmp = p.string() + ".tmp";
    write_file(tmp, bytes);
    fs::rename(tmp, p);
}

struct Folder {
    fs::path dir;
    std::vector<fw::Watched> list;

    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "qv-bench-watch-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        for (int i = 0; i < kFiles; ++i) {
            const fs::path p = dir / ("doc-" + std::to_string(i) + ".pdf");
            write_file(p, pdf(static_cast<std::size_t>(i) * 100));
            list.push_back({p.string(), fw::Stamp::at(p.string()),
                            quorvant_engine::doc_state::DocId{static_cast<std::uint64_t>(i + 1)},
                            1});
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_WatchPollOf64Files(benchmark::State& state) {
    Folder folder;
    fw::Watcher w;
    w.set(folder.list);
    for (auto _ : state) {
        auto t = w.tick();
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_WatchPollOf64Files)->Unit(benchmark::kMicrosecond);

// `busy`: another watched file is rewritten every 10 ms throughout.
void change_latency(benchmark::State& state, bool busy) {
    Folder folder;
    auto lists = std::make_shared<fw::ListChannel>();
    auto changes = std::make_shared<fw::ChangeList>();
    auto thread = fw::WatchThread::start(lists, changes, nullptr);
    if (!thread) {
        state.SkipWithError(thread.error().c_str());
        return;
    }
    lists->send(folder.list);
    std::atomic<bool> stop{false};
    std::thread churn;
    if (busy) {
        churn = std::thread([&] {
            std::size_t n = 0;
            while (!stop.load()) {
                replace_file(folder.list[1].path, pdf(n++ % 1000));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    std::mt19937 random(7);
    std::size_t version = 0;
    double worst = 0;
    for (auto _ : state) {
        // Rewrites come at any moment of the polling cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 250));
        changes->with_lock([](std::vector<fw::Changed>& v) { v.clear(); });
        replace_file(folder.list[0].path, pdf(5000 + version++ % 1000));
        const auto start = Clock::now();
        bool seen = false;
        while (!seen && Clock::now() - start < std::chrono::seconds(5)) {
            seen = changes->with_lock([&](std::vector<fw::Changed>& v) {
                return std::any_of(v.begin(), v.end(), [&](const fw::Changed& c) {
                    return c.path == folder.list[0].path;
                });
            });
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!seen) {
            state.SkipWithError("no change reported within 5 s");
            break;
        }
        worst = std::max(worst, seconds * 1000);
        state.SetIterationTime(seconds);
    }
    stop.store(true);
    if (churn.joinable()) churn.join();
    state.counters["worst_ms"] = worst;
}

void BM_ChangeReachesTheWindowIdle(benchmark::State& state) { change_latency(state, false); }
void BM_ChangeReachesTheWindowBusy(benchmark::State& state) { change_latency(state, true); }
BENCHMARK(BM_ChangeReachesTheWindowIdle)
    ->UseManualTime()
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeReachesTheWindowBusy)
    ->UseManualTime()
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
