// Filter names, chain runs, limits and the tolerant mode.

#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"

#include "test_util.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace filters_test {

namespace {

using namespace quorvant_filters;
using qv_filters_test::hex;
using qv_filters_test::text;

// Builds a chain entry, with default parameters unless the test needs a predictor.
ChainEntry entry(const Filter& f, Params p = {}) {
    return {f, p};
}

// One leading slash is dropped, so //Fl keeps its second slash and becomes an unknown name.
// Matching is case-sensitive, and unknown names are kept as they are. Bytes that are not valid
// UTF-8 turn into U+FFFD, and the cut sequence E2 82 gives one such character, not two.
TEST(FilterNames, FromName) {
    struct Row {
        std::string_view name;
        Filter expected;
    };
    const Row rows[] = {
        {"/Fl", Filter::FlateDecode},
        {"Fl", Filter::FlateDecode},
        {"FlateDecode", Filter::FlateDecode},
        {"/LZW", Filter::LZWDecode},
        {"LZWDecode", Filter::LZWDecode},
        {"AHx", Filter::ASCIIHexDecode},
        {"ASCIIHexDecode", Filter::ASCIIHexDecode},
        {"A85", Filter::ASCII85Decode},
        {"RL", Filter::RunLengthDecode},
        {"RunLengthDecode", Filter::RunLengthDecode},
        {"DCT", Filter::DCTDecode},
        {"CCF", Filter::CCITTFaxDecode},
        {"JBIG2Decode", Filter::JBIG2Decode},
        {"/Crypt", Filter::Crypt},
        {"flatedecode", Filter::make_other("flatedecode")},
        {"JPX", Filter::make_other("JPX")},
        {"//Fl", Filter::make_other("/Fl")},
        {"Bad\xFFName", Filter::make_other("Bad\xEF\xBF\xBDName")},
        {"\xE2\x82", Filter::make_other("\xEF\xBF\xBD")},
        {"\xC3\xA9t\xC3\xA9", Filter::make_other("\xC3\xA9t\xC3\xA9")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Filter::from_name(row.name), row.expected);
    }
    EXPECT_EQ(Filter::from_name("JPX").name(), "JPX");
    // An abbreviation is not remembered: name() gives the full form.
    EXPECT_EQ(Filter::from_name("CCF").name(), "CCITTFaxDecode");
}

TEST(FilterError, Messages) {
    EXPECT_EQ(FilterError::corrupt("LZWDecode", "code 300 before any table entry").message(),
              "LZWDecode: corrupt data: code 300 before any table entry");
    EXPECT_EQ(FilterError::over_limit(100).message(),
              "decoded output exceeds the limit of 100 bytes");
    EXPECT_EQ(FilterError::unsupported("DCTDecode").message(), "unsupported filter: DCTDecode");
}

// The whole chain is checked before its first step runs. That is why an unsupported filter after a
// valid Flate step still leaves produced at 0, and why the tolerant mode refuses just as the
// strict one does. With two unsupported filters, the first one is named.
TEST(Run, RefusesBeforeDecoding) {
    const ByteVec deflated = flate::encode(text("hello"));
    struct Row {
        const char* name;
        Chain chain;
        std::string message;
    };
    const Row rows[] = {
        {"nine filters", Chain(9, entry(Filter::FlateDecode)),
         "unsupported filter: a chain of 9 filters"},
        {"image codec after flate",
         {entry(Filter::FlateDecode), entry(Filter::DCTDecode)},
         "unsupported filter: DCTDecode"},
        {"first of two",
         {entry(Filter::JBIG2Decode), entry(Filter::CCITTFaxDecode)},
         "unsupported filter: JBIG2Decode"},
        {"unknown name", {entry(Filter::from_name("Foo"))}, "unsupported filter: Foo"},
        {"crypt", {entry(Filter::Crypt)}, "unsupported filter: Crypt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool strict : {true, false}) {
            const RunResult r = run(row.chain, deflated, 1000, {.strict = strict, .counted = true});
            ASSERT_FALSE(r.value);
            EXPECT_EQ(r.value.error().message(), row.message);
            EXPECT_EQ(r.produced, 0u); // nothing was inflated
        }
    }
    // Eight is allowed.
    ByteVec data = text("x");
    // Wraps the text in eight layers, one for each Flate entry of the chain below.
    for (int i = 0; i < 8; ++i)
        data = flate::encode(data);
    EXPECT_EQ(decode(Chain(8, entry(Filter::FlateDecode)), data, 100), text("x"));
}

// The limit of 1 is smaller than the three input bytes, yet the run succeeds and produced stays 0,
// because the limit covers the output of decoding steps and an empty chain has none.
TEST(Run, EmptyChainCopies) {
    const RunResult r = run({}, text("raw"), 1, {.strict = true, .counted = true});
    ASSERT_TRUE(r.value);
    EXPECT_EQ(r.value->bytes, text("raw"));
    EXPECT_FALSE(r.value->damaged);
    EXPECT_EQ(r.produced, 0u);
}

// For every filter: output exactly at the limit succeeds, one byte more fails with the
// caller's limit, in every mode.
TEST(Run, LimitIsExact) {
    ByteVec plain;
    for (int i = 0; i < 1000; ++i)
        plain.push_back(static_cast<std::uint8_t>(i * 7 % 251));
    // Three colours in ten columns make rows of 30 bytes. The 1000 bytes fill 33 rows and start a
    // 34th, so 34 type bytes are added and the filter itself yields 1034 bytes.
    const Params png{.predictor = 12, .colors = 3, .columns = 10};
    struct Row {
        const char* name;
        Filter filter;
        Params params;
    };
    const Row rows[] = {
        {"flate", Filter::FlateDecode, {}},
        {"flate png", Filter::FlateDecode, png},
        {"lzw", Filter::LZWDecode, {}},
        {"lzw png", Filter::LZWDecode, png},
        {"hex", Filter::ASCIIHexDecode, {}},
        {"a85", Filter::ASCII85Decode, {}},
        {"runlength", Filter::RunLengthDecode, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto encoded = encode(row.filter, row.params, plain);
        ASSERT_TRUE(encoded);
        const Chain chain{entry(row.filter, row.params)};
        // With a predictor the step's own output is longer than the result; the limit applies
        // to what the filter itself produces.
        const std::size_t exact =
            row.params.predictor == 1 ? plain.size() : plain.size() + plain.size() / 30 + 1;
        // With a single step, counting the limit across steps or for each step must make no
        // difference, and tolerance must not soften a limit error, so all four modes share the
        // same expectations.
        for (bool strict : {true, false}) {
            for (bool counted : {true, false}) {
                SCOPED_TRACE(fmt::format("strict={} counted={}", strict, counted));
                const RunMode mode{.strict = strict, .counted = counted};
                const RunResult ok = run(chain, *encoded, exact, mode);
                ASSERT_TRUE(ok.value) << ok.value.error().message();
                EXPECT_EQ(ok.value->bytes, plain);
                // produced counts what the filter made before the predictor removed the type
                // bytes, so for the PNG rows it is larger than the result.
                EXPECT_EQ(ok.produced, exact);
                const RunResult over = run(chain, *encoded, exact - 1, mode);
                ASSERT_FALSE(over.value);
                EXPECT_EQ(over.value.error(), FilterError::over_limit(exact - 1));
            }
        }
    }
}

// In counted mode the steps draw on one common limit. The limit chosen here is the sum of the
// deflated size, which the hex step yields, and the 40 bytes that the Flate step yields, so the
// chain fits with nothing left over.
TEST(Run, CountedModeSharesTheLimit) {
    ByteVec plain(40, 'a');
    const ByteVec hexed = *encode(Filter::ASCIIHexDecode, {}, flate::encode(plain));
    const Chain chain{entry(Filter::ASCIIHexDecode), entry(Filter::FlateDecode)};
    const std::size_t first_step = flate::encode(plain).size();
    const std::size_t limit = first_step + 40;

    const RunResult fits = run(chain, hexed, limit, {.strict = true, .counted = true});
    ASSERT_TRUE(fits.value);
    EXPECT_EQ(fits.produced, limit);

    // With one byte less, the hex step still fits and the Flate step has room for 39 of its 40
    // bytes.
    const RunResult over = run(chain, hexed, limit - 1, {.strict = true, .counted = true});
    ASSERT_FALSE(over.value);
    // The caller's limit, not what was left of it for the second step.
    EXPECT_EQ(over.value.error(), FilterError::over_limit(limit - 1));
    // The step that failed on the limit adds nothing to the count.
    EXPECT_EQ(over.produced, first_step);

    // Not counted, each step has the whole limit.
    EXPECT_TRUE(run(chain, hexed, 40, {.strict = true, .counted = false}).value);
}

TEST(Run, TolerantModeMarksDamage) {
    ByteVec plain;
    for (int i = 0; i < 20000; ++i)
        plain.push_back(static_cast<std::uint8_t>(i * 31 % 256));
    ByteVec cut = flate::encode(plain);
    // Half of the stream has no final block, so decoding must run out of input after it has made
    // some output.
    cut.resize(cut.size() / 2);
    const Chain chain{entry(Filter::FlateDecode)};

    const RunResult strict = run(chain, cut, 1 << 20, {.strict = true, .counted = false});
    ASSERT_FALSE(strict.value);
    EXPECT_EQ(strict.value.error().message(),
              "FlateDecode: corrupt data: unexpected end of deflate data");

    const RunResult tolerant = run(chain, cut, 1 << 20, {.strict = false, .counted = false});
    ASSERT_TRUE(tolerant.value);
    EXPECT_TRUE(tolerant.value->damaged);
    const ByteVec& got = tolerant.value->bytes;
    ASSERT_GT(got.size(), 0u);
    ASSERT_LT(got.size(), plain.size());
    // The two size checks above make this comparison valid, since got is shorter than plain and
    // std::equal reads got.size() bytes from both.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin()));
    EXPECT_EQ(tolerant.produced, got.size());

    // A damaged first step feeds its partial output to the next one.
    ByteVec rl = *encode(Filter::RunLengthDecode, {}, text("4142"));
    rl.pop_back(); // the end-of-data byte
    // A length byte of 5 announces six literal bytes, but only one follows. The first step
    // therefore yields the five characters 41423, and the hex step pads the odd last digit with 0
    // to give 41 42 30.
    rl.push_back(5);
    rl.push_back('3'); // a literal run that promises 6 bytes
    const Chain two_steps{entry(Filter::RunLengthDecode), entry(Filter::ASCIIHexDecode)};
    const RunResult two = run(two_steps, rl, 100, {.strict = false, .counted = true});
    ASSERT_TRUE(two.value);
    EXPECT_TRUE(two.value->damaged);
    EXPECT_EQ(two.value->bytes, hex("41 42 30"));
    // Five bytes come from the damaged first step and three from the second, so partial output
    // counts as well.
    EXPECT_EQ(two.produced, 5u + 3u);

    // Tolerant mode alone must not set the damaged flag. Undamaged data come back unmarked.
    const RunResult clean = run(chain, flate::encode(plain), 1 << 20, {.strict = false});
    ASSERT_TRUE(clean.value);
    EXPECT_FALSE(clean.value->damaged);
}

TEST(Run, PredictorFailureAfterGoodStep) {
    const Params bad_type{.predictor = 12, .columns = 2};
    // With two columns, each row is a type byte and two data bytes. The first row has type 0 and
    // decodes to 01 02, while the second has type 5, above the highest valid type 4. Inflating
    // works, so the failure comes from the predictor alone.
    const ByteVec data = flate::encode(hex("00 01 02  05 03 04"));
    const Chain chain{entry(Filter::FlateDecode, bad_type)};
    const RunResult strict = run(chain, data, 100, {.strict = true});
    ASSERT_FALSE(strict.value);
    EXPECT_EQ(strict.value.error().message(),
              "FlateDecode: corrupt data: invalid PNG filter type 5");
    // All six inflated bytes are counted, although the predictor stopped after the first row.
    EXPECT_EQ(strict.produced, 6u);
    const RunResult tolerant = run(chain, data, 100, {.strict = false});
    ASSERT_TRUE(tolerant.value);
    EXPECT_TRUE(tolerant.value->damaged);
    EXPECT_EQ(tolerant.value->bytes, hex("01 02"));

    // After a failed step the predictor still runs over the partial output.
    const Params up{.predictor = 12, .columns = 2};
    // Hands the predictor a step that has already failed. Both rows have type 2: the first is
    // copied as 01 02, and the second adds the row above to 01 01 and gives 02 03.
    const auto predicted =
        with_predictor(quorvant_filters::StepResult(std::unexpected(Failure{
                           hex("02 01 02 02 01 01"), FilterError::corrupt("LZWDecode", "x")})),
                       up, "LZWDecode");
    ASSERT_FALSE(predicted.result);
    EXPECT_EQ(predicted.result.error().partial, hex("01 02 02 03"));
    // The error of the failed step is kept, although the predictor itself succeeded on the partial
    // bytes.
    EXPECT_EQ(predicted.result.error().error.text, "x");
    EXPECT_EQ(predicted.produced, 6u);
}

// Predictor 3 is none of 1, 2 and 10 to 15 and is refused by its number. Predictor 12 passes that
// test, and the refusal then comes from the check of the row layout, as Colors must be at least 1.
// The other rows name filters that can be listed in a chain but have no encoder.
TEST(Encode, Refusals) {
    struct Row {
        Filter filter;
        Params params;
        std::string message;
    };
    const Row rows[] = {
        {Filter::FlateDecode, {.predictor = 3}, "unsupported filter: Predictor 3"},
        {Filter::LZWDecode, {.predictor = 12, .colors = 0}, "unsupported filter: invalid Colors 0"},
        {Filter::DCTDecode, {}, "unsupported filter: encoding with DCTDecode"},
        {Filter::Crypt, {}, "unsupported filter: encoding with Crypt"},
        {Filter::make_other("Foo"), {}, "unsupported filter: encoding with Foo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const auto r = encode(row.filter, row.params, text("abc"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, FilterError::Kind::Unsupported);
        EXPECT_EQ(r.error().message(), row.message);
    }
}

} // namespace

}  // namespace filters_test
