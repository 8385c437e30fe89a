// Type 3 font scanning and clean-up on store-built documents: which glyphs count as shown, what
// a font keeps, which holders it leaves, every refusal as the user reads it, and the base
// encoding tables.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_fonts/encodings.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_redact/type3.hpp"
#include "quorvant_redact/type3_tables.hpp"

namespace type3_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using redact_test::Doc;
namespace type3 = quorvant_redact::type3;
namespace tables = quorvant_redact::type3_tables;

// The text keeps the literal {{len}} where the byte count belongs, so it is a template for
// redact_test::doc_of rather than finished PDF syntax. The caller's dictionary keys go in before
// /Length, which must therefore not be among them.
std::string stream(int num, const std::string& dict, const std::string& data) {
    return std::to_string(num) + " 0 obj << " + dict + " /Length {{len}} >>\nstream\n" + data +
           "\nendstream\nendobj";
}

// A form has no /Resources of its own unless `extra` supplies one. The scan tests rely on that:
// without it, names inside the form are looked up in the resources of whatever draws it.
std::string form(int num, const std::string& extra, const std::string& data) {
    return stream(num, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + extra, data);
}

// A Type 3 font as object `num` with the given /Encoding and glyph procedures a, b, c at codes
// A, B, C; `extra` goes into its dictionary (e.g. /Resources).
std::string font(int num, const std::string& encoding = "<< /Differences [65 /a /b /c] >>",
                 const std::string& extra = "",
                 const std::string& procs = "<< /a 40 0 R /b 41 0 R /c 42 0 R >>") {
    // An empty `encoding` drops the /Encoding key altogether instead of writing an empty value,
    // which is how the missing Encoding refusal is set up. The default `procs` refer to objects 40
    // to 42, so a test that needs the procedures themselves must also add glyphs() or its own
    // objects under those numbers.
    return std::to_string(num) +
           " 0 obj << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
           "0.001 0 0] /FirstChar 65 /LastChar 67 /Widths [1000 1000 1000] " +
           (encoding.empty() ? "" : "/Encoding " + encoding) + " /CharProcs " + procs + " " +
           extra + " >> endobj";
}

// Glyph a draws X1 with G1; b uses colour space C1; c draws nothing.
std::vector<std::string> glyphs() {
    // X1, G1 and C1 are names in the font's /Resources, not the page's. Together they let a test
    // tell which resource entries are still needed: keeping glyph a keeps an XObject and an
    // ExtGState, while keeping b keeps a colour space.
    return {stream(40, "", "1000 0 d0 /G1 gs /X1 Do"), stream(41, "", "1000 0 d0 /C1 cs 0 0 1 1 re f"),
            stream(42, "", "1000 0 d0")};
}

// Pages of one page tree, each "contents | resources"; extra objects are appended. Pages are
// objects 3, 4, ...; their contents 30, 31, ...
Doc document(const std::vector<std::pair<std::string, std::string>>& pages,
             std::vector<std::string> extra) {
    // Two pages give Kids "3 0 R 4 0 R " and contents 30 and 31. The tests put fonts from object
    // 10 on, so the page numbers stay clear of them for up to seven pages, and `extra` must avoid
    // 1, 2 and the page and content numbers in use. With no pages the tree is empty and the
    // document only carries the extra objects.
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    std::vector<std::string> objects{
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
            " >> endobj"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        objects.push_back(std::to_string(3 + i) +
                          " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " +
                          pages[i].second + " /Contents " + std::to_string(30 + i) + " 0 R >> endobj");
        objects.push_back(stream(static_cast<int>(30 + i), "", pages[i].first));
    }
    for (auto& e : extra) objects.push_back(std::move(e));
    return redact_test::doc_of(objects);
}

// Names come out in the dictionary's own iteration order, and the expected strings depend on it:
// the prune test expects "Helv QVLat1 QVJp1", the order in which its resources list them, not the
// alphabetical one.
std::string keys(const Dict& d) {
    std::string out;
    for (const auto& [k, v] : d) out += (out.empty() ? "" : " ") + k;
    return out;
}

// The object must exist and be a dictionary or a stream, as nothing is checked before it is
// dereferenced. For a stream the result is its dictionary.
const Dict& dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    // The reference returned points into the object held here, and the next call on the same
    // thread replaces that hold. Finish with one result before asking for another, or copy it into
    // a Dict, as the unlink test does with its `before`.
    static thread_local std::shared_ptr<const Object> hold;
    hold = o;
    if (const auto* s = o->as_stream()) return s->dict;
    return *o->as_dict();
}

