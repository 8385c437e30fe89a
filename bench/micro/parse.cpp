// Lexing and object-parsing throughput on the largest corpus files (corpus perf/), in bytes of
// the file per second.
//   BM_Lex:    the Lexer reads the whole file as a sequence of objects, skipping what fails.
//   BM_Parse:  parse_indirect_in at every "N G obj" header, stream data viewed in place.
//
//   bench_parse [--benchmark_filter=...]   (QV_CORPUS_DIR overrides the corpus folder)

#include "quorvant_cos/parser.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quorvant_cos;

// The header offsets are found once at loading, so BM_Parse times the parsing and not the search
// for headers.
struct File {
    std::string name;
    bytes::SharedBuf image;
    std::vector<std::size_t> headers;
};

std::filesystem::path corpus_dir() {
    if (const char* env = std::getenv("QV_CORPUS_DIR")) return env;
    return QV_CORPUS_DIR;
}

// Loaded once on the first call and unchanged after that, so an index stays tied to the same file
// for registration and for both benchmarks. If the folder cannot be opened, ec takes the error,
// the list stays empty and no benchmark is registered.
const std::vector<File>& files() {
    static const std::vector<File> all = [] {
        std::vector<File> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(corpus_dir() / "perf", ec)) {
            if (e.path().extension() != ".pdf") continue;
            std::ifstream in(e.path(), std::ios::binary);
            // Stream buffer iterators hand over every raw byte; formatted reading would skip
            // whitespace and shift all offsets.
            auto image = std::make_shared<const std::vector<std::uint8_t>>(
                std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::string_view text(reinterpret_cast<const char*>(image->data()), image->size());
            out.push_back({e.path().filename().string(), image, quorvant_cos::parser::object_header_offsets(text)});
        }
        return out;
    }();
    return all;
}

void BM_Lex(benchmark::State& state, std::size_t which) {
    const File& f = files()[which];
    for (auto _ : state) {
        parser::Lexer lx(std::span<const std::uint8_t>(*f.image), 0);
        std::size_t n = 0;
        while (lx.pos < f.image->size()) {
            std::size_t before = lx.pos;
            // Resets the lexer's object count for each value, so that what one value added does
            // not carry over to the next through the whole file.
            lx.objects = 0;
            auto value = lx.object();
            n += value.has_value();
            // A failed read may leave the position where it was. Stepping one byte, say from 120
            // to 121, guarantees that the loop ends.
            if (lx.pos == before) ++lx.pos;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.image->size()));
}

void BM_Parse(benchmark::State& state, std::size_t which) {
    const File& f = files()[which];
    for (auto _ : state) {
        // One instance serves all headers of a pass, and a new one is made for each pass, so no
        // iteration gains from what an earlier one stored.
        parser::EndstreamOffsets ends;
        std::size_t n = 0;
        for (std::size_t at : f.headers) {
            auto r = parser::parse_indirect_in(*f.image, f.image, at, parser::no_length, &ends);
            n += r.has_value();
        }
        benchmark::DoNotOptimize(n);
    }
    // Counts the whole file, including bytes between objects, so the rate can be compared with
    // that of BM_Lex.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.image->size()));
    state.counters["objects"] = static_cast<double>(f.headers.size());
}

// The names depend on the files found, so registration happens while statics are initialised,
// before main runs the benchmarks. As a result all files are read at start-up, whatever the filter
// selects. The constant exists only to run the lambda.
const bool kRegistered = [] {
    for (std::size_t i = 0; i < files().size(); ++i) {
        benchmark::RegisterBenchmark(("BM_Lex/" + files()[i].name).c_str(), BM_Lex, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Parse/" + files()[i].name).c_str(), BM_Parse, i)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
