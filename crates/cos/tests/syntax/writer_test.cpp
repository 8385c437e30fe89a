/*
 * Checks the bytes the writer produces and that the parser can read them back. The first tests
 * compare serialized values with exact text, through a small helper that turns the output buffer
 * into a string. The last one takes each object it can parse from the corpus, writes it, parses
 * that output and writes it again. The two written forms must be identical, and the two parsed
 * values must be equal apart from the changes of form the helper functions allow.
 */
#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace writer_test {

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::parser::EndstreamOffsets;
using quorvant_cos::parser::Lexer;
using quorvant_cos::parser::no_length;
using quorvant_cos::parser::parse_indirect_in;
using quorvant_cos::writer::serialize;
using quorvant_cos::writer::write_indirect;
using quorvant_cos::writer::write_name;
using namespace quorvant_cos::object;

std::string ser(const Object& o) {
    std::vector<std::uint8_t> out;
    serialize(o, out);
    return {out.begin(), out.end()};
}

// Output is plain decimal without an exponent, which PDF syntax does not have. Integral values up
// to 2147483647 in magnitude are written as integers; larger ones get a trailing point so that
// they read back as reals. The limit is the same on both sides, so -2147483648 has the point too.
// NaN and infinities become 0.
TEST(Serialize, Reals) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::string_view text;
    };
    const Case cases[] = {
        {5.0, "5"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648."},
        {-2147483647.0, "-2147483647"},
        {-2147483648.0, "-2147483648."},
        {1e20, "100000000000000000000."},
        {1e-7, "0.0000001"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {kInf, "0"},
        {-kInf, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ser(Object::real(c.value)), c.text);
    }
    // Every real text reads back to the same double, even the extremes.
    for (double d : {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                     -1.7976931348623157e308, 5e-324, 0.30000000000000004}) {
        SCOPED_TRACE(d);
        auto text = ser(Object::real(d));
        // An exponent would appear most readily at these extremes, where the value needs hundreds
        // of digits when written out.
        EXPECT_EQ(text.find('e'), std::string::npos);
        Lexer lx(text, 0);
        auto back = lx.object();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->as_f64(), d);
    }
}

TEST(Serialize, Scalars) {
    struct Case {
        Object value;
        std::string_view text;
    };
    using namespace std::string_literals;
    // A string without the hex flag is still written in hex when too many of its bytes are not
    // text: two of eight stay literal as octal escapes, three of eight switch the form. Tab,
    // newline and return have short escapes and do not count against it. Names escape delimiters,
    // "#", the space, control bytes and bytes from 0x7F up as "#" with two digits.
    const Case cases[] = {
        {Object(), "null"},
        {Object::boolean(true), "true"},
        {Object::boolean(false), "false"},
        {Object::integer(-42), "-42"},
        {Object::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Object(ObjRef{12, 0}), "12 0 R"},
        {Object(ObjRef{4294967295u, 65535}), "4294967295 65535 R"},
        {Object::string("a(b)c"), "(a\\(b\\)c)"},
        {Object::string("a\\b"), "(a\\\\b)"},
        {Object::string(")"), "(\\))"},
        {Object::string(""), "()"},
        {Object::string("", true), "<>"},
        {Object::string("AB", true), "<4142>"},
        {Object::string("abcdef\x01\xFF"), "(abcdef\\001\\377)"},
        {Object::string("abcde\x01\xFF\x0B"), "<61626364650"
                                              "1FF0B>"},
        {Object::string("\xFE\xFF\x00\x41"s), "<FEFF0041>"},
        {Object::string("\t\n\r"), "(\\t\\n\\r)"},
        {Object::string("\x08\x0C"
                        "abcdefgh"),
         "(\\b\\fabcdefgh)"},
        {Object::string("\x0B"
                        "abc"),
         "(\\013abc)"},
        {Object::string("\x0B"), "<0B>"},
        {Object::name("A B"), "/A#20B"},
        {Object::name("Lab#1"), "/Lab#231"},
        {Object::name(" #/\x7F\xC3"), "/#20#23#2F#7F#C3"},
        {Object::name("az09-._*;!~"), "/az09-._*;!~"},
        {Object::name("%()<>[]{}"), "/#25#28#29#3C#3E#5B#5D#7B#7D"},
        {Object::name(""), "/"},
        {Object::name("\0"s), "/#00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ser(c.value), c.text);
    }
}

// Array elements are separated by one space. In a dictionary a space follows the key, but none
// precedes the next key, as its slash already ends the value before it.
TEST(Serialize, ContainersAndStreams) {
    Dict inner;
    inner.set("A", Object(Array{Object::boolean(true), Object()}));
    Array top{Object(Array{Object::integer(1), Object::integer(2)}), Object(inner),
              Object::string("x")};
    EXPECT_EQ(ser(Object(top)), "[[1 2] <</A [true null]>> (x)]");
    EXPECT_EQ(ser(Object(Array{})), "[]");
    EXPECT_EQ(ser(Object(Dict{})), "<<>>");

    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(ObjRef{3, 0}));
    page.set("MediaBox", Object(Array{0, 0, 612, 792}));
    EXPECT_EQ(ser(Object(page)), "<</Type /Page/Parent 3 0 R/MediaBox [0 0 612 792]>>");

    Dict sd;
    // The stored length is wrong on purpose: the writer must put the real size, 10, in the same
    // slot ahead of Filter.
    sd.set("Length", 999);
    sd.set("Filter", Object::name("X"));
    Stream s = Stream::from_raw(sd, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    EXPECT_EQ(ser(Object(s)), "<</Length 10/Filter /X>>\nstream\n0123456789\nendstream");
    EXPECT_EQ(s.dict.integer("Length"), 999); // the stored stream is untouched
    // With no Length entry, one is added. Empty data still gets both line breaks, the one after
    // "stream" and the one before "endstream".
    Stream bare = Stream::from_raw(Dict{}, {});
    EXPECT_EQ(ser(Object(bare)), "<</Length 0>>\nstream\n\nendstream");

    std::vector<std::uint8_t> out;
    Dict cat;
    cat.set("Type", Object::name("Catalog"));
    cat.set("Pages", Object(ObjRef{2, 0}));
    write_indirect(7, 0, Object(cat), out);
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "7 0 obj\n<</Type /Catalog/Pages 2 0 R>>\nendobj\n");
    // The writers append to the buffer, so it is emptied before the next check.
    out.clear();
    write_name("A/B", out);
    EXPECT_EQ(std::string(out.begin(), out.end()), "/A#2FB");
}

