/*
 * Font dictionaries are written as PDF text, parsed, and handed to embedded_sfnt or
 * embedded_sfnt_within together with the FontDoc that holds their streams. Two kinds of success
 * are told apart: a program whose character map already works must come back byte for byte, and
 * one without a usable map must come back with a new cmap table appended, built from the font's
 * /ToUnicode. Programs come from the compiled-in faces or from GlyphTtf, whose small files let the
 * rebuilt bytes be predicted exactly. Streams have to be added to the document first, because the
 * dictionaries name them by the reference text that adding returns.
 */
#include "morvo_script_face.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"

#include "font_fixture.hpp"
#include "glyph_ttf.hpp"
#include "sfnt.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace embedded_test {

namespace {

using faces_test::GlyphTtf;
using fonts_test::FontDoc;
using quorvant_cos::budget::DecodeBudget;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using quorvant_fonts::detail::Sfnt;
using quorvant_fonts::pdf::embedded_sfnt;
using quorvant_fonts::pdf::embedded_sfnt_within;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

std::string text_of(std::span<const std::uint8_t> b) {
    return {b.begin(), b.end()};
}

// Returns the reference as text, for example "5 0 R", so that callers can splice it into the
// dictionaries they format. The dict argument supplies the stream's other entries, such as
// /Subtype.
std::string add_flate(FontDoc& d, std::string_view dict, const Bytes& data) {
    const auto r = d.doc.add(Object(Stream::flate(*fonts_test::parse(dict).as_dict(), data)));
    return fmt::format("{} {} R", r.num, r.generation);
}

// The parsed object is kept in a local because as_dict() gives a pointer into it, which must stay
// valid for the whole call.
std::optional<Bytes> lookup(const FontDoc& d, std::string_view font) {
    const Object o = fonts_test::parse(font);
    return embedded_sfnt(d.doc, *o.as_dict());
}

// Reads through at(), so an offset outside the buffer throws and fails the test instead of reading
// stray memory.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (static_cast<std::uint32_t>(b.at(at)) << 24) |
           (static_cast<std::uint32_t>(b.at(at + 1)) << 16) |
           (static_cast<std::uint32_t>(b.at(at + 2)) << 8) | b.at(at + 3);
}

// Adds big-endian words modulo 2^32, as sfnt checksums do. One to three bytes left over at the end
// are not counted, so the result covers the whole file only when its size is a multiple of 4.
std::uint32_t file_sum(const Bytes& b) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= b.size(); i += 4)
        sum += be32(b, i);
    return sum;
}

// Serves as the program that needs no rebuilding. It is copied once into a vector so that results
// can be compared with it directly.
const Bytes& inter() {
    static const Bytes b(quorvant_fonts::morvo::INTER_REGULAR_FACE.data.begin(),
                         quorvant_fonts::morvo::INTER_REGULAR_FACE.data.end());
    return b;
}

