// encode → decode round trips with deterministic random data.

#include "quorvant_filters/filters.hpp"

#include "test_util.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace roundtrip_test {

namespace {

using namespace quorvant_filters;

TEST(RoundTrip, EachFilterPredictorAndDepth) {
    qv_filters_test::Rng rng(1);
    const Filter plain_filters[] = {Filter::ASCIIHexDecode, Filter::ASCII85Decode,
                                    Filter::RunLengthDecode};
    for (const Filter& f : plain_filters) {
        for (std::size_t size : {0, 1, 2, 3, 4, 5, 127, 128, 129, 4000}) {
            SCOPED_TRACE(fmt::format("{} size {}", f.name(), size));
            const ByteVec data = qv_filters_test::sample_data(rng, size);
            const auto encoded = encode(f, {}, data);
            ASSERT_TRUE(encoded);
            EXPECT_EQ(decode(Chain{{f, {}}}, *encoded, size), data);
        }
    }
    for (const Filter& f : {Filter::FlateDecode, Filter::LZWDecode}) {
        for (std::int64_t p : {1, 2, 10, 11, 12, 13, 14, 15}) {
            for (std::int64_t bpc : {1, 2, 4, 8, 16}) {
                for (std::int64_t early : {0, 1}) {
                    const Params params{.predictor = p,
                                        .colors = static_cast<std::int64_t>(1 + rng.below(4)),
                                        .bits_per_component = bpc,
                                        .columns = static_cast<std::int64_t>(1 + rng.below(40)),
                                        .early_change = early};
                    SCOPED_TRACE(fmt::format("{} predictor {} bpc {} colors {} columns {} early {}",
                                             f.name(), p, bpc, params.colors, params.columns,
                                             early));
                    const ByteVec data = qv_filters_test::sample_data(rng, rng.below(20000));
                    const auto encoded = encode(f, params, data);
                    ASSERT_TRUE(encoded);
                    // The limit applies to the step output, type bytes of PNG rows included.
                    EXPECT_EQ(decode(Chain{{f, params}}, *encoded, 2 * data.size()), data);
                }
            }
        }
    }
}

// Chains of up to four filters, encoded last filter first.
TEST(RoundTrip, Chains) {
    qv_filters_test::Rng rng(99);
    const Filter all[] = {Filter::FlateDecode, Filter::LZWDecode, Filter::ASCIIHexDecode,
                          Filter::ASCII85Decode, Filter::RunLengthDecode};
    for (int round = 0; round < 60; ++round) {
        Chain chain;
        const std::size_t length = 1 + rng.below(4);
        for (std::size_t i = 0; i < length; ++i) {
            Params params;
            if (rng.below(2) == 0) params.predictor = 10 + static_cast<std::int64_t>(rng.below(6));
            params.columns = static_cast<std::int64_t>(1 + rng.below(30));
            chain.emplace_back(all[rng.below(std::size(all))], params);
        }
        std::string names;
        for (const auto& [f, p] : chain)
            names += fmt::format("{}({}) ", f.name(), p.predictor);
        SCOPED_TRACE(names);
        const ByteVec data = qv_filters_test::sample_data(rng, rng.below(5000));
        ByteVec encoded = data;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto step = encode(it->first, it->second, encoded);
            ASSERT_TRUE(step);
            encoded = std::move(*step);
        }
        for (bool counted : {false, true}) {
            const RunResult r = run(chain, encoded, 1u << 26, {.strict = true, .counted = counted});
            ASSERT_TRUE(r.value) << r.value.error().message();
            EXPECT_EQ(r.value->bytes, data);
            EXPECT_FALSE(r.value->damaged);
        }
    }
}

} // namespace

}  // namespace roundtrip_test
