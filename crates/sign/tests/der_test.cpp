/*
 * Checks a DER and BER reader, the matching writers, a calendar time type and the texts of signing
 * errors, mostly through tables of inputs and expected results. Hex text becomes a byte buffer,
 * Tlv::read or Tlv::only turns that into an element, and accessors such as children, oid, join and
 * time decode its content. Elements are views into the buffer, so the tests keep the bytes in a
 * named variable for as long as an element is used. The BER flag given at the first read goes on
 * to the children. Several writer tests feed their output back through the reader, so a change to
 * one side can fail the tests of the other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hex.hpp"
#include "quorvant_sign/der.hpp"

namespace der_test {

namespace {

using quorvant_sign::SignError;
using quorvant_sign::der::Time;
using quorvant_sign::der::Tlv;
using sign_test::hex;
using sign_test::to_hex;

// The length byte 80 gives no size, so the end is found by reading children up to the 00 00 pair.
// Here 02 01 05 is the child, raw runs from the tag through the pair (7 bytes), and the last 01 is
// handed back as the rest.
TEST(DerRead, IndefiniteLengthInBerOnly) {
    const auto bytes = hex("30 80 02 01 05 00 00 01");
    // The last argument is the nesting depth to start from, which counts towards the bound tested
    // in IndefiniteNestingBound.
    const auto r = Tlv::read(bytes, true, 0);
    ASSERT_TRUE(r) << r.error().message();
    const auto& [t, rest] = *r;
    EXPECT_EQ(t.tag, 0x30);
    EXPECT_EQ(to_hex(t.content), "020105");
    EXPECT_EQ(to_hex(t.raw), "30800201050000");
    EXPECT_TRUE(t.ber);
    EXPECT_EQ(to_hex(rest), "01");
    // The views point into the input.
    EXPECT_EQ(t.raw.data(), bytes.data());
    // The content starts two bytes in, after the tag 30 and the length byte 80.
    EXPECT_EQ(t.content.data(), bytes.data() + 2);
}

TEST(DerRead, FailuresAndTheirTexts) {
    struct Row {
        const char* bytes;
        bool ber;
        const char* error;  // nullptr: reads
    };
    // A length may take up to four bytes: 84 00 00 00 03 reads as 3, while 85 is refused although
    // its value would also be 3. Longer forms than needed, such as 81 03, are accepted even in DER
    // mode. In 30 80 02 05 01 it is the child that fails, since it claims five bytes and has one,
    // and its error is reported for the whole read.
    const Row rows[] = {
        {"", false, "truncated DER"},
        {"1F 01 00", true, "multi-byte DER tags are not supported"},
        {"30", false, "truncated DER length"},
        {"30 80 02 01 05 00 00", false, "indefinite lengths are not allowed in DER"},
        {"04 80 01 00 00", true, "an indefinite length needs a constructed element"},
        {"30 80 02 01 05", true, "an indefinite length with no end-of-contents"},
        {"30 80 02 05 01", true, "DER element runs past the end"},
        {"30 85 00 00 00 00 03", false, "unsupported DER length"},
        {"30 82 00", false, "unsupported DER length"},
        {"30 82 00 03 02 01 05", false, nullptr},
        {"30 81 03 02 01 05", false, nullptr},
        {"30 84 00 00 00 03 02 01 05", false, nullptr},
        {"30 03 02 01", false, "DER element runs past the end"},
        {"30 00", false, nullptr},
        // An indefinite element needs room for its end-of-contents after the content.
        {"24 80 04 00 00 00", true, nullptr},
        {"02 01 05 00", false, nullptr},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, since every row fails at the same source line.
        SCOPED_TRACE(row.bytes);
        const auto bytes = hex(row.bytes);
        const auto r = Tlv::read(bytes, row.ber, 0);
        if (row.error) {
            // ASSERT leaves the test function at once, so the error is looked at only when there
            // is one; the rows after a wrong outcome are then not run.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SignError::malformed(row.error));
        } else {
            EXPECT_TRUE(r) << r.error().message();
        }
    }
    // The same bytes pass as the last row above, because read hands the extra 00 back as the rest.
    // Tlv::only demands that nothing is left over.
    const auto trailing = hex("02 01 05 00");
    const auto only = Tlv::only(trailing, false);
    ASSERT_FALSE(only);
    EXPECT_EQ(only.error().message(), "malformed data: trailing bytes after DER element");
}

// 48 directly nested indefinite elements read; a 49th is refused, and definite elements in
// between do not count towards the bound.
TEST(DerRead, IndefiniteNestingBound) {
    // Builds from the inside out: it starts with the NULL 05 00 and wraps it depth times in 30 80
    // ... 00 00, so depth 1 gives 30 80 05 00 00 00.
    const auto nested = [](int depth, bool definite_between) {
        std::vector<std::uint8_t> inner = {0x05, 0x00};
        for (int i = 0; i < depth; ++i) {
            std::vector<std::uint8_t> outer = {0x30, 0x80};
            outer.insert(outer.end(), inner.begin(), inner.end());
            outer.push_back(0);
            outer.push_back(0);
            // A definite element states its size, so the reader can step over it without
            // descending, and the count of open indefinite levels stops there.
            if (definite_between) outer = quorvant_sign::der::tlv(0x30, outer);
            inner = outer;
        }
        return inner;
    };
    const auto ok = nested(48, false);
    EXPECT_TRUE(Tlv::only(ok, true));
    const auto deep = nested(49, false);
    const auto r = Tlv::only(deep, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SignError::malformed("BER elements nested too deeply"));

    // With definite elements between, every level is read afresh at depth 0.
    const auto mixed = nested(200, true);
    auto t = Tlv::only(mixed, true);
    ASSERT_TRUE(t);
    // Each of the 200 rounds added two elements, one indefinite and one definite around it, so 400
    // steps lead from the outermost element to the NULL.
    for (int i = 0; i < 400; ++i) {
        const auto kids = t->children();
        ASSERT_TRUE(kids) << i << ": " << kids.error().message();
        // Must hold before the first child is taken below, as indexing an empty list would be
        // undefined.
        ASSERT_EQ(kids->size(), 1u);
        // The child outlives the list it is copied from, because its views point into mixed and
        // not into kids.
        t = (*kids)[0];
    }
    EXPECT_EQ(t->tag, 0x05);
}

// The outer element has the definite length 6 and the inner one is indefinite, so the outer header
// reads in both modes and only the step to the children tells them apart.
TEST(DerRead, ChildrenInheritTheMode) {
    // A definite SEQUENCE read in BER mode holding an indefinite one.
    const auto bytes = hex("30 06 30 80 05 00 00 00");
    const auto ber = Tlv::only(bytes, true);
    ASSERT_TRUE(ber);
    const auto kids = ber->children();
    ASSERT_TRUE(kids);
    ASSERT_EQ(kids->size(), 1u);
    EXPECT_TRUE((*kids)[0].ber);
    EXPECT_EQ(to_hex((*kids)[0].content), "0500");
    // Succeeds although the content breaks DER: the children of a definite element are not checked
    // until children() is called.
    const auto der = Tlv::only(bytes, false);
    ASSERT_TRUE(der);
    const auto fails = der->children();
    ASSERT_FALSE(fails);
    EXPECT_EQ(fails.error(), SignError::malformed("indefinite lengths are not allowed in DER"));

    const auto empty = hex("30 00");
    // An element without content gives an empty list, not an error.
    EXPECT_TRUE(Tlv::only(empty, false)->children()->empty());
    // The constructed bit is not looked at.
    const auto prim = hex("04 03 05 02 00");
    // The content 05 02 00 claims two bytes and has one, so it fails as a child. In the next case
    // 05 00 is a whole element, and the OCTET STRING tag does not stop it from being read as one.
    EXPECT_FALSE(Tlv::only(prim, false)->children());
    const auto prim2 = hex("04 02 05 00");
    EXPECT_EQ(Tlv::only(prim2, false)->children()->size(), 1u);
}

TEST(DerRead, Expect) {
    const auto bytes = hex("31 00");
    const auto t = *Tlv::only(bytes, false);
    // The second argument only labels the error text; the tag alone decides the outcome.
    EXPECT_TRUE(t.expect(0x31, "Name"));
    const auto r = t.expect(0x30, "Name");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "malformed data: Name: expected tag 0x30, found 0x31");
    const auto low = hex("a0 00");
    // The text member leaves out the "malformed data: " prefix that message() adds. Tags are shown
    // with two digits, so 0x0a keeps its zero.
    EXPECT_EQ(Tlv::only(low, false)->expect(0x0a, "x").error().text,
              "x: expected tag 0x0a, found 0xa0");
}

TEST(DerRead, Oids) {
    struct Row {
        const char* bytes;
        const char* text;  // the dotted text, or the error
        bool ok;
    };
    // The first number holds two arcs as 40 * first + second, and the first arc is at most 2: 2A
    // is 42, hence 1.2, while 81 48 is 128 + 72 = 200, hence 2.120. Each further byte adds seven
    // bits. Eight FF and a 7F make 63 bits and fit; nine FF and a 7F make 70 and are refused.
    // Empty content reads as an empty text, not as an error.
    const Row rows[] = {
        {"06 03 2A 86 48", "1.2.840", true},
        {"06 01 50", "2.0", true},
        {"06 02 81 48", "2.120", true},
        {"06 01 27", "0.39", true},
        {"06 01 28", "1.0", true},
        {"06 00", "", true},
        {"06 09 2A 86 48 86 F7 0D 01 01 0B", "1.2.840.113549.1.1.11", true},
        {"06 03 2B 80 05", "1.3.5", true},  // a non-minimal group is accepted
        {"06 02 2A 86", "truncated OID", false},
        {"06 0B 2A FF FF FF FF FF FF FF FF FF 7F", "OID arc too large", false},
        {"06 0A 2A FF FF FF FF FF FF FF FF 7F", "1.2.9223372036854775807", true},
        {"06 0A 2A 81 80 80 80 80 80 80 80 00", "1.2.72057594037927936", true},
        {"04 01 2A", "expected an OID", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        const auto bytes = hex(row.bytes);
        const auto t = Tlv::only(bytes, false);
        // Even the rows meant to fail are well-formed elements; their fault lies in the content or
        // the tag, which oid() judges.
        ASSERT_TRUE(t);
        const auto r = t->oid();
        if (row.ok) {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, row.text);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SignError::malformed(row.text));
        }
    }
}

TEST(DerRead, SmallIntegersAndBitStrings) {
    // INTEGER is signed, so 80 alone is negative and refused, while 00 80 is 128. The largest
    // 64-bit value therefore needs nine bytes, a zero and eight FF. Ten bytes are refused even
    // when the value is 1, and so are empty content and any tag but 02.
    const std::pair<const char*, std::optional<std::uint64_t>> ints[] = {
        {"02 01 7F", 127},
        {"02 01 00", 0},
        {"02 02 00 80", 128},
        {"02 09 00 FF FF FF FF FF FF FF FF", UINT64_MAX},
        {"02 09 01 00 00 00 00 00 00 00 00", std::nullopt},
        {"02 01 80", std::nullopt},
        {"02 00", std::nullopt},
        {"02 0A 00 00 00 00 00 00 00 00 00 01", std::nullopt},
        {"0A 01 01", std::nullopt},
    };
    for (const auto& [text, want] : ints) {
        SCOPED_TRACE(text);
        const auto bytes = hex(text);
        const auto r = Tlv::only(bytes, false)->u64();
        // Tests whether a value is expected at all, so the row that wants 0 still takes the
        // success branch.
        if (want) {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, *want);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SignError::malformed("expected a small non-negative INTEGER"));
        }
    }
    // The first content byte counts the unused bits at the end and must be 0: 06 is refused, and
    // so is content too short to have the count.
    const std::pair<const char*, const char*> bits[] = {
        {"03 01 00", ""}, {"03 03 00 AB CD", "abcd"}, {"03 02 06 C0", nullptr},
        {"03 00", nullptr}, {"04 02 00 01", nullptr},
    };
    for (const auto& [text, want] : bits) {
        SCOPED_TRACE(text);
        const auto bytes = hex(text);
        const auto r = Tlv::only(bytes, false)->bits();
        // An empty text is not a null pointer, so 03 01 00 is expected to succeed with no bytes.
        if (want) {
            ASSERT_TRUE(r);
            EXPECT_EQ(to_hex(*r), want);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SignError::malformed("expected a whole-byte BIT STRING"));
        }
    }
}

// join returns the bytes of an OCTET STRING whether it is one piece or a constructed element of
// segments. Segments are accepted in BER mode only.
TEST(DerRead, OctetStringSegments) {
    const auto segmented = hex("24 80 04 02 AA BB 04 01 CC 00 00");
    const auto ber = Tlv::only(segmented, true);
    ASSERT_TRUE(ber);
    const auto joined = ber->join("content");
    ASSERT_TRUE(joined);
    // Two segments are not adjacent in the input, so the result needs a buffer of its own; a
    // single piece stays a view, as the plain case below shows.
    EXPECT_TRUE(joined->owned());
    EXPECT_EQ(to_hex(joined->bytes()), "aabbcc");
    EXPECT_EQ(Tlv::only(segmented, false).error(),
              SignError::malformed("indefinite lengths are not allowed in DER"));

    const auto definite = hex("24 07 04 02 AA BB 04 01 CC");
    // The element and the joined value are temporaries that last until the end of the statement,
    // long enough for to_hex to read them.
    EXPECT_EQ(to_hex(Tlv::only(definite, true)->join("x")->bytes()), "aabbcc");
    // The definite length lets the element itself read in DER mode; it is join that refuses the
    // constructed tag 24.
    const auto in_der = Tlv::only(definite, false)->join("content");
    ASSERT_FALSE(in_der);
    EXPECT_EQ(in_der.error().message(),
              "malformed data: content: expected an OCTET STRING, found tag 0x24");

    const auto plain = hex("04 02 AA BB");
    const auto one = Tlv::only(plain, false)->join("x");
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->owned());
    EXPECT_EQ(one->bytes().data(), plain.data() + 2);

    // A segment that is no OCTET STRING ends the whole operation.
    const auto bad_child = hex("24 80 04 01 AA 02 01 05 00 00");
    // The good first segment AA is not returned: the error names the tag of the segment that
    // failed.
    EXPECT_EQ(Tlv::only(bad_child, true)->join("p").error().text,
              "p: expected an OCTET STRING, found tag 0x02");

    // 16 levels of segments are joined; 17 are refused.
    const auto nest = [](int levels) {
        std::vector<std::uint8_t> b = hex("04 01 AA");
        // The wrappers have definite lengths, so the reader's own bound of 48 plays no part and
        // the limit reached is the one in join.
        for (int i = 0; i < levels; ++i) b = quorvant_sign::der::tlv(0x24, b);
        return b;
    };
    const auto sixteen = nest(16);
    EXPECT_EQ(to_hex(Tlv::only(sixteen, true)->join("x")->bytes()), "aa");
    const auto seventeen = nest(17);
    EXPECT_EQ(Tlv::only(seventeen, true)->join("x").error().text,
              "x: OCTET STRING segments nested too deeply");
}

TEST(DerRead, CharacterStrings) {
    // The tag chooses the decoding and the result is UTF-8. Tag 0C is UTF-8 already, 14 is read
    // one byte per character (E9 becomes C3 A9), and 1E holds big-endian 16-bit units, where D8 3D
    // DE 00 is a surrogate pair for one character. Bad UTF-8 or half a pair turns into the
    // replacement character EF BF BD, and an odd last byte is dropped. Other tags give no text.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"0C 03 61 C3 A9", "a\xC3\xA9"},
        {"0C 02 61 FF", "a\xEF\xBF\xBD"},
        {"13 02 41 42", "AB"},
        {"16 01 40", "@"},
        {"14 02 41 E9", "A\xC3\xA9"},
        {"1E 04 00 41 00 E9", "A\xC3\xA9"},
        {"1E 04 D8 3D DE 00", "\xF0\x9F\x98\x80"},
        {"1E 02 D8 3D", "\xEF\xBF\xBD"},
        {"1E 03 00 41 00", "A"},
        {"04 01 41", std::nullopt},
        {"02 01 41", std::nullopt},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text);
        const auto bytes = hex(text);
        EXPECT_EQ(Tlv::only(bytes, false)->text(), want);
    }
}

// Passes its numbers on unchecked, so a test can ask for dates that do not exist, such as month
// 13.
Time at(std::uint32_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h, std::uint32_t mi,
        std::uint32_t s) {
    return {y, mo, d, h, mi, s};
}

TEST(DerTime, ReadingTimes) {
    // Computes the length byte from the text, so a row needs only its tag and characters.
    const auto element = [](std::uint8_t tag, std::string_view s) {
        return quorvant_sign::der::tlv(tag, sign_test::bytes_of(s));
    };
    struct Row {
        std::uint8_t tag;
        const char* text;
        std::optional<Time> want;
        const char* error;
    };
    // Two-digit years from 50 mean 19xx and those below mean 20xx, so 49 is 2049 and 50 is 1950;
    // tag 18 carries all four digits. Seconds may be left out, a fraction is dropped, and an
    // offset is refused even though it could be converted. Month 13 reads as it stands, because
    // the digits are not checked against the calendar.
    const Row rows[] = {
        {0x17, "491231235959Z", at(2049, 12, 31, 23, 59, 59), nullptr},
        {0x17, "500101000000Z", at(1950, 1, 1, 0, 0, 0), nullptr},
        {0x17, "2401011200Z", at(2024, 1, 1, 12, 0, 0), nullptr},
        {0x17, "241301000000Z", at(2024, 13, 1, 0, 0, 0), nullptr},
        {0x18, "20240101120000.5Z", at(2024, 1, 1, 12, 0, 0), nullptr},
        {0x18, "20240101120000+0100", std::nullopt, "times must be in UTC (Z)"},
        {0x18, "19491231235959Z", at(1949, 12, 31, 23, 59, 59), nullptr},
        {0x17, "2401Z", std::nullopt, "time"},
        {0x17, "24010112a0Z", std::nullopt, "time"},
        {0x18, "202Z", std::nullopt, "time"},
        {0x04, "240101120000Z", std::nullopt, "expected a time"},
        {0x17, "\xFF" "Z", std::nullopt, "time"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto bytes = element(row.tag, row.text);
        const auto r = Tlv::only(bytes, false)->time();
        if (row.want) {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, *row.want);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SignError::malformed(row.error));
        }
    }
}

TEST(DerTime, EncodeChoosesTheForm) {
    // Tag 17 can express only 1950 to 2049, so years on either side take tag 18 with four digits.
    // The lengths follow: 0D is 13 characters for YYMMDDHHMMSSZ, 0F is 15. Year 24 is written
    // 0024, as two digits would read back as 2024.
    const std::pair<Time, const char*> rows[] = {
        {at(2049, 12, 31, 23, 59, 59), "17 0D 343931323331323335393539 5A"},
        {at(2050, 1, 1, 0, 0, 0), "18 0F 3230353030313031303030303030 5A"},
        {at(1950, 1, 1, 0, 0, 0), "17 0D 353030313031303030303030 5A"},
        {at(1949, 6, 1, 0, 0, 0), "18 0F 3139343930363031303030303030 5A"},
        {at(24, 1, 2, 3, 4, 5), "18 0F 3030323430313032303330343035 5A"},
    };
    for (const auto& [t, want] : rows) {
        SCOPED_TRACE(t.to_string());
        const auto bytes = t.encode();
        // The expected text goes through hex and back so that its spaces and letter case do not
        // matter.
        EXPECT_EQ(to_hex(bytes), to_hex(hex(want)));
        // It reads back to the same time.
        EXPECT_EQ(*Tlv::only(bytes, false)->time(), t);
    }
}

TEST(DerTime, CalendarAndDisplay) {
    EXPECT_EQ(Time::from_unix(0), at(1970, 1, 1, 0, 0, 0));
    // Days must round down, not towards zero: -1 is second 86399 of day -1, where truncation would
    // give day 0 with a negative time.
    EXPECT_EQ(Time::from_unix(-1), at(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(Time::from_unix(-86400), at(1969, 12, 31, 0, 0, 0));
    // 2000 is a leap year although it is divisible by 100, because it is also divisible by 400.
    EXPECT_EQ(Time::from_unix(951782400), at(2000, 2, 29, 0, 0, 0));
    EXPECT_EQ(Time::from_unix(1709647629), at(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(Time::from_unix(253402300799), at(9999, 12, 31, 23, 59, 59));
    // A day far outside the calendar keeps only its time of day.
    EXPECT_EQ(Time::from_unix(INT64_MAX), Time::from_unix(INT64_MAX % 86400));
    // The lowest value must not overflow either; its day falls back to the first day of 1970.
    EXPECT_EQ(Time::from_unix(INT64_MIN).year, 1970u);

    // The sum is carried through the calendar, so one hour after 23:00 on 28 February 2024 lands
    // on the leap day.
    EXPECT_EQ(at(2024, 2, 28, 23, 0, 0).add_seconds(3600), at(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(at(2024, 1, 1, 0, 0, 0).add_seconds(-1), at(2023, 12, 31, 23, 59, 59));
    // A date the calendar cannot hold counts as 1970-01-01.
    EXPECT_EQ(at(2024, 2, 30, 1, 0, 0).add_seconds(0), at(1970, 1, 1, 1, 0, 0));
    // Only the date falls back; the five seconds are kept.
    EXPECT_EQ(at(2024, 13, 1, 0, 0, 5).add_seconds(0), at(1970, 1, 1, 0, 0, 5));
    EXPECT_EQ(at(300000, 1, 1, 0, 0, 0).add_seconds(0), at(1970, 1, 1, 0, 0, 0));

    EXPECT_EQ(at(2024, 3, 5, 14, 7, 9).to_string(), "2024.03.05 14:07:09 UTC");
    EXPECT_EQ(at(24, 1, 2, 3, 4, 5).to_string(), "0024.01.02 03:04:05 UTC");

    // Field by field, year first.
    EXPECT_LT(at(2023, 12, 31, 23, 59, 59), at(2024, 1, 1, 0, 0, 0));
    // Month 13 is compared as the plain number 13, with no step through the calendar first.
    EXPECT_LT(at(2024, 1, 1, 0, 0, 0), at(2024, 13, 1, 0, 0, 0));
}

TEST(DerTime, PdfDates) {
    // The offset is taken away to reach UTC: 10:30 at +01'00' is 09:30, and 00:30 on 1 January
    // 2024 at +01 falls in 2023. A missing or unreadable offset counts as UTC. Parts left out take
    // the first month, the first day and midnight, but letters where the month belongs refuse the
    // whole text, as do year 0000 and a year cut short. Month 13 comes through unchanged when no
    // offset applies.
    const std::pair<const char*, std::optional<Time>> rows[] = {
        {"D:2024", at(2024, 1, 1, 0, 0, 0)},
        {"D:20240315103000+01'00'", at(2024, 3, 15, 9, 30, 0)},
        {"D:20240315103000-05'30'", at(2024, 3, 15, 16, 0, 0)},
        {"D:20240315103000Z", at(2024, 3, 15, 10, 30, 0)},
        {"20240315103000", at(2024, 3, 15, 10, 30, 0)},
        {"D:202403151030", at(2024, 3, 15, 10, 30, 0)},
        {"D:2024031", at(2024, 3, 1, 0, 0, 0)},  // a day cut off takes its default
        {"D:20240101003000+01", at(2023, 12, 31, 23, 30, 0)},
        {"D:20240315103000+xx'00'", at(2024, 3, 15, 10, 30, 0)},
        {"D:0000", std::nullopt},
        {"D:2024AB", std::nullopt},
        {"D:202", std::nullopt},
        {"", std::nullopt},
        {"D:20241301", at(2024, 13, 1, 0, 0, 0)},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Time::from_pdf(text), want);
    }
}

TEST(DerWrite, Encoders) {
    namespace der = quorvant_sign::der;
    // Leading zeros are stripped first, then one is put back because 80 has its top bit set and
    // would otherwise read as negative.
    EXPECT_EQ(to_hex(der::uint(hex("00 00 80"))), "02020080");
    // An INTEGER needs at least one content byte, so no input is written as zero, just like input
    // of zeros alone.
    EXPECT_EQ(to_hex(der::uint({})), "020100");
    EXPECT_EQ(to_hex(der::uint(hex("00 00"))), "020100");
    EXPECT_EQ(to_hex(der::uint(hex("7F"))), "02017f");
    // 200 does not fit the short form, which ends at 127, so the length is 81 C8 and the total is
    // 3 + 200 bytes.
    const std::vector<std::uint8_t> two_hundred(200, 0xAB);
    const auto long_form = der::tlv(0x04, two_hundred);
    EXPECT_EQ(to_hex(std::span(long_form).first(3)), "0481c8");
    EXPECT_EQ(long_form.size(), 203u);
    // 70000 is 0x011170, which takes three length bytes after 83.
    const std::vector<std::uint8_t> big(70000, 0);
    const auto big_form = der::tlv(0x04, big);
    EXPECT_EQ(to_hex(std::span(big_form).first(5)), "0483011170");
    EXPECT_EQ(to_hex(der::null()), "0500");
    // The writer puts a zero count of unused bits before the data, the only count bits() accepts.
    EXPECT_EQ(to_hex(der::bit_string(hex("AB"))), "030200ab");
    EXPECT_EQ(to_hex(der::seq({der::null(), der::uint(hex("05"))})), "30050500020105");
    // The parts are sorted by their encoded bytes, so the one starting with 30 moves ahead of 31
    // 00 although it was given second and is longer.
    EXPECT_EQ(to_hex(der::set_of({hex("31 00"), hex("30 05 02 01 05 05 00")})),
              "3109300502010505003100");
    // A part that is a prefix of another sorts first.
    EXPECT_EQ(to_hex(der::set_of({hex("04 01 AA BB"), hex("04 01 AA")})), "31070401aa0401aabb");
    EXPECT_EQ(to_hex(der::oid("1.2.840.113549.1.1.11")), "06092a864886f70d01010b");
    // The first two arcs share one number, 80 + 999 = 1079, which is 8 * 128 + 55 and so is
    // written 88 37.
    EXPECT_EQ(to_hex(der::oid("2.999.1")), "0603883701");
    // An arc of zero still takes a byte.
    EXPECT_EQ(to_hex(der::oid("1.3.6.1.0")), "06042b060100");
    EXPECT_EQ(to_hex(der::algorithm("1.2.840.113549.1.1.11", der::null())),
              "300d06092a864886f70d01010b0500");
    // Without parameters nothing follows the OID, not even a NULL, and the length drops
    // accordingly.
    EXPECT_EQ(to_hex(der::algorithm("1.3.101.112")), "300506032b6570");
}

TEST(DerWrite, OidsFromOutside) {
    namespace der = quorvant_sign::der;
    // With first arc 2 the second has 80 added before it is written, so 18446744073709551535 just
    // reaches the 64-bit maximum and one more overflows. Under 0 and 1 the second arc ends at 39,
    // or 1.40 would collide with 2.0. The empty text fails as a bad arc, not for having too few.
    const std::pair<const char*, const char*> rows[] = {
        {"2.999.1", nullptr},
        {"1.2.840.113549", nullptr},
        {"0.39", nullptr},
        {"2.18446744073709551535", nullptr},
        {"2.18446744073709551536", "invalid OID prefix"},
        {"3.1", "invalid OID prefix"},
        {"1.40", "invalid OID prefix"},
        {"1", "OID needs two arcs"},
        {"", "invalid OID arc"},
        {"1..2", "invalid OID arc"},
        {"1.2.", "invalid OID arc"},
        {"a.2", "invalid OID arc"},
        {"1.b", "invalid OID arc"},
        {"1.2.x", "invalid OID arc"},
        {"1.2.-3", "invalid OID arc"},
        {"1.2.18446744073709551616", "invalid OID arc"},
    };
    for (const auto& [text, error] : rows) {
        SCOPED_TRACE(text);
        const auto r = der::try_oid(text);
        if (error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SignError::malformed(error));
        } else {
            ASSERT_TRUE(r) << r.error().message();
            // The encoding reads back to the same text.
            EXPECT_EQ(*Tlv::only(*r, false)->oid(), text);
        }
    }
}

// Malformed and unsupported errors put a prefix before their text, the crypto and pdf ones show it
// alone, and a wrong password has a fixed sentence.
TEST(SignErrorText, Display) {
    const std::pair<SignError, const char*> rows[] = {
        {SignError::malformed("time"), "malformed data: time"},
        {SignError::unsupported("digest 1.2"), "not supported: digest 1.2"},
        {SignError::bad_password(), "the password is incorrect"},
        {SignError::crypto("random source failed"), "random source failed"},
        {SignError::pdf("signing isn't available yet"), "signing isn't available yet"},
        {SignError(quorvant_cos::CosError::missing(7)), "object 7 is missing"},
    };
    for (const auto& [e, text] : rows) {
        EXPECT_EQ(e.message(), text);
        // The free function must agree with the method for every kind.
        EXPECT_EQ(quorvant_sign::to_string(e), text);
    }
    // A CosError is wrapped, not turned into text: the kind records where it came from, and its
    // own message shows through without a prefix.
    EXPECT_EQ(SignError(quorvant_cos::CosError::missing(7)).kind, SignError::Kind::Cos);
}

}  // namespace

}  // namespace der_test
