// The objects an embedding writes, read back from the document: CMap texts, widths, key order,
// object order, errors that leave the document untouched, and the reuse of fonts and programs.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include "embedding/reuse.hpp"
#include "embedding/sfnt_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace write_test {

namespace {

using namespace embedding_test;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using quorvant_fonts::embedding::embed;
using quorvant_fonts::embedding::embed_mapping;
using quorvant_fonts::embedding::EmbedError;
using quorvant_fonts::embedding::MappingEntry;
using Kind = EmbedError::Kind;
using Map = std::vector<MappingEntry>;

// The expected CMap texts are compared whole, so each space and newline here counts. The encoding
// CMap is type 1 and maps codes to glyphs; the ToUnicode CMap below is type 2 and maps codes to
// text. Both declare one code space of two-byte codes.
const std::string kGlyphsHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /QVGlyphs "
    "def\n/CMapType 1 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
const std::string kUnicodeHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /QVUnicode "
    "def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
// Follows the last block directly. With no entries it comes straight after the header, because an
// empty list writes no block at all.
const std::string kTrailer = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Returns an empty string when the font is not installed, since reading from a stream that failed
// to open yields no characters. Callers test for empty and leave out their CFF checks.
std::string dancing() {
    std::ifstream in("/usr/share/fonts/opentype/dancingscript/DancingScript-Regular.otf",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string inter() {
    const auto d = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

// The worked example's face: 2,048 units per em, every advance 1,234.
std::string example_face(std::array<int, 4> box = {-100, -400, 2000, 1900}) {
    // Gives easy numbers to follow: an advance of 1234 at 2048 units per em is 1234 * 1000 / 2048
    // = 602.5390625 in the thousandths that W uses. The last hhea argument, 100, has to agree with
    // the 100 advances put into hmtx.
    Sfnt f = good_face();
    f.tables["head"] = head(2048, box);
    f.tables["hmtx"] = hmtx(std::vector<std::uint16_t>(100, 1234));
    f.tables["hhea"] = hhea(1900, -500, 100);
    return f.build();
}

// Decodes with a ceiling of 1 << 24 bytes (16 MiB). A failed decode is recorded as a test failure
// and gives an empty string, so the caller's comparison still runs and reports.
std::string text(const Stream& s) {
    const auto d = s.decoded_within(1 << 24);
    EXPECT_TRUE(d);
    return d ? std::string(d->begin(), d->end()) : std::string();
}

// Lists the keys in the order the dictionary iterates them, so comparing against a vector checks
// the order as well as the presence of each key.
std::vector<std::string> keys(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& [k, v] : d)
        out.push_back(k);
    return out;
}

// What one call wrote, found from the resource entry.
struct Font {
    // The dictionaries are copies, so they show the font as it was when read; a later doc.set does
    // not change them. Read the font again to see new contents.
    Dict type0, descendant, descriptor;
    ObjRef type0_ref, descendant_ref, program_ref;
};

// Walks from the resource entry to Type0, descendant, descriptor and program. Each link is
// dereferenced without a check, so the name must belong to a complete font, as it does after a
// successful embed.
Font read_font(const Document& doc, const Dict& res, const std::string& name) {
    Font f;
    f.type0_ref = *res.reference(name);
    f.type0 = *doc.dict(Object(f.type0_ref));
    f.descendant_ref = *f.type0.get("DescendantFonts")->as_array()->front().as_ref();
    f.descendant = *doc.dict(Object(f.descendant_ref));
    f.descriptor = *doc.dict(*f.descendant.get("FontDescriptor"));
    const Object* file = f.descriptor.get("FontFile2");
    // TrueType programs sit under FontFile2 and CFF ones under FontFile3, so one reader serves
    // both kinds.
    if (!file) file = f.descriptor.get("FontFile3");
    f.program_ref = *file->as_ref();
    return f;
}

// The returned reference points into an object kept alive by a thread-local that the next call
// overwrites. Finish with one stream before asking for another, or copy its contents out with
// text(). The tests below keep to this order.
const Stream& stream_of(const Document& doc, const Object& ref) {
    static thread_local quorvant_cos::document::ObjectPtr keep;
    keep = doc.resolve(ref);
    EXPECT_TRUE(keep->as_stream());
    // Gives the caller something valid to refer to when the object is not a stream; the
    // expectation above has already failed the test by then.
    static const Stream empty;
    return keep->as_stream() ? *keep->as_stream() : empty;
}

// Letters and glyphs repeat after 26 entries: entry 0 is A with glyph 36, entry 25 is Z with glyph
// 61, and entry 26 is A with glyph 36 again. The highest glyph, 61, stays inside the 100 glyphs of
// the example face.
std::vector<MappingEntry> letters(std::size_t n, std::uint32_t first_glyph = 36) {
    std::vector<MappingEntry> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back({std::string(1, static_cast<char>('A' + i % 26)),
                       first_glyph + static_cast<std::uint32_t>(i % 26)});
    }
    return out;
}

TEST(EmbedMapping, WorkedExampleTrueType) {
    Document doc = Document::new_empty();
    Dict res;
    const std::string program = example_face();
    const std::vector<MappingEntry> map = {{"A", 36}, {"B", 37}};
    const auto name = embed_mapping(doc, res, bytes(program), "Example Sans", map);
    ASSERT_TRUE(name) << name.error().message();
    EXPECT_EQ(*name, "QVFull0");
    const Font f = read_font(doc, res, "QVFull0");

    // Objects in their documented order, each the next number.
    const std::uint32_t t = f.type0_ref.num;
    // Counting back from the Type0 font t, the order written is program t-5, descriptor t-4,
    // CIDToGIDMap t-3, descendant t-2, ToUnicode t-1. That makes six objects for a new TrueType
    // font, a total the reuse tests rely on.
    EXPECT_EQ(f.type0.get("ToUnicode")->as_ref()->num, t - 1);
    EXPECT_EQ(f.descendant_ref.num, t - 2);
    EXPECT_EQ(f.descendant.get("CIDToGIDMap")->as_ref()->num, t - 3);
    EXPECT_EQ(f.descendant.get("FontDescriptor")->as_ref()->num, t - 4);
    EXPECT_EQ(f.program_ref.num, t - 5);

    EXPECT_EQ(keys(f.type0), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding",
                                                       "DescendantFonts", "ToUnicode"}));
    EXPECT_EQ(f.type0.name("Encoding"), "Identity-H");
    // The space is dropped for the PDF name, while FontFamily below keeps the name as it was
    // passed.
    EXPECT_EQ(f.type0.name("BaseFont"), "ExampleSans");
    EXPECT_EQ(keys(f.descendant),
              (std::vector<std::string>{"Type", "Subtype", "BaseFont", "CIDSystemInfo",
                                        "FontDescriptor", "CIDToGIDMap", "W"}));
    EXPECT_EQ(f.descendant.name("Subtype"), "CIDFontType2");
    // W is [1 [w1 w2]]: codes are handed out from 1 in list order, so one run starting at 1 covers
    // the whole list. Code 0 gets no entry.
    const Array& w = *f.descendant.get("W")->as_array();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], Object::integer(1));
    EXPECT_EQ(w[1], Object(Array{Object::real(602.5390625), Object::real(602.5390625)}));

    EXPECT_EQ(keys(f.descriptor),
              (std::vector<std::string>{"Type", "FontName", "FontFamily", "Flags", "ItalicAngle",
                                        "Ascent", "Descent", "CapHeight", "StemV", "FontBBox",
                                        "FontFile2"}));
    EXPECT_EQ(f.descriptor.name("FontName"), "ExampleSans");
    EXPECT_EQ(*f.descriptor.get("FontFamily"), Object::string("Example Sans"));
    // Reals are compared exactly. Dividing by 2048, a power of two, loses nothing here: 1900 *
    // 1000 / 2048 is 927.734375 and 700 * 1000 / 2048 is 341.796875.
    EXPECT_EQ(*f.descriptor.get("Ascent"), Object::real(1900 * 1000.0 / 2048));
    EXPECT_EQ(*f.descriptor.get("CapHeight"), Object::real(700 * 1000.0 / 2048));
    EXPECT_EQ(
        *f.descriptor.get("FontBBox"),
        Object(Array{Object::real(-100 * 1000.0 / 2048), Object::real(-400 * 1000.0 / 2048),
                     Object::real(2000 * 1000.0 / 2048), Object::real(1900 * 1000.0 / 2048)}));

    const Stream& cid = stream_of(doc, *f.descendant.get("CIDToGIDMap"));
    // Two bytes per code, high byte first: code 0 gives glyph 0, code 1 gives 0x24 = 36, code 2
    // gives 0x25 = 37. The explicit length 6 is needed because the literal contains zero bytes, at
    // which a plain C string would end.
    EXPECT_EQ(text(cid), std::string("\0\0\0\x24\0\x25", 6));
    // An empty dictionary also means no Filter, so this map is stored uncompressed, unlike the
    // program stream.
    EXPECT_TRUE(cid.dict.empty());
    EXPECT_EQ(text(stream_of(doc, *f.type0.get("ToUnicode"))),
              kUnicodeHeader + "2 beginbfchar\n<0001> <0041>\n<0002> <0042>\nendbfchar\n" +
                  kTrailer);

    const Stream& prog = stream_of(doc, Object(f.program_ref));
    EXPECT_EQ(keys(prog.dict), (std::vector<std::string>{"Length1", "QVFullFont", "Filter"}));
    // Length1 is the size of the program before compression. The reuse search compares it before
    // it decodes anything, so it has to be exact.
    EXPECT_EQ(prog.dict.integer("Length1"), static_cast<std::int64_t>(program.size()));
    EXPECT_EQ(text(prog), program);
}

