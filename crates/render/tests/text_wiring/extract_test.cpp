// Page text extracted through the rasteriser's interpreter, on small hand-written pages.

#include "quorvant_render/text_extract.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace extract_test {

namespace {

using namespace quorvant_render::raster;
namespace qt = quorvant_render::text;

struct Page {
    std::string content;
    std::string page_entries;  // extra page dictionary entries
    std::string objects;       // extra objects, numbered from 10
    std::string resources;     // extra resource dictionary entries
    std::string catalog;       // extra catalog entries
    std::string fonts;         // extra font resources
};

SharedBytes make_pdf(const Page& p) {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R " + p.catalog + " >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        "/Resources << /Font << /F1 5 0 R " + p.fonts + " >> " + p.resources + " >> " + p.page_entries +
        " /Contents 4 0 R >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n" + p.content + "\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding /WinAnsiEncoding >>\nendobj\n" + p.objects +
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

std::string all_text(const qt::PageText& t) { return t.text_of(0, t.size()); }

quorvant_core::Result<qt::PageText, std::string> extract(const Page& p, qt::TextFilter filter = {},
                                                         RenderConfig config = {}) {
    PageRenderer renderer(make_pdf(p), std::move(config));
    return renderer.filtered_text(0, std::move(filter));
}

std::string line(float x, float y, const std::string& text) {
    return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
           ") Tj ET\n";
}

// A form XObject (object `num`) with the given content and the page's font.
std::string form(int num, const std::string& content) {
    return std::to_string(num) +
           " 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] "
           "/Resources << /Font << /F1 5 0 R >> >> /Length {{len}} >>\nstream\n" +
           content + "\nendstream\nendobj\n";
}

TEST(TextWiring, PagesReadInOrder) {
    struct Row {
        const char* name;
        Page page;
        std::string want;
    };
    const Row rows[] = {
        {"plain line", {line(72, 700, "Hello World")}, "Hello World"},
        {"empty page", {""}, ""},
        // Drawn right column first, read left column first.
        {"two columns",
         {line(330, 700, "Right one") + line(330, 686, "Right two") + line(72, 700, "Left one") +
          line(72, 686, "Left two")},
         "Left one\nLeft two\nRight one\nRight two"},
        {"rotated text", {"BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Upward) Tj ET"}, "Upward"},
        {"page rotated 90", {line(72, 700, "Turned"), "/Rotate 90"}, "Turned"},
        // The replacement spans two text objects.
        {"actual text across text objects",
         {"/Span << /ActualText (fi) >> BDC\n" + line(72, 700, "f") + line(78.7f, 700, "i") +
          "EMC\n"},
         "fi"},
        // Marked content inside one BT...ET: the glyphs before and after it stay apart from the
        // replacement.
        {"actual text inside a text object",
         {"BT /F1 12 Tf 72 700 Td (ab) Tj /Span << /ActualText (X) >> BDC (cd) Tj EMC (ef) Tj "
          "ET"},
         "abXef"},
        {"actual text from the property resources",
         {"BT /F1 12 Tf 72 700 Td (ab) Tj /Span /P1 BDC (cd) Tj EMC ET", "", "",
          "/Properties << /P1 << /ActualText (Y) >> >>"},
         "abY"},
        {"actual text inside a form",
         {"/Fm1 Do", "", form(10, "/Span << /ActualText (Z) >> BDC " + line(72, 700, "abc") +
                                      "EMC"),
          "/XObject << /Fm1 10 0 R >>"},
         "Z"},
        {"fill then stroke counts once", {"BT /F1 12 Tf 2 Tr 72 700 Td (Twice) Tj ET"}, "Twice"},
        {"fill and clip counts once", {"q BT /F1 12 Tf 4 Tr 72 700 Td (Clip) Tj ET Q"}, "Clip"},
        {"clip only", {"q BT /F1 12 Tf 7 Tr 72 700 Td (Seven) Tj ET Q"}, "Seven"},
        {"invisible", {"BT /F1 12 Tf 3 Tr 72 700 Td (Ghost) Tj ET"}, "Ghost"},
        {"unbalanced states and marked content",
         {"q q /Span BMC EMC EMC " + line(72, 700, "Still") + "q"},
         "Still"},
        {"damaged content keeps what came before",
         {line(72, 700, "Good") + "BT /F1 12 Tf 72 600 Td (unterminated"},
         "Good"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = extract(row.page);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(all_text(*text), row.want);
    }
}

TEST(TextWiring, LigatureMappingIsOneGlyph) {
    // ToUnicode maps the code of "A" to two characters (ISO 32000-1 §9.10.3).
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /L def "
        "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <00660069> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    Page p{.content = "BT /F2 12 Tf 72 700 Td (A) Tj ET",
           .objects = "10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                      "/ToUnicode 11 0 R >>\nendobj\n11 0 obj\n<< /Length {{len}} >>\nstream\n" +
                      cmap + "\nendstream\nendobj\n",
           .fonts = "/F2 10 0 R"};
    auto text = extract(p);
    ASSERT_TRUE(text) << text.error();
    ASSERT_EQ(text->size(), 1u);
    EXPECT_EQ(text->glyphs()[0].text, "fi");
}

// Typesetters without precomposed letters draw a spacing accent over or under a letter; the
// letter reads as the accented character, the same in the copied text and in search.
TEST(TextWiring, SpacingAccentsOverALetterJoinIt) {
    // F2 is Helvetica with the dotless i at code 200, as TeX draws an accented i.
    const std::string dotless = "10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                                "/Differences [200 /dotlessi] >> >>\nendobj\n";
    struct Row {
        const char* name;
        std::string content;
        const char* want; // none: the accent stays a character of its own
        const char* search; // a word search finds as one match of the word's glyphs
    };
    const Row rows[] = {
        // Helvetica: u and e 556, dieresis and acute 333: kerned back to centre the accent.
        {"diaeresis drawn after its letter", "BT /F1 12 Tf 72 700 Td [(Mu) 445 (\\250) -112 (nchen)] TJ ET",
         "M\xC3\xBCnchen", "M\xC3\xBCnchen"},
        {"acute ending a word", "BT /F1 12 Tf 72 700 Td [(cafe) 445 (\\264)] TJ ET", "caf\xC3\xA9",
         "caf\xC3\xA9"},
        // Accent first, then the letter under it: a dotless i has no composed form with a
        // diaeresis and keeps the combining mark.
        {"diaeresis drawn before a dotless i", "BT /F2 12 Tf 72 700 Td [(na) (\\250) 305 (\\310) 28 (ve)] TJ ET",
         "na\xC4\xB1\xCC\x88ve", "na\xC4\xB1\xCC\x88ve"},
        {"cedilla under its letter", "BT /F1 12 Tf 72 700 Td [(Fac) 361 (\\270) 28 (ade)] TJ ET",
         "Fa\xC3\xA7" "ade", "Fa\xC3\xA7" "ade"},
        // Accents with an advance of their own, or on another line, stay as drawn.
        {"accent between words", "BT /F1 12 Tf 72 700 Td (a \\250 b) Tj ET", "a \xC2\xA8 b", nullptr},
        {"accent after a letter without overlap", "BT /F1 12 Tf 72 700 Td (u\\250) Tj ET", "u\xC2\xA8",
         nullptr},
        {"accent on the line above", "BT /F1 12 Tf 72 720 Td (\\250) Tj 0 -20 Td (u) Tj ET", "\xC2\xA8\nu",
         nullptr},
        {"accent over a digit", "BT /F1 12 Tf 72 700 Td [(1) 445 (\\250)] TJ ET", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = extract(Page{.content = row.content, .objects = dotless, .fonts = "/F2 10 0 R"});
        ASSERT_TRUE(text) << text.error();
        const std::string all = all_text(*text);
        if (row.want == nullptr) {
            EXPECT_NE(all.find("\xC2\xA8"), std::string::npos) << all;
            continue;
        }
        EXPECT_EQ(all, std::string(row.want));
        if (row.search == nullptr) continue;
        const auto found = text->find_opts_limited(row.search, true, true, qt::kNoLimit);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].start, 0u);
        EXPECT_EQ(found[0].end, text->size());
        EXPECT_EQ(text->text_of(found[0].start, found[0].end), std::string(row.want));
    }
}

TEST(TextWiring, ZapfDingbatsGlyphsGiveTheirCharacters) {
    // The standard font's glyph names (a20, a3, a89, ...) are not in the Adobe glyph list; their
    // characters come from the ZapfDingbats list. A ToUnicode map still decides where given.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Z def "
        "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <34> <0058> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string objects =
        "10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>\nendobj\n"
        "11 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /ToUnicode 12 0 R "
        ">>\nendobj\n12 0 obj\n<< /Length {{len}} >>\nstream\n" + cmap + "\nendstream\nendobj\n";
    struct Row {
        const char* shown;
        const char* font;
        const char* want;
    };
    const Row rows[] = {
        {"43n", "/F2", "\u2714\u2713\u25A0"},  // a20 check mark, a19, a73 black square
        {"$\\200", "/F2", "\u2704\u2768"},    // a3 (a one-digit name), a89 ornament
        {"4", "/F3", "X"},                      // the file's own mapping wins
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        Page p{.content = std::string("BT ") + row.font + " 24 Tf 72 700 Td (" + row.shown +
                          ") Tj ET",
               .objects = objects,
               .fonts = "/F2 10 0 R /F3 11 0 R"};
        auto text = extract(p);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(all_text(*text), row.want);
    }
}

// A Type 1 font program (hexadecimal eexec section, plain charstrings) whose glyphs, every one
// a 500-unit box, carry the given names.
std::string type1_font_named(const std::vector<std::string>& names) {
    const std::string box = {static_cast<char>(139), static_cast<char>(248), static_cast<char>(136),
                             13,  // 0 500 hsbw
                             static_cast<char>(189), static_cast<char>(139), 21,  // 50 0 rmoveto
                             static_cast<char>(248), 36, static_cast<char>(139), 5,  // 400 0
                             static_cast<char>(139), static_cast<char>(249), 80, 5,  // 0 700
                             static_cast<char>(252), 36, static_cast<char>(139), 5,  // -400 0
                             9, 14};  // closepath endchar
    std::string priv = "xxxx dup /Private 8 dict dup begin\n"
                       "/RD {string currentfile exch readstring pop} executeonly def\n"
                       "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                       "/lenIV -1 def\n/BlueValues [] def\n/MinFeature {16 16} def\n"
                       "/password 5839 def\nend\n2 index /CharStrings " +
                       std::to_string(names.size() + 1) + " dict dup begin\n";
    for (const std::string& n : std::vector<std::string>{".notdef"}) {
        priv += "/" + n + " " + std::to_string(box.size()) + " RD " + box + " ND\n";
    }
    for (const std::string& n : names) {
        priv += "/" + n + " " + std::to_string(box.size()) + " RD " + box + " ND\n";
    }
    priv += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
            "mark currentfile closefile\n";
    // eexec encryption, written as hexadecimal.
    std::string hex;
    unsigned r = 55665;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < priv.size(); ++i) {
        const auto plain = static_cast<unsigned char>(priv[i]);
        const unsigned c = (plain ^ (r >> 8)) & 0xFFu;
        r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
        if (i % 32 == 31) hex += '\n';
    }
    std::string zeros;
    for (int i = 0; i < 8; ++i) zeros += std::string(64, '0') + "\n";
    return "%!PS-AdobeFont-1.0: QvNames 001.000\n11 dict begin\n/FontName /QvNames def\n"
           "/Encoding StandardEncoding def\n/PaintType 0 def\n/FontType 1 def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 500 700} readonly def\n"
           "currentdict end\ncurrentfile eexec\n" + hex + "\n" + zeros + "cleartomark\n";
}

