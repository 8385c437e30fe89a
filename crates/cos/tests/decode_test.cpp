// Stream decoding through the dictionary's filter chain, Stream::flate, and DecodeBudget.

#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <map>

namespace decode_test {

namespace {

using quorvant_cos::CosError;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::budget::DecodeBudget;
using quorvant_filters::Filter;
using quorvant_filters::FilterError;
using quorvant_filters::Params;
using Bytes = std::vector<std::uint8_t>;

// Bounds the tolerant decode in the corpus test, where how much a damaged stream will put out is
// not known beforehand.
constexpr std::size_t kGiB = 1'073'741'824;
// No size exceeds this value, so passing it as a cap leaves only the data, or the budget's own
// allowance, to end a decode.
constexpr std::size_t kNoCap = std::numeric_limits<std::size_t>::max();

// Reads one object from the start of the text and copies its dictionary out, since the parsed
// object dies with this call. A typo in a test dictionary throws, which gtest reports as a
// failure, instead of letting the test go on with an empty dictionary.
Dict dict_of(std::string_view text) {
    quorvant_cos::parser::Lexer lexer(text, 0);
    auto parsed = lexer.object();
    if (!parsed || !parsed->as_dict()) throw std::runtime_error("bad test dictionary");
    return *parsed->as_dict();
}

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The data is taken as it would stand in a file, already encoded. Nothing here checks it against
// the dictionary, so a test can pair any filter with any bytes.
Stream stream_of(std::string_view dict, Bytes data) {
    return Stream::from_raw(dict_of(dict), std::move(data));
}

Bytes deflate(const Bytes& b) {
    return quorvant_filters::flate::encode(b);
}

// 37 and 253 share no factor, so the bytes run through 0 to 252 once before repeating: 0, 37, 74,
// 111, 148, 185, 222, then 259 % 253 = 6. The result depends only on n, so a test can call this
// again for the expected value, and a short sample is a prefix of a longer one.
Bytes sample(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(i * 37 % 253));
    return out;
}

// Gives a filter error the wording it has after passing through CosError. The plain and marked
// decodes and DecodeBudget::charge report that form, while the counted decodes return the bare
// FilterError.
std::string decode_message(const FilterError& e) {
    return CosError::decode(e.message()).message();
}

TEST(StreamFilters, ReadingTheChain) {
    struct Row {
        const char* dict;
        // What filters() must return even for an unreadable entry: the names that could be read
        // are kept, so [/FlateDecode 5] gives FlateDecode here with readable false.
        quorvant_cos::object::FilterChain chain;
        bool readable;
    };
    const Params png12{.predictor = 12};
    const Params png12_5{.predictor = 12, .columns = 5};
    // Crypt is dropped only after pairing: in [/Crypt /FlateDecode] the null goes to Crypt and the
    // second entry to FlateDecode. A non-name is dropped before pairing, so in [5 /Fl] the name
    // /Fl takes the first entry. Parameters that are a reference or a number leave the defaults.
    // Within a parameter dictionary 5.0 counts as 5, 2.5 and /X are ignored, and 1e30 is clamped
    // to the largest int64.
    const Row rows[] = {
        {"<< >>", {}, true},
        {"<< /Filter null >>", {}, true},
        {"<< /Filter [] >>", {}, true},
        {"<< /Filter /Fl /DecodeParms << /Predictor 12 >> >>",
         {{Filter::FlateDecode, png12}},
         true},
        {"<< /Filter /FlateDecode /DecodeParms [<< /Predictor 12 >>] >>",
         {{Filter::FlateDecode, png12}},
         true},
        {"<< /Filter /FlateDecode /DecodeParms 5 0 R >>", {{Filter::FlateDecode, {}}}, true},
        {"<< /Filter 5 0 R >>", {}, false},
        {"<< /Filter [/FlateDecode 5] >>", {{Filter::FlateDecode, {}}}, false},
        {"<< /Filter (FlateDecode) >>", {}, false},
        {"<< /Filter [/Crypt /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>",
         {{Filter::FlateDecode, png12_5}},
         true},
        {"<< /Filter [/A85 /LZW] /DecodeParms [<< /Predictor 2 >> 7] >>",
         {{Filter::ASCII85Decode, {.predictor = 2}}, {Filter::LZWDecode, {}}},
         true},
        // Positions are counted after dropping non-names from /Filter.
        {"<< /Filter [5 /Fl] /DecodeParms [<< /Columns 3 >>] >>",
         {{Filter::FlateDecode, {.columns = 3}}},
         false},
        {"<< /Filter /Fl /DecodeParms << /Columns 5.0 /Colors 2.5 /EarlyChange 0 /Predictor /X >> "
         ">>",
         {{Filter::FlateDecode, {.columns = 5, .early_change = 0}}},
         true},
        {"<< /Filter /Fl /DecodeParms << /Columns 1e30 >> >>",
         {{Filter::FlateDecode, {.columns = std::numeric_limits<std::int64_t>::max()}}},
         true},
        {"<< /Filter /Foo >>", {{Filter::make_other("Foo"), {}}}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dict);
        const Stream s = stream_of(row.dict, {});
        EXPECT_EQ(s.filters(), row.chain);
        const auto readable = s.readable_filters();
        EXPECT_EQ(readable.has_value(), row.readable);
        // The different unreadable forms, a reference, a string and an array with a stray number,
        // share one message.
        if (!readable) {
            EXPECT_EQ(readable.error().message(),
                      "unsupported filter: /Filter is not a name or an array of names");
        }
    }
}

TEST(StreamDecode, Unfiltered) {
    const Stream s = stream_of("<< >>", bytes_of("0123456789"));
    EXPECT_EQ(s.decoded_strict(), bytes_of("0123456789"));
    // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9.
    EXPECT_EQ(s.decoded_within(10), bytes_of("0123456789"));
    const auto over = s.decoded_within(9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(),
              "stream data could not be decoded: decoded output exceeds the limit of 9 bytes");
    // Without a filter the stream still costs its own size, so a budget also pays for raw data.
    const auto counted = s.decoded_within_counted(10);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->second, 10u);
    const auto counted_over = s.decoded_strict_within_counted(9);
    ASSERT_FALSE(counted_over);
    // The second member is the output produced before the failure. No filter ran here, so it is
    // zero although the stream holds ten bytes.
    EXPECT_EQ(counted_over.error(), std::pair(FilterError::over_limit(9), std::size_t{0}));
    // /Filter [] is no filter at all.
    EXPECT_EQ(stream_of("<< /Filter [] >>", bytes_of("x")).decoded_strict(), bytes_of("x"));
}

