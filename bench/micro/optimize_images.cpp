// The image pass's two costly steps beside the tools a user would reach for:
//   - Catmull–Rom resampling of a 3000 × 2000 RGB picture to 1500 × 1000, beside
//     `convert -filter Catrom -resize 50%` of the same picture as a PPM file;
//   - baseline JPEG at quality 60 of a 1500 × 1000 RGB picture, beside `cjpeg -quality 60`.
// The peers run as whole processes (reading and writing their files), timed per run; ours are
// the library calls. Each ratio is ours over the peer's; the targets are at most 1 and 1.2.
//
//   bench_optimize_images [--benchmark_filter=...]

#include "quorvant_optimize/images.hpp"

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace images = quorvant_optimize::images;
using Samples = std::vector<std::uint8_t>;

// A photograph-like picture: shading, edges and a little noise.
Samples picture(std::uint32_t w, std::uint32_t h) {
    Samples s(std::size_t{w} * h * 3);
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                double v = 128 + 80 * std::sin(x / (40.0 + c * 7)) * std::cos(y / 55.0) +
                           ((x / 97 + y / 61) % 2) * 30;
                v += static_cast<double>(state >> 29) - 4;
                s[(std::size_t{y} * w + x) * 3 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    return s;
}

std::filesystem::path temp(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("qv-bench-optimize-" + name);
}

void write_ppm(const std::filesystem::path& path, const Samples& s, std::uint32_t w,
               std::uint32_t h) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
}

const Samples& big() {
    static const Samples s = picture(3000, 2000);
    return s;
}
const Samples& mid() {
    static const Samples s = picture(1500, 1000);
    return s;
}

// A peer command as a whole process, timed manually.
void peer(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_ResampleCatmullRom_3000x2000_To_1500x1000(benchmark::State& state) {
    const Samples& in = big();
    for (auto _ : state) {
        auto out = images::resample(in, 3, 3000, 2000, 1500, 1000);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 3000 * 2000);
}
BENCHMARK(BM_ResampleCatmullRom_3000x2000_To_1500x1000)->Unit(benchmark::kMillisecond);

void BM_Peer_ConvertCatrom_Resize50(benchmark::State& state) {
    const auto in = temp("3000x2000.ppm"), out = temp("1500x1000-convert.ppm");
    write_ppm(in, big(), 3000, 2000);
    peer(state, "convert " + in.string() + " -filter Catrom -resize 50% " + out.string());
}
BENCHMARK(BM_Peer_ConvertCatrom_Resize50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JpegQuality60_1500x1000(benchmark::State& state) {
    const Samples& in = mid();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = images::image_stream({}, in, 3, 1500, 1000,
                                        quorvant_optimize::Compression::Kind::Jpeg, 60, false);
        bytes = out ? out->data.size() : 0;
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JpegQuality60_1500x1000)->Unit(benchmark::kMillisecond);

void BM_Peer_Cjpeg_Quality60(benchmark::State& state) {
    const auto in = temp("1500x1000.ppm"), out = temp("1500x1000-cjpeg.jpg");
    write_ppm(in, mid(), 1500, 1000);
    peer(state, "cjpeg -quality 60 -outfile " + out.string() + " " + in.string());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_Peer_Cjpeg_Quality60)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
