// Face checks: real font files patched at a few bytes give each message of the check order;
// small built faces cover what a patch cannot reach (mapping counts, name records).

#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"

#include "embedding/sfnt_builder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace validate_test {

namespace {

using namespace embedding_test;
using quorvant_fonts::embedding::covers;
using quorvant_fonts::embedding::EmbedError;
using quorvant_fonts::embedding::face_key;
using quorvant_fonts::embedding::FaceNames;
using quorvant_fonts::embedding::matching_faces;
using quorvant_fonts::embedding::names;
using quorvant_fonts::embedding::validate;
using quorvant_fonts::embedding::validate_document_input;
using Kind = EmbedError::Kind;

// These faces come from the system. When one is not installed, file() returns an empty string and
// the tests skip it or pass over it.
constexpr const char* kDancing =
    "/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf";
constexpr const char* kIpaex = "/usr/share/fonts/opentype/ipaexfont-mincho/ipaexm.ttf";
constexpr const char* kNotoHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";

// Copies the compiled-in face into a string, so tests can patch it without touching the shared
// bytes.
std::string inter() {
    const auto d = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string and no error.
std::string file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reduces a validation result to its error kind, with nullopt for a face that passes.
// EXPECT_FALSE(check(f)) therefore asserts success.
std::optional<Kind> check(std::string_view program) {
    const auto r = validate(bytes(program));
    if (r) return std::nullopt;
    return r.error().kind;
}

// The position counts from the start of the table, which is looked up by its current tag. A patch
// that also renames the same table has to write the value first.
void set_u16(std::string& f, std::string_view tag, std::size_t at, std::uint32_t v) {
    set16(f, table_offset(f, tag) + at, v);
}
// Changes just the tag in the directory; the table's data and the record's place stay put, so the
// directory may no longer be sorted. The new tag must also have four characters, or everything
// after it would shift.
void rename_table(std::string& f, std::string_view from, std::string_view to) {
    f.replace(*record_of(f, from), 4, to);
}
// Changes the length field, 12 bytes into the record, and leaves the data where it is. A shortened
// table thus still has its old bytes behind the new end, and a check must respect the recorded
// length to notice.
void set_length(std::string& f, std::string_view tag, std::uint32_t len) {
    const std::size_t rec = *record_of(f, tag) + 12;
    set16(f, rec, len >> 16);
    set16(f, rec + 2, len & 0xFFFF);
}

// Pins the full wording of each listed kind, so a change to a message has to be made here as well.
TEST(Validate, MessagesAreExact) {
    const std::vector<std::pair<Kind, std::string>> rows = {
        {Kind::TooLarge, "the selected font exceeds 16 MiB"},
        {Kind::NotSingleFace, "select a standalone TrueType/OpenType font (not a font collection)"},
        {Kind::VariableFont, "select a static instance of this variable font before embedding"},
        {Kind::NoOutlines, "the selected font has no usable TrueType/CFF outlines and metrics"},
        {Kind::EmbeddingProhibited,
         "this font's embedding permissions prohibit editable outline embedding"},
        {Kind::NoUnicodeMapping, "the selected font has no Unicode mapping or valid units per em"},
        {Kind::TooManyMappings, "the selected font has too many Unicode mappings for one PDF font"},
        {Kind::GlyphOutsideProgram,
         "the selected font maps Unicode to a glyph outside its program"},
        {Kind::NoFamilyName, "the font has no family name"},
        {Kind::ExcludedFamily, "this font family is excluded by the project's asset policy"},
        {Kind::AdobeAsset, "Adobe-authored font assets are excluded by the project's asset policy"},
        {Kind::NoOpenLicence, "select an openly licensed font whose name table declares its "
                              "licence (OFL, Apache, Ubuntu, Bitstream Vera or MIT)"},
        {Kind::MappingBudget, "shaped font mapping exceeds its budget"},
        {Kind::GlyphLimit, "font glyph limit"},
        {Kind::UnavailableGlyph, "font contains an unavailable shaped glyph"},
        {Kind::InvalidAdvance, "font contains an invalid advance"},
        {Kind::InvalidName, "the font family name is invalid"},
        {Kind::NoOutlineBounds, "font has no outline bounds"},
    };
    for (const auto& [kind, text] : rows)
        EXPECT_EQ(EmbedError{kind}.message(), text);
}

// Inter Regular patched at a few bytes: each patch trips exactly its own check, and two
// patches at once give the message of the earlier check.
TEST(Validate, PatchedInterGivesEachMessageInOrder) {
    const std::string base = inter();
    // The unpatched face has to pass first; otherwise a failure in a row below could not be put
    // down to its patch.
    ASSERT_FALSE(check(base));
    using Patch = std::function<void(std::string&)>;
    struct Row {
        const char* what;
        Patch patch;
        // The error kind expected after the patch, or nullopt when the face must still pass.
        std::optional<Kind> want;
    };
    // The size limit is inclusive: 16 * 1,048,576 = 16,777,216 bytes pass and one more fails.
    // Among the fsType rows, 0x0008 and 0x0100 pass while 0x0002, 0x0004 and 0x0200 fail. 0x000C
    // is 0x0008 and 0x0004 together, and the refused bit decides.
    const std::vector<Row> rows = {
        {"padded to exactly 16 MiB", [](std::string& f) { f.resize(16'777'216, '\0'); },
         std::nullopt},
        {"one byte over 16 MiB", [](std::string& f) { f.resize(16'777'217, '\0'); },
         Kind::TooLarge},
        {"over 16 MiB and a collection",
         [](std::string& f) {
             // The collection tag alone gives NotSingleFace, so TooLarge here shows that the size
             // is checked before the tag.
             f.replace(0, 4, "ttcf");
             f.resize(16'777'217, '\0');
         },
         Kind::TooLarge},
        {"collection tag", [](std::string& f) { f.replace(0, 4, "ttcf"); }, Kind::NotSingleFace},
        {"WOFF tag", [](std::string& f) { f.replace(0, 4, "wOFF"); }, Kind::NotSingleFace},
        {"11 bytes", [](std::string& f) { f.resize(11); }, Kind::NotSingleFace},
        {"\"true\" tag", [](std::string& f) { f.replace(0, 4, "true"); }, std::nullopt},
        {"fvar of 16 bytes",
         [](std::string& f) {
             // Borrows the GDEF record to make an fvar table appear. The rename comes first
             // because set_length() then looks for the new tag. 16 bytes is the size of the fixed
             // fvar header.
             rename_table(f, "GDEF", "fvar");
             set_length(f, "fvar", 16);
         },
         Kind::VariableFont},
        {"fvar of 15 bytes",
         [](std::string& f) {
             // One byte short of the fvar header, so the table does not make the face count as
             // variable.
             rename_table(f, "GDEF", "fvar");
             set_length(f, "fvar", 15);
         },
         std::nullopt},
        {"no glyf", [](std::string& f) { rename_table(f, "glyf", "glyX"); }, Kind::NoOutlines},
        {"glyf of zeros",
         [](std::string& f) {
             // Wipes the first 64 bytes of outline data. The face still passes, so the check asks
             // for a glyf table without judging these bytes.
             const std::size_t at = table_offset(f, "glyf");
             std::fill(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 64,
                       '\0');
         },
         std::nullopt},
        {"head of 53 bytes", [](std::string& f) { set_length(f, "head", 53); }, Kind::NoOutlines},
        {"hhea of 35 bytes", [](std::string& f) { set_length(f, "hhea", 35); }, Kind::NoOutlines},
        {"no hmtx", [](std::string& f) { rename_table(f, "hmtx", "hmtX"); }, Kind::NoOutlines},
        {"fsType 0x0008", [](std::string& f) { set_u16(f, "OS/2", 8, 0x0008); }, std::nullopt},
        {"fsType 0x0100", [](std::string& f) { set_u16(f, "OS/2", 8, 0x0100); }, std::nullopt},
        {"fsType 0x0002", [](std::string& f) { set_u16(f, "OS/2", 8, 0x0002); },
         Kind::EmbeddingProhibited},
        {"fsType 0x0004", [](std::string& f) { set_u16(f, "OS/2", 8, 0x0004); },
         Kind::EmbeddingProhibited},
        {"fsType 0x000C", [](std::string& f) { set_u16(f, "OS/2", 8, 0x000C); },
         Kind::EmbeddingProhibited},
        {"fsType 0x0200", [](std::string& f) { set_u16(f, "OS/2", 8, 0x0200); },
         Kind::EmbeddingProhibited},
        {"fsType 0x0002 in an OS/2 of 77 bytes",
         [](std::string& f) {
             // The prohibiting bits stay in the file, but a table of 77 bytes is one short of the
             // smallest OS/2 layout (78), and its fsType is then ignored.
             set_u16(f, "OS/2", 8, 0x0002);
             set_length(f, "OS/2", 77);
         },
         std::nullopt},
        {"fsType 0x0002 without OS/2",
         [](std::string& f) {
             // The value must be written before the rename, since set_u16() finds the table by the
             // tag "OS/2".
             set_u16(f, "OS/2", 8, 0x0002);
             rename_table(f, "OS/2", "OS/3");
         },
         std::nullopt},
        {"no glyf and fsType 0x0002",
         [](std::string& f) {
             // Either patch alone fails with its own kind; together they show that outlines are
             // checked before embedding permissions.
             rename_table(f, "glyf", "glyX");
             set_u16(f, "OS/2", 8, 0x0002);
         },
         Kind::NoOutlines},
        {"units per em 0", [](std::string& f) { set_u16(f, "head", 18, 0); },
         Kind::NoUnicodeMapping},
        {"units per em 0 and fsType 0x0200",
         [](std::string& f) {
             // Two faults again: the permission error wins, so fsType is checked before units per
             // em.
             set_u16(f, "head", 18, 0);
             set_u16(f, "OS/2", 8, 0x0200);
         },
         Kind::EmbeddingProhibited},
        {"no cmap", [](std::string& f) { rename_table(f, "cmap", "cmaX"); },
         Kind::NoUnicodeMapping},
        {"glyph count 10", [](std::string& f) { set_u16(f, "maxp", 4, 10); },
         Kind::GlyphOutsideProgram},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh copy per row keeps one patch from leaking into the next.
        std::string f = base;
        row.patch(f);
        EXPECT_EQ(check(f), row.want);
    }
}

TEST(Validate, CffFlavouredFace) {
    const std::string dancing = file(kDancing);
    if (dancing.empty()) GTEST_SKIP() << "fonts-dancingscript is not installed";
    EXPECT_FALSE(check(dancing));
    struct Row {
        const char* what;
        // Byte 0 of a CFF table is the major version, byte 2 the header size and byte 3 the offset
        // size, which the format limits to 1 through 4.
        std::size_t at; // within the CFF table
        char byte;
    };
    // A wrong major version, a wrong header size, a Name INDEX whose first offset is not 1.
    for (const Row& row : {Row{"major version 2", 0, '\2'}, Row{"header size 2", 2, '\2'},
                           Row{"offset size 9", 3, '\x09'}}) {
        SCOPED_TRACE(row.what);
        std::string f = dancing;
        // The trailing space belongs to the four-character tag; without it the lookup would find
        // no record.
        f[table_offset(f, "CFF ") + row.at] = row.byte;
        EXPECT_EQ(check(f), Kind::NoOutlines);
    }
    std::string cut = dancing;
    // Only the recorded length drops to 40. The rest of the table is still in the file, so the
    // refusal depends on the directory's length being honoured.
    set_length(cut, "CFF ", 40);
    EXPECT_EQ(check(cut), Kind::NoOutlines);
}

TEST(Validate, MappingCountsAndGlyphs) {
    struct Row {
        const char* what;
        std::string cmap;
        // Goes into maxp alone; hhea and hmtx keep the 100 entries of good_face().
        unsigned glyphs;
        std::optional<Kind> want;
    };
    // Group ends are inclusive, so 0x10000 to 0x10000 + 65,533 is 65,534 mappings, the most that
    // pass. With 65,535 mappings and 10 glyphs both limits are broken, and the count is reported
    // first. In the row with range offset 2, the offset counts from its own field, the last two
    // bytes of the table, so the glyph array would begin exactly at the table's end and no
    // character gets a glyph. In the subtable rows, glyph 200 marks the subtable whose use would
    // show up as an error, since the face has 10 glyphs.
    const std::vector<Row> rows = {
        {"65,534 mappings", cmap12({{0x10000, 0x10000 + 65'533, 1}}), 65'535, std::nullopt},
        {"65,535 mappings", cmap12({{0x10000, 0x10000 + 65'534, 1}}), 65'535,
         Kind::TooManyMappings},
        {"65,535 mappings, glyphs outside too", cmap12({{0x10000, 0x10000 + 65'534, 1}}), 10,
         Kind::TooManyMappings},
        {"a mapping to glyph 0 passes", cmap4({{'A', 0}, {'B', 5}}), 10, std::nullopt},
        // A character listed with the missing glyph is a mapping, also in a face whose glyph
        // count is 0; the segment that closes every format 4 subtable is none.
        {"only glyph 0", cmap4({{'A', 0}}), 10, std::nullopt},
        {"only glyph 0, glyph count 0", cmap4({{'A', 0}}), 0, std::nullopt},
        {"a group of glyph 0, glyph count 0", cmap12({{0x41, 0x41, 0}}), 0, std::nullopt},
        {"a group from glyph 0 past the count", cmap12({{0x41, 0x42, 0}}), 1,
         Kind::GlyphOutsideProgram},
        {"glyph 1, glyph count 0", cmap4({{'A', 0}, {'B', 1}}), 0, Kind::GlyphOutsideProgram},
        {"only the closing segment", cmap4({}), 10, Kind::NoUnicodeMapping},
        {"glyph array past the table", cmap4_segments({{0x41, 0x42, 0, 2}}), 10,
         Kind::NoUnicodeMapping},
        {"glyph equal to the count", cmap4({{'A', 5}, {'B', 10}}), 10, Kind::GlyphOutsideProgram},
        // The Windows BMP subtable is read before the Unicode platform's (0,3) one, whatever
        // their order in the table; a symbol subtable only when there is no other.
        {"(0,3) before (3,1)",
         cmap_of({{0, 3, cmap4({{'A', 200}}).substr(12)}, {3, 1, cmap4({{'A', 5}}).substr(12)}}),
         10, std::nullopt},
        {"(3,0) before (3,1)",
         cmap_of({{3, 0, cmap4({{0xF041, 5}}).substr(12)}, {3, 1, cmap4({{'A', 200}}).substr(12)}}),
         10, Kind::GlyphOutsideProgram},
        {"(3,10) after (3,1)",
         cmap_of({{3, 1, cmap4({{'A', 5}}).substr(12)},
                  {3, 10, cmap12({{0x41, 0x41, 200}}).substr(12)}}),
         10, Kind::GlyphOutsideProgram},
        {"groups out of order are skipped", cmap12({{0x50, 0x50, 3}, {0x40, 0x40, 99}}), 10,
         std::nullopt},
        // 30,000 segments over the whole plane whose glyph array lies past the table: only
        // the first is walked, so the check ends after 65,536 characters, not two billion.
        {"overlapping segments of missing glyphs",
         cmap4_segments(std::vector<std::array<std::uint16_t, 4>>(30'000, {0, 0xFFFE, 0, 0xFFF0})),
         10, Kind::NoUnicodeMapping},
        {"groups over the whole range, each repeated",
         cmap12(std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>(
             50'000, {0, 0xFFFFFFFF, 0})),
         65'535, Kind::TooManyMappings},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Starting from a face that passes leaves the mapping and the glyph count as the only
        // possible causes of a failure.
        Sfnt f = good_face();
        f.tables["cmap"] = row.cmap;
        f.tables["maxp"] = maxp(row.glyphs);
        EXPECT_EQ(check(f.build()), row.want);
    }
}

TEST(Names, FamilyAndPostScriptRecords) {
    // One byte over the longest accepted name; substr(1) below gives the 128 bytes that still
    // pass.
    const std::string long_name(129, 'x');
    struct Row {
        const char* what;
        std::vector<NameRec> records;
        std::optional<FaceNames> want; // nothing: "the font has no family name"
    };
    // Which record counts as "en" is narrower than it looks. Mac language 0 and Windows 0x0009 do,
    // but 0x0409 does not, so an earlier 0x0411 record wins over it. Without a usable PostScript
    // name, the family name with its spaces removed stands in: "Open Sans" gives "OpenSans". A
    // PostScript name that is too long is replaced the same way, whereas a family name that is too
    // long is an error.
    const std::vector<Row> rows = {
        {"Windows English records",
         {{3, 1, 0x0409, 1, "Test Sans"}, {3, 1, 0x0409, 6, "TS-R"}},
         FaceNames{"Test Sans", "TS-R"}},
        {"no PostScript record",
         {{3, 1, 0x0409, 1, "Open Sans"}},
         FaceNames{"Open Sans", "OpenSans"}},
        {"the \"en\" record wins over an earlier one",
         {{3, 1, 0x0411, 1, "Japanese"}, {1, 0, 0, 1, "Mac English"}},
         FaceNames{"Mac English", "MacEnglish"}},
        {"no \"en\" record: the first whatever its language",
         {{3, 1, 0x0411, 1, "First"}, {3, 1, 0x0409, 1, "Second"}},
         FaceNames{"First", "First"}},
        {"an undecodable \"en\" record ends the first pass",
         {{3, 1, 0x0411, 1, "Fallback"}, {3, 7, 0x0009, 1, "Broken"}, {1, 0, 0, 1, "Late"}},
         FaceNames{"Fallback", "Fallback"}},
        {"an empty \"en\" record is no name",
         {{1, 0, 0, 1, ""}, {3, 1, 0x0409, 1, "Other"}},
         std::nullopt},
        {"129 bytes", {{3, 1, 0x0409, 1, long_name}, {3, 1, 0x0409, 6, "PS"}}, std::nullopt},
        {"128 bytes",
         {{3, 1, 0x0409, 1, long_name.substr(1)}, {3, 1, 0x0409, 6, "PS"}},
         FaceNames{long_name.substr(1), "PS"}},
        {"no family record", {{3, 1, 0x0409, 6, "PS"}}, std::nullopt},
        {"PostScript name too long",
         {{3, 1, 0x0409, 1, "A B"}, {3, 1, 0x0409, 6, long_name}},
         FaceNames{"A B", "AB"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sfnt f = good_face();
        f.tables["name"] = name_table(row.records);
        // The built string is a temporary that dies at the end of this statement, so nothing in r
        // may point into it.
        const auto r = names(bytes(f.build()));
        if (row.want) {
            // ASSERT leaves the whole test on failure, which keeps the next line from
            // dereferencing an empty result. The streamed message is evaluated only on failure,
            // when r does hold an error.
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(*r, *row.want);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, Kind::NoFamilyName);
        }
    }
    // A validation error comes back unchanged.
    Sfnt bad = good_face();
    // Zero units per em fails validation while the name table is still good, so the error shows
    // that names() validates the face first.
    bad.tables["head"] = head(0);
    EXPECT_EQ(names(bytes(bad.build())).error().kind, Kind::NoUnicodeMapping);
}

TEST(Names, RealFaces) {
    // This face is compiled in, so the check runs on every machine.
    EXPECT_EQ(names(bytes(inter())), (FaceNames{"Inter", "Inter-Regular"}));
    const std::string ipaex = file(kIpaex);
    if (!ipaex.empty()) {
        // Its Mac Roman English record comes first; the Japanese ones are not "en".
        EXPECT_EQ(names(bytes(ipaex)), (FaceNames{"IPAexMincho", "IPAexMincho"}));
    }
}

TEST(DocumentInput, AssetPolicyInOrder) {
    // Names the licence in a form the policy accepts, so rows that include it fail, if at all, for
    // another reason.
    const std::string ofl = "Licensed under the SIL Open Font License, Version 1.1.";
    struct Row {
        const char* what;
        std::vector<NameRec> records;
        std::optional<Kind> want;
    };
    const std::vector<Row> rows = {
        {"open licence", {{3, 1, 0x409, 1, "Test Sans"}, {3, 1, 0x409, 13, ofl}}, std::nullopt},
        {"family refused before the licence is read",
         {{3, 1, 0x409, 1, "Source Serif 4"}},
         Kind::ExcludedFamily},
        {"family refused before Adobe",
         {{3, 1, 0x409, 1, "Source Han Sans JP"}, {3, 1, 0x409, 0, "Adobe"}},
         Kind::ExcludedFamily},
        {"subset-prefixed family",
         {{3, 1, 0x409, 1, "ABCDEF+Noto Sans CJK SC"}},
         Kind::ExcludedFamily},
        {"Sourcery is not a refused family",
         {{3, 1, 0x409, 1, "Sourcery"}, {3, 1, 0x409, 13, ofl}},
         std::nullopt},
        {"ADOBE in the rights notice",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 0, "(c) ADOBE Systems"}, {3, 1, 0x409, 13, ofl}},
         Kind::AdobeAsset},
        {"adobe in the manufacturer",
         {{3, 1, 0x409, 1, "Test"}, {1, 0, 0, 8, "xadobex"}, {3, 1, 0x409, 13, ofl}},
         Kind::AdobeAsset},
        {"\"Ado\" + \"be\" across two notice records",
         {{3, 1, 0x409, 1, "Test"},
          {3, 1, 0x409, 0, "Ado"},
          {3, 1, 0x409, 0, "be"},
          {3, 1, 0x409, 13, ofl}},
         Kind::AdobeAsset},
        {"Adobe only as the designer",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 9, "Adobe"}, {3, 1, 0x409, 13, ofl}},
         std::nullopt},
        {"licence phrase in lower case",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "sil open font license"}},
         Kind::NoOpenLicence},
        {"licence in capitals",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "SIL OPEN FONT"}},
         std::nullopt},
        {"licence split over two records",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "SIL Open "}, {3, 1, 0x409, 13, "Font"}},
         std::nullopt},
        {"Apache",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "Apache License 2.0"}},
         std::nullopt},
        {"Ubuntu",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "Ubuntu Font Licence"}},
         std::nullopt},
        {"Bitstream",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "Bitstream Vera"}},
         std::nullopt},
        {"MIT", {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 13, "The MIT License"}}, std::nullopt},
        {"licence URL only",
         {{3, 1, 0x409, 1, "Test"}, {3, 1, 0x409, 14, "https://openfontlicense.org SIL Open Font"}},
         Kind::NoOpenLicence},
        {"an undecodable record ends the licence list",
         {{3, 1, 0x409, 1, "Test"}, {3, 7, 0x409, 13, "x"}, {3, 1, 0x409, 13, ofl}},
         Kind::NoOpenLicence},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sfnt f = good_face();
        f.tables["name"] = name_table(row.records);
        const auto r = validate_document_input(bytes(f.build()));
        // Naming the optional type gives both branches a common type, so success compares equal to
        // a row's nullopt.
        EXPECT_EQ(r ? std::nullopt : std::optional<Kind>(r.error().kind), row.want);
    }
    Sfnt no_names = good_face();
    // Validation does not need a name table, so the failure comes from the later step that looks
    // for the family name.
    no_names.tables.erase("name");
    EXPECT_EQ(validate_document_input(bytes(no_names.build())).error().kind, Kind::NoFamilyName);
}

