// Image extraction over every page of two corpus files, beside pdfimages writing the same
// images to a temporary folder as PNG (-png) and as stored JPEG where it can (-j). Compare the
// ExtractImages time with PdfimagesPng's for the same file: the aim is not to be slower.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/extract.hpp"

namespace {

namespace fs = std::filesystem;
using quorvant_cos::document::Document;

const char* const kFiles[] = {"pdfjs/tracemonkey.pdf", "pdfjs/freeculture.pdf"};

fs::path corpus_file(int which) {
    const char* corpus = std::getenv("QV_CORPUS_DIR");
    return fs::path(corpus ? corpus : QV_CORPUS_DIR) / kFiles[which];
}

void ExtractImages(benchmark::State& state) {
    const fs::path path = corpus_file(static_cast<int>(state.range(0)));
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("the file does not open");
        return;
    }
    std::vector<std::uint64_t> pages(100000);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    std::size_t written = 0;
    for (auto _ : state) {
        // A fresh copy each time: the document's decoded-object cache is not carried over.
        const Document fresh = *Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        written = 0;
        quorvant_create::extract::extract_images(
            fresh, pages, 0,
            quorvant_create::extract::Visitor{[&](quorvant_create::extract::ExtractedImage&& e) { written += e.data.size(); },
                                              {}});
        benchmark::DoNotOptimize(written);
    }
    state.counters["bytes_out"] = static_cast<double>(written);
    state.SetLabel(kFiles[state.range(0)]);
}

void pdfimages(benchmark::State& state, const char* mode) {
    const fs::path path = corpus_file(static_cast<int>(state.range(0)));
    const fs::path dir = fs::temp_directory_path() / ("qv-bench-pdfimages-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command =
        std::string("pdfimages ") + mode + " '" + path.string() + "' '" + (dir / "i").string() + "' 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("pdfimages failed");
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    state.SetLabel(kFiles[state.range(0)]);
}

void PdfimagesPng(benchmark::State& state) { pdfimages(state, "-png"); }
void PdfimagesJ(benchmark::State& state) { pdfimages(state, "-j"); }

}  // namespace

BENCHMARK(ExtractImages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PdfimagesPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PdfimagesJ)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
