// The organize view of a long file on the headless harness with the real render pool: the time
// from "page.organize" to every thumbnail wholly in view drawn from a picture of its own size.
// The file is QV_ORGANIZE_FILE, else the corpus's pdfjs/freeculture.pdf. The harness's clock
// is its own (a 60th of a second a pass); the time measured is the wall clock's.

#include <benchmark/benchmark.h>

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

std::string organize_file() {
    if (const char* f = std::getenv("QV_ORGANIZE_FILE")) return f;
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/pdfjs/freeculture.pdf";
#else
    return "../shared/corpus/pdfjs/freeculture.pdf";
#endif
}

// The cells wholly inside the grid, or -1 while one of them has no grid picture yet (grid
// pictures are made at the width the cell asked for).
int sharp_cells(const QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return -1;
    const auto& v = app.docs[*app.active];
    if (!v.organize || v.grid_cells.empty()) return -1;
    int whole = 0;
    for (const auto& [page, rect] : v.grid_cells) {
        if (!v.grid_area.contains(rect.min) || !v.grid_area.contains(rect.max)) continue;
        const auto p = static_cast<std::uint32_t>(page);
        const auto it = v.render.grid_thumbs.lower_bound({p, 0});
        if (it == v.render.grid_thumbs.end() || it->first.first != p) return -1;
        ++whole;
    }
    return whole > 0 ? whole : -1;
}

void BM_OrganizeThumbnailsSharp(benchmark::State& state) {
    const std::string file = organize_file();
    if (!std::filesystem::exists(file)) {
        state.SkipWithError(("no file " + file).c_str());
        return;
    }
    double sharp_ms = 0;
    int cells = 0, passes = 0;
    for (auto _ : state) {
        auto owned = std::make_unique<QuorvantApp>();
        QuorvantApp* app = owned.get();
        qt::Harness h(std::move(owned), {1440, 920});
        h.run(3);
        app->open_path_then(file, std::nullopt);
        for (int i = 0; i < 20000 && app->docs.empty(); ++i) {
            h.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (app->docs.empty()) {
            state.SkipWithError(app->toast.value_or("the file did not open").c_str());
            return;
        }
        h.run(30);  // the first page view settles
        const auto start = Clock::now();
        if (!app->execute("page.organize")) {
            state.SkipWithError("page.organize did not run");
            return;
        }
        passes = 0;
        cells = -1;
        while (Clock::now() - start < std::chrono::seconds(60)) {
            h.step();
            ++passes;
            cells = sharp_cells(*app);
            if (cells > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sharp_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (cells <= 0) {
            state.SkipWithError("the thumbnails in view never came");
            return;
        }
        state.SetIterationTime(sharp_ms / 1000.0);
    }
    state.counters["sharp_ms"] = sharp_ms;
    state.counters["cells"] = cells;
    state.counters["passes"] = passes;
}
BENCHMARK(BM_OrganizeThumbnailsSharp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
