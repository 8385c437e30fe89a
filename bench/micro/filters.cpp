// Inflate throughput on the FlateDecode streams of the largest corpus files (corpus perf/).
// Streams are found by a plain scan for "stream" … "endstream" after a dictionary naming
// /FlateDecode, so the benchmark needs no object parser; streams that do not inflate cleanly
// are left out. Throughput counts decoded bytes.
//
//   bench_filters [--benchmark_filter=...]   (QV_CORPUS_DIR overrides the corpus folder)

#include "quorvant_filters/filters.hpp"

#include "quorvant_filters/flate.hpp"

#include <zlib.h>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quorvant_filters::ByteVec;

struct Corpus {
    std::string name;
    std::vector<ByteVec> streams;
    std::vector<std::size_t> sizes; // decoded size of each stream
    std::size_t decoded_bytes = 0;
};

std::filesystem::path corpus_dir() {
    if (const char* env = std::getenv("QV_CORPUS_DIR")) return env;
    return QV_CORPUS_DIR;
}

std::vector<ByteVec> flate_streams(const std::string& file, std::size_t& decoded_bytes,
                                   std::vector<std::size_t>& sizes) {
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
            sizes.push_back(decoded->size());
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
            c.streams = flate_streams((corpus_dir() / name).string(), c.decoded_bytes, c.sizes);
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

// Reference: zlib alone into a buffer of the known decoded size, with no limit checks and no
// buffer growth. The gap to BM_Inflate is what the bounded, growing output costs.
void BM_ZlibKnownSize(benchmark::State& state) {
    const auto& all = corpora();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= all.size()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    const Corpus& c = all[index];
    std::vector<std::uint8_t> out(*std::max_element(c.sizes.begin(), c.sizes.end()) + 1);
    for (auto _ : state) {
        for (const ByteVec& s : c.streams) {
            z_stream z{};
            inflateInit(&z);
            z.next_in = const_cast<Bytef*>(s.data()); // NOLINT: zlib does not write input
            z.avail_in = static_cast<uInt>(s.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
            inflateEnd(&z);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(c.decoded_bytes));
}
BENCHMARK(BM_ZlibKnownSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