// ---- round trip over the corpus ----

bool integral_real_normalised(const Object& before, const Object& after) {
    // Each get_if gives null when the value holds another type, so the pair must be a real that
    // turned into an integer. For example, 5.0 matches 5, and NaN matches 0.
    auto* d = std::get_if<double>(&before.value);
    auto* i = std::get_if<std::int64_t>(&after.value);
    if (!d || !i) return false;
    if (!std::isfinite(*d)) return *i == 0;
    // The magnitude test stands before the cast and stops the evaluation there, because casting a
    // double outside the int64 range is undefined.
    return *d == std::trunc(*d) && std::fabs(*d) <= 2147483647.0 &&
           static_cast<std::int64_t>(*d) == *i;
}

// Equal except for the two deliberate normalisations of the writer: an integral real written
// as an integer, and a literal string with many non-text bytes written in hexadecimal.
bool same_modulo_normalisation(const Object& a, const Object& b) {
    if (a == b) return true;
    // Must come before the kind check below, since a real and the integer it became have different
    // kinds.
    if (integral_real_normalised(a, b)) return true;
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case ObjectKind::String: {
        auto* x = a.as_string();
        auto* y = b.as_string();
        // The change of form is accepted in one direction, from literal to hex; a hex string that
        // came back as literal fails.
        return x->bytes == y->bytes && !x->hex && y->hex;
    }
    case ObjectKind::Array: {
        auto* x = a.as_array();
        auto* y = b.as_array();
        if (x->size() != y->size()) return false;
        for (std::size_t k = 0; k < x->size(); ++k) {
            if (!same_modulo_normalisation((*x)[k], (*y)[k])) return false;
        }
        return true;
    }
    case ObjectKind::Dictionary:
    case ObjectKind::Stream: {
        const Dict* x = a.kind() == ObjectKind::Stream ? &a.as_stream()->dict : a.as_dict();
        const Dict* y = b.kind() == ObjectKind::Stream ? &b.as_stream()->dict : b.as_dict();
        // Data is compared by content, because the second parse reads from a different buffer.
        if (a.kind() == ObjectKind::Stream && !(a.as_stream()->data == b.as_stream()->data)) {
            return false;
        }
        if (x->size() != y->size()) return false;
        // Entries are matched slot by slot, so a change of key order counts as a difference even
        // when the values agree.
        for (std::size_t k = 0; k < x->size(); ++k) {
            if (x->entries()[k].first != y->entries()[k].first) return false;
            if (!same_modulo_normalisation(x->entries()[k].second, y->entries()[k].second)) {
                return false;
            }
        }
        return true;
    }
    // Kinds that end up here have already failed the plain equality test at the top, so two
    // different names or booleans are unequal.
    default:
        return false;
    }
}

TEST(Serialize, CorpusRoundTripIsByteStable) {
    QV_REQUIRE_CORPUS();
    std::size_t objects = 0, files = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (f.rel.starts_with("perf/")) continue; // the benchmark's files; same code paths
        SCOPED_TRACE(f.rel);
        std::string raw = quorvant_testkit::read_file(f.path.string());
        auto image = std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end());
        // Shared by the parses of one file and created anew for the next, since offsets from one
        // file mean nothing in another. The second parse below reads a different buffer and passes
        // null instead.
        EndstreamOffsets ends;
        ++files;
        for (std::size_t at : quorvant_cos::parser::object_header_offsets(raw)) {
            auto first = parse_indirect_in(*image, image, at, no_length, &ends);
            if (!first) continue; // damaged objects are the document store's business
            ++objects;
            std::vector<std::uint8_t> once;
            write_indirect(first->first.num, first->first.generation, first->second, once);
            // Parsing starts at offset 0 because write_indirect begins its output with the object
            // header.
            auto again = parse_indirect_in(once, nullptr, 0, no_length, nullptr);
            ASSERT_TRUE(again) << "object at " << at << ": " << again.error().message();
            EXPECT_EQ(again->first, first->first);
            std::vector<std::uint8_t> twice;
            write_indirect(again->first.num, again->first.generation, again->second, twice);
            // Changes of form happen in the first write, so the second has nothing left to change:
            // 5.0 becomes "5", is read as the integer 5 and is written as "5" again.
            ASSERT_EQ(once, twice) << "object at " << at;
            EXPECT_TRUE(same_modulo_normalisation(first->second, again->second))
                << "object at " << at;
        }
    }
    // These minimums make the test fail if the corpus shrinks or if most objects stop parsing,
    // since unparsed objects are skipped silently above.
    EXPECT_GT(files, 250u);
    EXPECT_GT(objects, 10000u);
}

} // namespace

}  // namespace writer_test