TEST(TextWiring, EmbeddedGlyphNamesGiveTheirCharacters) {
    // Without a ToUnicode map, a glyph's characters come from its name: the part before the
    // first "." read, its components split at "_", each a name of the standard list, "uni" with
    // groups of four hexadecimal digits or "u" with four to six.
    const std::vector<std::string> names = {
        "u1D6FC", "f_i",    "f_f_i", "T_h",        "uni1D6FC", "uni00660069",
        "A.sc",   "alpha",  "g123",  "uni0041_B.alt", "fi",    "u00E9",
    };
    std::string diffs;
    for (const auto& n : names) diffs += " /" + n;
    const std::string program = type1_font_named(names);
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /N def "
        "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <02> <0058> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const std::string objects =
        "10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /QvNames /FirstChar 1 /LastChar 12 "
        "/Widths [500 500 500 500 500 500 500 500 500 500 500 500] /FontDescriptor 11 0 R "
        "/Encoding << /Type /Encoding /Differences [1" + diffs + "] >> >>\nendobj\n"
        "11 0 obj\n<< /Type /FontDescriptor /FontName /QvNames /Flags 32 "
        "/FontBBox [0 0 500 700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 "
        "/StemV 80 /FontFile 12 0 R >>\nendobj\n"
        "12 0 obj\n<< /Length {{len}} >>\nstream\n" + program + "endstream\nendobj\n"
        "13 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /QvNames /FirstChar 1 /LastChar 12 "
        "/Widths [500 500 500 500 500 500 500 500 500 500 500 500] /FontDescriptor 11 0 R "
        "/Encoding << /Type /Encoding /Differences [1" + diffs + "] >> /ToUnicode 14 0 R >>\n"
        "endobj\n14 0 obj\n<< /Length {{len}} >>\nstream\n" + cmap + "\nendstream\nendobj\n";
    struct Row {
        const char* shown;
        const char* font;
        const char* want;
    };
    const Row rows[] = {
        {"\\001", "/F2", "\U0001D6FC"},     // u with five digits
        {"\\002\\003\\004", "/F2", "fiffiTh"},  // ligatures of components
        {"\\005", "/F2", "\U0001D6FC"},     // uni with five digits, one character
        {"\\006", "/F2", "fi"},             // uni with two groups
        {"\\007", "/F2", "A"},              // a suffix dropped
        {"\\010", "/F2", "\u03B1"},         // a name of the standard list
        {"\\011", "/F2", ""},               // a name that stands for nothing
        {"\\012", "/F2", "AB"},             // mixed components, a suffix after the last
        {"\\013\\014", "/F2", "\uFB01\u00E9"},  // the list's ligature, u with four digits
        {"\\002\\001", "/F3", "X\U0001D6FC"},  // the file's own mapping wins where it has one
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        Page p{.content = std::string("BT ") + row.font + " 24 Tf 72 700 Td (" + row.shown +
                          ") Tj ET",
               .objects = objects,
               .fonts = "/F2 10 0 R /F3 13 0 R"};
        auto text = extract(p);
        ASSERT_TRUE(text) << text.error();
        std::string got;
        for (std::size_t i = 0; i < text->size(); ++i) got += text->glyphs()[i].text;
        EXPECT_EQ(got, row.want);
    }
}

