// The Combine tab's model: a frame's range checks of 1,000 staged files, sorting 1,000 by name,
// recording them as an undo step, the parts of a 2,000-page entry flattened, regrouped and put
// back, the folder walk over a 100,000-entry tree beside `find DIR -type f`, and staging 50
// corpus PDFs on the file job beside `qpdf --check` of the same files, with the longest pass
// of the frame while the job runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

#include "quorvant_ui/app/quorvant_app.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = quorvant_ui::workflows::combine_ui::files;
namespace parts = quorvant_ui::workflows::combine_ui::parts;
using quorvant_ui::app::QuorvantApp;

files::CombineFile entry(std::uint64_t id, std::uint64_t pages) {
    files::CombineFile f;
    f.id = f.source = id;
    // Names that need the digit runs: "scan 1.pdf" … in a shuffled order.
    f.name = "scan " + std::to_string((id * 7919) % 1000) + ".pdf";
    f.page_count = pages;
    f.range = "1-" + std::to_string(pages);
    f.bytes = f.file_bytes = std::make_shared<const std::vector<std::uint8_t>>(100, 'x');
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        pages, std::pair<float, float>{612, 792});
    return f;
}

std::unique_ptr<QuorvantApp> app_with(std::size_t n, std::uint64_t pages) {
    auto app = std::make_unique<QuorvantApp>(quorvant_ui::app::FrameServices{});
    for (std::size_t i = 0; i < n; ++i) app->combine_files.push_back(entry(i, pages));
    return app;
}

void BM_CheckedRangeFrame(benchmark::State& state) {
    auto app = app_with(1000, 20);
    for (auto& f : app->combine_files) (void)f.checked_range();
    for (auto _ : state) {
        for (auto& f : app->combine_files) benchmark::DoNotOptimize(f.checked_range());
    }
}
BENCHMARK(BM_CheckedRangeFrame)->Unit(benchmark::kMicrosecond);

void BM_SortByName(benchmark::State& state) {
    auto app = app_with(1000, 3);
    bool up = true;
    for (auto _ : state) {
        app->combine_sort(files::SortKey::Name, up);
        up = !up;
    }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

void BM_Record(benchmark::State& state) {
    auto app = app_with(1000, 3);
    for (auto _ : state) {
        app->combine_record();
        if (app->combine_tab.undo.size() >= 100) app->combine_tab.undo.clear();
    }
}
BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond);

void BM_PartsRoundTrip(benchmark::State& state) {
    auto app = app_with(1, 2000);
    app->combine_files[0].range = "";
    std::uint64_t next = 1;
    for (auto _ : state) {
        auto list = app->combine_parts();
        auto items = parts::items_of(list);
        std::rotate(items.begin(), items.begin() + 1, items.end());
        auto regrouped = parts::parts_of(items, list, [&] { return next++; });
        app->combine_put_parts(std::move(regrouped));
        benchmark::DoNotOptimize(app->combine_files.data());
    }
}
BENCHMARK(BM_PartsRoundTrip)->Unit(benchmark::kMillisecond);

// 100,000 entries: 10,000 folders of nine files each (a third of them acceptable).
const std::string& big_tree() {
    // Never destroyed: the clean-up at exit still reads it.
    static const std::string& dir = *new std::string([] {
        std::string tmpl = (fs::temp_directory_path() / "qv-bench-combine-XXXXXX").string();
        std::string made = ::mkdtemp(tmpl.data());
        for (int d = 0; d < 10000; ++d) {
            const std::string sub = made + "/d" + std::to_string(d / 100) + "/e" + std::to_string(d);
            fs::create_directories(sub);
            for (int i = 0; i < 9; ++i) {
                std::ofstream(sub + "/f" + std::to_string(i) + (i % 3 == 0 ? ".pdf" : ".dat")) << "x";
            }
        }
        std::atexit([] { fs::remove_all(big_tree()); });
        return made;
    }());
    return dir;
}

void BM_FolderWalk(benchmark::State& state) {
    const std::string& root = big_tree();
    for (auto _ : state) benchmark::DoNotOptimize(parts::combinable_in(root, true));
}
BENCHMARK(BM_FolderWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindTypeF(benchmark::State& state) {
    const std::string cmd = "find " + big_tree() + " -type f > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
    }
}
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> corpus_pdfs(std::size_t n) {
    std::vector<std::string> out;
    const char* env = std::getenv("QV_CORPUS_DIR");
    const fs::path dir = fs::path(env ? env : "/work/shared/corpus") / "pdfjs";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".pdf" && e.file_size(ec) < 2'000'000) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    if (out.size() > n) out.resize(n);
    return out;
}

// Stages the files on the real job thread while "frames" poll; reports the ms per file, the
// ratio to `qpdf --check` of the same files and the longest pass.
void BM_StageFifty(benchmark::State& state) {
    const auto paths = corpus_pdfs(50);
    if (paths.size() < 50) {
        state.SkipWithError("fewer than 50 corpus PDFs");
        return;
    }
    double longest_ms = 0, stage_ms = 0, qpdf_ms = 0;
    for (auto _ : state) {
        auto app = std::make_unique<QuorvantApp>(quorvant_ui::app::FrameServices{});
        const auto t0 = std::chrono::steady_clock::now();
        app->services().use_paths(*app, quorvant_ui::app::FilePurpose::Combine, paths);
        while (app->combine_busy()) {
            const auto p0 = std::chrono::steady_clock::now();
            app->poll_file_jobs(nullptr);
            app->poll_combine_walk();
            const double pass = std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - p0).count();
            longest_ms = std::max(longest_ms, pass);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stage_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        const auto q0 = std::chrono::steady_clock::now();
        for (const auto& p : paths) {
            const std::string cmd = "qpdf --check '" + p + "' > /dev/null 2>&1";
            (void)std::system(cmd.c_str());
        }
        qpdf_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - q0)
                       .count();
        if (app->combine_files.size() != paths.size()) state.SkipWithError("not all staged");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ms_per_file"] = stage_ms / runs / 50.0;
    state.counters["qpdf_ms_per_file"] = qpdf_ms / runs / 50.0;
    state.counters["ratio"] = stage_ms / std::max(qpdf_ms, 1e-9);
    state.counters["longest_pass_ms"] = longest_ms;
}
BENCHMARK(BM_StageFifty)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
