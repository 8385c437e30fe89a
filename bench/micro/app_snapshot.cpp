// The area snapshot of a 1,440 × 920 pixel area (at 100 % the whole page, which is smaller) of
// page 10 of pdf-spec-1-100.pdf at 100 % and 800 % on a one-pixel-per-point display: the renderer opened over the document's
// bytes, the tile rendered, unpremultiplied, encoded as PNG and handed to the (in-memory)
// clipboard, all on the calling thread as the frame runs it; beside it the render alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

namespace qt = quorvant_toolkit;

std::string reference_bytes() {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    std::ifstream in(std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / "perf/pdf-spec-1-100.pdf",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct App {
    std::unique_ptr<quorvant_ui::app::QuorvantApp> app =
        std::make_unique<quorvant_ui::app::QuorvantApp>(quorvant_ui::app::FrameServices{});
    qt::Harness harness{[](qt::Ui&) {}};
    bool ok = false;

    App() {
        harness.ctx().set_clipboard(qt::make_fake_clipboard());
        app->ctx = &harness.ctx();
        const std::string bytes = reference_bytes();
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto prepared = app->session.prepare_open("reference.pdf", std::nullopt, buf, std::nullopt);
        if (!prepared) return;
        ok = static_cast<bool>(
            app->finish_open("reference.pdf", std::nullopt, bytes.size(), std::move(*prepared), true));
    }
};

void BM_Snapshot(benchmark::State& state) {
    App a;
    if (!a.ok || a.app->docs.empty()) return state.SkipWithError("corpus");
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    a.app->docs[0].zoom = zoom;
    // 1,440 × 920 pixels of the page at this zoom, within the page.
    const std::array<float, 4> rect{0, 0, std::min(1440 / zoom, 612.0f), std::min(920 / zoom, 792.0f)};
    for (auto _ : state) {
        auto shot = a.app->snapshot(0, 9, rect);
        if (!shot) return state.SkipWithError(shot.error().c_str());
        benchmark::DoNotOptimize(shot);
    }
}
BENCHMARK(BM_Snapshot)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tile rendered alone, for where the time goes.
void BM_SnapshotRenderOnly(benchmark::State& state) {
    const std::string bytes = reference_bytes();
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const float s = static_cast<float>(state.range(0)) / 100.0f;
    for (auto _ : state) {
        quorvant_render::raster::PageRenderer r(buf, {});
        quorvant_render::raster::RenderRequest req;
        req.page_index = 9;
        req.scale = s;
        req.tile = quorvant_render::raster::Tile{0, 0, s > 1 ? 1440u : 612u, s > 1 ? 920u : 792u};
        auto out = r.render(req);
        if (out.error) return state.SkipWithError(out.error->c_str());
        benchmark::DoNotOptimize(out.pixels.data());
    }
}
BENCHMARK(BM_SnapshotRenderOnly)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