TEST(TextWiring, GeometryIsInDisplaySpace) {
    struct Row {
        const char* name;
        std::string entries;
        std::string content;
        float page_w, page_h;
        qt::Point direction;
    };
    const Row rows[] = {
        {"upright", "", line(72, 700, "H"), 612, 792, {1, 0}},
        {"page rotated 90", "/Rotate 90", line(72, 700, "H"), 792, 612, {0, 1}},
        {"text turned up", "", "BT /F1 12 Tf 0 1 -1 0 300 300 Tm (H) Tj ET", 612, 792, {0, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = extract(Page{row.content, row.entries});
        ASSERT_TRUE(text) << text.error();
        ASSERT_EQ(text->size(), 1u);
        const auto& g = text->glyphs()[0];
        EXPECT_NEAR(g.direction.x, row.direction.x, 1e-4);
        EXPECT_NEAR(g.direction.y, row.direction.y, 1e-4);
        EXPECT_GE(g.box.x0, 0.0f);
        EXPECT_GE(g.box.y0, 0.0f);
        EXPECT_LE(g.box.x1, row.page_w);
        EXPECT_LE(g.box.y1, row.page_h);
        EXPECT_LT(g.box.x1 - g.box.x0, 20.0f);
        EXPECT_LT(g.box.y1 - g.box.y0, 20.0f);
    }
    // Upright text at y = 700 from the bottom sits near the top, its baseline at 92 from the
    // top: the cell reaches 0.2 em below it.
    auto text = extract(Page{line(72, 700, "H")});
    ASSERT_TRUE(text);
    const auto& box = text->glyphs()[0].box;
    EXPECT_NEAR(box.x0, 72.0f, 0.01f);
    EXPECT_NEAR(box.y1, 92.0f + 2.4f, 0.01f);
    EXPECT_NEAR(box.y0, 92.0f - 9.6f, 0.01f);
}

// A FreeText annotation whose appearance shows text, after the page content's text.
Page annotated_page(const std::string& subtype) {
    return Page{line(72, 700, "Body"), "/Annots [10 0 R]",
                "10 0 obj\n<< /Type /Annot /Subtype /" + subtype +
                    " /Rect [72 500 272 520] /AP << /N 11 0 R >> >>\nendobj\n"
                    "11 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] "
                    "/Resources << /Font << /F1 5 0 R >> >> /Length {{len}} >>\nstream\n"
                    "BT /F1 10 Tf 2 5 Td (Note) Tj ET\nendstream\nendobj\n"};
}

TEST(TextWiring, AnnotationAppearancesAddText) {
    struct Row {
        const char* name;
        std::string subtype;
        bool hide_comments;
        std::string want;
    };
    const Row rows[] = {
        {"comment shown", "FreeText", false, "Body\nNote"},
        {"comment hidden", "FreeText", true, "Body"},
        {"widget with comments hidden", "Widget", true, "Body\nNote"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RenderConfig config;
        config.hide_comments = row.hide_comments;
        auto text = extract(annotated_page(row.subtype), {}, config);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(all_text(*text), row.want);
    }
}

TEST(TextWiring, FiltersAndHiddenContent) {
    const std::string ocg = "10 0 obj\n<< /Type /OCG /Name (Off) >>\nendobj\n";
    const std::string oc_catalog = "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>";
    struct Row {
        const char* name;
        Page page;
        qt::TextFilter filter;
        std::string want;
    };
    qt::TextFilter mcid3;
    mcid3.excluded_mcids = {3};
    qt::TextFilter images;
    images.exclude_images = true;
    const qt::TextFilter none;
    const Row rows[] = {
        {"excluded MCID",
         {"/P << /MCID 3 >> BDC " + line(72, 700, "Secret") + "EMC " + line(72, 680, "Public")},
         mcid3,
         "Public"},
        {"MCID inside one text object",
         {"BT /F1 12 Tf 72 700 Td (Pub) Tj /P << /MCID 3 >> BDC (Sec) Tj EMC (lic) Tj ET"},
         mcid3,
         "Pub lic"},
        {"invisible text left out with images", {line(72, 700, "Seen") + "BT /F1 12 Tf 3 Tr 72 680 Td (OCR) Tj ET"},
         images,
         "Seen"},
        {"optional content off",
         {"/OC /L BDC BT /F1 12 Tf 72 700 Td (Hidden) Tj 3 Tr (Ghost) Tj ET EMC " +
              line(72, 680, "Shown"),
          "", ocg, "/Properties << /L 10 0 R >>", oc_catalog},
         none,
         "Shown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = extract(row.page, row.filter);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(all_text(*text), row.want);
    }
}

TEST(TextWiring, MixedReplacementSpanRefusesTheCount) {
    const Page page{"/Span << /ActualText (Whole) >> BDC BT /F1 12 Tf 72 700 Td (Wh) Tj "
                    "/TD BMC (ole) Tj EMC ET EMC"};
    qt::TextFilter tables;
    tables.exclude_tables = true;
    auto refused = extract(page, tables);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), qt::device::kMixedSpan);
    auto plain = extract(page);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(all_text(*plain), "Whole");
}

TEST(TextWiring, Type3GlyphsDrawnDirectlyAreVisible) {
    // A d0 glyph takes the current colour (ISO 32000-1 §9.6.5): the interpreter draws it
    // itself and hands the text on as invisible; it is still seen text.
    const std::string font =
        "10 0 obj\n<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
        "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 11 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
        "/Widths [600] >>\nendobj\n"
        "11 0 obj\n<< /Length {{len}} >>\nstream\n600 0 d0 0 0 m 500 0 l 500 500 l f\n"
        "endstream\nendobj\n";
    qt::TextFilter images;
    images.exclude_images = true;
    for (const bool exclude : {false, true}) {
        SCOPED_TRACE(exclude ? "images excluded" : "nothing excluded");
        auto text = extract(Page{.content = "BT /F3 12 Tf 72 700 Td (aa) Tj ET",
                                 .objects = font,
                                 .fonts = "/F3 10 0 R"},
                            exclude ? images : qt::TextFilter{});
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(all_text(*text), "aa");
        if (text->size() == 2) {
            // 600 units of 1/1000 text size at 12 pt.
            EXPECT_NEAR(text->glyphs()[1].box.x0 - text->glyphs()[0].box.x0, 7.2f, 0.01f);
        }
    }
}

// Asked for, the drawings come with the text: each filled or stroked path's bounds in display
// space (y down from the page's top, a stroke's with room for its width), those in optional
// content that is off left out; unasked, none.
TEST(TextWiring, DrawingsComeWhenAskedFor) {
    const Page page{.content = line(72, 700, "Drawn") +
                               "100 100 50 20 re f\n4 w 200 300 m 300 300 l S\n"
                               "/OC /off BDC 10 10 5 5 re f EMC\n",
                    .objects = "10 0 obj\n<< /Type /OCG /Name (Off) >>\nendobj\n",
                    .resources = "/Properties << /off 10 0 R >>",
                    .catalog = "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>"};
    qt::TextFilter drawings;
    drawings.drawings = true;
    auto asked = extract(page, drawings);
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_EQ(all_text(*asked), "Drawn");
    ASSERT_EQ(asked->drawings().size(), 2u);
    const qt::Rect fill = asked->drawings()[0], stroke = asked->drawings()[1];
    EXPECT_NEAR(fill.x0, 100, 0.01);
    EXPECT_NEAR(fill.y0, 792 - 120, 0.01);
    EXPECT_NEAR(fill.x1, 150, 0.01);
    EXPECT_NEAR(fill.y1, 792 - 100, 0.01);
    // The line and its width, and no more than the room its miters could take (ten widths).
    EXPECT_LE(stroke.y0, 792 - 302 + 0.01);
    EXPECT_GE(stroke.y1, 792 - 298 - 0.01);
    EXPECT_LE(stroke.x0, 200.01);
    EXPECT_GE(stroke.x1, 299.99);
    EXPECT_GE(stroke.y0, 792 - 300 - 40.01);
    EXPECT_LE(stroke.x1, 300 + 40.01);
    auto unasked = extract(page);
    ASSERT_TRUE(unasked) << unasked.error();
    EXPECT_TRUE(unasked->drawings().empty());
}

TEST(TextWiring, TextRequests) {
    PageRenderer renderer(make_pdf(Page{line(72, 700, "Request")}), RenderConfig{});
    RenderRequest req;
    req.kind = RequestKind::Text;
    auto page = renderer.render(req);
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_TRUE(page.text);
    EXPECT_EQ(all_text(*page.text), "Request");
    EXPECT_TRUE(page.pixels.empty());
    EXPECT_EQ(page.width, 0u);

    req.page_index = 5;
    auto missing = renderer.render(req);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(*missing.error, "page 6 does not exist");
    EXPECT_FALSE(missing.text);

    auto out_of_range = renderer.filtered_text(1, {});
    ASSERT_FALSE(out_of_range);
    EXPECT_EQ(out_of_range.error(), qt::device::kPageUnreadable);

    const std::string junk = "not a pdf";
    PageRenderer broken(std::make_shared<const std::vector<std::uint8_t>>(junk.begin(), junk.end()),
                        RenderConfig{});
    auto unparsed = broken.filtered_text(0, {});
    ASSERT_FALSE(unparsed);
    EXPECT_EQ(unparsed.error(), "the document could not be parsed");
}

TEST(TextWiring, CancelledExtractionStops) {
    auto bytes = make_pdf(Page{line(72, 700, "Never")});
    auto parsed = parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    InterpSettings settings;
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    settings.cancel = cancel;
    auto text = qt::device::extract_page_filtered(*parsed, 0, settings, {});
    ASSERT_TRUE(text) << text.error();
    EXPECT_TRUE(text->empty());
}

}  // namespace

}  // namespace extract_test
