/*
 * Pins down the value model in quorvant_cos::object, together with the byte views and the error
 * and reference texts that go with it. The tests build values in memory and read them back through
 * typed accessors, so no parser or file takes part. Dictionary behaviour gets the closest look:
 * entries keep insertion order, and a lookup index that appears with growth must not change any
 * tested result. Tables of cases run under SCOPED_TRACE, so a failure names the row that broke.
 * The tests share no state and can run in any order.
 */
#include "quorvant_cos/object.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace object_test {

namespace {

using quorvant_cos::CosError;
using quorvant_cos::ObjRef;
using quorvant_cos::bytes::Bytes;
using namespace quorvant_cos::object;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Integers pass through, while a real converts only when it is finite and has no fraction.
// Integral reals beyond the int64 range saturate instead of failing, so 1e300 gives the maximum.
// Names and references give nullopt, even the name "7".
TEST(Object, AsIntConvertsOnlyIntegralFiniteReals) {
    struct Case {
        Object value;
        std::optional<std::int64_t> want;
    };
    // The real 9223372036854775808.0 is 2^63, one more than the largest int64, so it must clamp
    // before any cast. Its negative is exactly the smallest int64 and converts without loss.
    const Case cases[] = {
        {Object::integer(-4), -4},
        {Object::real(3.0), 3},
        {Object::real(-0.0), 0},
        {Object::real(3.5), std::nullopt},
        {Object::real(kNaN), std::nullopt},
        {Object::real(kInf), std::nullopt},
        {Object::real(1e300), std::numeric_limits<std::int64_t>::max()},
        {Object::real(-1e300), std::numeric_limits<std::int64_t>::min()},
        {Object::real(9223372036854775808.0), std::numeric_limits<std::int64_t>::max()},
        {Object::real(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {Object::name("7"), std::nullopt},
        {Object(ObjRef{7, 0}), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].value.as_int(), cases[i].want);
    }
    EXPECT_EQ(Object::integer(7).as_f64(), 7.0);
    EXPECT_EQ(Object::real(2.5).as_f64(), 2.5);
    EXPECT_EQ(Object().as_f64(), std::nullopt);
}

TEST(Object, EqualityIsStructural) {
    EXPECT_NE(Object::integer(1), Object::real(1.0));
    EXPECT_NE(Object::string("A", false), Object::string("A", true));
    EXPECT_NE(Object::name("A"), Object::string("A"));
    EXPECT_NE(Object::real(kNaN), Object::real(kNaN));
    EXPECT_EQ(Object::real(0.0), Object::real(-0.0));
    EXPECT_EQ(Object(), Object());
    EXPECT_EQ(Object(Array{Object::integer(1), Object()}),
              Object(Array{Object::integer(1), Object()}));
    EXPECT_NE(Object(Array{Object::integer(1)}), Object(Array{Object::integer(1), Object()}));
    EXPECT_NE(Object(ObjRef{1, 0}), Object(ObjRef{1, 1}));
}

TEST(Object, StreamsShareDataAndCompareBytes) {
    Dict d;
    d.set("Length", 3);
    Stream a = Stream::from_raw(d, {'a', 'b', 'c'});
    Stream b = Stream::from_raw(d, {'a', 'b', 'c'});
    // Two from_raw calls produce separate buffers, so the equality on the next line has to come
    // from comparing contents, not pointers.
    EXPECT_NE(a.data.buf(), b.data.buf());
    EXPECT_EQ(a, b);
    Object oa(a);
    Object copy = oa;
    EXPECT_EQ(copy.as_stream()->data.buf(), a.data.buf()); // shared, not copied
    EXPECT_EQ(copy, oa);
    Stream c = Stream::from_raw(d, {'a', 'b', 'x'});
    EXPECT_NE(a, c);
}

// A range is half-open: 1 to 3 covers two bytes. An end beyond the buffer, a start after the end
// or a null buffer gives an empty view; the range 0 to 4 over three bytes is not clipped to three.
TEST(Bytes, InvalidRangesViewNothing) {
    auto buf =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(Bytes(buf, 1, 3).size(), 2u);
    EXPECT_TRUE(Bytes(buf, 0, 4).empty());
    EXPECT_TRUE(Bytes(buf, 2, 1).empty());
    EXPECT_TRUE(Bytes(nullptr, 0, 5).empty());
    EXPECT_EQ(Bytes(buf, 0, 4), Bytes());
    EXPECT_EQ(Bytes(buf, 2, 1), Bytes::from_vec({}));
    EXPECT_EQ(Bytes(buf, 1, 2), Bytes::from_vec({2}));
}

// A dictionary has no index up to 31 keys and gains one when the 32nd distinct key goes in.
// Replacing a value adds no key, so it does not count towards that threshold.
TEST(Dict, IndexAppearsAtThe32ndKey) {
    Dict d;
    for (int i = 0; i < 31; ++i)
        d.set("K" + std::to_string(i), i);
    EXPECT_FALSE(d.has_index());
    d.set("K5", 500); // replacing never builds it
    EXPECT_FALSE(d.has_index());
    d.set("K31", 31);
    ASSERT_TRUE(d.has_index());
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        // The positions are checked after the index exists, so each key must map to its insertion
        // slot. K5 was overwritten earlier and must still sit at 5.
        auto [found, at] = d.position("K" + std::to_string(i));
        EXPECT_TRUE(found);
        EXPECT_EQ(at, static_cast<std::size_t>(i));
    }
    EXPECT_EQ(d.integer("K5"), 500);
    EXPECT_FALSE(d.position("K32").first);
}

// The same edits run twice, once on a plain dictionary and once on an indexed one, and must give
// identical positions and values.
TEST(Dict, SetKeepsPositionRemoveShiftsWithAndWithoutIndex) {
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        Dict d;
        // Adding 32 keys builds the index and removing them all leaves it in place, so the steps
        // below start from an empty but indexed dictionary.
        if (indexed) {
            for (int i = 0; i < 32; ++i)
                d.set("F" + std::to_string(i), i);
            for (int i = 0; i < 32; ++i)
                ASSERT_TRUE(d.remove("F" + std::to_string(i)));
            ASSERT_TRUE(d.has_index()); // stays once built
            EXPECT_TRUE(d.empty());
        }
        d.set("A", 1);
        d.set("B", 2);
        d.set("C", 3);
        d.set("A", 4);
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d.entries()[0].first, "A");
        EXPECT_EQ(d.integer("A"), 4);
        // Remove hands back the old value and closes the gap: C moves from slot 2 to slot 1, and D
        // is then appended at slot 2. An index that kept the old slots would fail here.
        auto removed = d.remove("B");
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, Object::integer(2));
        EXPECT_EQ(d.position("C"), (std::pair<bool, std::size_t>{true, 1}));
        d.set("D", 5);
        EXPECT_EQ(d.position("D"), (std::pair<bool, std::size_t>{true, 2}));
        EXPECT_EQ(d.integer("D"), 5);
        EXPECT_FALSE(d.remove("Z"));
        EXPECT_EQ(d.size(), 3u);
    }
}

