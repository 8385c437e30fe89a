// The settings text built by a save, on the frame thread every 30 seconds: the default state,
// and a full one (100 remembered views, 8 custom stamps of 4 MiB each, 20 trusted
// certificates). Also the restore of that full text at start-up.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "quorvant_ui/app/quorvant_app.hpp"

#include <memory>
#include <random>

namespace {

using quorvant_ui::app::QuorvantApp;

// The views differ in path and number, from report-000.pdf with 0 to report-099.pdf with 99, so no
// two entries are equal.
std::unique_ptr<QuorvantApp> full_app() {
    auto app = std::make_unique<QuorvantApp>();
    for (int i = 0; i < 100; ++i) {
        app->last_views.push_back({fmt::format("/home/user/Documents/report-{:03}.pdf", i), "125%",
                                   "continuous", static_cast<std::uint64_t>(i), false});
    }
    // The fixed seed gives the same bytes on every run, which keeps results comparable. Stamps and
    // certificates draw from this one generator in turn, so changing the stamp count or size also
    // changes the certificate bytes.
    std::mt19937 random(7);
    for (int i = 0; i < 8; ++i) {
        std::vector<std::uint8_t> data(4 * 1024 * 1024);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        app->custom_stamps.push_back({"Mine", fmt::format("Stamp {}", i), "stamp.png", 0, std::move(data)});
    }
    std::vector<std::vector<std::uint8_t>> certificates;
    for (int i = 0; i < 20; ++i) {
        // Random filler of a fixed length, not encoded certificates.
        std::vector<std::uint8_t> der(1400);
        for (auto& b : der) b = static_cast<std::uint8_t>(random());
        certificates.push_back(std::move(der));
    }
    app->session.set_trusted_certificates(std::move(certificates));
    return app;
}

void BM_PersistDefaults(benchmark::State& state) {
    QuorvantApp app;
    for (auto _ : state) benchmark::DoNotOptimize(app.persist());
}
BENCHMARK(BM_PersistDefaults)->Unit(benchmark::kMicrosecond);

void BM_PersistFull(benchmark::State& state) {
    auto app = full_app();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = app->persist();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // Decimal megabytes: 45,000,000 bytes show as 45, although the stamps above are sized in MiB.
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_PersistFull)->Unit(benchmark::kMillisecond);

void BM_RestoreFull(benchmark::State& state) {
    // The text is built once, outside the timed loop, and the app that made it is gone after this
    // statement.
    const std::string text = full_app()->persist();
    for (auto _ : state) {
        // A new app for each pass makes every restore start from the default state. Its
        // construction and destruction are part of the measured time.
        QuorvantApp app;
        app.restore(text);
        benchmark::DoNotOptimize(app.custom_stamps.size());
    }
}
BENCHMARK(BM_RestoreFull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