// The scan and prune calls take content as a list of byte pieces; the tests pass the whole text as
// a single piece.
std::vector<std::vector<std::uint8_t>> pieces(const std::string& text) {
    return {std::vector<std::uint8_t>(text.begin(), text.end())};
}

// Resources for page 3 of the scan tests; they need the objects of scan_objects(). The font
// entries cover an indirect Type 3 font, a Type 1 font and a Type 3 dictionary written in place,
// and the ExtGStates cover no font, another font and the Type 3 font.
const std::string kRes =
    "<< /Font << /T3 10 0 R /Helv 20 0 R /Direct << /Subtype /Type3 >> >> /ExtGState << /GsNone "
    "<< /LW 2 >> /GsHelv << /Font [20 0 R 12] >> /GsT3 << /Font [10 0 R 12] >> >> /XObject << "
    "/Fm 21 0 R /Switch 22 0 R /Own 23 0 R >> >>";

// The three forms separate what a form takes from its caller. Form 21 sets no font and has no
// resources, so (A) is shown in the caller's font. Form 22 changes the font and shows nothing, so
// only a leak into the caller could matter. Form 23 lists just /T3, so its /Helv finds no entry
// and (C) counts for no Type 3 font.
std::vector<std::string> scan_objects() {
    auto v = glyphs();
    v.push_back(font(10));
    v.push_back("20 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj");
    v.push_back(form(21, "", "(A) Tj"));
    v.push_back(form(22, "", "/Helv 1 Tf"));
    v.push_back(form(23, "/Resources << /Font << /T3 10 0 R >> >>", "/Helv 1 Tf (C) Tj"));
    return v;
}

