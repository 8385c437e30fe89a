// Straightening a photographed page: corner finding on a 12-megapixel photo, the perspective
// warp to a 40-megapixel sheet beside OpenCV's cv::warpPerspective (bilinear, on the same photo
// and the same transform), and the clean-up in Colour at level 60 on 40 megapixels.
//
//   bench_camera_image [--benchmark_filter=...]
//
// The warp's figure is the ratio of BM_Warp40MP to BM_OpenCvWarp40MP in one run.

#include "quorvant_engine/camera.hpp"
#include "quorvant_engine/camera_clean.hpp"
#include "quorvant_engine/camera_edges.hpp"
#include "quorvant_geom/perspective.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#ifdef QV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using quorvant_geom::perspective::Point;
using quorvant_geom::perspective::Quad;

struct Photo {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Quad sheet;
};

bool inside(const Quad& q, double x, double y) {
    for (std::size_t k = 0; k < 4; ++k) {
        const Point a = q[k], b = q[(k + 1) % 4];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
    }
    return true;
}

// A dark, noisy table with a turned, perspective-skewed sheet of lit paper on it that carries
// lines of dark text.
Photo photo(std::uint32_t w, std::uint32_t h, const Quad& sheet) {
    Photo p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4), sheet};
    std::uint32_t seed = 7;
    const double line_pitch = h / 60.0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) % 13) - 6;
            int v = 45 + noise;
            if (inside(sheet, x + 0.5, y + 0.5)) {
                v = 235 - static_cast<int>(40.0 * (x + y) / (w + h)) + noise;
                // Lines of "letters": thin strokes covering a quarter of each line.
                const double row = std::fmod(y + 0.06 * x, line_pitch);
                if (row < line_pitch * 0.3 && x % 12 < 3 && (x / 40) % 6 != 0) v = 40 + noise;
            }
            std::uint8_t* px = p.rgba.data() + (std::size_t{y} * w + x) * 4;
            px[0] = static_cast<std::uint8_t>(v);
            px[1] = static_cast<std::uint8_t>(v);
            px[2] = static_cast<std::uint8_t>(v - 4);
            px[3] = 255;
        }
    }
    return p;
}

const Photo& twelve_megapixels() {
    static const Photo p =
        photo(4000, 3000, {{{520, 380}, {3380, 210}, {3560, 2700}, {400, 2820}}});
    return p;
}

// A 48-megapixel photo whose sheet straightens to more than 40 megapixels, so the warp
// produces the capped 40,000,000.
const Photo& forty_megapixel_sheet() {
    static const Photo p =
        photo(8000, 6000, {{{200, 150}, {7850, 250}, {7800, 5900}, {150, 5850}}});
    return p;
}

void BM_DetectDocument12MP(benchmark::State& state) {
    const Photo& p = twelve_megapixels();
    for (auto _ : state) {
        auto corners = quorvant_engine::camera_edges::detect_document(p.rgba, p.width, p.height);
        benchmark::DoNotOptimize(corners);
        bool near = corners.has_value();
        for (std::size_t k = 0; near && k < 4; ++k)
            near = std::hypot((*corners)[k].x - p.sheet[k].x, (*corners)[k].y - p.sheet[k].y) < 20;
        if (!near) {
            state.SkipWithError("the sheet was not found");
            break;
        }
    }
}
BENCHMARK(BM_DetectDocument12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Warp40MP(benchmark::State& state) {
    const Photo& p = forty_megapixel_sheet();
    for (auto _ : state) {
        auto flat = quorvant_engine::camera::warp(p.rgba, p.width, p.height, p.sheet);
        if (!flat) state.SkipWithError("warp failed");
        benchmark::DoNotOptimize(flat);
        state.counters["pixels"] = flat ? static_cast<double>(flat->width) * flat->height : 0;
    }
}
BENCHMARK(BM_Warp40MP)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QV_HAVE_OPENCV
// The same output size and the same transform, moved from pixel centres to OpenCV's pixel
// indices; bilinear over all four channels with a white border (without our composite over
// white, which the opaque photo would not change).
void BM_OpenCvWarp40MP(benchmark::State& state) {
    const Photo& p = forty_megapixel_sheet();
    const auto flat = quorvant_engine::camera::warp(p.rgba, p.width, p.height, p.sheet);
    if (!flat) {
        state.SkipWithError("warp failed");
        return;
    }
    const double W = flat->width, H = flat->height;
    const auto hom = quorvant_geom::perspective::Homography::from_points(
        {{{0, 0}, {W, 0}, {W, H}, {0, H}}}, p.sheet);
    const auto& h = hom->h;
    // T(-0.5) * H * T(+0.5)
    cv::Matx33d m(h[0] - 0.5 * h[6], h[1] - 0.5 * h[7], 0.5 * (h[0] + h[1]) + h[2] - 0.5 * (0.5 * (h[6] + h[7]) + h[8]),
                  h[3] - 0.5 * h[6], h[4] - 0.5 * h[7], 0.5 * (h[3] + h[4]) + h[5] - 0.5 * (0.5 * (h[6] + h[7]) + h[8]),
                  h[6], h[7], 0.5 * (h[6] + h[7]) + h[8]);
    const cv::Mat src(static_cast<int>(p.height), static_cast<int>(p.width), CV_8UC4,
                      const_cast<std::uint8_t*>(p.rgba.data()));
    cv::Mat dst;
    for (auto _ : state) {
        cv::warpPerspective(src, dst, m, cv::Size(static_cast<int>(W), static_cast<int>(H)),
                            cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                            cv::Scalar(255, 255, 255, 255));
        benchmark::DoNotOptimize(dst.data);
    }
    state.counters["threads"] = cv::getNumThreads();
    // The two warps agree up to OpenCV's fixed-point weights.
    std::size_t off = 0;
    for (std::size_t i = 0; i < flat->pixels.size() / 3; i += 9973) {
        for (std::size_t k = 0; k < 3; ++k)
            off += std::abs(int{flat->pixels[i * 3 + k]} - int{dst.data[i * 4 + k]}) > 2;
    }
    state.counters["samples_off_by_3+"] = static_cast<double>(off);
}
BENCHMARK(BM_OpenCvWarp40MP)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A lit page of 7072 x 5656 pixels (40.0 megapixels): paper under a gradient, lines of text.
const std::vector<std::uint8_t>& forty_megapixel_page() {
    static const std::vector<std::uint8_t> px = [] {
        constexpr std::uint32_t w = 7072, h = 5656;
        std::vector<std::uint8_t> out(std::size_t{w} * h * 3);
        std::uint32_t seed = 3;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>((seed >> 24) % 9) - 4;
                int v = 225 - static_cast<int>(70.0 * (x + y) / (w + h)) + noise;
                if (y % 96 < 30 && (x / 41) % 6 != 0 && x > 400 && x < w - 400) v = 35 + noise;
                std::uint8_t* p = out.data() + (std::size_t{y} * w + x) * 3;
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v - 3);
                p[2] = static_cast<std::uint8_t>(v - 10);
            }
        }
        return out;
    }();
    return px;
}

void BM_CleanColour60At40MP(benchmark::State& state) {
    const auto& px = forty_megapixel_page();
    namespace cc = quorvant_engine::camera_clean;
    for (auto _ : state) {
        auto out = cc::apply(px, 7072, 5656, cc::CleanMode::Colour, 60);
        if (!out) state.SkipWithError("clean-up failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CleanColour60At40MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
