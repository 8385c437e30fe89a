// Lifting a signature off a photo: a 4000 × 3000 synthetic photo of a signed sheet (stored, as
// every photo is, at 2364 × 1773), framed by `detect`, and a 1428 × 450 frame scanned quick
// (longest side 900) and in full (2400). The pad's frames during a scan are
// bench_app_signature_scan's.
//
//   bench_engine_signature_scan [--benchmark_filter=...]

#include "quorvant_engine/signature_scan.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

namespace es = quorvant_engine::signature_scan;

// Paper with a shadow and noise, a looping pen line across the middle.
es::SignaturePhoto camera_photo() {
    constexpr std::uint32_t w = 4000, h = 3000;
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
    std::uint32_t seed = 11;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) % 9) - 4;
            const int v = 232 - static_cast<int>(36 * (x + y) / (w + h)) + noise;
            std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
            p[0] = p[1] = static_cast<std::uint8_t>(v);
            p[2] = static_cast<std::uint8_t>(v - 6);
        }
    for (std::uint32_t x = 1000; x < 3000; ++x) {
        const double t = (x - 1000) / 2000.0;
        const double yc = 1500 + 260 * std::sin(t * 6 * M_PI) + 120 * std::sin(t * 1.3 * M_PI);
        for (int dy = -14; dy <= 14; ++dy) {
            const auto y = static_cast<std::uint32_t>(yc + dy);
            std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
            p[0] = 25, p[1] = 40, p[2] = 130;
        }
    }
    // Stored as a decoded photo is, scaled to 2364 × 1773 (its noise would make a PNG or JPEG of
    // the full size larger than the 4 MiB a photo file may have).
    es::Picture full{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
        for (int c = 0; c < 3; ++c) full.bytes[i * 3 + c] = rgba[i * 4 + c];
    es::Picture stored = es::resample(full, 3, 2364, 1773);
    return es::SignaturePhoto::from_rgb(stored.width, stored.height, std::move(stored.bytes)).value();
}

const es::SignaturePhoto& photo() {
    static const es::SignaturePhoto p = camera_photo();
    return p;
}

const es::Frame kFrame{468, 661, 1428, 450};

void BM_Detect(benchmark::State& state) {
    (void)photo();  // made once, outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(photo().detect());
    state.counters["width"] = photo().width();
}
BENCHMARK(BM_Detect)->Unit(benchmark::kMillisecond);

void BM_ScanQuick(benchmark::State& state) {
    (void)photo();
    for (auto _ : state) benchmark::DoNotOptimize(photo().scan(kFrame, 50, 900));
}
BENCHMARK(BM_ScanQuick)->Unit(benchmark::kMillisecond);

void BM_ScanFinal(benchmark::State& state) {
    (void)photo();
    for (auto _ : state) benchmark::DoNotOptimize(photo().scan(kFrame, 50, 2400));
}
BENCHMARK(BM_ScanFinal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