// Font 10 maps codes 65, 66 and 67 to a, b and c, so "(AB) Tj" under it must give "a b". The cases
// change only how the font comes to be selected, replaced or restored before the text. An
// ExtGState that names a font of another type leaves the tracked Type 3 font in place, so its
// glyph still counts as shown.
TEST(Type3Scan, ShownGlyphsFollowTheFontState) {
    struct Case {
        const char* name;
        std::string content;
        std::string shown;  // glyph names of font 10
    } cases[] = {
        {"Tj", "/T3 12 Tf (AB) Tj", "a b"},
        {"another font ends it", "/T3 12 Tf /Helv 12 Tf (A) Tj", ""},
        {"direct dictionary selects none", "/T3 12 Tf /Direct 12 Tf (A) Tj", ""},
        {"absent name selects none", "/T3 12 Tf /Nope 12 Tf (A) Tj", ""},
        {"gs without font keeps it", "/T3 12 Tf /GsNone gs (A) Tj", "a"},
        {"gs with another font keeps it", "/T3 12 Tf /GsHelv gs (A) Tj", "a"},
        {"gs selects the Type 3 font", "/Helv 12 Tf /GsT3 gs (B) Tj", "b"},
        {"q Tf Q restores", "/T3 12 Tf q /Helv 12 Tf Q (C) Tj", "c"},
        {"unmatched Q changes nothing", "/T3 12 Tf Q (A) Tj", "a"},
        {"TJ of numbers only", "/T3 12 Tf [1 2 3] TJ", ""},
        {"TJ strings", "/T3 12 Tf [(A) -5 (C)] TJ", "a c"},
        {"quote operators", "/T3 12 Tf (A) ' 1 2 (B) \"", "a b"},
        {"codes without a name and empty strings", "/T3 12 Tf (\\001) Tj () Tj", ""},
        {"nothing before Tf", "(A) Tj", ""},
        {"inheriting form under the font", "/T3 12 Tf /Fm Do", "a"},
        {"font change in a form does not flow back", "/T3 12 Tf /Switch Do (B) Tj", "b"},
        {"form with its own resources", "/Helv 12 Tf /Own Do", ""},
    };
    // The page's own content is empty because the scan is given each case's content directly; the
    // document supplies only the resources and the objects behind them.
    auto doc = document({{"", kRes}}, scan_objects());
    const Dict resources = type3::res_dict(doc, dict_at(doc, 3), "Resources");
    type3::FontMap fonts;
    fonts.emplace(type3::FontKey{10, 0}, dict_at(doc, 10));
    type3::GlyphNameTables tables;
    tables.emplace(type3::FontKey{10, 0}, *type3::glyph_name_table(doc, dict_at(doc, 10)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scan for each case, since `shown` and `visited` accumulate. With a shared one,
        // glyphs of earlier cases would appear in later results, and a form already visited would
        // not be scanned again.
        type3::Type3Scan scan{doc, tables, {}, {}};
        // The scan starts with no font selected and at depth 0, which is why the case with text
        // before the first Tf yields nothing.
        ASSERT_TRUE(type3::scan_content_stream(scan, pieces(c.content), ObjRef{3, 0}, resources,
                                               std::nullopt, 0)
                        .has_value());
        // A font missing from `shown` reads as the empty string, the same as one with no names, so
        // the cases that expect "" accept either.
        std::string got;
        if (const auto it = scan.shown.find({10, 0}); it != scan.shown.end())
            for (const auto& n : it->second) got += (got.empty() ? "" : " ") + n;
        EXPECT_EQ(got, c.shown);
    }
}

// Forms are remembered by the form, the font in force and the owner of the resources, so repeated
// drawing costs nothing while a change of font still triggers a new scan. The depth limit is
// separate: it bounds long chains in which no form repeats.
TEST(Type3Scan, FormsOncePerFontAndOwnerAndBoundedInDepth) {
    auto doc = document({{"", kRes}}, scan_objects());
    const Dict resources = type3::res_dict(doc, dict_at(doc, 3), "Resources");
    type3::GlyphNameTables tables;
    tables.emplace(type3::FontKey{10, 0}, *type3::glyph_name_table(doc, dict_at(doc, 10)));
    type3::Type3Scan scan{doc, tables, {}, {}};
    ASSERT_TRUE(type3::scan_content_stream(scan, pieces("/T3 1 Tf /Fm Do /Fm Do"), ObjRef{3, 0},
                                           resources, std::nullopt, 0));
    EXPECT_EQ(scan.visited.size(), 1U);
    // The same scan object is used again on purpose. The form and owner are unchanged and only the
    // font differs, so a second entry in `visited` can come from nothing else.
    ASSERT_TRUE(type3::scan_content_stream(scan, pieces("/Helv 1 Tf /Fm Do"), ObjRef{3, 0},
                                           resources, std::nullopt, 0));
    EXPECT_EQ(scan.visited.size(), 2U) << "drawn under another font it is scanned again";

    // A chain of forms: 64 levels below the page scan, 65 do not.
    for (const int levels : {64, 65}) {
        SCOPED_TRACE(levels);
        std::vector<std::string> objects;
        std::string names;
        // Each form draws the next one and the last draws only a path. With 64 levels the objects
        // are 100 to 163, and object 163 holds "0 0 m". The forms have no resources of their own,
        // so every name must be in the page's /XObject.
        for (int i = 0; i < levels; ++i) {
            names += "/F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
            objects.push_back(form(100 + i, "", i + 1 < levels ? "/F" + std::to_string(i + 1) + " Do" : "0 0 m"));
        }
        auto chain = document({{"/F0 Do", "<< /XObject << " + names + " >> >>"}}, objects);
        // `tables` belongs to the first document. That does no harm here, because the chain's
        // resources contain no fonts and no glyph name is ever looked up.
        type3::Type3Scan s{chain, tables, {}, {}};
        const auto r = type3::scan_content_stream(
            s, pieces("/F0 Do"), ObjRef{3, 0},
            type3::res_dict(chain, dict_at(chain, 3), "Resources"), std::nullopt, 0);
        if (levels == 64) {
            EXPECT_TRUE(r.has_value());
        } else {
            // The limit is a refusal, not a silent stop: a scan cut short could miss shown glyphs,
            // and the clean-up would then drop procedures the page still needs.
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(),
                      "syntax error at byte 0: redaction exceeded max depth inspecting Type 3 font content");
        }
    }
    // Forms that draw each other end once every triple has been seen.
    auto loop = document({{"/A Do", "<< /XObject << /A 100 0 R /B 101 0 R >> >>"}},
                         {form(100, "", "/B Do"), form(101, "", "/A Do")});
    // The page draws A, A draws B, and B draws A again under the same font and owner. That third
    // visit is already recorded, so the scan ends with two entries instead of running into the
    // depth limit.
    type3::Type3Scan s{loop, tables, {}, {}};
    EXPECT_TRUE(type3::scan_content_stream(s, pieces("/A Do"), ObjRef{3, 0},
                                           type3::res_dict(loop, dict_at(loop, 3), "Resources"),
                                           std::nullopt, 0));
    EXPECT_EQ(s.visited.size(), 2U);
}