TEST(StreamDecode, RefusedChains) {
    // Valid deflate data, so that in the chains starting with FlateDecode the refusal can come
    // only from the later filter and not from a failed first step.
    const Bytes data = deflate(sample(100));
    struct Row {
        const char* dict;
        std::string message;
    };
    // The message names the filter by its full name even where the dictionary abbreviates it: /CCF
    // is reported as CCITTFaxDecode.
    const Row rows[] = {
        {"<< /Filter [/FlateDecode /DCTDecode] >>", "unsupported filter: DCTDecode"},
        {"<< /Filter [/FlateDecode /CCF] >>", "unsupported filter: CCITTFaxDecode"},
        {"<< /Filter /JPXDecode >>", "unsupported filter: JPXDecode"},
        {"<< /Filter [/FlateDecode /JBIG2Decode] >>", "unsupported filter: JBIG2Decode"},
        {"<< /Filter /Bogus >>", "unsupported filter: Bogus"},
        {"<< /Filter 3 0 R >>", "unsupported filter: /Filter is not a name or an array of names"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dict);
        const Stream s = stream_of(row.dict, data);
        const std::string expected = "stream data could not be decoded: " + row.message;
        // Strict, tolerant without a cap and tolerant with a cap must agree: tolerance covers
        // damaged data, not a filter that cannot be undone. The cap of 1000 is far above the 100
        // bytes of the sample, so the limit cannot be what fails.
        for (const auto& r : {s.decoded_strict(), s.decoded_within(kNoCap),
                              quorvant_core::Result<Bytes, CosError>(s.decoded_within(1000))}) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), expected);
        }
        const auto counted = s.decoded_within_counted(1000);
        ASSERT_FALSE(counted);
        // FlateDecode could have put out 100 bytes before the chain reached the refused filter.
        // Zero shows that the whole chain is checked before the first step runs.
        EXPECT_EQ(counted.error().second, 0u); // nothing was inflated
        EXPECT_EQ(counted.error().first.message(), row.message);
    }
    // Only the first filter is undone here, so what follows it does not matter.
    const Stream dct = stream_of("<< /Filter [/FlateDecode /DCTDecode] >>", data);
    EXPECT_EQ(dct.decoded_first_filter_strict(1000), sample(100));
}

