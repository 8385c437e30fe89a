// Fuzz entry point for filter chains. The first byte chooses the chain length, mode and limit;
// each filter takes three bytes (filter, predictor, layout); the rest is the encoded data. The
// data is also encoded with the first filter and must decode back to itself.

#include "quorvant_filters/filters.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace quorvant_filters;

Filter pick_filter(std::uint8_t b) {
    static const Filter kFilters[] = {Filter::FlateDecode,     Filter::LZWDecode,
                                      Filter::ASCIIHexDecode,  Filter::ASCII85Decode,
                                      Filter::RunLengthDecode, Filter::DCTDecode};
    return kFilters[b % std::size(kFilters)];
}

Params pick_params(std::uint8_t p, std::uint8_t layout) {
    static const std::int64_t kPredictors[] = {1, 1, 1, 2, 10, 11, 12, 13, 14, 15, 3, -1};
    static const std::int64_t kDepths[] = {1, 2, 4, 8, 16, 3};
    Params params;
    params.predictor = kPredictors[p % std::size(kPredictors)];
    params.early_change = (p >> 4) & 1;
    params.bits_per_component = kDepths[layout % std::size(kDepths)];
    params.colors = 1 + (layout >> 3 & 3);
    params.columns = (layout >> 5) == 7 ? 1'000'000'000'000 : 1 + (layout >> 5) * 3;
    return params;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t head = data[0];
    const std::size_t length = head % 4;
    if (size < 1 + 3 * length) return 0;
    Chain chain;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t* f = data + 1 + 3 * i;
        chain.emplace_back(pick_filter(f[0]), pick_params(f[1], f[2]));
    }
    const ByteView input(data + 1 + 3 * length, size - 1 - 3 * length);
    const std::size_t limit = std::size_t{1} << (8 + (head >> 4)); // 256 B to 8 MiB
    const RunMode mode{.strict = (head & 4) != 0, .counted = (head & 8) != 0};

    const RunResult r = run(chain, input, limit, mode);
    if (r.value && r.value->bytes.size() > limit && !chain.empty()) std::abort();
    if (r.value && r.value->damaged && mode.strict) std::abort();

    if (!chain.empty() && chain.front().first.decodable()) {
        const auto encoded = encode(chain.front().first, chain.front().second, input);
        if (encoded) {
            const Chain one{chain.front()};
            const auto back = decode(one, *encoded, 4 * input.size() + 64);
            if (!back || *back != ByteVec(input.begin(), input.end())) std::abort();
        }
    }
    return 0;
}