// The counts catch a dropped or added entry and the single codes pin the special cases. The
// comparison with the Unicode tables then catches a name placed at the wrong code, which a count
// would not notice. MacExpert has no Unicode table to compare with here.
TEST(Type3Tables, CountsSpecialCodesAndAgreementWithTheUnicodeTables) {
    const auto named = [](const tables::Table& t) {
        std::size_t n = 0;
        for (const auto& e : t) n += e.empty() ? 0 : 1;
        return n;
    };
    EXPECT_EQ(named(tables::STANDARD), 149U);
    EXPECT_EQ(named(tables::MAC_ROMAN), 208U);
    EXPECT_EQ(named(tables::WIN_ANSI), 218U);
    EXPECT_EQ(named(tables::MAC_EXPERT), 165U);
    EXPECT_EQ(tables::WIN_ANSI[0xA0], "space");
    EXPECT_EQ(tables::WIN_ANSI[0xAD], "hyphen");
    EXPECT_EQ(tables::MAC_ROMAN[0xCA], "space");
    EXPECT_EQ(tables::MAC_ROMAN[0xDB], "currency");
    // These codes must stay without a name, so a string that uses them marks no glyph as shown.
    for (const int empty : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(tables::WIN_ANSI[empty], "");
    EXPECT_EQ(tables::WIN_ANSI[0x95], "bullet");
    struct Pair {
        const char* name;
        const tables::Table& names;
        const std::array<char32_t, 256>& unicode;
    } pairs[] = {{"Standard", tables::STANDARD, quorvant_fonts::encodings::STANDARD},
                 {"WinAnsi", tables::WIN_ANSI, quorvant_fonts::encodings::WIN_ANSI},
                 {"MacRoman", tables::MAC_ROMAN, quorvant_fonts::encodings::MAC_ROMAN}};
    for (const auto& p : pairs) {
        for (std::size_t c = 0; c < 256; ++c) {
            // Only codes that both tables define are compared; an empty name or a zero code point
            // means that side has no entry, and the counts above cover such gaps for the names.
            if (p.names[c].empty() || p.unicode[c] == 0) continue;
            // Annex D names the glyph at MacRoman 0xDB currency; the Unicode table follows the
            // later Mac OS mapping of that code to the euro sign.
            if (&p.names == &tables::MAC_ROMAN && c == 0xDB) continue;
            const auto text = quorvant_fonts::pdf::glyph_text(p.names[c]);
            if (!text) continue;
            std::u32string one(1, p.unicode[c]);
            std::string utf8;
            // glyph_text gives UTF-8, so the code point is encoded by hand for the comparison. The
            // three branches write one, two or three bytes and reach up to U+FFFF. For the bullet,
            // U+2022, the last branch gives 0xE2, then 0x80, then 0xA2.
            for (const char32_t u : one) {
                if (u < 0x80) utf8 += static_cast<char>(u);
                else if (u < 0x800) { utf8 += static_cast<char>(0xC0 | (u >> 6)); utf8 += static_cast<char>(0x80 | (u & 0x3F)); }
                else { utf8 += static_cast<char>(0xE0 | (u >> 12)); utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F)); utf8 += static_cast<char>(0x80 | (u & 0x3F)); }
            }
            EXPECT_EQ(*text, utf8) << p.name << " code " << c << " " << p.names[c];
        }
    }
}

