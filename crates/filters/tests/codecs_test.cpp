// Known vectors and error texts of each filter.

#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"
#include "quorvant_filters/lzw.hpp"
#include "quorvant_filters/runlength.hpp"

#include "test_util.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace codecs_test {

namespace {

using namespace quorvant_filters;
using qv_filters_test::hex;
using qv_filters_test::text;
using qv_filters_test::to_hex;

// One row describes two runs when error is set: the strict run must fail with exactly that text,
// and the tolerant run must succeed with output as its damaged result. With an empty error only
// the strict run takes place.
struct DecodeRow {
    const char* name;
    Filter filter;
    Params params;
    ByteVec input;
    ByteVec output;    // the full output, or the partial output on failure
    std::string error; // empty: success
};

// Runs the row as a chain of one filter, with a limit of 1 MiB that is far above any output in the
// table, so that no limit error hides the expected one. A failed ASSERT leaves only this helper,
// and the caller's loop goes on to the next row.
void check_decode(const DecodeRow& row) {
    SCOPED_TRACE(row.name);
    const Chain chain{{row.filter, row.params}};
    const RunResult r = run(chain, row.input, 1 << 20, {.strict = true, .counted = false});
    if (row.error.empty()) {
        ASSERT_TRUE(r.value) << r.value.error().message();
        EXPECT_EQ(to_hex(r.value->bytes), to_hex(row.output));
        return;
    }
    ASSERT_FALSE(r.value);
    EXPECT_EQ(r.value.error().message(), row.error);
    // The tolerant run goes on with the partial output.
    const RunResult t = run(chain, row.input, 1 << 20, {.strict = false, .counted = false});
    ASSERT_TRUE(t.value);
    EXPECT_TRUE(t.value->damaged);
    EXPECT_EQ(to_hex(t.value->bytes), to_hex(row.output));
}

// The short LZW inputs are 9-bit codes packed from the top bit. 80 10 48 40 reads as 256 (clear),
// 65, 66 and five spare bits, so it ends without the end code 257. 80 4B 00 reads as 256 and then
// 300, a code that comes before any table entry.
TEST(Codecs, DecodeVectors) {
    const Params early0{.early_change = 0};
    // In ASCII85, s8W-! is the largest 32-bit value and s8W-# is two more, hence too big. Error
    // positions are counted after the opening <~ and any blanks before it: the v in the last
    // ASCII85 row is the tenth character but is reported at 5. The preset dictionary row starts
    // with 78 BB, a valid zlib header with the dictionary bit set.
    const DecodeRow rows[] = {
        {"lzw ISO 32000-1 example",
         Filter::LZWDecode,
         {},
         hex("80 0B 60 50 22 0C 0C 85 01"),
         hex("2D 2D 2D 2D 2D 41 2D 2D 2D 42"),
         ""},
        {"lzw no clear first", Filter::LZWDecode, {}, hex("20 90 A0 20"), hex("41 42"), ""},
        {"lzw without end code", Filter::LZWDecode, {}, hex("80 10 48 40"), hex("41 42"), ""},
        {"lzw before table",
         Filter::LZWDecode,
         {},
         hex("80 4B 00"),
         {},
         "LZWDecode: corrupt data: code 300 before any table entry"},
        {"lzw not in table", Filter::LZWDecode, early0, hex("80 10 65 80"), hex("41"),
         "LZWDecode: corrupt data: code 300 not in table (next 258)"},
        {"hex with blanks", Filter::ASCIIHexDecode, {}, text("4 1 4"), hex("41 40"), ""},
        {"hex mixed case and end",
         Filter::ASCIIHexDecode,
         {},
         text("aBcD\r\n\t\f>zz"),
         hex("AB CD"),
         ""},
        {"hex empty", Filter::ASCIIHexDecode, {}, {}, {}, ""},
        {"hex invalid",
         Filter::ASCIIHexDecode,
         {},
         text("41G"),
         hex("41"),
         "ASCIIHexDecode: corrupt data: invalid character 0x47 at offset 2"},
        {"a85 z", Filter::ASCII85Decode, {}, text("<~z~>"), hex("00 00 00 00"), ""},
        {"a85 max group", Filter::ASCII85Decode, {}, text("s8W-!"), hex("FF FF FF FF"), ""},
        {"a85 partial group",
         Filter::ASCII85Decode,
         {},
         text(" \n<~9jqo^BlbD-BleB1DJ+*+F(f,q~>"),
         text("Man is distinguished"),
         ""},
        {"a85 short final group",
         Filter::ASCII85Decode,
         {},
         text("9jqo^BlbD-Bla~>"),
         text("Man is dis"),
         ""},
        {"a85 z in group",
         Filter::ASCII85Decode,
         {},
         text("!!z"),
         {},
         "ASCII85Decode: corrupt data: 'z' inside a group at 2"},
        {"a85 single",
         Filter::ASCII85Decode,
         {},
         text("!"),
         {},
         "ASCII85Decode: corrupt data: final group has a single character"},
        {"a85 group too big",
         Filter::ASCII85Decode,
         {},
         text("s8W-#"),
         {},
         "ASCII85Decode: corrupt data: group ending at 4 exceeds 2^32"},
        {"a85 final too big",
         Filter::ASCII85Decode,
         {},
         text("zuuuu"),
         hex("00 00 00 00"),
         "ASCII85Decode: corrupt data: final group exceeds 2^32"},
        {"a85 invalid after prefix",
         Filter::ASCII85Decode,
         {},
         text("  <~!!!!!v"),
         hex("00 00 00 00"),
         "ASCII85Decode: corrupt data: invalid character 0x76 at 5"},
        {"rl repeat", Filter::RunLengthDecode, {}, hex("FE 41 80 42"), hex("41 41 41"), ""},
        {"rl no end byte", Filter::RunLengthDecode, {}, hex("00 41"), hex("41"), ""},
        {"rl literal cut",
         Filter::RunLengthDecode,
         {},
         hex("02 41 42"),
         hex("41 42"),
         "RunLengthDecode: corrupt data: truncated literal run"},
        {"rl repeat cut",
         Filter::RunLengthDecode,
         {},
         hex("FF"),
         {},
         "RunLengthDecode: corrupt data: truncated repeat run"},
        {"flate bad block type",
         Filter::FlateDecode,
         {},
         hex("FF 00"),
         {},
         "FlateDecode: corrupt data: deflate decompression error"},
        {"flate preset dictionary",
         Filter::FlateDecode,
         {},
         hex("78 BB 00 00 00 01"),
         {},
         "FlateDecode: corrupt data: zlib preset dictionary is not allowed in PDF"},
        {"flate empty",
         Filter::FlateDecode,
         {},
         {},
         {},
         "FlateDecode: corrupt data: unexpected end of deflate data"},
    };
    for (const auto& row : rows)
        check_decode(row);
}

// The encoder's exact bytes are fixed here, including the choices a decoder would not notice. Four
// zero bytes shorten to z, but a final group of two zero bytes must be written as three
// characters, !!!. Empty input still yields the end mark, and for LZW a clear code before it.
TEST(Codecs, EncodeVectors) {
    struct Row {
        const char* name;
        Filter filter;
        Params params;
        ByteVec input;
        ByteVec output;
    };
    const Row rows[] = {
        {"lzw ISO 32000-1 example",
         Filter::LZWDecode,
         {},
         hex("2D 2D 2D 2D 2D 41 2D 2D 2D 42"),
         hex("80 0B 60 50 22 0C 0C 85 01")},
        {"lzw empty", Filter::LZWDecode, {}, {}, hex("80 40 40")},
        {"rl run then literal",
         Filter::RunLengthDecode,
         {},
         hex("41 41 41 42"),
         hex("FE 41 00 42 80")},
        {"rl literal then run",
         Filter::RunLengthDecode,
         {},
         hex("41 42 43 43"),
         hex("01 41 42 FF 43 80")},
        {"rl empty", Filter::RunLengthDecode, {}, {}, hex("80")},
        {"a85 zero group", Filter::ASCII85Decode, {}, hex("00 00 00 00"), text("z~>")},
        {"a85 short zero group", Filter::ASCII85Decode, {}, hex("00 00"), text("!!!~>")},
        {"a85 text", Filter::ASCII85Decode, {}, text("Man is dis"), text("9jqo^BlbD-Bla~>")},
        {"hex", Filter::ASCIIHexDecode, {}, hex("00 AB FF"), text("00ABFF>")},
        {"hex empty", Filter::ASCIIHexDecode, {}, {}, text(">")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = encode(row.filter, row.params, row.input);
        ASSERT_TRUE(r);
        EXPECT_EQ(to_hex(*r), to_hex(row.output));
    }
}

// The appended bytes 0 to 199 hold no equal neighbours and do not begin with the letter a, so the
// repeats end at exactly 300 and the rest is literal. The length byte 81 is 257 - 128, and D5 is
// 257 - 44 = 213.
TEST(Codecs, RunLengthLongRuns) {
    ByteVec input(300, 'a');
    for (int i = 0; i < 200; ++i)
        input.push_back(static_cast<std::uint8_t>(i));
    const ByteVec encoded = runlength::encode(input);
    // 128 + 128 + 44 repeated, then literal runs of at most 128 bytes.
    EXPECT_EQ(to_hex(ByteVec(encoded.begin(), encoded.begin() + 6)), "81 61 81 61 D5 61");
    EXPECT_EQ(encoded[6], 127);
    // The first literal run takes one length byte and 128 data bytes, so the next length byte is
    // 129 further on. It covers the remaining 200 - 128 = 72 bytes and is stored as 71.
    EXPECT_EQ(encoded[6 + 129], 71);
    EXPECT_EQ(runlength::decode(encoded, 1000), input);
}

TEST(Codecs, AsciiLineLengths) {
    ByteVec input;
    for (int i = 0; i < 1000; ++i)
        input.push_back(static_cast<std::uint8_t>(i * 97 + 13));
    const auto hexed = encode(Filter::ASCIIHexDecode, {}, input);
    ASSERT_TRUE(hexed);
    // 64 digits per line, no line feed before ">".
    EXPECT_EQ((*hexed)[64], '\n');
    // A line of 64 digits holds 32 bytes. 1000 bytes fill 31 lines and leave 8 bytes for a last
    // line, which ends in the mark and not in a line feed.
    EXPECT_EQ(std::count(hexed->begin(), hexed->end(), '\n'), 1000 / 32);
    EXPECT_EQ(hexed->back(), '>');
    EXPECT_NE((*hexed)[hexed->size() - 2], '\n');

    // Zeros encode as one z per four bytes instead of five characters, so line breaking is checked
    // with both group widths.
    ByteVec zeros(400, 0);
    for (const ByteVec& data : {input, zeros}) {
        const auto a85 = encode(Filter::ASCII85Decode, {}, data);
        ASSERT_TRUE(a85);
        std::size_t line = 0;
        // Stops before the last two characters, the ~> mark, so the mark is not counted towards
        // the line length.
        for (std::size_t i = 0; i + 2 < a85->size(); ++i) {
            line = (*a85)[i] == '\n' ? 0 : line + 1;
            ASSERT_LE(line, 75u) << "at " << i;
        }
    }
}

// The setting decides when codes grow by one bit, so the data must be long enough to pass a width
// change. Shorter data would read the same under both settings and the last check would fail.
TEST(Codecs, LzwEarlyChangeMatters) {
    qv_filters_test::Rng rng(7);
    const ByteVec data = qv_filters_test::sample_data(rng, 5000);
    for (std::int64_t early : {0, 1}) {
        SCOPED_TRACE(early);
        const ByteVec encoded = lzw::encode(data, early);
        EXPECT_EQ(lzw::decode(encoded, early, 1 << 20), data);
        // Read with the other setting, the widths change one code apart and the data breaks.
        const auto other = lzw::decode(encoded, 1 - early, 1 << 20);
        EXPECT_TRUE(!other || *other != data);
    }
}

// LZW codes have at most 12 bits, so the table holds 4096 entries, and 100000 bytes of noise fill
// it many times over. Both sides must reset at the same code for the round trip to hold.
TEST(Codecs, LzwTableFullAndClear) {
    // Noise fills the table quickly: the encoder writes clear codes and the decoder follows.
    qv_filters_test::Rng rng(11);
    ByteVec noise;
    for (int i = 0; i < 100000; ++i)
        noise.push_back(static_cast<std::uint8_t>(rng.next() >> 56));
    for (std::int64_t early : {0, 1}) {
        EXPECT_EQ(lzw::decode(lzw::encode(noise, early), early, 1 << 20), noise);
    }
}

TEST(Flate, RawAndHeaderLookalike) {
    const ByteVec plain = text("raw deflate without a zlib header");
    ByteVec zlib = flate::encode(plain);
    // Dropping the two header bytes and the four Adler-32 bytes leaves the bare DEFLATE data.
    const ByteVec raw(zlib.begin() + 2, zlib.end() - 4);
    EXPECT_EQ(flate::decode(raw, 1000), plain);

    // A stored block whose first two bytes 08 1D pass the zlib header check: inflating after
    // them fails at once, so the whole input is inflated again as raw DEFLATE.
    ByteVec lookalike = hex("08 1D 00 E2 FF");
    const ByteVec body = text("twenty-nine bytes of content.");
    // The stored block's header holds the length 1D 00, which is 29, and its complement E2 FF, so
    // the text must have exactly that size.
    ASSERT_EQ(body.size(), 29u);
    lookalike.insert(lookalike.end(), body.begin(), body.end());
    lookalike.insert(lookalike.end(), {0x03, 0x00}); // final empty fixed-Huffman block
    EXPECT_EQ(flate::decode(lookalike, 1000), body);

    // Bytes after the end of the data, and a wrong Adler-32, are ignored.
    zlib.back() ^= 0xFF;
    zlib.insert(zlib.end(), {'j', 'u', 'n', 'k'});
    EXPECT_EQ(flate::decode(zlib, 1000), plain);
}

// Output past the limit is a limit error even when the data turn out corrupt right after it:
// the tolerant mode must not go on with more bytes than the caller allowed.
TEST(Flate, CorruptionAfterTheLimitIsALimitError) {
    // The limits lie one below, at and one above the 10 bytes that the good block yields before
    // the corruption.
    for (std::size_t limit : {9u, 10u, 11u}) {
        SCOPED_TRACE(limit);
        // A stored block of 10 bytes, then a block of the reserved type 3.
        ByteVec data = hex("00 0A 00 F5 FF");
        const ByteVec body = text("0123456789");
        data.insert(data.end(), body.begin(), body.end());
        // The low three bits of 0x07 mark a final block of type 3, which DEFLATE does not define.
        data.push_back(0x07);
        const RunResult r =
            run(Chain{{Filter::FlateDecode, {}}}, data, limit, {.strict = false, .counted = true});
        if (limit >= 10) {
            ASSERT_TRUE(r.value);
            EXPECT_TRUE(r.value->damaged);
            EXPECT_EQ(r.value->bytes, body);
        } else {
            ASSERT_FALSE(r.value);
            EXPECT_EQ(r.value.error(), FilterError::over_limit(limit));
        }
    }
}

// Output of many times the input, and past any one buffer the decoder grows: whole, cut off
// (the partial output is every byte made), and at limits around its exact size.
TEST(Flate, LargeOutputWholeCutAndAtTheLimit) {
    qv_filters_test::Rng rng(5);
    ByteVec plain;
    for (int i = 0; i < 300000; ++i)
        plain.push_back(static_cast<std::uint8_t>('a' + (rng.next() >> 60)));
    // The letters a to p carry four random bits per byte, so the compressed form is about half the
    // size, near 150000 bytes.
    const ByteVec zlib = flate::encode(plain);
    EXPECT_EQ(flate::decode(zlib, plain.size()), plain);
    const auto over = flate::decode(zlib, plain.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().error, FilterError::over_limit(plain.size() - 1));

    // Half of the compressed data should still yield roughly 150000 bytes, well above the 100000
    // asked for below.
    const ByteVec cut(zlib.begin(), zlib.begin() + static_cast<std::ptrdiff_t>(zlib.size() / 2));
    const auto r = flate::decode(cut, 1u << 20);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error.kind, FilterError::Kind::Corrupt);
    ASSERT_GT(r.error().partial.size(), 100000u);
    // The partial output must be a prefix of the input. This form of std::equal takes its length
    // from the first range, so the second must be at least as long.
    EXPECT_TRUE(std::equal(r.error().partial.begin(), r.error().partial.end(), plain.begin()));
}

TEST(Flate, BombStopsAtTheLimit) {
    // 64 MiB of zeros compress to about 64 KiB; a 1 MiB limit stops it.
    const ByteVec zeros(64u << 20, 0);
    const ByteVec bomb = flate::encode(zeros);
    ASSERT_LT(bomb.size(), 100000u);
    // Skips the two-byte zlib header, because inflate_raw is given bare DEFLATE data. The limit
    // error must come with an empty partial result, so that no caller goes on with cut output.
    const auto r = flate::inflate_raw(ByteView(bomb).subspan(2), 1u << 20);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error, FilterError::over_limit(1u << 20));
    EXPECT_TRUE(r.error().partial.empty());
    const auto zero_limit = flate::decode(bomb, 0);
    ASSERT_FALSE(zero_limit);
    EXPECT_EQ(zero_limit.error().error, FilterError::over_limit(0));
    // A limit of 0 still admits data that decode to nothing.
    EXPECT_EQ(flate::decode(flate::encode({}), 0), ByteVec{});
}

} // namespace

}  // namespace codecs_test
