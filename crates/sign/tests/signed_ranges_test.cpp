// The checks shared by every signature kind: /Contents decoded from the file's bytes, the byte
// range against the file, and whether anything (saved or not) changed after the signed bytes.

#include "changes_support.hpp"

#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pdf/validate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace signed_ranges_test {

namespace {

using namespace changes_test;
namespace validate = quorvant_sign::pdf::validate;
using quorvant_sign::pdf::types::Modification;
using Kind = Modification::Kind;
using Bytes = std::vector<std::uint8_t>;

// Copies by length, not up to a terminator, so zero bytes inside the view survive. A view made
// from a plain literal already ends at its first zero byte.
Bytes bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// Pins the decoder's rules: white space is dropped wherever it stands, an odd last digit becomes
// the high half of a byte ("ABC" gives AB C0), empty input gives an empty value, and a byte that
// is neither gives nullopt. The zero-byte row needs its explicit length of 5; without it the view
// would stop after "30" and decode as one good byte.
TEST(Unhex, Table) {
    const struct {
        std::string_view text;
        std::optional<Bytes> out;
    } rows[] = {
        {"3 0 8\n2", Bytes{0x30, 0x82}},
        {"ABC", Bytes{0xAB, 0xC0}},
        {"abcdef", Bytes{0xAB, 0xCD, 0xEF}},
        {"\t\r\f 00", Bytes{0x00}},
        {"", Bytes{}},
        {"  ", Bytes{}},
        {"3g", std::nullopt},
        {std::string_view("30\0" "82", 5), std::nullopt},
        {"30\v82", std::nullopt}, // vertical tab is not among the dropped bytes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(validate::unhex(bytes_of(row.text)), row.out);
    }
}

// The four numbers are start and length of two ranges. {0, 10, 16, 8} covers 0..9 and 16..23, and
// the gap between them must be the contents with both angle brackets.
TEST(ByteRange, Checks) {
    // 24 bytes: contents "<3082>" at 10..15.
    const Bytes file = bytes_of("0123456789<3082>6789ABCD");
    // The rows depend on this length: 16 + 8 = 24 just reaches the end, while 20 + 5 = 25 runs
    // past it.
    ASSERT_EQ(file.size(), 24u);
    using V = std::vector<double>;
    // The sentences come in three stages: the values are not four non-negative numbers, the ranges
    // do not fit the file, or the gap is not exactly the contents. {0, 10, 11, 13} ends at 24, so
    // it is the one-byte gap that fails it. The huge value is 2^64, one more than a 64-bit
    // unsigned integer holds, so it has to be judged as a double before any conversion. {0, 9, 16,
    // 8} starts the gap on the digit before "<".
    const struct {
        std::optional<V> values;
        std::string_view sentence; // empty: passes
    } rows[] = {
        {V{0, 10, 16, 8}, ""},
        {V{0, 10.9, 16, 8}, ""}, // 10.9 counts as 10
        {std::nullopt, "The signature has no valid byte range."},
        {V{0, 10, 16}, "The signature has no valid byte range."},
        {V{0, -10, 16, 8}, "The signature has no valid byte range."},
        {V{1, 10, 16, 8}, "The signature's byte range does not match the file."},
        {V{0, 10, 20, 5}, "The signature's byte range does not match the file."}, // 25 > 24
        {V{0, 16, 10, 8}, "The signature's byte range does not match the file."}, // c < b
        {V{0, 10, 11, 13}, "The signature's byte range does not match the file."}, // a gap of one
        {V{0, 10, 1.8446744073709552e19, 8}, "The signature's byte range does not match the file."},
        {V{0, 9, 16, 8}, "The signature's byte range does not exclude exactly its contents."},
        {V{0, 10, 17, 7}, "The signature's byte range does not exclude exactly its contents."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.values ? std::to_string(row.values->size()) + " values" : "none");
        const auto r = validate::check_byte_range(row.values, file, validate::Wording::Signature);
        if (row.sentence.empty()) {
            // The alternative is asserted first because std::get throws on the wrong one, which
            // would end the whole table instead of reporting this row.
            ASSERT_TRUE(std::holds_alternative<validate::SignedRanges>(r));
            const auto& s = std::get<validate::SignedRanges>(r);
            EXPECT_EQ(s.b, 10u);
            EXPECT_EQ(s.c, 16u);
            // The end is c plus the last length, 16 + 8.
            EXPECT_EQ(s.end, 24u);
            EXPECT_EQ(s.contents, (Bytes{0x30, 0x82}));
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string_view>(r));
            EXPECT_EQ(std::get<std::string_view>(r), row.sentence);
        }
    }
    // Same length and same bracket positions as the good file, so the range checks pass and
    // decoding is the step that fails, on the "x".
    const Bytes not_hex = bytes_of("0123456789<30x2>6789ABCD");
    EXPECT_EQ(std::get<std::string_view>(validate::check_byte_range(V{0, 10, 16, 8}, not_hex,
                                                                    validate::Wording::Signature)),
              "The signature contents are not hexadecimal.");
    // Repeats the 25 > 24 row with the other wording: the cause is the same and the subject of the
    // sentence changes.
    EXPECT_EQ(std::get<std::string_view>(
                  validate::check_byte_range(V{0, 10, 20, 5}, file, validate::Wording::Timestamp)),
              "The timestamp's byte range does not match the file.");
}