TEST(DocumentInput, RealFaces) {
    EXPECT_TRUE(validate_document_input(bytes(inter())));
    for (const char* path : {kDancing, kNotoHebrew}) {
        SCOPED_TRACE(path);
        const std::string f = file(path);
        // Moves on to the next path when a face is not installed, so the other one is still
        // tested.
        if (f.empty()) continue;
        const auto r = validate_document_input(bytes(f));
        EXPECT_TRUE(r) << r.error().message();
    }
    // The IPA licence is none of the accepted ones: a user cannot bring this face in.
    const std::string ipaex = file(kIpaex);
    if (!ipaex.empty()) {
        EXPECT_EQ(validate_document_input(bytes(ipaex)).error().kind, Kind::NoOpenLicence);
    }
}

TEST(FaceKey, Normalises) {
    // The key is built from what follows the last '+', in lower case, keeping only ASCII letters
    // and digits. "A+B+Last Part" gives "lastpart". Accented letters are dropped and not reduced
    // to their base letter, so "Ünïcödé 12" gives "ncd12". A name with nothing left gives an empty
    // key.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Noto Sans-Bold", "notosansbold"},
        {"NotoSans_Bold", "notosansbold"},
        {"ABCDEF+Arial,Bold", "arialbold"},
        {"A+B+Last Part", "lastpart"},
        {"Ünïcödé 12", "ncd12"},
        {"-_ +", ""},
        {"", ""},
    };
    for (const auto& [name, key] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(face_key(name), key);
    }
}

