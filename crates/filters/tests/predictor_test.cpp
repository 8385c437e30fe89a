// Predictor vectors, parameter checks and round trips.

#include "quorvant_filters/predictor.hpp"

#include "test_util.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace predictor_test {

namespace {

using namespace quorvant_filters;
using qv_filters_test::hex;
using qv_filters_test::to_hex;

// The expected bytes are written by hand rather than produced by predictor::encode, so a mistake
// made alike in both directions still shows here, where a round trip would hide it.
TEST(Predictor, DecodeVectors) {
    struct Row {
        const char* name;
        Params params;
        ByteVec input;
        ByteVec output;    // full, or partial on failure
        std::string error; // detail text; empty: success
    };
    // PNG rows lead with a type byte: 3 one-byte columns take 4 input bytes and give 3. In "png
    // average", the last byte is 10 plus half the sum of left 18 and above 18, so 28 (all hex).
    // TIFF rows have no type byte and add the sample to the left, modulo the sample size. In "tiff
    // 4-bit wraps", F then F+1=0 then 0+1=1 fill three nibbles, and the fourth is padding that
    // passes through, giving F0 10.
    const Row rows[] = {
        {"png up",
         {.predictor = 12, .columns = 3},
         hex("02 01 02 03 02 01 01 01"),
         hex("01 02 03 02 03 04"),
         ""},
        {"png 10 reads the type bytes too",
         {.predictor = 10, .columns = 3},
         hex("02 01 02 03 02 01 01 01"),
         hex("01 02 03 02 03 04"),
         ""},
        {"png 15 alike",
         {.predictor = 15, .columns = 3},
         hex("02 01 02 03 02 01 01 01"),
         hex("01 02 03 02 03 04"),
         ""},
        {"png sub rgb",
         {.predictor = 11, .colors = 3, .columns = 2},
         hex("01 10 20 30 01 02 03"),
         hex("10 20 30 11 22 33"),
         ""},
        {"png average",
         {.predictor = 13, .columns = 2},
         hex("03 10 10 03 10 10"),
         hex("10 18 18 28"),
         ""},
        {"png paeth",
         {.predictor = 14, .columns = 2},
         hex("04 10 10 04 01 01"),
         hex("10 20 11 21"),
         ""},
        {"png short last row",
         {.predictor = 12, .columns = 3},
         hex("00 01 02 03 02 05"),
         hex("01 02 03 06"),
         ""},
        {"png bad type",
         {.predictor = 12, .columns = 2},
         hex("00 01 02 05 03 04"),
         hex("01 02"),
         "invalid PNG filter type 5"},
        {"png 16-bit sub",
         {.predictor = 11, .bits_per_component = 16, .columns = 2},
         hex("01 01 02 01 01"),
         hex("01 02 02 03"),
         ""},
        {"tiff rgb",
         {.predictor = 2, .colors = 3, .columns = 2},
         hex("01 02 03 01 01 01"),
         hex("01 02 03 02 03 04"),
         ""},
        {"tiff 16-bit carry",
         {.predictor = 2, .bits_per_component = 16, .columns = 2},
         hex("00 FF 00 01"),
         hex("00 FF 01 00"),
         ""},
        {"tiff 1-bit",
         {.predictor = 2, .bits_per_component = 1, .columns = 8},
         hex("80"),
         hex("FF"),
         ""},
        {"tiff 4-bit wraps",
         {.predictor = 2, .bits_per_component = 4, .columns = 3},
         hex("F1 10 F1 10"),
         hex("F0 10 F0 10"),
         ""},
        {"tiff partial sample kept",
         {.predictor = 2, .bits_per_component = 16, .columns = 4},
         hex("00 01 00 01 07"),
         hex("00 01 00 02 07"),
         ""},
        {"bad predictor", {.predictor = 3}, hex("01"), {}, "invalid Predictor 3"},
        {"negative predictor", {.predictor = -1}, hex("01"), {}, "invalid Predictor -1"},
        {"colors 0", {.predictor = 12, .colors = 0}, hex("00 01"), {}, "invalid Colors 0"},
        {"colors 256", {.predictor = 2, .colors = 256}, hex("00 01"), {}, "invalid Colors 256"},
        {"bpc 3",
         {.predictor = 12, .bits_per_component = 3},
         hex("00"),
         {},
         "invalid BitsPerComponent 3"},
        {"bpc 32",
         {.predictor = 12, .bits_per_component = 32},
         hex("00"),
         {},
         "invalid BitsPerComponent 32"},
        {"columns 0", {.predictor = 12, .columns = 0}, hex("00"), {}, "invalid Columns 0"},
        {"columns too large",
         {.predictor = 12, .colors = 255, .bits_per_component = 16, .columns = 4611686018427387904},
         hex("00"),
         {},
         "Columns 4611686018427387904 too large"},
        // A huge but valid row size must cost no more memory than the data.
        {"columns huge",
         {.predictor = 12, .colors = 1, .bits_per_component = 8, .columns = 1152921504606846976},
         hex("01 01 01 01"),
         hex("01 02 03"),
         ""},
        {"tiff huge columns",
         {.predictor = 2, .colors = 1, .bits_per_component = 8, .columns = 1152921504606846976},
         hex("01 01 01"),
         hex("01 02 03"),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The filter name passed here is expected back inside the error, which is why the failure
        // branch builds its FilterError with the same "FlateDecode".
        const StepResult r = predictor::decode(row.params, row.input, "FlateDecode");
        // An empty error text marks a row that must succeed, so a new failing row needs its exact
        // detail text or it is checked as a success.
        if (row.error.empty()) {
            // ASSERT leaves the whole test, not just this row: reading *r needs a value, and rows
            // after a failed one are not tried.
            ASSERT_TRUE(r) << r.error().error.message();
            EXPECT_EQ(to_hex(*r), to_hex(row.output));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().error, FilterError::corrupt("FlateDecode", row.error));
            // Bytes decoded before the fault must survive it. In "png bad type" the first row
            // yields 01 02 before type 5 stops the second. Rows with a rejected parameter list no
            // output, so for them the partial result must be empty.
            EXPECT_EQ(to_hex(r.error().partial), to_hex(row.output));
        }
    }
}

TEST(Predictor, EncodeVectors) {
    struct Row {
        const char* name;
        Params params;
        ByteVec input;
        ByteVec output;
    };
    // The optimum rows pin how a row's filter is chosen: the smallest sum of residuals read as
    // signed magnitudes, with the lower type number winning a tie. For 05 05 05, None sums to 15
    // while Sub and Paeth both leave 05 00 00, sum 5, so type 1 is written. For 80 00, None costs
    // 128 and Sub 256, so None wins; the equal second row then costs 0 under Up, hence type 2.
    const Row rows[] = {
        {"optimum: sub wins the tie with paeth",
         {.predictor = 15, .columns = 3},
         hex("05 05 05"),
         hex("01 05 00 00")},
        {"optimum: zeros keep none",
         {.predictor = 15, .columns = 3},
         hex("00 00 00"),
         hex("00 00 00 00")},
        {"optimum: 0x80 counts 128",
         {.predictor = 15, .columns = 2},
         hex("80 00 80 00"),
         hex("00 80 00 02 00 00")},
        {"up",
         {.predictor = 12, .columns = 3},
         hex("01 02 03 02 03 04"),
         hex("02 01 02 03 02 01 01 01")},
        {"tiff rgb",
         {.predictor = 2, .colors = 3, .columns = 2},
         hex("01 02 03 02 03 04"),
         hex("01 02 03 01 01 01")},
        {"png short last row",
         {.predictor = 10, .columns = 3},
         hex("01 02 03 04"),
         hex("00 01 02 03 00 04")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = predictor::encode(row.params, row.input);
        ASSERT_TRUE(r);
        EXPECT_EQ(to_hex(*r), to_hex(row.output));
    }
    // Encoding reports a bad predictor as unsupported, whereas decoding the same value reports
    // corrupt data with "invalid Predictor 3". Callers can tell the two apart, so keep both
    // expectations.
    const auto bad = predictor::encode({.predictor = 3}, hex("01"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), FilterError::unsupported("Predictor 3"));
}

// With no data there are no rows, so encoding must not emit even a lone PNG type byte, and
// decoding must not treat the absent row as an error. Predictor 1, which does no prediction, is
// held to the same result.
TEST(Predictor, EmptyInput) {
    for (std::int64_t p : {1, 2, 10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(p);
        const Params params{.predictor = p, .colors = 3, .columns = 4};
        EXPECT_EQ(predictor::decode(params, {}, "LZWDecode"), ByteVec{});
        EXPECT_EQ(predictor::encode(params, {}), ByteVec{});
    }
}

// Every predictor × bits per component × colors × columns, over data whose length is not a
// whole number of rows.
TEST(Predictor, RoundTrips) {
    // One generator with a fixed seed feeds all the cases in turn, so adding or reordering a
    // combination changes the data that later ones get.
    qv_filters_test::Rng rng(2024);
    for (std::int64_t p : {2, 10, 11, 12, 13, 14, 15}) {
        // Depths below 8 pack several samples into a byte. For example, 17 columns of 3 colors at
        // 1 bit are 51 bits, so a row is 7 bytes with 5 bits unused.
        for (std::int64_t bpc : {1, 2, 4, 8, 16}) {
            for (std::int64_t colors : {1, 3, 4}) {
                for (std::int64_t columns : {1, 5, 17}) {
                    // Designated initializers must follow the declaration order of Params, so
                    // colors has to come before bits_per_component here.
                    const Params params{.predictor = p,
                                        .colors = colors,
                                        .bits_per_component = bpc,
                                        .columns = columns};
                    SCOPED_TRACE(fmt::format("predictor {} bpc {} colors {} columns {}", p, bpc,
                                             colors, columns));
                    // Adding 1 keeps the input from being empty, a case that EmptyInput covers.
                    const ByteVec data = qv_filters_test::sample_data(rng, 1 + rng.below(700));
                    const auto encoded = predictor::encode(params, data);
                    ASSERT_TRUE(encoded);
                    // The match is byte for byte, so unused bits at the end of a row must come
                    // back as they went in, and a short last row must be neither padded nor
                    // dropped.
                    EXPECT_EQ(predictor::decode(params, *encoded, "FlateDecode"), data);
                }
            }
        }
    }
}

} // namespace

}  // namespace predictor_test
