// encode → decode round trips with deterministic random data.

#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"

#include "test_util.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>
#include <vector>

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
// A stream's output is zlib's own for its level, whatever the thread compressed before it: the
// same bytes as a stream zlib sets up afresh, for streams of every size made in any order on
// one thread and on a thread of their own.
TEST(RoundTrip, FlateOutputIsZlibsWhateverCameBefore) {
    qv_filters_test::Rng rng(7);
    std::vector<ByteVec> inputs;
    for (std::size_t size : {0, 1, 90, 300, 4'000, 40'000, 70'000, 300'000, 120, 5})
        inputs.push_back(qv_filters_test::sample_data(rng, size));
    // Text that repeats past the end of the window and runs into the end of the stream, where
    // a match search reads beyond the data.
    ByteVec repeating;
    for (int i = 0; i < 5'000; ++i)
        for (char c : fmt::format("BT /Helv 10 Tf 2 4 Td (v{}) Tj ET ", i % 97))
            repeating.push_back(static_cast<std::uint8_t>(c));
    inputs.push_back(repeating);
    inputs.push_back(ByteVec(repeating.begin(), repeating.begin() + 200));
    const auto fresh = [](const ByteVec& input, int level) {
        uLongf size = compressBound(static_cast<uLong>(input.size()));
        ByteVec out(size);
        EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()),
                            level),
                  Z_OK);
        out.resize(size);
        return out;
    };
    const auto check_all = [&] {
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                // Forward, then backward: every input follows a larger and a smaller one.
                const auto& input = round == 0 ? inputs[i] : inputs[inputs.size() - 1 - i];
                for (int level : {1, 6, 9}) {
                    SCOPED_TRACE(fmt::format("round {} input of {} bytes, level {}", round,
                                             input.size(), level));
                    const ByteVec ours = flate::encode(input, level);
                    EXPECT_EQ(ours, fresh(input, level));
                    EXPECT_EQ(flate::decode(ours, input.size() + 1), input);
                }
            }
        }
    };
    check_all();
    std::thread other(check_all);
    other.join();
}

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