TEST(MatchingFaces, FallbackFacesByFamilyOrFamilyAndStyle) {
    // Inter is always compiled in but is no fallback face.
    EXPECT_TRUE(matching_faces("Inter").empty());
    // With no document faces an empty name must match nothing; when there are some, this line
    // accepts either outcome.
    EXPECT_TRUE(matching_faces("").empty() || !quorvant_fonts::morvo::document_faces().empty());
    // The list may be empty, and then the loop checks nothing.
    for (const auto* face : quorvant_fonts::morvo::document_faces()) {
        SCOPED_TRACE(std::string(face->family));
        // The made-up prefix has the shape of a PDF subset tag and must not affect the match.
        const auto by_family = matching_faces(std::string("XYZABC+") + std::string(face->family));
        // Compares pointers, so this very face must be in the result. Other faces may be there
        // too, for instance further styles of the family.
        EXPECT_NE(std::find(by_family.begin(), by_family.end(), face), by_family.end());
        // Joins family and style with a hyphen, the second form of name that has to find the face.
        const std::string full = std::string(face->family) + "-" + std::string(face->style);
        const auto by_full = matching_faces(full);
        EXPECT_NE(std::find(by_full.begin(), by_full.end(), face), by_full.end());
    }
}

TEST(Covers, CharactersOfText) {
    Sfnt plain = good_face();
    Sfnt symbol = good_face();
    // 'A' (0x41) has no direct entry and is found at 0xF000 + 0x41 = 0xF041, glyph 40. 'B' (0x42)
    // has a direct entry to glyph 0, which settles it as not covered even though 0xF042 leads to
    // glyph 41.
    symbol.tables["cmap"] = cmap4({{0xF041, 40}, {0x42, 0}, {0xF042, 41}}, true);
    Sfnt no_cmap = good_face();
    no_cmap.tables.erase("cmap");
    Sfnt zero = good_face();
    // 'Z' is listed but leads to the missing glyph, which does not count as covered.
    zero.tables["cmap"] = cmap4({{'A', 36}, {'Z', 0}});
    // The programs need names of their own because the rows below hold pointers to them.
    const std::string p = plain.build(), s = symbol.build(), n = no_cmap.build(), z = zero.build();
    struct Row {
        const char* what;
        const std::string* program;
        std::string text;
        bool want;
    };
    // One byte short of the 12-byte sfnt header, so not even empty text is covered.
    const std::string tiny = "true0123456"; // 11 bytes
    // A complete header that declares no tables. Empty text needs no lookup, so it is covered
    // although the face has neither outlines nor a cmap.
    const std::string header = std::string("OTTO") + std::string(8, '\0');
    // Line feeds and carriage returns need no glyph, which is why they pass even without a cmap.
    // Other characters all have to lead to a glyph other than 0: "Ab" fails on 'b' alone, as
    // good_face() maps just the capitals.
    const std::vector<Row> rows = {
        {"mapped letters", &p, "ABC", true},
        {"line feed between mapped letters", &p, "A\nB\r\n", true},
        {"unmapped letter", &p, "Ab", false},
        {"empty text", &p, "", true},
        {"empty text, 11-byte program", &tiny, "", false},
        {"empty text, 12-byte header only", &header, "", true},
        {"line breaks only without cmap", &n, "\n\r", true},
        {"letter without cmap", &n, "A", false},
        {"symbol subtable through U+F041", &s, "A", true},
        {"symbol subtable: a direct mapping to glyph 0 is not retried", &s, "B", false},
        {"mapped to glyph 0", &z, "Z", false},
        {"character above U+FFFF", &p, "A\xF0\x9F\x98\x80", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(covers(bytes(*row.program), row.text), row.want);
    }
    // Latin with accents, Cyrillic and Greek are in this face, while the Hebrew text below is not.
    EXPECT_TRUE(covers(bytes(inter()), "Grüße, Привет, Γειά"));
    EXPECT_FALSE(covers(bytes(inter()), "שלום"));
}

} // namespace

}  // namespace validate_test
