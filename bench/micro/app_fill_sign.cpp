// Fill & Sign: a 4000 × 3000 camera JPEG made a signature picture (`from_bytes`, then the white
// background made transparent) beside djpeg decoding the same file in the same run; the typed
// signature's raster at 920 × 300; and placing each kind of saved item.
//
//   bench_app_fill_sign [--benchmark_filter=...]
//
// BM_PictureFromCameraJpeg against BM_DjpegSameFile is the ratio to report (djpeg's figure
// includes starting the program).

#include "quorvant_create/picture.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this; run() hands it to the child as its environment.
extern char** environ;

namespace {

namespace fs = quorvant_ui::tools::fill_sign;
using quorvant_engine::signature_image::SignatureImage;

// Returns the raw wait status, not an exit code, or -1 if the program could not be started. Zero
// means a normal exit with code 0.
int run(const std::vector<std::string>& argv, const char* in, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With a null `in` the child keeps this process's standard input. `out` has no such case and
    // must be a path.
    if (in) posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    // The spawn call takes non-const pointers, hence the cast. They point into the strings of
    // `argv`, which must outlive the call, and the list has to end with a null.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    // The program is looked up on PATH. Waiting for it to end puts the child's whole run inside
    // the caller's timing.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// A camera-sized JPEG: paper grey with darker strokes, written once by cjpeg.
const std::string& camera_jpeg() {
    // A static local, so the picture is made on the first call and both JPEG benchmarks of a run
    // read the same file.
    static const std::string path = [] {
        const std::string dir = std::filesystem::temp_directory_path() / "qv-bench-fill-sign";
        std::filesystem::create_directories(dir);
        const std::string ppm = dir + "/camera.ppm", jpg = dir + "/camera.jpg";
        constexpr int w = 4000, h = 3000;
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        std::vector<char> row(w * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // A few pen strokes across paper whose light falls off toward one corner.
                const bool ink = y % 500 > 240 && y % 500 < 252 && x > 400 && x < 3600;
                // Paper runs from 240 at the top left to 240 - 6998 / 400 = 223 at the bottom
                // right. Strokes are 40, on rows 241 to 251 of every 500, which makes six of them.
                // Values above 127 may turn negative as char, but the byte written is the same.
                const char v = static_cast<char>(ink ? 40 : 240 - (x + y) / 400);
                row[static_cast<std::size_t>(x) * 3] = row[static_cast<std::size_t>(x) * 3 + 1] = v;
                // Ink gets 60 more in blue, 100 against 40, so strokes are bluish while the paper
                // stays neutral.
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(v + (ink ? 60 : 0));
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
        // Closing flushes the last buffered rows; cjpeg would otherwise read a truncated picture.
        out.close();
        run({"cjpeg", "-quality", "85", ppm}, ppm.c_str(), jpg.c_str());
        return jpg;
    }();
    return path;
}

std::vector<std::uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_PictureFromCameraJpeg(benchmark::State& state) {
    // Read before the loop, so the timing covers decoding and cleaning from memory but no file
    // access.
    const auto bytes = read_all(camera_jpeg());
    for (auto _ : state) {
        auto image = SignatureImage::from_bytes(bytes);
        if (!image) {
            state.SkipWithError(image.error().message().c_str());
            return;
        }
        auto cleaned = image->remove_white_background(245, 35);
        benchmark::DoNotOptimize(cleaned);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PictureFromCameraJpeg)->Unit(benchmark::kMillisecond);

void BM_DjpegSameFile(benchmark::State& state) {
    const std::string& jpg = camera_jpeg();
    // Output goes to /dev/null, so writing the decoded pixels to disk is not part of the figure.
    for (auto _ : state) benchmark::DoNotOptimize(run({"djpeg", "-pnm", jpg}, nullptr, "/dev/null"));
}
BENCHMARK(BM_DjpegSameFile)->Unit(benchmark::kMillisecond);

void BM_ScriptPreview(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fs::script_preview("Ada King Lovelace", 920, 300));
}
BENCHMARK(BM_ScriptPreview)->Unit(benchmark::kMillisecond);

void BM_Place(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(600 * 200 * 4, 0);
    // Sets every fourth byte, the alpha, starting at index 3: the picture is opaque black, not
    // fully transparent.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    // All three items are built before the loop, PNG encoding included, so only placing is timed.
    const fs::SavedSig items[] = {
        fs::SavedSig{fs::SavedSig::Typed{"Ada King Lovelace"}},
        fs::SavedSig{fs::SavedSig::Drawn{{{{0, 0}, {0.2f, 0.3f}, {0.4f, 0.1f}, {0.6f, 0.3f}, {0.9f, 0.2f}}}}},
        fs::SavedSig{fs::SavedSig::Image{
            SignatureImage::from_bytes(quorvant_create::picture::encode_rgba_png(rgba, 600, 200).value()).value()}},
    };
    // The benchmark's argument is the index: 0 typed, 1 drawn, 2 image. Another Arg needs another
    // entry in the list.
    const fs::SavedSig& item = items[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(fs::place(0, 90, {100, 500}, item, false, "Ada"));
}
BENCHMARK(BM_Place)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
