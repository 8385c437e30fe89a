// The signature pad's longest frame while a full scan of a 1428 × 450 frame of a 4000 × 3000
// synthetic photo (stored at 2364 × 1773) runs on its worker: the frame only polls, so no frame
// should wait on the scan. The scans themselves are bench_engine_signature_scan's.
//
//   bench_app_signature_scan [--benchmark_filter=...]

#include "quorvant_engine/signature_scan.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/fill_sign/pad.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

namespace es = quorvant_engine::signature_scan;
namespace fs = quorvant_ui::tools::fill_sign;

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

// The pad on its Scan tab, stepped while a full scan runs on the real worker; the counter is the
// longest frame seen.
void BM_PadFrameDuringFinalScan(benchmark::State& state) {
    fs::SigDraft draft;
    draft.tab = fs::SigTab::Photo;
    draft.scan = fs::scan::ScanDraft::make(photo(), kFrame);
    fs::pad::PadSlots slots;
    quorvant_toolkit::Harness h(
        [&](quorvant_toolkit::Ui& ui) {
            (void)fs::pad::signature_pad(ui, quorvant_ui::theme::Tokens::light(), draft, slots, {});
        },
        {600, 800});
    h.run(2);  // the photo's texture is made once, before the timing
    double longest = 0;
    for (auto _ : state) {
        draft.scan->rescan_in_background(draft.image, true, {});
        while (draft.scan->running()) {
            const auto start = std::chrono::steady_clock::now();
            h.step();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_PadFrameDuringFinalScan)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