// The CFF path, with the encoding CMap stream carrying its /Type, /CMapName and
// /CIDSystemInfo as an embedded CMap must (ISO 32000-1 §9.7.5.3).
TEST(EmbedMapping, CffEncodingCMap) {
    const std::string program = dancing();
    if (program.empty()) GTEST_SKIP() << "fonts-dancingscript is not installed";
    Document doc = Document::new_empty();
    Dict res;
    // Two characters drawn by one glyph get two codes; the width table lists the glyph once.
    const std::vector<MappingEntry> map = {{"A", 7}, {"\xC3\x85", 7}, {"B", 5}};
    ASSERT_TRUE(embed_mapping(doc, res, bytes(program), "Dancing Script", map));
    const Font f = read_font(doc, res, "QVFull0");
    EXPECT_EQ(f.descendant.name("Subtype"), "CIDFontType0");
    // A CFF font needs no such map, because its Encoding is a CMap stream that already sends each
    // code to a glyph number.
    EXPECT_FALSE(f.descendant.get("CIDToGIDMap"));
    EXPECT_TRUE(f.descriptor.get("FontFile3"));
    EXPECT_FALSE(f.descriptor.get("FontFile2"));
    const Stream& prog = stream_of(doc, Object(f.program_ref));
    EXPECT_EQ(keys(prog.dict),
              (std::vector<std::string>{"Length1", "Subtype", "QVFullFont", "Filter"}));
    EXPECT_EQ(prog.dict.name("Subtype"), "OpenType");

    const Array& w = *f.descendant.get("W")->as_array();
    // The array is [5 [w] 7 [w]]. Widths are keyed by glyph here and not by code, in ascending
    // glyph order although the list names 7 first, and glyph 7 appears once for its two codes.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], Object::integer(5));
    EXPECT_EQ(w[2], Object::integer(7));

    const Stream& enc = stream_of(doc, *f.type0.get("Encoding"));
    // Codes follow the list order, 1 to 3, and the repeated glyph 7 keeps both codes. That is what
    // lets ToUnicode below give A and U+00C5 as separate texts for the same drawing.
    EXPECT_EQ(text(enc), kGlyphsHeader +
                             "3 begincidchar\n<0001> 7\n<0002> 7\n<0003> 5\nendcidchar\n" +
                             kTrailer);
    EXPECT_EQ(keys(enc.dict), (std::vector<std::string>{"Type", "CMapName", "CIDSystemInfo"}));
    EXPECT_EQ(enc.dict.name("Type"), "CMap");
    EXPECT_EQ(enc.dict.name("CMapName"), "QVGlyphs");
    const Dict& info = *enc.dict.get("CIDSystemInfo")->as_dict();
    EXPECT_EQ(*info.get("Registry"), Object::string("Adobe"));
    EXPECT_EQ(*info.get("Ordering"), Object::string("Identity"));
    EXPECT_EQ(*info.get("Supplement"), Object::integer(0));
    EXPECT_EQ(text(stream_of(doc, *f.type0.get("ToUnicode"))),
              kUnicodeHeader +
                  "3 beginbfchar\n<0001> <0041>\n<0002> <00C5>\n<0003> <0042>\nendbfchar\n" +
                  kTrailer);

    // A font saved before the CMap stream carried these entries is still found again.
    const ObjRef enc_ref = *f.type0.get("Encoding")->as_ref();
    doc.set(enc_ref.num, enc_ref.generation, Object(Stream::from_raw(Dict(), [&] {
                const std::string t = text(stream_of(doc, Object(enc_ref)));
                return std::vector<std::uint8_t>(t.begin(), t.end());
            }())));
    const auto objects = doc.object_numbers().size();
    // The replaced stream has the same text but an empty dictionary, and QVFull0 is still returned
    // with no object added. Matching must therefore not depend on the stream's dictionary entries.
    EXPECT_EQ(embed_mapping(doc, res, bytes(program), "Dancing Script", map).value(), "QVFull0");
    EXPECT_EQ(doc.object_numbers().size(), objects);
}