TEST(StreamDecode, ChainWithCryptAndPredictor) {
    // Two rows of 5 bytes with PNG Up prediction.
    const Bytes predicted = {2, 1, 2, 3, 4, 5, 2, 1, 1, 1, 1, 1};
    // With /Columns 5 the 12 bytes are two rows of six: the tag 2, then five differences from the
    // row above. The first row adds to zeros and gives 1 to 5; the second adds 1 to each and gives
    // 2 to 6. If dropping /Crypt shifted the parameters, FlateDecode would get the null and the
    // tags would stay in the output.
    const Stream s = stream_of(
        "<< /Filter [/Crypt /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 5 >>] >>",
        deflate(predicted));
    EXPECT_EQ(s.decoded_strict(), (Bytes{1, 2, 3, 4, 5, 2, 3, 4, 5, 6}));
}

TEST(StreamDecode, FirstFilterOnly) {
    const Bytes inner = deflate(sample(500));
    const auto a85 = quorvant_filters::encode(Filter::ASCII85Decode, {}, inner);
    ASSERT_TRUE(a85);
    // Filters are undone from left to right, so the data is deflated first and ASCII85 encoded
    // last.
    const Stream s = stream_of("<< /Filter [/ASCII85Decode /FlateDecode] >>", *a85);
    // Stops after the ASCII85 step, so the result is still deflated.
    EXPECT_EQ(s.decoded_first_filter_strict(kNoCap), inner);
    EXPECT_EQ(s.decoded_strict(), sample(500));
    // The limit applies to the output of that first step. One byte less than it needs is an error,
    // not a shortened result.
    const auto over = s.decoded_first_filter_strict(inner.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), decode_message(FilterError::over_limit(inner.size() - 1)));
}