// Follows the path from a font dictionary to its descriptor and on to the stream. A non-empty
// /DescendantFonts decides the descriptor; the font's own one counts only when there is no
// descendant.
TEST(EmbeddedSfnt, WhereTheProgramIsFound) {
    FontDoc d;
    const std::string ff2 = add_flate(d, "<< >>", inter());
    const std::string desc = d.add(fmt::format("<< /Type /FontDescriptor /FontFile2 {} >>", ff2));
    const std::string cid = d.add(fmt::format(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Inter /FontDescriptor {} >>", desc));

    struct Row {
        const char* name;
        std::string font;
        bool found;
    };
    // Where a row expects nothing although a program exists, that program is the same working one
    // the other rows find. The miss therefore comes from the path: the /FontFile row, for
    // instance, points at the very stream that succeeds under /FontFile2.
    const Row rows[] = {
        {"through the descendant", fmt::format("<< /Subtype /Type0 /DescendantFonts [{}] >>", cid),
         true},
        {"descendant array by reference",
         fmt::format("<< /Subtype /Type0 /DescendantFonts {} >>", d.add(fmt::format("[{}]", cid))),
         true},
        {"empty descendants: the Type0 dictionary's own descriptor",
         fmt::format("<< /Subtype /Type0 /DescendantFonts [] /FontDescriptor {} >>", desc), true},
        {"the descendant has no descriptor, the Type0 one is not looked at",
         fmt::format("<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 >>] "
                     "/FontDescriptor {} >>",
                     desc),
         false},
        {"simple font", fmt::format("<< /Subtype /TrueType /FontDescriptor {} >>", desc), true},
        {"no descriptor", "<< /Subtype /TrueType >>", false},
        {"descriptor is not a dictionary", "<< /Subtype /TrueType /FontDescriptor 7 >>", false},
        {"/FontFile is never tried",
         fmt::format("<< /Subtype /TrueType /FontDescriptor << /FontFile {} >> >>", ff2), false},
        {"/FontFile2 not a stream",
         "<< /Subtype /TrueType /FontDescriptor << /FontFile2 << /Length 3 >> >> >>", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = lookup(d, r.font);
        EXPECT_EQ(got.has_value(), r.found);
        // A program whose character map already maps characters comes back as decoded.
        if (got) {
            EXPECT_TRUE(*got == inter());
        }
    }
}

// Covers which stream is taken once the descriptor is known: the fallback from /FontFile2 to
// /FontFile3, the refusal of data that is not an sfnt file, and the size limit for one program.
TEST(EmbeddedSfnt, WhichStreamsCount) {
    FontDoc d;
    // An OpenType (CFF) file, and the bare CFF program inside it.
    const auto script = quorvant_fonts::morvo::detail::script_face_data();
    const Bytes otf(script.begin(), script.end());
    const auto cff = Sfnt::open(otf)->table(quorvant_fonts::detail::tag("CFF "));
    ASSERT_TRUE(cff && cff->size() > 1000);
    // The dictionary promises Flate data but the bytes are plain text, so decoding fails and the
    // lookup has to go on to /FontFile3.
    const std::string broken = d.add_stream("<< /Filter /FlateDecode >>", "not zlib at all");
    const std::string ff3_otf = add_flate(d, "<< /Subtype /OpenType >>", otf);
    const std::string ff3_cff = add_flate(d, "<< /Subtype /Type1C >>", bytes_of(*cff));
    // A working program padded past 16 MiB, and the same within it.
    Bytes big = inter();
    // Four bytes over the limit here, four bytes under it below. Zeros appended at the end leave
    // every table offset valid, so size is what separates the two programs, and they compress to
    // very little in the document.
    big.resize(16777216 + 4, 0);
    Bytes fits = inter();
    fits.resize(16777216 - 4, 0);
    const std::string ff2_big = add_flate(d, "<< >>", big);
    const std::string ff2_fits = add_flate(d, "<< >>", fits);

    struct Row {
        const char* name;
        std::string descriptor;
        std::optional<Bytes> result;
    };
    const Row rows[] = {
        {"undecodable /FontFile2, OpenType /FontFile3",
         fmt::format("<< /FontFile2 {} /FontFile3 {} >>", broken, ff3_otf), otf},
        {"undecodable /FontFile2, bare CFF /FontFile3",
         fmt::format("<< /FontFile2 {} /FontFile3 {} >>", broken, ff3_cff), std::nullopt},
        {"/FontFile2 over 16 MiB", fmt::format("<< /FontFile2 {} >>", ff2_big), std::nullopt},
        {"/FontFile2 just under 16 MiB", fmt::format("<< /FontFile2 {} >>", ff2_fits), fits},
        {"not a font file", fmt::format("<< /FontFile2 {} >>", d.add_stream("<< >>", "hello")),
         std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new budget for each row keeps the large programs of one row from using up what a later
        // row needs.
        DecodeBudget budget; // 256 MiB: plenty of room
        const auto got = embedded_sfnt_within(
            d.doc,
            *fonts_test::parse(
                 fmt::format("<< /Subtype /TrueType /FontDescriptor {} >>", r.descriptor))
                 .as_dict(),
            budget);
        // This has to be an ASSERT: the comparison below dereferences r.result, which holds a
        // value only if both sides agree that there is one.
        ASSERT_EQ(got.has_value(), r.result.has_value());
        if (got) {
            EXPECT_TRUE(*got == *r.result);
        }
    }
}

// The budget is shared by reference across calls, and each decoded program is subtracted from what
// remains, even when the same stream is decoded again.
TEST(EmbeddedSfnt, OneBudgetForSeveralLookups) {
    FontDoc d;
    const std::string font =
        fmt::format("<< /Subtype /TrueType /FontDescriptor << /FontFile2 {} >> >>",
                    add_flate(d, "<< >>", inter()));
    const auto dict = *fonts_test::parse(font).as_dict();
    DecodeBudget budget;
    // Room for two decodes and 10 bytes more. With a program of N bytes, the remainder goes from
    // 2N + 10 to N + 10 and then to 10, which is too little for a third decode.
    budget.limit = budget.remaining = inter().size() * 2 + 10;
    EXPECT_TRUE(embedded_sfnt_within(d.doc, dict, budget));
    EXPECT_EQ(budget.remaining, inter().size() + 10);
    EXPECT_TRUE(embedded_sfnt_within(d.doc, dict, budget));
    EXPECT_FALSE(embedded_sfnt_within(d.doc, dict, budget)); // 10 bytes left
    // A rejected program is charged too.
    const std::string junk = d.add_stream("<< >>", "0123456789");
    DecodeBudget other;
    const auto before = other.remaining;
    EXPECT_FALSE(embedded_sfnt_within(
        d.doc,
        *fonts_test::parse(
             fmt::format("<< /Subtype /TrueType /FontDescriptor << /FontFile2 {} >> >>", junk))
             .as_dict(),
        other));
    // The junk stream has no filter, so its ten characters decode to ten bytes. They are charged
    // although the data is then refused as a font.
    EXPECT_EQ(before - other.remaining, 10u);
}

// A program with triangles for glyphs 1-4 whose character maps are the point of each case.
Bytes program_with(std::vector<GlyphTtf::Subtable> subtables) {
    GlyphTtf t;
    // Each triangle is 100 * g units wide, so the four outlines differ; glyph 3, for example,
    // spans x from 0 to 300.
    for (int g = 1; g <= 4; ++g)
        t.glyphs.push_back({{{{0, 0}, {100 * g, 0}, {50, 100}}}, 500});
    t.subtables = std::move(subtables);
    const std::string s = t.build();
    return {s.begin(), s.end()};
}

// Wraps a bfchar section in the smallest CMap the tests need. The code space is one byte wide, so
// codes are written as <41>, while the texts are UTF-16BE, as in <0041>.
std::string to_unicode(std::string_view pairs) {
    return fmt::format("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n"
                       "{}\nendcmap CMapName currentdict /CMap defineresource pop end end",
                       pairs);
}

// Each code goes two ways: through the program's own map to a glyph, and through /ToUnicode to a
// character. The rebuilt table joins the two, so code 0x41 with glyph 3 and text U+0041 becomes
// the group 'A' to 3.
TEST(EmbeddedSfnt, RebuildsTheCharacterMapOfASimpleFont) {
    using Map = std::map<std::uint16_t, std::uint16_t>;
    const Bytes mac_only = program_with({{1, 0, Map{{65, 3}, {66, 4}}}});
    // The (3,1) subtable is present but empty, so having a Unicode subtable is not enough to count
    // as a working map. The codes sit in the (3,0) subtable at 0xF000 + code, so 0x41 is found at
    // 0xF041.
    const Bytes symbol_codes = program_with({{3, 1, Map{}}, {3, 0, Map{{0xF041, 3}, {0xF042, 4}}}});
    const std::string ab = "2 beginbfchar <41> <0041> <42> <0042> endbfchar";

    struct Row {
        const char* name;
        const Bytes* program;
        std::string to_unicode;
        bool type0;
        std::vector<std::array<std::uint32_t, 2>> groups; // character, glyph; empty: nothing
    };
    // In the row with two codes for one text, 0x41 and 0x42 both claim U+0041. Glyph 3 of the
    // lower code is kept and the result has a single group, since a character may appear only once
    // in the table.
    const Row rows[] = {
        {"codes through the Macintosh map", &mac_only, ab, false, {{'A', 3}, {'B', 4}}},
        {"codes at U+F000 in a symbol map", &symbol_codes, ab, false, {{'A', 3}, {'B', 4}}},
        {"two codes with one text: the lower code wins",
         &mac_only,
         "2 beginbfchar <41> <0041> <42> <0041> endbfchar",
         false,
         {{'A', 3}}},
        {"only one-character texts count",
         &mac_only,
         "2 beginbfchar <41> <00410042> <42> <0042> endbfchar",
         false,
         {{'B', 4}}},
        {"no text of one character",
         &mac_only,
         "2 beginbfchar <41> <00410042> <42> <00430044> endbfchar",
         false,
         {}},
        {"a composite font is not rebuilt", &mac_only, ab, true, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FontDoc d;
        const std::string ff2 = add_flate(d, "<< >>", *r.program);
        const std::string tu = d.add_stream("<< >>", to_unicode(r.to_unicode));
        const std::string desc = fmt::format("<< /Type /FontDescriptor /FontFile2 {} >>", ff2);
        // For the composite font /ToUnicode stays on the Type0 dictionary while the descriptor
        // moves to the descendant. The program is still reachable, so an empty result means that
        // it was not rebuilt.
        const std::string font =
            r.type0 ? fmt::format("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H "
                                  "/ToUnicode {} /DescendantFonts [<< /Subtype /CIDFontType2 "
                                  "/FontDescriptor {} >>] >>",
                                  tu, desc)
                    : fmt::format("<< /Type /Font /Subtype /TrueType /FirstChar 65 /LastChar 67 "
                                  "/Widths [500 500 500] /ToUnicode {} /FontDescriptor {} >>",
                                  tu, desc);
        const auto got = lookup(d, font);
        if (r.groups.empty()) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        const Bytes& out = *got;
        const Bytes& in = *r.program;
        const std::size_t n = r.groups.size();
        // The new table starts exactly where the old file ends, and that is an aligned offset only
        // if the input is already a multiple of 4 long.
        ASSERT_EQ(in.size() % 4, 0u);
        // 28 bytes are fixed: 4 for the cmap header, 8 for one encoding record and 16 for the
        // format-12 header. Each group adds 12, so two characters make the file 52 bytes longer.
        ASSERT_EQ(out.size(), in.size() + 28 + 12 * n);

        // The new table at the end: one (3,10) format-12 subtable, one group per character.
        Bytes table(out.begin() + static_cast<std::ptrdiff_t>(in.size()), out.end());
        // In 16-bit units: version 0, one subtable, platform 3, encoding 10, then the 32-bit
        // offset 12, format 12 and a reserved zero.
        Bytes expected = {0, 0, 0, 1, 0, 3, 0, 10, 0, 0, 0, 12, 0, 12, 0, 0};
        const auto push32 = [&](std::uint32_t v) {
            for (int s = 24; s >= 0; s -= 8)
                expected.push_back(static_cast<std::uint8_t>(v >> s));
        };
        // The length counts from the start of the subtable, without the 12 bytes before it: 40 for
        // two groups. The language and the number of groups follow.
        push32(static_cast<std::uint32_t>(16 + 12 * n));
        push32(0);
        push32(static_cast<std::uint32_t>(n));
        // A group is first character, last character and first glyph. The character is pushed
        // twice because every group covers just one.
        for (const auto& [c, g] : r.groups) {
            push32(c);
            push32(c);
            push32(g);
        }
        EXPECT_EQ(table, expected);

        // Its directory record points there with the table's checksum; the old table stays.
        const std::size_t tables = be32(in, 4) >> 16;
        // Zero can stand for "not found" because the first record begins at byte 12. Within a
        // record the checksum is at +4, the offset at +8 and the length at +12.
        std::size_t cmap_rec = 0;
        std::size_t head_off = 0;
        for (std::size_t i = 0; i < tables; ++i) {
            const std::size_t rec = 12 + 16 * i;
            if (text_of({in.data() + rec, 4}) == "cmap") cmap_rec = rec;
            if (text_of({in.data() + rec, 4}) == "head") head_off = be32(in, rec + 8);
        }
        ASSERT_NE(cmap_rec, 0u);
        EXPECT_EQ(be32(out, cmap_rec + 8), in.size());
        EXPECT_EQ(be32(out, cmap_rec + 12), 28 + 12 * n);
        std::uint32_t table_sum = 0;
        for (std::size_t i = 0; i < table.size(); i += 4)
            table_sum += be32(table, i);
        EXPECT_EQ(be32(out, cmap_rec + 4), table_sum);
        const auto old_cmap = static_cast<std::ptrdiff_t>(be32(in, cmap_rec + 8));
        const auto old_len = static_cast<std::ptrdiff_t>(be32(in, cmap_rec + 12));
        // Only the bytes of the old cmap table are compared, since the directory and head are
        // expected to change.
        EXPECT_TRUE(std::equal(in.begin() + old_cmap, in.begin() + old_cmap + old_len,
                               out.begin() + old_cmap));
        // The whole file sums to the magic number through head.checkSumAdjustment.
        EXPECT_NE(be32(out, head_off + 8), 0u);
        EXPECT_EQ(file_sum(out), 0xB1B0AFBAu);

        // Reads the result back through the font parser, so the appended table is proved usable as
        // well as correct byte by byte.
        const auto face = Sfnt::open(out);
        ASSERT_TRUE(face);
        for (const auto& [c, g] : r.groups)
            EXPECT_EQ(face->unicode_glyph(c), g);
    }
}

// The undamaged program is of the kind rebuilt in the previous test, with a Macintosh map alone
// and a matching /ToUnicode. Each row breaks one thing that the rebuild has to read, and the
// lookup must then return nothing.
TEST(EmbeddedSfnt, DamagedDirectoriesGiveNothing) {
    using Map = std::map<std::uint16_t, std::uint16_t>;
    const Bytes good = program_with({{1, 0, Map{{65, 3}}}});
    // Overwrites bytes in a fresh copy, so the size stays the same and the rows do not affect each
    // other. The patch must fit inside the program.
    const auto patched = [&](std::size_t at, std::vector<std::uint8_t> v) {
        Bytes b = good;
        std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::size_t head_rec = 0;
    for (std::size_t i = 0; i < (be32(good, 4) >> 16); ++i)
        if (text_of({good.data() + 12 + 16 * i, 4}) == "head") head_rec = 12 + 16 * i;
    ASSERT_NE(head_rec, 0u);
    struct Row {
        const char* name;
        Bytes program;
    };
    // The table count is the 16-bit value at byte 4. Set to 256 it asks for a directory of 12 + 16
    // * 256 = 4108 bytes, while the seven real records end at byte 124. The cut at 40 bytes falls
    // inside the second record, which runs from 28 to 44.
    const Row rows[] = {
        {"head table offset past the end", patched(head_rec + 8, {0x7F, 0xFF, 0xFF, 0xF0})},
        {"table count 0", patched(4, {0, 0})},
        {"table count past the records", patched(4, {0x01, 0x00})},
        {"truncated program", Bytes(good.begin(), good.begin() + 40)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FontDoc d;
        const std::string font = fmt::format(
            "<< /Subtype /TrueType /FirstChar 65 /LastChar 65 /Widths [500] /ToUnicode {} "
            "/FontDescriptor << /FontFile2 {} >> >>",
            d.add_stream("<< >>", to_unicode("1 beginbfchar <41> <0041> endbfchar")),
            add_flate(d, "<< >>", r.program));
        EXPECT_FALSE(lookup(d, font));
    }
}

} // namespace

}  // namespace embedded_test