TEST(EmbedMapping, CMapBlocksAndTexts) {
    const std::string tt = example_face();
    const std::string cff = dancing();
    struct Row {
        const char* what;
        std::vector<MappingEntry> map;
        std::string to_unicode_body;
    };
    std::string hundred = "100 beginbfchar\n";
    // Line i holds code i + 1 and letter i % 26. The last one, i = 99, is <0064> <0056>, since 99
    // % 26 = 21 is V. Entry 100 then opens the next block as <0065> <0057>, code 101 with W.
    for (int i = 0; i < 100; ++i) {
        hundred += fmt::format("<{:04X}> <{:04X}>\n", i + 1, 'A' + i % 26);
    }
    hundred += "endbfchar\n";
    // Blocks hold at most 100 lines, so entry 101 starts a second one. U+1F600 becomes a surrogate
    // pair: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give D83D and lower ten DE00. An
    // empty text still uses up its code and is written as <>, and a ligature lists each of its
    // characters.
    const std::vector<Row> rows = {
        {"empty list", {}, ""},
        {"100 entries, one block", letters(100), hundred},
        {"101 entries, blocks of 100 and 1", letters(101),
         hundred + "1 beginbfchar\n<0065> <0057>\nendbfchar\n"},
        {"above U+FFFF, empty text, a ligature",
         {{"\xF0\x9F\x98\x80", 36}, {"", 37}, {"ffi", 38}},
         "3 beginbfchar\n<0001> <D83DDE00>\n<0002> <>\n<0003> <006600660069>\nendbfchar\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Document doc = Document::new_empty();
        Dict res;
        ASSERT_TRUE(embed_mapping(doc, res, bytes(tt), "T", row.map));
        const Font f = read_font(doc, res, "QVFull0");
        const std::string tu = text(stream_of(doc, *f.type0.get("ToUnicode")));
        EXPECT_EQ(tu, kUnicodeHeader + row.to_unicode_body + kTrailer);
        // One two-byte slot per entry plus one for code 0. The list of 101 entries gives 204
        // bytes, and the empty list gives 2.
        EXPECT_EQ(text(stream_of(doc, *f.descendant.get("CIDToGIDMap"))).size(),
                  2 * (row.map.size() + 1));
        EXPECT_EQ(f.descendant.get("W")->as_array()->at(1).as_array()->size(), row.map.size());
    }
    // The sizes are pinned as well. The two headers differ by one byte because QVUnicode is one
    // letter longer than QVGlyphs.
    EXPECT_EQ(kGlyphsHeader.size(), 155u);
    EXPECT_EQ(kUnicodeHeader.size(), 156u);
    EXPECT_EQ(kTrailer.size(), 62u);

    // Empty lists: TrueType gets W [1 []] and the map 00 00, CFF gets W [] and a bare CMap.
    Document doc = Document::new_empty();
    Dict res;
    ASSERT_TRUE(embed_mapping(doc, res, bytes(tt), "T", {}));
    const Font t = read_font(doc, res, "QVFull0");
    EXPECT_EQ(*t.descendant.get("W"), Object(Array{Object::integer(1), Object(Array{})}));
    EXPECT_EQ(text(stream_of(doc, *t.descendant.get("CIDToGIDMap"))), std::string(2, '\0'));
    // This part runs only where the CFF font is installed. It writes into the same resource
    // dictionary as the TrueType font above, hence the name QVFull1.
    if (!cff.empty()) {
        ASSERT_TRUE(embed_mapping(doc, res, bytes(cff), "C", {}));
        const Font c = read_font(doc, res, "QVFull1");
        EXPECT_EQ(*c.descendant.get("W"), Object(Array{}));
        EXPECT_EQ(text(stream_of(doc, *c.type0.get("Encoding"))), kGlyphsHeader + kTrailer);
    }
}

TEST(EmbedMapping, ErrorsAddNothing) {
    const std::string good = example_face();
    // At 16 units per em a width is the advance * 1000 / 16, so an advance above 256 already
    // passes the limit of 16,000.
    Sfnt small_em = good_face();
    small_em.tables["head"] = head(16);
    // With 1,000 units per em a width equals its advance, so glyph 1 lands exactly on the limit
    // and glyph 2 is one above it.
    Sfnt widths = good_face(); // 1,000 units per em
    widths.tables["hmtx"] = hmtx({600, 16000, 16001});
    widths.tables["hhea"] = hhea(800, -200, 3);
    // With a count of 0 in hhea no glyph has an advance of its own. That is accepted and gives
    // width 0, not an error.
    Sfnt no_metrics = good_face();
    no_metrics.tables["hhea"] = hhea(800, -200, 0);
    Sfnt no_box = good_face();
    no_box.tables["head"] = head(1000, {0, 0, 0, 0});
    Sfnt broken = good_face();
    broken.tables["OS/2"] = os2(0x0004);
    const std::string s_small = small_em.build(), s_widths = widths.build(),
                      s_no_metrics = no_metrics.build(), s_no_box = no_box.build(),
                      s_broken = broken.build();
    // Codes are two bytes and start at 1, so 65,534 entries use 0001 to FFFE. One more entry is
    // refused.
    std::vector<MappingEntry> too_many(65'535, MappingEntry{"A", 36});
    std::vector<MappingEntry> most(65'534, MappingEntry{"A", 36});
    struct Row {
        const char* what;
        const std::string* program;
        std::string name;
        std::vector<MappingEntry> map;
        // An empty value means the call is expected to succeed.
        std::optional<Kind> want;
    };
    // Several rows carry two faults at once to fix the order of the checks: the face first, then
    // the size limits, then the entries in list order, then the name. For example, "!!" with glyph
    // 0 reports the glyph, and an empty name with a text of 4,097 bytes reports the budget. Moving
    // a check changes which error a caller sees.
    const std::vector<Row> rows = {
        {"validation first", &s_broken, "", {{"A", 0}}, Kind::EmbeddingProhibited},
        {"65,535 entries", &good, "T", too_many, Kind::MappingBudget},
        {"65,534 entries", &good, "T", most, std::nullopt},
        {"a text of 4,097 bytes", &good, "T", {{std::string(4097, 'a'), 36}}, Kind::MappingBudget},
        {"a text of 4,096 bytes", &good, "T", {{std::string(4096, 'a'), 36}}, std::nullopt},
        {"budget before the name", &good, "", {{std::string(4097, 'a'), 36}}, Kind::MappingBudget},
        {"glyph above 65,535", &good, "T", {{"A", 36}, {"B", 70'000}}, Kind::GlyphLimit},
        {"glyph 0", &good, "T", {{"A", 0}}, Kind::UnavailableGlyph},
        {"glyph equal to the count", &good, "T", {{"A", 100}}, Kind::UnavailableGlyph},
        {"the first failing entry decides",
         &good,
         "T",
         {{"A", 0}, {"B", 70'000}},
         Kind::UnavailableGlyph},
        {"advance over 16,000", &s_small, "T", {{"A", 1}}, Kind::InvalidAdvance},
        {"width exactly 16,000", &s_widths, "T", {{"A", 1}}, std::nullopt},
        {"width 16,001", &s_widths, "T", {{"A", 1}, {"B", 2}}, Kind::InvalidAdvance},
        {"no advance gives width 0", &s_no_metrics, "T", {{"A", 1}}, std::nullopt},
        {"entries before the name", &good, "!!", {{"A", 0}}, Kind::UnavailableGlyph},
        {"name of punctuation only", &good, "äöü !?", {{"A", 36}}, Kind::InvalidName},
        {"name of 129 letters", &good, std::string(129, 'n'), {}, Kind::InvalidName},
        {"name of 128 letters", &good, std::string(128, 'n'), {}, std::nullopt},
        {"no outline bounds", &s_no_box, "T", {{"A", 36}}, Kind::NoOutlineBounds},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Document doc = Document::new_empty();
        Dict res;
        // An unrelated entry is present beforehand, so the dictionary must hold 1 entry after an
        // error and 2 after a success.
        res.set("F1", Object::name("Keep"));
        const auto before = doc.object_numbers().size();
        const auto r = embed_mapping(doc, res, bytes(*row.program), row.name, row.map);
        if (row.want) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, *row.want);
            // An unchanged object count shows that the checks finish before the first object is
            // added, so a failed call leaves nothing behind in the document.
            EXPECT_EQ(doc.object_numbers().size(), before);
            EXPECT_EQ(res.size(), 1u);
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(res.size(), 2u);
        }
    }
    // Widths as written: 16,000 kept, a missing advance is 0.
    Document doc = Document::new_empty();
    Dict res;
    ASSERT_TRUE(embed_mapping(doc, res, bytes(s_widths), "W", Map{{"A", 1}}));
    ASSERT_TRUE(embed_mapping(doc, res, bytes(s_no_metrics), "Z", Map{{"A", 1}}));
    EXPECT_EQ(read_font(doc, res, "QVFull0").descendant.get("W")->as_array()->at(1),
              Object(Array{Object::real(16000)}));
    EXPECT_EQ(read_font(doc, res, "QVFull1").descendant.get("W")->as_array()->at(1),
              Object(Array{Object::real(0)}));
}

TEST(EmbedMapping, ReusesFontsAndPrograms) {
    const std::string program = example_face();
    const std::vector<MappingEntry> map = {{"A", 36}, {"B", 37}};
    Document doc = Document::new_empty();
    Dict res;
    ASSERT_EQ(embed_mapping(doc, res, bytes(program), "Same", map).value(), "QVFull0");
    const auto objects = doc.object_numbers().size();

    // The same call again: the same name, nothing added.
    ASSERT_EQ(embed_mapping(doc, res, bytes(program), "Same", map).value(), "QVFull0");
    EXPECT_EQ(doc.object_numbers().size(), objects);
    EXPECT_EQ(res.size(), 1u);

    // A name that filters to nothing fails even though an equal font exists.
    EXPECT_EQ(embed_mapping(doc, res, bytes(program), "++", map).error().kind, Kind::InvalidName);

    // Another mapping list, or another name: a new font sharing the program stream.
    ASSERT_EQ(embed_mapping(doc, res, bytes(program), "Same", Map{{"C", 38}}).value(), "QVFull1");
    // Five objects and not six: descriptor, CIDToGIDMap, descendant, ToUnicode and Type0 are new,
    // while the program stream is shared.
    EXPECT_EQ(doc.object_numbers().size(), objects + 5);
    ASSERT_EQ(embed_mapping(doc, res, bytes(program), "Other", map).value(), "QVFull2");
    const ObjRef shared = read_font(doc, res, "QVFull0").program_ref;
    EXPECT_EQ(read_font(doc, res, "QVFull1").program_ref, shared);
    EXPECT_EQ(read_font(doc, res, "QVFull2").program_ref, shared);

    // Another resource dictionary (another page) finds the program among the document's
    // objects; the font itself is new there.
    Dict page2;
    // Numbers are chosen per resource dictionary, so the same name QVFull0 can stand for different
    // Type0 objects on two pages.
    ASSERT_EQ(embed_mapping(doc, page2, bytes(program), "Same", map).value(), "QVFull0");
    EXPECT_EQ(read_font(doc, page2, "QVFull0").program_ref, shared);
    EXPECT_NE(read_font(doc, page2, "QVFull0").type0_ref, read_font(doc, res, "QVFull0").type0_ref);

    // With QVFull0 and QVFull2 taken by other fonts, a new font takes QVFull1.
    Dict gaps;
    // These entries are plain names and not font references, so the search for a reusable font has
    // to pass over them. The new font takes the lowest free number, not one past the highest.
    gaps.set("QVFull0", Object::name("Taken"));
    gaps.set("QVFull2", Object::name("Taken"));
    ASSERT_EQ(embed_mapping(doc, gaps, bytes(program), "Same", map).value(), "QVFull1");
}

// A font that reads back equal is found before the missing bounding box matters.
TEST(EmbedMapping, BoundsCheckedOnlyWhenNothingIsReused) {
    // The two faces differ only in the head table's box. Their bytes therefore differ, so the
    // first call with the box-less face finds nothing to reuse and reaches the bounds check.
    Sfnt boxed = good_face();
    Sfnt unboxed = good_face();
    unboxed.tables["head"] = head(1000, {0, 0, 0, 0});
    const std::string with_box = boxed.build(), without = unboxed.build();
    const std::vector<MappingEntry> map = {{"A", 36}};
    Document doc = Document::new_empty();
    Dict res;
    ASSERT_TRUE(embed_mapping(doc, res, bytes(with_box), "T", map));
    EXPECT_EQ(embed_mapping(doc, res, bytes(without), "T", map).error().kind,
              Kind::NoOutlineBounds);
    // Make the stored program the box-less one, as an earlier build of the face would have.
    const ObjRef prog = read_font(doc, res, "QVFull0").program_ref;
    // Both entries are needed for the swapped stream to count as a candidate: Length1 must equal
    // the new program's size and QVFullFont must be present. Object number and generation stay the
    // same, so the font's descriptor still points here.
    Dict d;
    d.set("Length1", Object::integer(static_cast<std::int64_t>(without.size())));
    d.set("QVFullFont", Object::boolean(true));
    doc.set(prog.num, prog.generation, Object(Stream::flate(std::move(d), bytes(without))));
    // Reuse succeeds although the stored descriptor still has the box of the first face, so
    // FontBBox takes no part in the comparison.
    EXPECT_EQ(embed_mapping(doc, res, bytes(without), "T", map).value(), "QVFull0");
}

TEST(ProgramMatch, FiltersBeforeDecodingAndRemembers) {
    const std::string program = example_face();
    // Builds a compressed candidate whose Length1, mark and data can disagree with one another, so
    // each filter can be tested alone.
    auto stream = [&](std::optional<Object> length1, bool marked, std::string data) {
        Dict d;
        if (length1) d.set("Length1", *length1);
        if (marked) d.set("QVFullFont", Object::boolean(true));
        return Object(Stream::flate(std::move(d), bytes(data)));
    };
    const auto n = static_cast<std::int64_t>(program.size());
    struct Row {
        const char* what;
        Object object;
        bool want;
        unsigned decodes;
    };
    // The cheap tests come first: a wrong type, a lacking mark or another Length1 is rejected with
    // 0 decodes. Only candidates that pass cost a decode, and then the bytes decide; in the
    // longer-data row Length1 agrees but the stream holds one byte more.
    const std::vector<Row> rows = {
        {"equal", stream(Object::integer(n), true, program), true, 1},
        {"Length1 as an integral real", stream(Object::real(static_cast<double>(n)), true, program),
         true, 1},
        {"no QVFullFont key", stream(Object::integer(n), false, program), false, 0},
        {"other Length1", stream(Object::integer(n + 1), true, program), false, 0},
        {"no Length1", stream(std::nullopt, true, program), false, 0},
        {"same length, other bytes",
         stream(Object::integer(n), true, std::string(program.size(), 'x')), false, 1},
        {"longer data", stream(Object::integer(n), true, program + "x"), false, 1},
        {"not a stream", Object::integer(n), false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new matcher for each row, because answers are remembered by reference and all rows use
        // object 7. A shared one would repeat the first row's answer.
        quorvant_fonts::embedding::detail::ProgramMatch match(bytes(program));
        EXPECT_EQ(match.is({7, 0}, row.object), row.want);
        EXPECT_EQ(match.is({7, 0}, row.object), row.want); // remembered
        // The count covers both calls above, so a 1 proves that the second answer came from
        // memory.
        EXPECT_EQ(match.decodes(), row.decodes);
    }
    // At most 16 decodes per call; later candidates are no match without a decode.
    quorvant_fonts::embedding::detail::ProgramMatch match(bytes(program));
    const Object equal = stream(Object::integer(n), true, program);
    const Object other = stream(Object::integer(n), true, std::string(program.size(), 'x'));
    // Each candidate needs its own number; a repeated reference would be answered from memory and
    // use up none of the 16 decodes. The 17th is a true match, so its refusal can only come from
    // the limit.
    for (std::uint32_t i = 1; i <= 16; ++i)
        EXPECT_FALSE(match.is({i, 0}, other));
    EXPECT_FALSE(match.is({17, 0}, equal));
    EXPECT_EQ(match.decodes(), 16u);
}

TEST(EmbedMapping, UnmarkedProgramIsNotReused) {
    const std::string program = example_face();
    const std::vector<MappingEntry> map = {{"A", 36}};
    Document doc = Document::new_empty();
    Dict res;
    ASSERT_TRUE(embed_mapping(doc, res, bytes(program), "T", map));
    // A copy of the program that some other writer stored lacks the QVFullFont key.
    const ObjRef prog = read_font(doc, res, "QVFull0").program_ref;
    // Without the QVFullFont key the stream is no candidate even though its bytes are equal.
    // QVFull0 points at it, so that font cannot be reused either, and a complete second font is
    // written.
    Dict d;
    d.set("Length1", Object::integer(static_cast<std::int64_t>(program.size())));
    doc.set(prog.num, prog.generation, Object(Stream::flate(std::move(d), bytes(program))));
    const auto before = doc.object_numbers().size();
    ASSERT_EQ(embed_mapping(doc, res, bytes(program), "T", map).value(), "QVFull1");
    EXPECT_EQ(doc.object_numbers().size(), before + 6); // a new program stream too
    EXPECT_NE(read_font(doc, res, "QVFull1").program_ref, prog);
}

// `embed` gives every charmap character a code in charmap order; the font's own readers find
// the codes and widths again.
TEST(Embed, WholeFaceReadsBack) {
    const std::string program = inter();
    Document doc = Document::new_empty();
    Dict res;
    ASSERT_EQ(embed(doc, res, bytes(program), "Inter").value(), "QVFull0");
    const Font f = read_font(doc, res, "QVFull0");
    const auto metrics = quorvant_fonts::pdf::Metrics::from_dict(doc, f.type0);
    const auto codes = metrics.encode("Hé");
    ASSERT_TRUE(codes);
    // Two characters give two codes of two bytes each, although the UTF-8 input is three bytes
    // long.
    ASSERT_EQ(codes->size(), 4u);
    // Takes a byte offset, not a character index: 0 for the first code and 2 for the second. The
    // casts through unsigned char keep bytes of 0x80 and above from being sign-extended where char
    // is signed.
    const auto code_of = [&](std::size_t i) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>((*codes)[i])) << 8) |
               static_cast<unsigned char>((*codes)[i + 1]);
    };
    // Charmap order is ascending: "H" (U+0048) comes before "é" (U+00E9).
    EXPECT_LT(code_of(0), code_of(2));
    // Widths read back are fractions of an em, not the thousandths stored in W; a stored 700 would
    // read as 0.7.
    EXPECT_GT(metrics.width(code_of(0)), 0.5);
    EXPECT_LT(metrics.width(code_of(0)), 0.9);
    // The whole face twice is one font.
    const auto objects = doc.object_numbers().size();
    ASSERT_EQ(embed(doc, res, bytes(program), "Inter").value(), "QVFull0");
    EXPECT_EQ(doc.object_numbers().size(), objects);
    // Validation comes first.
    EXPECT_EQ(embed(doc, res, bytes(program.substr(0, 11)), "Inter").error().kind,
              Kind::NotSingleFace);
}

// Characters listed with the missing glyph, and the closing U+FFFF segment, get no code; a
// face whose only listed glyph is the missing one is embedded with no code at all.
TEST(Embed, MissingGlyphMappingsGetNoCode) {
    struct Row {
        const char* what;
        std::map<std::uint16_t, std::uint16_t> cmap;
        std::string unicode; // the QVUnicode text between header and trailer
    };
    // Glyph 0 entries are dropped before codes are numbered, so B gets code 0001 and not 0002.
    // When nothing is left the body is empty, the same as for an empty mapping list.
    const std::vector<Row> rows = {
        {"A to glyph 0, B to glyph 37", {{'A', 0}, {'B', 37}},
         "1 beginbfchar\n<0001> <0042>\nendbfchar\n"},
        {"only glyph 0", {{'A', 0}}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sfnt face = good_face();
        face.tables["cmap"] = cmap4(row.cmap);
        const std::string program = face.build();
        Document doc = Document::new_empty();
        Dict res;
        // Having no character to map is not an error; the font is still written and named.
        ASSERT_EQ(embed(doc, res, bytes(program), "Test Sans").value(), "QVFull0");
        const Font f = read_font(doc, res, "QVFull0");
        EXPECT_EQ(text(stream_of(doc, *f.type0.get("ToUnicode"))),
                  kUnicodeHeader + row.unicode + kTrailer);
    }
}

} // namespace

}  // namespace write_test
