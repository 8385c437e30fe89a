// Inflate throughput on the FlateDecode streams of the largest corpus files (corpus perf/).
// Streams are found by a plain scan for "stream" … "endstream" after a dictionary naming
// /FlateDecode, so the benchmark needs no object parser; streams that do not inflate cleanly
// are left out. Throughput counts decoded bytes.
//
//   bench_filters [--benchmark_filter=...]   (QV_CORPUS_DIR overrides the corpus folder)

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"

namespace {

using quorvant_filters::ByteVec;

struct Corpus {
    std::string name;
    std::vector<ByteVec> streams;
    std::size_t decoded_bytes = 0;
};

std::filesystem::path corpus_dir() {
    if (const char* env = std::getenv("QV_CORPUS_DIR")) return env;
    return QV_CORPUS_DIR;
}

std::vector<ByteVec> flate_streams(const std::string& file, std::size_t& decoded_bytes) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<ByteVec> out;
    std::size_t pos = 0;
    while ((pos = bytes.find("stream", pos)) != std::string::npos) {
        const std::size_t keyword = pos;
        pos += 6;
        if (keyword >= 3 && bytes.compare(keyword - 3, 3, "end") == 0) continue;
        const std::size_t dict_end = bytes.rfind(">>", keyword);
        const std::size_t dict_start = bytes.rfind(" obj", keyword);
        if (dict_end == std::string::npos || dict_start == std::string::npos ||
            dict_start > dict_end) {
            continue;
        }
        const std::string_view dict(bytes.data() + dict_start, dict_end - dict_start);
        if (dict.find("/FlateDecode") == std::string_view::npos) continue;
        std::size_t data = pos;
        if (data < bytes.size() && bytes[data] == '\r') ++data;
        if (data < bytes.size() && bytes[data] == '\n') ++data;
        const std::size_t end = bytes.find("endstream", data);
        if (end == std::string::npos) break;
        ByteVec s(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end));
        const auto decoded = quorvant_filters::flate::decode(s, std::size_t{1} << 30);
        if (decoded) {
            decoded_bytes += decoded->size();
            out.push_back(std::move(s));
        }
        pos = end + 9;
    }
    return out;
}

const std::vector<Corpus>& corpora() {
    static const std::vector<Corpus> all = [] {
        std::vector<Corpus> v;
        for (const char* name : {"perf/pdf-spec-1-100.pdf", "perf/abuild-manual-1-100.pdf"}) {
            Corpus c;
            c.name = name;
            c.streams = flate_streams((corpus_dir() / name).string(), c.decoded_bytes);
            if (!c.streams.empty()) v.push_back(std::move(c));
        }
        return v;
    }();
    return all;
}

void BM_Inflate(benchmark::State& state) {
    const auto& all = corpora();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= all.size()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    const Corpus& c = all[index];
    state.SetLabel(fmt::format("{} ({} streams)", c.name, c.streams.size()));
    for (auto _ : state) {
        for (const ByteVec& s : c.streams) {
            auto r = quorvant_filters::flate::decode(s, std::size_t{1} << 30);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.decoded_bytes));
}
BENCHMARK(BM_Inflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