TEST(StreamDecode, TruncatedDataAndTheDamageFlag) {
    const Bytes plain = sample(50000);
    Bytes cut = deflate(plain);
    // Half of the data loses the end of the deflate stream, so the inflater runs out of input
    // after producing part of the output.
    cut.resize(cut.size() / 2);
    const Stream s = stream_of("<< /Filter /FlateDecode >>", cut);

    const auto strict = s.decoded_strict();
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message(), "stream data could not be decoded: FlateDecode: corrupt "
                                        "data: unexpected end of deflate data");

    const auto tolerant = s.decoded_within(kNoCap);
    ASSERT_TRUE(tolerant);
    ASSERT_GT(tolerant->size(), 0u);
    // Must hold before the comparison below, which walks plain for as long as tolerant lasts and
    // would otherwise read past its end. The check for a non-empty result keeps that comparison
    // from passing on nothing.
    ASSERT_LT(tolerant->size(), plain.size());
    EXPECT_TRUE(std::equal(tolerant->begin(), tolerant->end(), plain.begin()));

    // Same bytes, and the flag a caller needs before writing the stream back.
    const auto marked = quorvant_cos::object::decoded_within_marked(s, kNoCap);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->bytes, *tolerant);
    EXPECT_TRUE(marked->damaged);

    // The counterpart with intact data: the flag must depend on the damage and not be set for each
    // tolerant decode.
    const auto whole = quorvant_cos::object::decoded_within_marked(
        stream_of("<< /Filter /Fl >>", deflate(plain)), kNoCap);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, plain);
    EXPECT_FALSE(whole->damaged);

    // Limits and refusals stay errors.
    const auto over = quorvant_cos::object::decoded_within_marked(s, 10);
    // The first ten bytes could be decoded, yet they are not handed back as a damaged prefix:
    // tolerance does not extend to the limit.
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message(), decode_message(FilterError::over_limit(10)));

    const auto counted = s.decoded_strict_within_counted(kNoCap);
    ASSERT_FALSE(counted);
    // A strict failure still tells how much was inflated before the damage, the same amount the
    // tolerant decode returns. DecodeBudget relies on this figure to charge for failed decodes.
    EXPECT_EQ(counted.error().second, tolerant->size());
    const auto counted_tolerant = s.decoded_within_counted(kNoCap);
    ASSERT_TRUE(counted_tolerant);
    EXPECT_EQ(counted_tolerant->second, tolerant->size());
}

TEST(StreamDecode, CountedModeCountsEveryStep) {
    const Bytes inner = deflate(Bytes(60, 'a'));
    const auto hex = quorvant_filters::encode(Filter::ASCIIHexDecode, {}, inner);
    ASSERT_TRUE(hex);
    const Stream s = stream_of("<< /Filter [/AHx /Fl] >>", *hex);
    // The hex step puts out inner.size() bytes and the inflate step 60, and the counted mode holds
    // their sum against the limit.
    const std::size_t total = inner.size() + 60;
    const auto fits = s.decoded_within_counted(total);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->second, total);
    // Only the sum breaks this limit: inner.size() + 59 is at least 60, so each step alone would
    // fit. The error names the limit the caller gave, not the 59 bytes left for the second step.
    const auto over = s.decoded_within_counted(total - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().first, FilterError::over_limit(total - 1));
    // Not counted: every step may reach the limit.
    EXPECT_TRUE(s.decoded_within(60));
}