// /Differences is laid over a base table: a number sets the current code, each name takes that
// code and moves it on by one. From [254 /x /y /z /zz 0 /w], x and y land on 254 and 255, z and zz
// fall on 256 and 257 and are dropped, and 0 restarts the count for w. From [-1 /x /y], x is
// dropped and y lands on 0.
TEST(Type3Tables, GlyphNameTableFromEncoding) {
    struct Case {
        const char* name;
        std::string encoding;
        std::vector<std::pair<int, std::string>> want;  // code, name ("" = none)
    } cases[] = {
        {"WinAnsi by name", "/WinAnsiEncoding", {{0xA0, "space"}, {0x27, "quotesingle"}, {0x81, ""}}},
        {"dictionary without BaseEncoding is Standard", "<< /Differences [66 /x] >>",
         {{0x27, "quoteright"}, {66, "x"}, {65, "A"}}},
        {"two names from 65", "<< /Differences [65 /g1 /g2] >>", {{65, "g1"}, {66, "g2"}, {67, "C"}}},
        {"a leading name is code 0", "<< /BaseEncoding /MacRomanEncoding /Differences [/first] >>",
         {{0, "first"}, {0xCA, "space"}}},
        {"past 255 passed over, counting on", "<< /Differences [254 /x /y /z /zz 0 /w] >>",
         {{254, "x"}, {255, "y"}, {0, "w"}}},
        {"later assignment wins", "<< /Differences [65 /a 65 /b] >>", {{65, "b"}}},
        {"negative code assigns nothing", "<< /Differences [-1 /x /y] >>", {{0, "y"}, {255, ""}}},
        {"other elements do not move the code", "<< /Differences [65 (s) 1.5 /a] >>", {{65, "a"}}},
        {"BaseEncoding by reference is not read", "<< /BaseEncoding 50 0 R >>", {{0x27, "quoteright"}}},
        {"MacExpert", "/MacExpertEncoding", {{0x27, "Acutesmall"}}},
        {"encoding by reference", "51 0 R", {{0xA0, "space"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both extra objects hold the same name, so the two reference cases differ only in where
        // the reference stands. /Encoding 51 0 R is followed. /BaseEncoding 50 0 R is not, and
        // code 0x27 shows it: the result is quoteright from Standard, not quotesingle from
        // WinAnsi.
        auto doc = document({}, {font(10, c.encoding), "50 0 obj /WinAnsiEncoding endobj",
                                 "51 0 obj /WinAnsiEncoding endobj"});
        const auto table = type3::glyph_name_table(doc, dict_at(doc, 10));
        ASSERT_TRUE(table.has_value()) << table.error().message();
        // Only the listed codes are checked, and a code without a name compares equal to "".
        for (const auto& [code, name] : c.want)
            EXPECT_EQ((*table)[static_cast<std::size_t>(code)].value_or(""), name) << code;
    }
}

// The two pages reach font 10 under different names, /T3 and /T, so use has to be gathered by
// object. Page one shows a and page two shows a and b; the union keeps both procedures and drops
// c.
TEST(Type3Unlink, FontKeepsExactlyWhatIsStillShown) {
    const std::string res = "<< /Font << /T3 10 0 R >> >>";
    auto doc = document({{"/T3 1 Tf (A) Tj", res}, {"/T 1 Tf (AB) Tj", "<< /Font << /T 10 0 R >> >>"}},
                        [] {
                            auto v = glyphs();
                            // X1 and X2 point to the same object 60, yet only X1 is named by a
                            // kept glyph. The expected result therefore shows that resource
                            // entries are kept by name and not by the object behind them. G2 goes
                            // for the same reason.
                            v.push_back(font(10, "<< /Differences [65 /a /b /c] >>",
                                             "/Resources << /XObject << /X1 60 0 R /X2 60 0 R >> "
                                             "/ExtGState << /G1 << >> /G2 << >> >> /ColorSpace << /C1 "
                                             "/DeviceRGB >> /Pattern 5 >>"));
                            v.push_back(form(60, "", ""));
                            return v;
                        }());
    // This must be a copy: the later dict_at call replaces the held object, and the clean-up
    // changes the font in between.
    const Dict before = dict_at(doc, 10);
    ASSERT_TRUE(type3::unlink_type3(doc).has_value());
    const Dict& after = dict_at(doc, 10);
    EXPECT_EQ(keys(*after.get("CharProcs")->as_dict()), "a b") << "shared by two pages";
    // The code-to-name map and the metrics stay as they were, even for the removed glyph c, so the
    // codes in the page's strings keep their meaning and their advance widths.
    for (const char* k : {"Encoding", "Widths", "FontMatrix", "FirstChar"})
        EXPECT_EQ(*after.get(k), *before.get(k)) << k;
    const Dict& res_after = *after.get("Resources")->as_dict();
    EXPECT_EQ(keys(*res_after.get("XObject")->as_dict()), "X1");
    EXPECT_EQ(keys(*res_after.get("ExtGState")->as_dict()), "G1");
    EXPECT_EQ(keys(*res_after.get("ColorSpace")->as_dict()), "C1");
    EXPECT_EQ(*res_after.get("Pattern"), Object(5)) << "a category that is no dictionary stays";
}

// The form does select font 10 and show text, but code 90 is not in /Differences, and the Standard
// name Z has no procedure in /CharProcs. Nothing of the font is left to draw, so it loses
// /CharProcs and /Resources and is taken out of both pages and the form, under both names it has
// there. The font dictionary itself remains, with its /Encoding.
TEST(Type3Unlink, FontShownNowhereLeavesEveryHolderAndListedForm) {
    auto doc = document(
        {{"/Fm Do", "<< /Font << /T3 10 0 R /Helv 20 0 R >> /XObject << /Fm 21 0 R >> >>"},
         {"0 0 m", "<< /Font << /T3 10 0 R >> >>"}},
        [] {
            auto v = glyphs();
            v.push_back(font(10, "<< /Differences [65 /a /b /c] >>", "/Resources << >>"));
            v.push_back("20 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj");
            v.push_back(form(21, "/Resources << /Font << /X 10 0 R /Y 10 0 R >> >>", "/Y 1 Tf (Z) Tj"));
            return v;
        }());
    ASSERT_TRUE(type3::unlink_type3(doc).has_value());
    const Dict& f = dict_at(doc, 10);
    EXPECT_EQ(f.get("CharProcs"), nullptr);
    EXPECT_EQ(f.get("Resources"), nullptr);
    EXPECT_NE(f.get("Encoding"), nullptr);
    EXPECT_EQ(keys(*dict_at(doc, 3).get("Resources")->as_dict()->get("Font")->as_dict()), "Helv");
    EXPECT_EQ(dict_at(doc, 4).get("Resources")->as_dict()->get("Font"), nullptr) << "empty /Font removed";
    EXPECT_EQ(dict_at(doc, 21).get("Resources")->as_dict()->get("Font"), nullptr);
}

// Two separate rules meet here. Form 21 is listed but drawn by no page, and it still keeps glyph
// c, because a form that is in reach is scanned even when no Do leads to it. Font 11 has an empty
// /CharProcs, which counts as nothing shown: the key is removed and page 3 loses its whole /Font,
// whose one entry was E.
TEST(Type3Unlink, EmptyCharProcsAndFormsNoDoReachedAreScannedOnTheirOwn) {
    // The form is listed under page 1's resources but never drawn; its text still counts.
    auto doc = document({{"0 0 m", "<< /XObject << /Fm 21 0 R >> /Font << /E 11 0 R >> >>"}}, [] {
        auto v = glyphs();
        v.push_back(font(10));
        v.push_back(font(11, "/StandardEncoding", "", "<< >>"));
        v.push_back(form(21, "/Resources << /Font << /T3 10 0 R >> >>", "/T3 1 Tf (C) Tj"));
        return v;
    }());
    ASSERT_TRUE(type3::unlink_type3(doc).has_value());
    EXPECT_EQ(keys(*dict_at(doc, 10).get("CharProcs")->as_dict()), "c");
    EXPECT_EQ(dict_at(doc, 11).get("CharProcs"), nullptr);
    EXPECT_EQ(dict_at(doc, 3).get("Resources")->as_dict()->get("Font"), nullptr);
}

// The stray closing parenthesis acts as a probe: the same character makes the content syntax case
// below refuse, so success here means the content was not parsed. Comparing the written bytes
// shows that the document was not touched either. The second document has an empty page list.
TEST(Type3Unlink, NothingToDoChangesNothingAndReadsNoContent) {
    // Content a parser would refuse is never parsed when no Type 3 font is in reach.
    auto plain = document({{"(A) Tj )", "<< /Font << /Helv 20 0 R >> >>"}},
                          {"20 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj"});
    const auto before = redact_test::written(plain);
    ASSERT_TRUE(type3::unlink_type3(plain).has_value());
    EXPECT_EQ(redact_test::written(plain), before);
    auto no_pages = redact_test::doc_of({"1 0 obj << /Type /Catalog /Pages << /Kids [] >> >> endobj"});
    EXPECT_TRUE(type3::unlink_type3(no_pages).has_value());
}

// Messages are compared in full, so rewording one in the implementation breaks this test. Several
// cases have empty page content: a broken Type 3 font that the resources merely list is enough for
// a refusal.
TEST(Type3Unlink, RefusalsAsTheUserReadsThem) {
    const std::string t3 = "<< /Font << /T3 10 0 R >> >>";
    struct Case {
        const char* name;
        std::string content;
        std::string resources;
        std::vector<std::string> objects;
        std::string message;
    } cases[] = {
        {"missing Encoding", "", t3, {font(10, "")},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: missing Encoding"},
        {"invalid Encoding", "", t3, {font(10, "7")},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: invalid Encoding object"},
        {"unsupported BaseEncoding", "", t3, {font(10, "<< /BaseEncoding /Identity-H >>")},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: unsupported "
         "BaseEncoding: Identity-H"},
        {"missing CharProcs", "", t3,
         {"10 0 obj << /Type /Font /Subtype /Type3 /Encoding /StandardEncoding >> endobj"},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: missing CharProcs"},
        {"CharProcs not a dict", "", t3, {font(10, "/StandardEncoding", "", "[1]")},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: CharProcs is not a dict"},
        {"CharProc not a stream", "/T3 1 Tf (A) Tj", t3,
         {font(10, "<< /Differences [65 /a] >>", "/Resources << >>", "<< /a 5 >>")},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: CharProc is not a stream"},
        {"glyph syntax", "/T3 1 Tf (A) Tj", t3,
         {font(10, "<< /Differences [65 /a] >>", "/Resources << >>", "<< /a 40 0 R >>"),
          stream(40, "", "1000 0 d0 )")},
         "syntax error at byte 0: redaction could not fully inspect glyph stream syntax"},
        {"direct Type 3 font", "", "<< /Font << /T3 << /Subtype /Type3 >> >> >>", {},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: a Type 3 font "
         "is not an indirect object"},
        {"direct Type 3 font in an ExtGState", "",
         "<< /ExtGState << /G << /Font [<< /Subtype /Type3 >> 1] >> >> >>", {},
         "syntax error at byte 0: redaction could not establish safe Type 3 font cleanup: a Type 3 font "
         "is not an indirect object"},
        {"content syntax", "/T3 1 Tf (A) Tj )", t3, {font(10)},
         "syntax error at byte 0: redaction could not fully inspect content stream syntax"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto objects = c.objects;
        // The shared glyph procedures are added only when the case brings at most one object. The
        // glyph syntax case brings its own broken object 40, and adding the shared one would
        // define that number twice.
        for (auto& g : glyphs())
            if (c.objects.empty() || c.objects.size() == 1) objects.push_back(g);
        auto doc = document({{c.content, c.resources}}, objects);
        // The document is written out before the call so that the comparison after it covers every
        // object, not just the font. A refusal must come before the first change is stored.
        const auto before = redact_test::written(doc);
        const auto r = type3::unlink_type3(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(redact_test::written(doc), before) << "nothing changes on a refusal";
    }
}

// Selection alone decides here; none of the contents shows a string. Tf keeps the name it uses, so
// /T3 goes on without /Same although both are object 10. gs refers to the font by object and has
// no /Font name to prefer, so both names of object 10 stay. Helv is in every result because fonts
// of other types are not pruned.
TEST(Type3Prune, RewrittenContentKeepsTheFontsItSelects) {
    const std::string res =
        "<< /Font << /T3 10 0 R /Same 10 0 R /Other 11 0 R /Helv 20 0 R /QVLat1 12 0 R /QVJp1 13 0 R "
        ">> /ExtGState << /G << /Font [10 0 R 1] >> /GHelv << /Font [20 0 R 1] >> >> /XObject << "
        "/Fm 21 0 R >> >>";
    struct Case {
        const char* name;
        std::string content;
        std::string want;  // /Font keys left; "-" when /Font is gone
    } cases[] = {
        {"Tf keeps only that name", "/T3 1 Tf", "T3 Helv"},
        {"gs keeps every name of the same object", "/G gs", "T3 Same Helv"},
        {"other fonts always stay", "", "Helv"},
        {"inheriting form selects one", "/Fm Do", "Other Helv"},
        {"text-editing fallback fonts still selected stay", "/QVLat1 1 Tf /QVJp1 1 Tf", "Helv QVLat1 QVJp1"},
        {"gs of another font keeps nothing extra", "/GHelv gs", "Helv"},
    };
    std::vector<std::string> objects{font(10), font(11), font(12), font(13),
                                     "20 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj",
                                     form(21, "", "/Other 1 Tf")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = document({{"", res}}, objects);
        // The prune edits the Dict passed to it, and the check reads that same Dict, so each case
        // starts from a freshly built document and its own resources.
        Dict resources = type3::res_dict(doc, dict_at(doc, 3), "Resources");
        ASSERT_TRUE(type3::prune_type3_from_resources(doc, resources, pieces(c.content)).has_value());
        const Object* f = resources.get("Font");
        EXPECT_EQ(f ? keys(*f->as_dict()) : "-", c.want);
    }
    auto doc = document({{"", "<< /Font << /T3 10 0 R >> >>"}}, objects);
    Dict only = type3::res_dict(doc, dict_at(doc, 3), "Resources");
    ASSERT_TRUE(type3::prune_type3_from_resources(doc, only, pieces("0 0 m")).has_value());
    EXPECT_EQ(only.get("Font"), nullptr) << "a /Font left empty goes";
    Dict broken = type3::res_dict(doc, dict_at(doc, 3), "Resources");
    // The prune has to read the content to learn which fonts it selects, so content it cannot
    // parse is refused with a message of its own, different from the one unlink_type3 gives.
    const auto r = type3::prune_type3_from_resources(doc, broken, pieces("/T3 1 Tf )"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "syntax error at byte 0: redaction could not fully inspect property resources");
}

}  // namespace

namespace {

// Fonts are keyed by object and generation, and one that is already in the map is left alone. The
// empty Dict put in for font 10 is how the test sees this: had the entry been overwritten, it
// would no longer be empty.
TEST(Type3Collect, FontsFromFontAndExtGStateOncePerObject) {
    auto doc = document({}, {font(10), font(11, "/StandardEncoding"),
                             "20 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj",
                             "21 0 obj << /Subtype 22 0 R >> endobj", "22 0 obj /Type3 endobj"});
    type3::FontMap fonts;
    fonts.emplace(type3::FontKey{10, 0}, Dict{});  // a copy taken earlier stays
    // The text is parsed in a throwaway document and the dictionary is returned by value, because
    // that document ends with the lambda. References in the result carry only numbers; the
    // collector resolves them against `doc`, which must hold the fonts.
    const auto resources = [&](const std::string& text) {
        auto parsed = redact_test::doc_of({"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
                                           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj",
                                           "3 0 obj " + text + " endobj"});
        return *parsed.get(3)->as_dict();
    };
    ASSERT_TRUE(type3::collect_type3_fonts(
        doc,
        resources("<< /Font << /A 10 0 R /B 20 0 R /Gone 99 0 R /Sub 21 0 R >> /ExtGState << /G "
                  "<< /Font [11 0 R 12] >> /H << /Font [] >> /I 5 >> >>"),
        fonts));
    ASSERT_EQ(fonts.size(), 2U) << "Type1, missing objects and /Subtype by reference are passed over";
    EXPECT_TRUE(fonts.at({10, 0}).empty());
    EXPECT_EQ(fonts.at({11, 0}).name("Subtype"), "Type3");

    // The first found: fonts after a refusal are not collected.
    type3::FontMap more;
    // Entries are taken in order: A is collected, D is a Type 3 dictionary written in place and
    // causes the refusal, and E is never reached. The map is left with one font, so after a
    // failure its contents are partial.
    const auto r = type3::collect_type3_fonts(
        doc, resources("<< /Font << /A 10 0 R /D << /Subtype /Type3 >> /E 11 0 R >> >>"), more);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(more.size(), 1U);
}

// The generation is part of the identity: removing {10, 0} takes A and C but leaves B, which is
// {10, 1}. The return value tells whether something was removed, and taking out the last entry
// removes /Font as well. The document holds neither font, so the match rests on the references
// alone.
TEST(Type3Collect, RemoveFontFromHoldersTouchesOnlyThatObject) {
    auto doc = document({}, {});
    Dict resources;
    Dict fonts;
    fonts.set("A", Object(ObjRef{10, 0}));
    fonts.set("B", Object(ObjRef{10, 1}));
    fonts.set("C", Object(ObjRef{10, 0}));
    resources.set("Font", Object(fonts));
    EXPECT_FALSE(type3::remove_font_from_holders({11, 0}, doc, resources));
    EXPECT_TRUE(type3::remove_font_from_holders({10, 0}, doc, resources));
    EXPECT_EQ(keys(*resources.get("Font")->as_dict()), "B");
    EXPECT_TRUE(type3::remove_font_from_holders({10, 1}, doc, resources));
    EXPECT_EQ(resources.get("Font"), nullptr);
}

TEST(Type3Tables, HugeDifferencesArrayIsOneLinearPass) {
    std::string diffs = "<< /Differences [";
    diffs.reserve(8'000'000);
    // Every thousandth name is preceded by a 0, which restarts the code. The array is thus 1000
    // runs over codes 0 to 999, and in each run the names past 255 are passed over. Code 255 ends
    // up as g, while the closing "65 /last" overrides the g that the runs put at 65.
    for (int i = 0; i < 1'000'000; ++i) diffs += i % 1000 == 0 ? " 0 /g" : " /g";
    diffs += " 65 /last] >>";
    auto doc = document({}, {font(10, diffs)});
    const auto table = type3::glyph_name_table(doc, dict_at(doc, 10));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ((*table)[65].value_or(""), "last");
    EXPECT_EQ((*table)[255].value_or(""), "g");
}

}  // namespace

}  // namespace type3_test