// Nothing but white space after the signed bytes is no change, as long as nothing is changed in
// memory either: an unsaved comment on a document certified with no changes allowed is judged
// before it is saved, not only after.
TEST(LaterChanges, SavedAndUnsaved) {
    const std::string base = signed_base();
    const Bytes file = bytes_of(base);
    const Document opened = open_text(base);
    // One cache serves all the calls below, although they differ in document, bytes and signed
    // length, so an answer kept for one must not be given for another.
    quorvant_sign::DigestCache cache;
    EXPECT_EQ(validate::later_changes(opened, file, file.size(), cache, true, 1), Modification{});

    Bytes padded = file;
    // The length of 6 is needed because the third character is a zero byte; a plain literal would
    // append just the line break.
    for (char c : std::string("\r\n\0\t \f", 6)) padded.push_back(static_cast<std::uint8_t>(c));
    const Document opened_padded = open_text(std::string(padded.begin(), padded.end()));
    EXPECT_EQ(validate::later_changes(opened_padded, padded, file.size(), cache, true, 1),
              Modification{});

    // The edit goes into a clone. The bytes passed with it stay the original ones, so nothing
    // follows the signed length and the verdict has to come from the objects in memory.
    Document edited = opened.clone();
    const auto note = edited.add(parse("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>"));
    // The page is set as a whole dictionary, with the note's reference added after the three
    // annotations listed before it.
    edited.set(3, 0,
               parse("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R "
                     "/Contents 5 0 R /Annots [7 0 R 8 0 R 15 0 R " + note.to_string() + "] >>"));
    EXPECT_EQ(validate::later_changes(edited, file, file.size(), cache, true, 1),
              (Modification{Kind::NotPermitted, {"comments"}}));
    // The same edit under the other arguments: the kind of verdict depends on them, the
    // description "comments" does not.
    EXPECT_EQ(validate::later_changes(edited, file, file.size(), cache, false, 2),
              (Modification{Kind::Permitted, {"comments"}}));

    // Saved: the same verdict from the file.
    const Revised rev = revise(base, [&](Document& d) {
        d.set(note.num, 0, *edited.get(note.num));
        d.set(3, 0, *edited.get(3));
    });
    const Bytes saved = bytes_of(rev.saved_bytes);
    // The signed length is still that of the base, which leaves the new revision outside it.
    EXPECT_EQ(validate::later_changes(rev.saved, saved, file.size(), cache, true, 1),
              (Modification{Kind::NotPermitted, {"comments"}}));
    // A prefix that does not open is a signed version that cannot be read.
    EXPECT_EQ(validate::later_changes(rev.saved, saved, 12, cache, false, 2),
              (Modification{Kind::NotPermitted, {"the signed version could not be read"}}));
}

} // namespace

namespace {

// Either /Type is accepted together with the RFC 3161 /SubFilter, but a missing /Type is not. The
// /SubFilter must be a name: the same text as a string does not count.
TEST(DocTimestamp, Recognised) {
    using quorvant_sign::pdf::listing::is_doc_timestamp;
    EXPECT_TRUE(is_doc_timestamp(parse_dict("<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 >>")));
    EXPECT_TRUE(is_doc_timestamp(parse_dict("<< /Type /Sig /SubFilter /ETSI.RFC3161 >>")));
    EXPECT_FALSE(is_doc_timestamp(parse_dict("<< /SubFilter /ETSI.RFC3161 >>")));
    EXPECT_FALSE(is_doc_timestamp(parse_dict("<< /Type /DocTimeStamp /SubFilter (ETSI.RFC3161) >>")));
    EXPECT_FALSE(is_doc_timestamp(parse_dict("<< /Type /Sig /SubFilter /ETSI.CAdES.detached >>")));
}

} // namespace

}  // namespace signed_ranges_test