TEST(StreamFlate, ReplacesTheFilterInPlace) {
    const Dict d = dict_of("<< /Type /XObject /Filter /LZWDecode /DecodeParms << /Predictor 12 >> "
                           "/Length 99 >>");
    const Stream s = Stream::flate(d, sample(1000));
    // Four entries went in and /DecodeParms is gone. It described the old LZW data; left in place,
    // its predictor would be applied to the new data, which was deflated without one.
    ASSERT_EQ(s.dict.size(), 3u);
    EXPECT_EQ(s.dict.entries()[0].first, "Type");
    EXPECT_EQ(s.dict.entries()[1].first, "Filter");
    EXPECT_EQ(s.dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(s.dict.entries()[2].first, "Length");
    EXPECT_EQ(s.dict.integer("Length"), 99); // set by the writer, not here
    EXPECT_EQ(s.decoded_strict(), sample(1000));
    // zlib header of level 6.
    ASSERT_GE(s.data.size(), 2u);
    EXPECT_EQ(s.data.view()[0], 0x78);
    EXPECT_EQ(s.data.view()[1], 0x9C);

    // With no /Filter to replace, the entry goes at the end. Empty input must still become a
    // stream that decodes to nothing, not to an error.
    const Stream appended = Stream::flate(dict_of("<< /Type /XObject >>"), {});
    EXPECT_EQ(appended.dict.entries().back().first, "Filter");
    EXPECT_EQ(appended.decoded_strict(), Bytes{});
}

TEST(DecodeBudget, Defaults) {
    const DecodeBudget b;
    // The two figures start equal at 256 MiB but serve different ends: remaining shrinks as
    // streams are charged, while limit stays and is the number quoted when the allowance runs out.
    EXPECT_EQ(b.limit, 268'435'456u);
    EXPECT_EQ(b.remaining, 268'435'456u);
    EXPECT_EQ(b.streams_left, 50'000u);
    EXPECT_TRUE(b.visited.empty());
}

TEST(DecodeBudget, RunningOut) {
    // The default allowance scaled down 256 times: the same arithmetic without 300 MiB of
    // output under the sanitizers.
    DecodeBudget b;
    // Both are set together, because remaining decides when decoding stops and limit is what the
    // error quotes.
    b.limit = b.remaining = 1u << 20;
    const Stream big = stream_of("<< /Filter /FlateDecode >>", deflate(Bytes(3u << 20, 0)));
    // The decoder is passed as a pointer to a counted member function, so the same charge works
    // for strict and tolerant decoding. With no cap, only the allowance can stop the 3 MiB of
    // output.
    const auto r = b.charge(big, kNoCap, &Stream::decoded_within_counted);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), decode_message(FilterError::over_limit(1u << 20)));
    // Overrunning the allowance uses it up entirely; the output that did fit is not given back.
    EXPECT_EQ(b.remaining, 0u);

    // Without decoding: a stream the decoder would refuse still reports the limit.
    const Stream refused = stream_of("<< /Filter /DCTDecode >>", bytes_of("x"));
    // Had the decoder been called, the message would name DCTDecode as unsupported. The limit
    // message shows that the spent budget answers first.
    const auto next = b.charge(refused, kNoCap, &Stream::decoded_within_counted);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().message(), decode_message(FilterError::over_limit(1u << 20)));

    const Stream empty = stream_of("<< >>", {});
    // A spent budget still accepts an empty stream, since it has nothing to pay for.
    EXPECT_EQ(b.charge(empty, kNoCap, &Stream::decoded_strict_within_counted), Bytes{});
}

TEST(DecodeBudget, Charges) {
    const Stream needs500 = stream_of("<< /Filter /FlateDecode >>", deflate(sample(500)));
    Bytes cut = deflate(sample(5000));
    cut.resize(cut.size() / 2);
    const Stream damaged = stream_of("<< /Filter /FlateDecode >>", cut);
    // Measured instead of written as a number, because how far a cut stream inflates depends on
    // the encoded data and the inflater.
    const std::size_t damaged_output = damaged.decoded_within(kNoCap).value().size();
    struct Row {
        const char* name;
        std::size_t remaining;
        std::size_t cap;
        const Stream* stream;
        DecodeBudget::Decoder decoder;
        std::string error; // empty: success
        std::size_t remaining_after;
    };
    const auto tolerant = &Stream::decoded_within_counted;
    const auto strict = &Stream::decoded_strict_within_counted;
    // The cap bounds one stream, remaining bounds them together, and the smaller one stops the
    // decode. Needing 500 with a cap of 100 costs 100 and leaves 900 of 1000; with a cap of 600 it
    // costs 500 and leaves 500. With 499 remaining the allowance is what breaks, so nothing is
    // left and the message quotes limit. The damaged stream costs the same whether the damage is
    // tolerated or refused.
    const Row rows[] = {
        {"cap hit: costs the cap", 1000, 100, &needs500, tolerant,
         decode_message(FilterError::over_limit(100)), 900},
        {"fits under the cap", 1000, 600, &needs500, tolerant, "", 500},
        {"fits the allowance", 500, kNoCap, &needs500, tolerant, "", 0},
        {"allowance hit: reports the allowance", 499, kNoCap, &needs500, strict,
         decode_message(FilterError::over_limit(4242)), 0},
        {"damage tolerated", 1'000'000, kNoCap, &damaged, tolerant, "", 1'000'000 - damaged_output},
        {"damage refused still costs its output", 1'000'000, kNoCap, &damaged, strict,
         "stream data could not be decoded: FlateDecode: corrupt data: unexpected end of deflate "
         "data",
         1'000'000 - damaged_output},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeBudget b;
        // Differs from each remaining and cap in the table, so a message with 4242 can only have
        // taken its number from limit.
        b.limit = 4242;
        b.remaining = row.remaining;
        const auto r = b.charge(*row.stream, row.cap, row.decoder);
        if (row.error.empty()) {
            EXPECT_TRUE(r);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), row.error);
        }
        EXPECT_EQ(b.remaining, row.remaining_after);
        // A charge takes bytes only and leaves the stream count alone, whether it succeeds or
        // fails.
        EXPECT_EQ(b.streams_left, 50'000u);
    }
}