TEST(Dict, CopyCarriesAnIndependentIndex) {
    Dict d;
    for (int i = 0; i < 40; ++i)
        d.set("K" + std::to_string(i), i);
    Dict copy = d;
    ASSERT_TRUE(copy.has_index());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(copy.integer("K" + std::to_string(i)), i);
    // Removing K0 leaves 39 entries in slots 0 to 38, so New lands at 39. The original must show
    // neither change, which proves that entries and index are both separate.
    copy.remove("K0");
    copy.set("New", 1);
    EXPECT_EQ(d.size(), 40u);
    EXPECT_EQ(d.integer("K0"), 0);
    EXPECT_FALSE(d.get("New"));
    EXPECT_EQ(copy.integer("K39"), 39);
    EXPECT_EQ(copy.position("New"), (std::pair<bool, std::size_t>{true, 39}));

    // Assigning over a dictionary that already has a key must drop that key; a leftover X would
    // make the two unequal.
    Dict assigned;
    assigned.set("X", 1);
    assigned = d;
    EXPECT_EQ(assigned, d);
    EXPECT_EQ(assigned.integer("K20"), 20);
}

// Equality depends on entry order, so A then B differs from B then A. Whether an index exists is
// not part of the value.
TEST(Dict, EqualityAndTypedReads) {
    Dict a, b, c;
    a.set("A", 1);
    a.set("B", 2);
    b.set("B", 2);
    b.set("A", 1);
    EXPECT_NE(a, b);
    for (int i = 0; i < 40; ++i)
        c.set("K" + std::to_string(i), i);
    Dict plain;
    for (int i = 0; i < 40; ++i)
        plain.set("K" + std::to_string(i), i);
    // Dropping K20 to K39 leaves c with the same 20 entries as small, yet c keeps its index and
    // small never had one.
    for (int i = 0; i < 20; ++i)
        c.remove("K" + std::to_string(i + 20));
    Dict small;
    for (int i = 0; i < 20; ++i)
        small.set("K" + std::to_string(i), i);
    EXPECT_TRUE(c.has_index());
    EXPECT_FALSE(small.has_index());
    EXPECT_EQ(c, small);

    Dict d;
    d.set("I", 7);
    // The integer read applies the same conversion as as_int: 7.0 reads as 7 and 7.5 as nothing. A
    // reference is not followed.
    d.set("R", Object::real(7.0));
    d.set("H", Object::real(7.5));
    d.set("Ref", Object(ObjRef{3, 0}));
    d.set("N", Object::name("Page"));
    d.set("", 1);
    std::string_view view_key = "V";
    d.set(view_key, 2);
    d.set(std::string("S"), 3);
    EXPECT_EQ(d.integer("I"), 7);
    EXPECT_EQ(d.integer("R"), 7);
    EXPECT_EQ(d.integer("H"), std::nullopt);
    EXPECT_EQ(d.integer("Ref"), std::nullopt);
    EXPECT_EQ(d.reference("Ref"), (ObjRef{3, 0}));
    EXPECT_EQ(d.name("N"), "Page");
    EXPECT_EQ(d.name("n"), std::nullopt);
    EXPECT_EQ(d.integer(""), 1);
    EXPECT_EQ(d.integer("V"), 2);
    EXPECT_EQ(d.integer("S"), 3);
}

