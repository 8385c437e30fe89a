// The first drawing of a screenful of icons: 240 of the bundled SVG icons asked for in one
// pass at 20 points and drawn at the end of it, as a window's first frame draws them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;

std::vector<qt::ImageSource> icons(std::size_t n) {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(QV_ICON_DIR, ec))
        if (e.path().extension() == ".svg") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    if (paths.size() > n) paths.resize(n);
    std::vector<qt::ImageSource> out;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        out.push_back({"icons://" + p.filename().string(), std::move(bytes)});
    }
    return out;
}

void BM_FirstPassOfIcons(benchmark::State& state) {
    const auto sources = icons(240);
    if (sources.empty()) {
        state.SkipWithError("no bundled icons");
        return;
    }
    for (auto _ : state) {
        qt::TextureManager textures;
        qt::ImageCache cache(textures);
        for (const auto& s : sources) benchmark::DoNotOptimize(cache.get_deferred(s, 20, 20));
        cache.finish_pending();
        benchmark::DoNotOptimize(textures.take_delta());
    }
    state.counters["icons"] = static_cast<double>(sources.size());
}
BENCHMARK(BM_FirstPassOfIcons)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