// ---- Corpus: every filtered stream decodes to the bytes qpdf gives ----

// The runs of decimal digits in `text`.
std::vector<std::size_t> numbers_in(std::string_view text) {
    std::vector<std::size_t> out;
    // The loop header has no step: the body moves on by one character or to the end of a run of
    // digits. "12/0: uncompressed; offset = 3456" gives 12, 0 and 3456. Signs and points only
    // separate, so "1.5" gives 1 and 5.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t v = 0;
        // At least one digit is here, so the returned pointer is always past i and the loop ends.
        // For a number too large for size_t, from_chars leaves v at 0 but still moves past the
        // digits, and the 0 is kept.
        const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
        out.push_back(v);
        i = static_cast<std::size_t>(r.ptr - text.data());
    }
    return out;
}

TEST(StreamDecodeCorpus, MatchesQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    std::size_t compared = 0, files = 0, damaged = 0;
    std::vector<std::string> mismatches;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.has_feature("enc:")) continue;
        const std::string path = f.path.string();
        // qpdf writes each stream's bytes to a file of its own: read as they are, not as base64
        // inside JSON text that would be scanned a character at a time.
        const quorvant_testkit::TempDir data;
        // qpdf acts as the reference decoder. Its JSON names the file that holds each stream's
        // bytes, and those files lie in data, which therefore has to stay in scope until the
        // streams have been compared.
        const auto json = quorvant_testkit::run_tool(
            {"qpdf", "--json", "--json-key=qpdf", "--json-stream-data=file",
             "--json-stream-prefix=" + data.file("s"), "--decode-level=specialized", path});
        // Exit code 3 means qpdf finished with warnings. Such files are kept, because they are the
        // ones likely to hold the damaged streams that the tolerant comparison below is for.
        if (json.exit_code != 0 && json.exit_code != 3) continue;
        const auto xref = quorvant_testkit::run_tool({"qpdf", "--show-xref", path});
        if (xref.exit_code != 0 && xref.exit_code != 3) continue;
        // Object number to file offset; the generation is not kept. Objects inside object streams
        // have no offset of their own and stay out, so they are skipped later.
        std::map<std::uint32_t, std::size_t> offsets;
        for (std::size_t pos = 0; pos < xref.out.size();) {
            // A last line without a newline makes find return npos, which min turns into the end
            // of the text. pos then passes the size and the loop ends.
            const std::size_t eol = std::min(xref.out.find('\n', pos), xref.out.size());
            const std::string line = xref.out.substr(pos, eol - pos);
            pos = eol + 1;
            // "12/0: uncompressed; offset = 3456"
            const auto nums = numbers_in(line);
            if (line.find("uncompressed") != std::string::npos && nums.size() == 3) {
                offsets[static_cast<std::uint32_t>(nums[0])] = nums[2];
            }
        }
        // With exceptions turned off, broken JSON comes back as a discarded value, which has to be
        // tested before looking inside.
        const auto parsed = nlohmann::json::parse(json.out, nullptr, false);
        if (parsed.is_discarded() || !parsed.contains("qpdf")) continue;
        const auto image = std::make_shared<const Bytes>([&] {
            auto s = quorvant_testkit::read_file(path);
            return Bytes(s.begin(), s.end());
        }());
        const quorvant_cos::parser::EndstreamOffsets endstreams;
        // Resolves a /Length given as a reference by parsing the object it points to. That inner
        // parse gets no_length instead of this function, so the lookup goes one level deep and
        // cannot recurse. A number that is not in offsets, including one stored in an object
        // stream, yields no length.
        const auto length_of = [&](quorvant_cos::ObjRef r) -> std::optional<std::int64_t> {
            const auto it = offsets.find(r.num);
            if (it == offsets.end()) return std::nullopt;
            auto o = quorvant_cos::parser::parse_indirect_in(
                *image, image, it->second, quorvant_cos::parser::no_length, &endstreams);
            if (!o) return std::nullopt;
            return o->second.as_int();
        };
        ++files;
        // In qpdf's JSON the first element of this array describes the file and the second maps
        // keys such as "obj:12 0 R" to objects.
        for (const auto& [key, value] : parsed["qpdf"][1].items()) {
            if (!value.contains("stream")) continue;
            const auto& stream = value["stream"];
            // qpdf keeps /Filter where it did not decode: nothing to compare.
            if (!stream.contains("datafile") || stream["dict"].contains("/Filter")) continue;
            const auto nums = numbers_in(key); // "obj:12 0 R"
            if (key.rfind("obj:", 0) != 0 || nums.size() != 2) continue;
            const auto it = offsets.find(static_cast<std::uint32_t>(nums[0]));
            if (it == offsets.end()) continue;
            auto ours = quorvant_cos::parser::parse_indirect_in(*image, image, it->second,
                                                                length_of, &endstreams);
            if (!ours || !ours->second.as_stream()) continue;
            const Stream& s = *ours->second.as_stream();
            // Unfiltered streams would match without testing a decoder, so they are left out and
            // do not count towards the minimum at the end.
            if (s.filters().empty()) continue;
            ++compared;
            const auto written = quorvant_testkit::read_file(stream["datafile"].get<std::string>());
            const Bytes expected(written.begin(), written.end());
            auto decoded = s.decoded_strict();
            if (!decoded) {
                // qpdf also goes on past damaged data (with a warning): then the tolerant
                // decode must recover the same bytes, and say that it was damaged.
                // Past the damage qpdf may recover more than we do (it goes on after an
                // ASCII85 group above 2^32, which we stop at), so ours is a prefix of its.
                const auto marked = quorvant_cos::object::decoded_within_marked(s, kGiB);
                // The size test has to come before std::equal, which would read past the end of
                // expected if our output were longer.
                if (marked && marked->damaged && marked->bytes.size() <= expected.size() &&
                    std::equal(marked->bytes.begin(), marked->bytes.end(), expected.begin())) {
                    ++damaged;
                    continue;
                }
            }
            // A failed decode reaches this point only if the tolerant result did not match either;
            // the strict error is then what gets listed.
            if (!decoded || *decoded != expected) {
                // Mismatches are collected instead of asserted, so one run lists them for the
                // whole corpus.
                mismatches.push_back(fmt::format(
                    "{} {}: {}", f.rel, key,
                    decoded ? fmt::format("{} bytes, qpdf {}", decoded->size(), expected.size())
                            : decoded.error().message()));
            }
        }
    }
    std::string list;
    for (const auto& m : mismatches)
        list += m + "\n";
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << compared << " streams:\n"
                                    << list;
    // The loops skip whatever they cannot read or compare, so without this minimum the test could
    // pass after comparing nothing.
    EXPECT_GT(compared, 1000u);
    std::fprintf(stderr, "compared %zu streams of %zu files with qpdf (%zu damaged)\n", compared,
                 files, damaged);
}

} // namespace

}  // namespace decode_test
