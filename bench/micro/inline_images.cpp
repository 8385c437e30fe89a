// Tokenizing content full of inline images, with the tokenizer's own rules alone and with the
// rasteriser's content lexer deciding where each image ends. The content is generated: 200
// small images (deflated 16 x 16 grey, and unfiltered 8 x 8 RGB) between ordinary operators.
// Throughput counts the content bytes.
//
//   bench_inline_images [--benchmark_filter=...]

#include "quorvant_content/inline_image.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_render/content_lexer.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> content() {
    std::string pixels(256, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>(i * 7);
    uLongf size = compressBound(256);
    std::string flate(size, '\0');
    compress(reinterpret_cast<Bytef*>(flate.data()), &size,
             reinterpret_cast<const Bytef*>(pixels.data()), 256);
    flate.resize(size);
    const std::string rgb(192, 'x');
    std::string out;
    for (int i = 0; i < 100; ++i) {
        out += "q 16 0 0 16 10 10 cm BI /W 16 /H 16 /BPC 8 /CS /G /F /Fl ID " + flate +
               "\nEI Q\n0 0 1 rg 10 10 100 100 re f\n";
        out += "q 8 0 0 8 50 50 cm BI /W 8 /H 8 /BPC 8 /CS /RGB ID " + rgb + "\nEI Q\n";
    }
    return {out.begin(), out.end()};
}

void tokenize(benchmark::State& state, const quorvant_content::ContentLexer* lexer) {
    const auto bytes = content();
    quorvant_content::set_content_lexer(lexer);
    for (auto _ : state) {
        auto parsed = quorvant_content::parse_pieces(bytes, {});
        benchmark::DoNotOptimize(parsed);
    }
    quorvant_content::set_content_lexer(nullptr);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_OwnRules(benchmark::State& state) { tokenize(state, nullptr); }
void BM_RasteriserLexer(benchmark::State& state) {
    tokenize(state, &quorvant_render::rasteriser_content_lexer());
}

BENCHMARK(BM_OwnRules);
BENCHMARK(BM_RasteriserLexer);

}  // namespace

BENCHMARK_MAIN();
