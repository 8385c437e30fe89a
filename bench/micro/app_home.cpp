// The home screen: one scan of a pinned folder of 20,000 entries (2,000 of them PDFs) beside
// the shell pipeline that lists the same newest 100 files, and a frame of the home screen with
// eight pinned folders of 100 files each, all expanded, and 100 recent files.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/home/folders_ui.hpp"

namespace {

namespace fs = std::filesystem;
namespace fu = quorvant_ui::home::folders_ui;

// A folder made once per run: 18,000 other files and 2,000 PDFs with distinct times.
const std::string& big_folder() {
    static const std::string dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "qv-bench-home-XXXXXX").string();
        std::string made = ::mkdtemp(tmpl.data());
        for (int i = 0; i < 20000; ++i) {
            const bool pdf = i % 10 == 0;
            const std::string path = made + "/entry-" + std::to_string(i) + (pdf ? ".pdf" : ".txt");
            std::ofstream(path) << "x";
            if (pdf) {
                const timespec times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
            }
        }
        std::atexit([] { fs::remove_all(big_folder()); });
        return made;
    }();
    return dir;
}

void BM_ListPinnedFolder(benchmark::State& state) {
    const std::string& dir = big_folder();
    for (auto _ : state) {
        auto l = fu::list(dir);
        benchmark::DoNotOptimize(l);
        if (l.total != 2000) state.SkipWithError("the scan found the wrong number of PDFs");
    }
}
BENCHMARK(BM_ListPinnedFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same listing by find, sort and head (a process pipeline: wall time).
void BM_FindSortHead(benchmark::State& state) {
    const std::string cmd = "find '" + big_folder() +
                            "' -maxdepth 1 -iname '*.pdf' -printf '%T@ %p\\n' | sort -rn | "
                            "head -100 > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("the pipeline failed");
    }
}
BENCHMARK(BM_FindSortHead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HomeFrame(benchmark::State& state) {
    auto owned = std::make_unique<quorvant_ui::app::QuorvantApp>();
    auto* app = owned.get();
    for (int f = 0; f < 8; ++f) {
        const std::string folder = "/data/folder-" + std::to_string(f);
        app->pinned_folders.push_back(folder);
        app->expanded_folders.push_back(folder);
        fu::FolderListing l{folder, {}, 150, false};
        for (int i = 0; i < 100; ++i) {
            const std::string name = "scan-" + std::to_string(i) + ".pdf";
            l.files.push_back({name, folder + "/" + name,
                               fu::FileTime{1700000000 + i, 0}, 1000u * static_cast<unsigned>(i)});
        }
        app->folder_listings.push_back(std::move(l));
    }
    for (int i = 0; i < 100; ++i) {
        const std::string name = "report-" + std::to_string(i) + ".pdf";
        app->recent.push_back({name, "/data/recent/" + name, static_cast<std::uint64_t>(i), 5000});
    }
    // The listings stay as they are: no rescan starts.
    app->start_folder_scan = [](std::function<void()>) { return false; };
    quorvant_toolkit::Harness h(std::move(owned), {1440, 920});
    h.run(10);
    for (auto _ : state) {
        const auto& out = h.step();
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