// Pure ASCII is stored unchanged; other text becomes big-endian UTF-16 after an FE FF mark. The
// five characters in the second case take 2 + 5 * 2 = 12 bytes, and that length is passed
// explicitly because the literal contains zero bytes.
TEST(PdfString, TextStoresAsciiRawElseUtf16) {
    EXPECT_EQ(PdfString::text("Hello\n").bytes, "Hello\n");
    EXPECT_EQ(PdfString::text("Gr\xC3\xBC\xC3\x9F"
                              "e")
                  .bytes,
              std::string("\xFE\xFF\x00G\x00r\x00\xFC\x00\xDF\x00"
                          "e",
                          12));
    // A character above U+FFFF needs a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
    // splits into D83D and DE00.
    EXPECT_EQ(PdfString::text("\xF0\x9F\x98\x80").bytes,
              std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
    EXPECT_FALSE(PdfString::text("x").hex);
}

TEST(PdfString, ToTextDecodesEachEncoding) {
    struct Case {
        std::string bytes;
        std::string want; // UTF-8
    };
    // A leading mark selects UTF-16 or UTF-8. Without one, C3 A9 is taken as UTF-8, while a lone
    // E9 falls back to PDFDocEncoding. Unpaired surrogates become U+FFFD without swallowing the
    // next unit, an odd last byte is dropped, and so is a repeated mark.
    const Case cases[] = {
        {std::string("\xFE\xFF\x00\x41\xD8\x00", 6), "A\xEF\xBF\xBD"},
        {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\xEF\xBF\xBD"
                                                     "A"},
        {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},
        {std::string("\xFE\xFF\xFE\xFF\x00\x41", 6), "A"},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
        {std::string("\xFE\xFF\xDC\x00", 4), "\xEF\xBF\xBD"},
        {"\xEF\xBB\xBF\x41\xFF", "A\xEF\xBF\xBD"},
        {"\x80\x41", "\xE2\x80\xA2"
                     "A"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE9", "\xC3\xA9"},
        {"\x18", "\xCB\x98"},
        {"\x9F\xA0", "\xEF\xBF\xBD\xE2\x82\xAC"},
        {"", ""},
        {"\xFE\xFF", ""},
        {"\xFE", "\xC3\xBE"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ((PdfString{c.bytes, false}.to_text()), c.want);
    }
}

TEST(CosError, DisplayTexts) {
    EXPECT_EQ(CosError::syntax("unterminated string", 120).message(),
              "syntax error at byte 120: unterminated string");
    EXPECT_EQ(CosError::not_dictionary({5, 0}).message(), "object 5 0 R is not a dictionary");
    EXPECT_EQ(CosError::missing(9).message(), "object 9 is missing");
    EXPECT_EQ(CosError::decode("x").message(), "stream data could not be decoded: x");
    EXPECT_EQ(CosError::not_pdf().message(), "not a PDF file (no %PDF- header)");
    EXPECT_EQ((ObjRef{12, 0}).to_string(), "12 0 R");
    EXPECT_EQ((ObjRef{12, 0}).debug(), "ObjRef { num: 12, generation: 0 }");
    // References order by number first and by generation second, so 1 5 comes before 2 0.
    EXPECT_LT((ObjRef{1, 5}), (ObjRef{2, 0}));
    EXPECT_LT((ObjRef{2, 0}), (ObjRef{2, 1}));
}

TEST(ArrayReaders, FilteringAndStrictForms) {
    Array a{Object::integer(3), Object::name("x"), Object::real(1.0), Object::real(0.5)};
    // The filtering readers skip what does not convert: 1.0 counts as the integer 1, while 0.5 and
    // the name are left out. The strict form gives nothing at all if one element fails.
    EXPECT_EQ(ints_of(a), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(ints_strict(a), std::nullopt);
    EXPECT_EQ(f64s_of(a), (std::vector<double>{3.0, 1.0, 0.5}));
    EXPECT_EQ(names_of(a), (std::vector<std::string_view>{"x"}));
    Array b{Object::integer(3), Object::integer(-1)};
    EXPECT_EQ(ints_strict(b), (std::vector<std::int64_t>{3, -1}));
    Array s{Object::integer(5), Object::name("n"), Object::integer(-2), Object::real(0.5)};
    // Elements with no integer value go to the front, ahead of the sorted integers.
    sort_by_int(s);
    EXPECT_FALSE(s[0].as_int());
    EXPECT_FALSE(s[1].as_int());
    EXPECT_EQ(s[2], Object::integer(-2));
    EXPECT_EQ(s[3], Object::integer(5));
}

} // namespace

}  // namespace object_test
