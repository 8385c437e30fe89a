// The source font operations and the Type 3 fallback fonts: how new text is shown in a page's own
// font, and the fonts built from compiled-in outlines for characters no page or standard font has.

#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_fonts/script.hpp"

#include "text_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fallback_fonts_test {

namespace {

using namespace text_test;
namespace fallback = quorvant_edit::text::fallback;
namespace lines = quorvant_edit::text::lines;
using quorvant_edit::added::types::Family;
using quorvant_fonts::pdf::Metrics;

// A simple font that draws only a and b (widths 0.5 and 0.6): it has no space glyph.
constexpr const char* kNoSpace =
    "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo /FirstChar 97 /LastChar 98 "
    "/Widths [500 600] /Encoding << /Differences [97 /a /b] >> >>";
// Unlike kNoSpace, this font has a real space at code 32, 0.278 em wide, so text with spaces can
// go out in a single Tj.
constexpr const char* kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// Takes the font as PDF source. The document is there so that references inside the dictionary can
// be resolved.
Metrics metrics(const Doc& doc, std::string_view font) {
    return Metrics::from_dict(doc, dict(font));
}

std::string names_of(const std::vector<interp::Op>& ops) {
    std::string out;
    for (const auto& op : ops)
        out += (out.empty() ? "" : " ") + op.name;
    return out;
}

// Reads the first array element only, which suits the TJ operators source_show writes for a space:
// one number and no string.
double tj_number(const interp::Op& op) {
    return *op.operands.at(0).as_array()->at(0).as_f64();
}

// When the font can draw the space, the text is one Tj. Otherwise words are shown separately and
// each space becomes a TJ displacement. Text the font cannot encode is an error, not a partial
// result.
TEST(SourceShow, OneTjOrWordByWord) {
    const Doc doc = edit_test::one_page();
    const Metrics helv = metrics(doc, kHelvetica);
    const auto whole = fallback::source_show(helv, "ab cd", 10, 0.278, 0, 0);
    ASSERT_TRUE(whole);
    ASSERT_EQ(names_of(*whole), "Tj");
    EXPECT_EQ(whole->front().operands[0].as_string()->bytes, "ab cd");

    const Metrics bare = metrics(doc, kNoSpace);
    struct Case {
        const char* text;
        double size, tc, tw;
        const char* ops;
        // The expected displacement is -(space + (Tc + Tw) / size) x 1000. Viewers do not add
        // character or word spacing to a TJ number, so both must be folded in: with space 0.33,
        // size 10 and Tw 2 it is -(0.33 + 0.2) x 1000 = -530. Negative numbers move to the right.
        double h;
    };
    // Two spaces in a row give two TJ operators, and leading or trailing spaces are kept as
    // displacements as well, so no space is lost at a word boundary.
    const Case cases[] = {
        {"ab ba", 10, 0, 2, "Tj TJ Tj", -(0.33 + 0.2) * 1000},
        {"ab ba", 12, 0, 0.123, "Tj TJ Tj", -(0.33 + 0.123 / 12) * 1000},
        {"a  b", 10, 1, 0, "Tj TJ TJ Tj", -(0.33 + 0.1) * 1000},
        {" a ", 10, 0, 0, "TJ Tj TJ", -330},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ops = fallback::source_show(bare, c.text, c.size, 0.33, c.tc, c.tw);
        ASSERT_TRUE(ops) << ops.error().message();
        EXPECT_EQ(names_of(*ops), c.ops);
        for (const auto& op : *ops) {
            if (op.name == "TJ") {
                EXPECT_NEAR(tj_number(op), c.h, 1e-4);
            }
        }
    }
    // Code 32 encodes in this font but draws nothing (width 0): the space is a displacement,
    // and source_space does not take its 0 for the space's width.
    std::string widths = "0"; // code 32
    // Adds 64 zeros for codes 33 to 96. With the one for code 32 and the two real widths that
    // makes 67 entries, as FirstChar 32 to LastChar 98 requires; a miscount would shift the widths
    // of a and b.
    for (int code = 33; code < 97; ++code)
        widths += " 0";
    const Metrics blank = metrics(
        doc, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo /FirstChar 32 /LastChar 98 "
             "/Widths [" +
                 widths + " 500 600] /Encoding /WinAnsiEncoding >>");
    // Shows that encoding succeeds here, so the word-by-word result below must come from the zero
    // width and not from a missing code.
    ASSERT_TRUE(blank.encode("ab ba"));
    const auto spaced = fallback::source_show(blank, "ab ba", 10, 0.33, 0, 0);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(names_of(*spaced), "Tj TJ Tj");
    // Two words of 5 + 6 = 11 and one space of 0.33 x 10 = 3.3 make 25.3, in step with what
    // source_show draws.
    EXPECT_NEAR(fallback::source_width(blank, "ab ba", 10, 0.33, 0, 0), 2 * 11 + 3.3, 1e-9);
    EXPECT_EQ(fallback::source_space(doc, {}, blank), 0.33);

    // The spacing is divided by the font size, so size 0 with Tc 1 has no finite displacement and
    // is refused.
    const auto zero = fallback::source_show(bare, "a b", 0, 0.33, 1, 0);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().message(), "the source font's space advance is invalid");
    const auto missing = fallback::source_show(bare, "a c", 10, 0.33, 0, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "the source font cannot show the replacement text");
    // Spaces do not count against the font, since they can be written as displacements; a letter
    // without a code does.
    EXPECT_TRUE(fallback::source_encodes(bare, "ab  ba"));
    EXPECT_FALSE(fallback::source_encodes(bare, "ab c"));
}

TEST(SourceShow, WidthCountsWordSpacingOnlyForCode32) {
    const Doc doc = edit_test::one_page();
    const Metrics helv = metrics(doc, kHelvetica);
    // a 0.556, space 0.278; Tc 1 per code, Tw 2 for the space.
    EXPECT_NEAR(fallback::source_width(helv, "a a", 10, 0.278, 1, 2), 3 * 1 + 2 * 5.56 + 2.78 + 2,
                1e-9);
    const Metrics bare = metrics(doc, kNoSpace);
    // No space glyph: each space is size x space + Tc + Tw; a piece it cannot show adds nothing.
    EXPECT_NEAR(fallback::source_width(bare, "ab c", 10, 0.33, 0, 2), 5 + 6 + 3.3 + 2, 1e-9);
}

// The space width is looked for in the font itself, then in a page font of the same base name, and
// last falls back to 0.33 em.
TEST(SourceShow, SpaceFromTheFontOrASiblingOfTheSameName) {
    Doc doc = edit_test::one_page();
    const Metrics bare = metrics(doc, kNoSpace);
    // A sibling whose BaseFont matches after the subset tag lends its space.
    const Dict fonts = dict(
        "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /QQQQQQ+Foo /FirstChar 32 /LastChar 32 "
        "/Widths [278] /Encoding /WinAnsiEncoding >> /F2 << /Type /Font /Subtype /Type1 "
        "/BaseFont /Other /FirstChar 32 /LastChar 32 /Widths [400] >> >>");
    // ABCDEF+Foo and QQQQQQ+Foo are the same face once the six-letter tags are dropped, so 278 is
    // taken and /Other's 400 is passed over.
    EXPECT_NEAR(fallback::source_space(doc, fonts, bare), 0.278, 1e-9);
    EXPECT_NEAR(fallback::source_space(doc, dict("<< /F2 << /BaseFont /Other >> >>"), bare), 0.33,
                1e-12);
    EXPECT_NEAR(fallback::source_space(doc, {}, metrics(doc, kHelvetica)), 0.278, 1e-9);
}

// A subset holds only the glyphs its document needed, so its program cannot be relied on for new
// characters. The tag in BaseFont decides this, even when the embedded program is in fact
// complete.
TEST(SourceShow, ProgramsOfSubsetsAndUnembeddedFontsAreNotReused) {
    Doc doc = edit_test::one_page();
    // Inter embedded whole: reused under its own name, not under a subset name.
    const auto& inter = quorvant_fonts::morvo::INTER_REGULAR_FACE;
    Dict file;
    file.set("Length1", Object(static_cast<std::int64_t>(inter.data.size())));
    const auto program = doc.add(Object(quorvant_cos::Stream::flate(file, inter.data)));
    // Both fonts built with this point at the same program object, so the name is the one thing
    // that separates the accepted font from the refused one.
    const auto font = [&](std::string_view base) {
        return fmt::format("<< /Type /Font /Subtype /TrueType /BaseFont /{} /FirstChar 32 "
                           "/LastChar 32 /Widths [280] /FontDescriptor << /Type /FontDescriptor "
                           "/FontName /{} /Flags 32 /FontFile2 {} 0 R >> >>",
                           base, base, program.num);
    };
    const Dict fonts = dict(fmt::format("<< /W {} /S {} /N {} /H {} >>", font("Inter-Regular"),
                                        font("ABCDEF+Inter-Regular"), kNoSpace, kHelvetica));
    const auto whole = fallback::source_program(doc, fonts, "W");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), inter.data.size());
    // The refusals differ in cause: S has a program but a subset name, N has a subset name and no
    // program, H is a standard font without a descriptor, and the last name is not on the page.
    EXPECT_FALSE(fallback::source_program(doc, fonts, "S"));
    EXPECT_FALSE(fallback::source_program(doc, fonts, "N"));
    EXPECT_FALSE(fallback::source_program(doc, fonts, "H"));
    EXPECT_FALSE(fallback::source_program(doc, fonts, "missing"));
}

TEST(SourceShow, FamilyTable) {
    // Names holding two hints fix the precedence: DejaVuSansMono is Courier, so mono beats sans,
    // and PTSansSerif is Helvetica, so sans beats serif. A name without a known hint, such as
    // Arial, ends up as Helvetica.
    const std::pair<const char*, Family> cases[] = {
        {"Courier-Bold", Family::Courier},
        {"DejaVuSansMono", Family::Courier},
        {"ABCDEF+LucidaConsole", Family::Helvetica}, // no space: not "lucida console"
        {"Lucida Console", Family::Courier},
        {"NotoSans-Regular", Family::Helvetica},
        {"PTSansSerif", Family::Helvetica},
        {"Times-Roman", Family::Times},
        {"NimbusRoman", Family::Times},
        {"KUYGUP+NimbusRomNo9L-Regu", Family::Times},
        {"NimbusRomNo9L-MediItal", Family::Times},
        {"NimbusMonL-Regu", Family::Courier},
        {"NimbusSanL-Bold", Family::Helvetica},
        {"IPAexMincho", Family::Times},
        {"Georgia", Family::Times},
        {"Arial", Family::Helvetica},
        {"", Family::Helvetica},
        {"SourceSerifPro", Family::Times},
        // TeX's faces say roman, sans or typewriter by their code.
        {"ABCDEF+CMR10", Family::Times},
        {"CMBX12", Family::Times},
        {"CMTI10", Family::Times},
        {"CMMI10", Family::Times},
        {"CMCSC10", Family::Times},
        {"CMSS10", Family::Helvetica},
        {"CMSSBX10", Family::Helvetica},
        {"CMTT10", Family::Courier},
        {"CMSLTT10", Family::Courier},
        {"SFRM1000", Family::Times},
        {"SFSS1200", Family::Helvetica},
        {"SFTT1000", Family::Courier},
        {"CMUSansSerif", Family::Helvetica},
        {"CMUTypewriterText-Regular", Family::Courier},
        {"CMSans", Family::Helvetica},                    // no design size: not a code
    };
    for (const auto& [name, family] : cases) {
        EXPECT_EQ(fallback::source_family(name), family) << name;
    }
}

// The flag passed in is false throughout, so the verdict comes from the name alone. CMBright
// begins with CMB like CMB10, but it has no design size and must not be read as a bold code.
TEST(SourceShow, TexBoldFacesTakeTheBoldFace) {
    for (const char* name : {"CMBX10", "ABCDEF+CMBX12", "CMB10", "CMSSBX10", "CMMIB10", "SFBX1200"})
        EXPECT_TRUE(fallback::source_bold(false, name)) << name;
    for (const char* name : {"CMR10", "CMTI10", "CMSS10", "CMTT10", "SFRM1000", "CMBright"})
        EXPECT_FALSE(fallback::source_bold(false, name)) << name;
}

// Tab and characters up to U+00FF stay with ordinary fonts; a line feed or anything above that
// asks for a Type 3 font.
TEST(Type3Fallback, NeedsType3AndNumbers) {
    EXPECT_FALSE(fallback::needs_type3("a\tb caf\xc3\xa9 \xc3\xbf"));
    EXPECT_TRUE(fallback::needs_type3("\xd0\x96"));      // Cyrillic Zhe
    EXPECT_TRUE(fallback::needs_type3("a\xe2\x80\x83")); // em space
    EXPECT_TRUE(fallback::needs_type3("a\nb"));
    EXPECT_FALSE(fallback::needs_type3(""));
    // Numbers get at most four decimals with trailing zeros cut: 12.34567 becomes 12.3457 and
    // 0.00004 becomes 0. Large values are written out in full, because PDF numbers have no
    // exponent form. Negative zero keeps its sign.
    const std::pair<double, const char*> nums[] = {
        {250, "250"}, {0.5, "0.5"},     {12.34567, "12.3457"}, {0.00004, "0"},
        {-0.0, "-0"}, {-3.25, "-3.25"}, {1e6, "1000000"},      {0.1, "0.1"},
    };
    for (const auto& [x, text] : nums)
        EXPECT_EQ(fallback::pdf_num(x), text) << x;
}

// The font dictionary stored under `name` in `fonts`.
const Dict& font(const Dict& fonts, std::string_view name) {
    // Static, so the reference returned for a missing font outlives the call. Otherwise the
    // reference points into `fonts`, and callers should be done with it before another build adds
    // entries there.
    static const Dict none;
    const Object* f = fonts.get(name);
    return f && f->as_dict() ? *f->as_dict() : none;
}

// A missing reference, an object that is no stream and data that does not decode all give empty
// text, so the caller's comparison fails with a readable message.
std::string stream_text(const Doc& doc, const Object* ref) {
    if (ref == nullptr) return {};
    const auto o = doc.resolve(*ref);
    if (!o->as_stream()) return {};
    const auto d = o->as_stream()->decoded_strict();
    return d ? std::string(d->begin(), d->end()) : std::string{};
}

std::string utf8(std::u32string_view chars) {
    std::string out;
    for (char32_t c : chars)
        quorvant_core::utf8::append(out, c);
    return out;
}

// n distinct Cyrillic and Greek characters that Inter draws.
std::u32string distinct_letters(std::size_t n) {
    // Tries U+0370 to U+052F in order and may return fewer than n if the face lacks too many of
    // them, so the caller checks the length before relying on it.
    std::u32string out;
    for (char32_t c = 0x0370; out.size() < n && c <= 0x052F; ++c) {
        if (quorvant_fonts::script::japanese_glyph_from(quorvant_fonts::morvo::INTER_REGULAR_FACE,
                                                        c))
            out.push_back(c);
    }
    return out;
}

TEST(Type3Fallback, FontsOf240GlyphsAndTheirRuns) {
    // An empty list hides the compiled-in document faces while this object lives, leaving Inter as
    // the choice. Without it the family and font names below would depend on the build.
    const fallback::ScopedFaces inter_only({});
    Doc doc = edit_test::one_page();
    Dict fonts = dict(std::string("<< /F1 ") + kHelvetica + " >>");
    // Inter covers Cyrillic and Greek; 241 distinct ones need a second font.
    const std::u32string letters = distinct_letters(241);
    ASSERT_EQ(letters.size(), 241u);
    const auto fb = fallback::type3_font(doc, fonts, utf8(letters), false);
    ASSERT_TRUE(fb) << fb.error().message();
    EXPECT_EQ(fb->family, "Inter");
    // A font takes 240 glyphs, so the glyph at index i lands in font i / 240 under code i % 240 +
    // 1. Index 239 is code 240 of the first font, and index 240 is code 1 of the second.
    ASSERT_EQ(fb->names, (std::vector<std::string>{"QVLat", "QVLat1"}));
    EXPECT_EQ(fb->widths.size(), 241u);
    const Dict& first = font(fonts, "QVLat");
    const Dict& second = font(fonts, "QVLat1");
    EXPECT_EQ(first.integer("LastChar"), 240);
    EXPECT_EQ(second.integer("LastChar"), 1);
    EXPECT_EQ(first.integer("FirstChar"), 1);
    EXPECT_EQ(first.name("Name"), "QVLatin");
    EXPECT_EQ(*first.get("FontBBox"), obj("[0 -300 1000 1000]"));
    EXPECT_EQ(*first.get("FontMatrix"), obj("[0.001 0 0 0.001 0 0]"));
    EXPECT_TRUE(fallback::is_type3_fallback(first));
    const auto* diffs = first.get("Encoding")->as_dict()->get("Differences")->as_array();
    // One start code followed by 240 glyph names. The names carry the code in hexadecimal, so
    // entry 1 is g01 and entry 240 is gF0.
    ASSERT_EQ(diffs->size(), 241u);
    EXPECT_EQ(diffs->at(0), Object(1));
    EXPECT_EQ(diffs->at(1).as_name(), "g01");
    EXPECT_EQ(diffs->at(240).as_name(), "gF0");
    EXPECT_EQ(first.get("CharProcs")->as_dict()->size(), 240u);
    EXPECT_EQ(first.get("Widths")->as_array()->size(), 240u);
    const auto descriptor = doc.dict(*first.get("FontDescriptor"));
    EXPECT_EQ(descriptor->name("FontName"), "Inter-Regular");
    // In a PDF font descriptor 4 is the symbolic flag: the codes follow the font's own encoding
    // and no standard one.
    EXPECT_EQ(descriptor->integer("Flags"), 4);
    // The second font has a single glyph, so its whole map can be compared: code 1 stands for the
    // last letter, written as UTF-16 in four hex digits.
    const std::string cmap = stream_text(doc, second.get("ToUnicode"));
    EXPECT_EQ(cmap,
              fmt::format("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CMapType 2 def\n1 begincodespacerange\n<01> <FF>\n"
                          "endcodespacerange\n1 beginbfchar\n<01> <{:04X}>\nendbfchar\n"
                          "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n",
                          static_cast<std::uint32_t>(letters.back())));
    // A glyph procedure: the d1 head, polygons, a final fill; unfiltered.
    const auto* g01 = first.get("CharProcs")->as_dict()->get("g01");
    const auto proc_obj = doc.resolve(*g01);
    EXPECT_EQ(proc_obj->as_stream()->dict.get("Filter"), nullptr);
    const std::string proc = stream_text(doc, g01);
    // d1 declares the width and bounding box and leaves the colour to the text's own fill colour,
    // which is why the procedure contains shapes and no colour operators.
    EXPECT_NE(proc.find(" d1\n"), std::string::npos);
    EXPECT_NE(proc.find(" m\n"), std::string::npos);
    EXPECT_TRUE(proc.ends_with("h\nf\n")) << proc;

    // Text mixing the two fonts gives alternating runs; a character outside gives nothing.
    const std::u32string mixed{letters[0], letters[240], letters[1], letters[2], letters[240]};
    const auto runs = fallback::type3_encode(*fb, utf8(mixed));
    ASSERT_TRUE(runs);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"QVLat", "\x01"}, {"QVLat1", "\x01"}, {"QVLat", "\x02\x03"}, {"QVLat1", "\x01"}};
    EXPECT_EQ(*runs, want);
    // A character without a code fails the whole encoding, while empty text succeeds with no runs,
    // so callers can tell the two apart.
    EXPECT_FALSE(fallback::type3_encode(*fb, "x"));
    EXPECT_EQ(fallback::type3_encode(*fb, "")->size(), 0u);
    EXPECT_FALSE(fallback::type3_encode(fallback::Type3Fallback{}, "x"));

    // A second build on the page takes the next free names while the first fonts stay.
    const auto again = fallback::type3_font(doc, fonts, utf8(letters.substr(0, 3)), false);
    ASSERT_TRUE(again);
    // Names already in the dictionary are skipped. Text on the page may still use QVLat and
    // QVLat1, and overwriting them would change what it shows.
    EXPECT_EQ(again->names, std::vector<std::string>{"QVLat2"});
}

TEST(Type3Fallback, GlyphsPerCharacterWeightAndSpacing) {
    const fallback::ScopedFaces inter_only({});
    Doc doc = edit_test::one_page();
    Dict fonts;
    // "ЖЖЖa": one glyph for the repeated letter.
    const auto fb = fallback::type3_font(doc, fonts,
                                         "\xd0\x96\xd0\x96\xd0\x96"
                                         "a",
                                         true);
    ASSERT_TRUE(fb) << fb.error().message();
    // Codes follow first appearance: the repeated Zhe gets code 1 and a gets code 2, as the map
    // below confirms.
    ASSERT_EQ(fb->widths.size(), 2u);
    const Dict& f = font(fonts, "QVLat");
    EXPECT_NE(
        stream_text(doc, f.get("ToUnicode")).find("2 beginbfchar\n<01> <0416>\n<02> <0061>\n"),
        std::string::npos);
    EXPECT_EQ(doc.dict(*f.get("FontDescriptor"))->name("FontName"), "Inter-SemiBold");
    EXPECT_EQ(f.name("Name"), "QVLatin");

    // Re-spacing: the Cyrillic letter's advance is its ink + 0.1 em, the ink starting at 0.05
    // em; the Latin letter keeps Inter's own advance and place.
    const auto& face = quorvant_fonts::morvo::INTER_SEMIBOLD_FACE;
    const auto zhe = quorvant_fonts::script::japanese_glyph_from(face, U'\u0416');
    const auto a = quorvant_fonts::script::japanese_glyph_from(face, U'a');
    ASSERT_TRUE(zhe && a);
    // Widths are in em here and become thousandths in the font. The added 0.1 is split evenly,
    // which is why the ink starts at 0.05, or 50 in the procedure.
    EXPECT_NEAR(fb->widths[0].second, zhe->max_x - zhe->min_x + 0.1, 1e-12);
    EXPECT_NEAR(fb->widths[1].second, a->advance, 1e-12);
    // Two levels to check: the outer result reports an error, and the inner one is empty when the
    // face simply has no glyph for the character.
    const auto proc = fallback::type3_glyph(face, U'\u0416');
    ASSERT_TRUE(proc && *proc);
    EXPECT_TRUE((*proc)->proc.starts_with(
        fmt::format("{} 0 50 ", fallback::pdf_num((zhe->max_x - zhe->min_x + 0.1) * 1000))))
        << (*proc)->proc.substr(0, 40);
    const auto latin = fallback::type3_glyph(face, U'a');
    ASSERT_TRUE(latin && *latin);
    // The left edge is rounded down, so the declared box does not cut into ink that begins at a
    // fraction of a unit.
    EXPECT_TRUE(
        (*latin)->proc.starts_with(fmt::format("{} 0 {} ", fallback::pdf_num(a->advance * 1000),
                                               fallback::pdf_num(std::floor(a->min_x * 1000)))));
    // A glyph without ink is "w 0 0 0 0 0 d1" and a bare fill.
    const auto space = fallback::type3_glyph(face, U' ');
    // The advance still has to be written, or a space drawn with this font would not move the pen.
    ASSERT_TRUE(space && *space);
    EXPECT_TRUE((*space)->proc.ends_with(" 0 0 0 0 0 d1\nf\n")) << (*space)->proc;
    // No glyph at all.
    const auto none = fallback::type3_glyph(face, U'\u4E00');
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(Type3Fallback, SurrogatePairsInTheMap) {
    Doc doc = edit_test::one_page();
    Dict fonts;
    // Hand-written glyphs without ink, so the test does not depend on a face that can draw the
    // emoji. The advance of 0.5 matches the 500 at the head of each procedure.
    const std::vector<fallback::Type3Glyph> glyphs = {
        {"500 0 0 0 0 0 d1\nf\n", 0.5, U'\U0001F600', 1}, {"500 0 0 0 0 0 d1\nf\n", 0.5, U'b', 2}};
    const auto fb = fallback::write_type3_glyphs(
        doc, fonts, quorvant_fonts::morvo::INTER_REGULAR_FACE, glyphs, 0);
    // 0 glyphs per font is taken as 1.
    ASSERT_EQ(fb.names.size(), 2u);
    // U+1F600 lies above FFFF and needs a surrogate pair: less 10000 it is F600, whose upper ten
    // bits give D800 + 3D = D83D and lower ten bits DC00 + 200 = DE00.
    EXPECT_NE(stream_text(doc, font(fonts, "QVLat").get("ToUnicode")).find("<01> <D83DDE00>\n"),
              std::string::npos);
    EXPECT_EQ(*font(fonts, "QVLat").get("Widths"), obj("[500.0]"));
}

TEST(Type3Fallback, FaceChoiceAndRefusals) {
    // Which faces exist depends on the build, so the expected family is worked out from this list
    // in the same order instead of being fixed.
    const auto faces = quorvant_fonts::morvo::document_faces();
    const auto has = [](const fallback::Face* f, char32_t c) {
        return quorvant_fonts::script::japanese_glyph_from(*f, c).has_value();
    };
    // The first compiled-in face that has every character, else Inter.
    {
        Doc doc = edit_test::one_page();
        Dict fonts;
        const std::u32string text = U"\u0416\u03B1";
        const auto fb = fallback::type3_font(doc, fonts, utf8(text), false);
        ASSERT_TRUE(fb) << fb.error().message();
        std::string expected = "Inter";
        for (const auto* f : faces) {
            // The face must draw both characters. One that has only the Zhe or only the alpha is
            // passed over, so the text is not split between two faces.
            if (has(f, text[0]) && has(f, text[1])) {
                expected = std::string(f->family);
                break;
            }
        }
        EXPECT_EQ(fb->family, expected);
        if (expected.find("Mincho") != std::string::npos) {
            EXPECT_EQ(font(fonts, "QVJp").name("Name"), "QVJapanese");
            // Symbolic (4) plus serif (2), since Mincho is a serif design.
            EXPECT_EQ(doc.dict(*font(fonts, "QVJp").get("FontDescriptor"))->integer("Flags"), 6);
        }
    }
    struct Refusal {
        const char* name;
        std::string text;
        bool no_faces;
        const char* message_start;
    };
    // The messages are compared by their beginning only, as the rest may name characters or
    // advice. Rows with no_faces set hide the compiled-in faces, so that they refuse in a build
    // that has those faces too.
    const Refusal refusals[] = {
        {"a point before the first Hebrew letter", "\xd6\xb0\xd7\xa9\xd7\x9c", false,
         "Hebrew points (niqqud)"},
        {"Hebrew with no Hebrew face", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", true,
         "this text needs Quorvant's Hebrew fallback font"},
        {"Japanese with no faces", "\xe6\x97\xa5\xe6\x9c\xac", true,
         "this text needs Quorvant's Japanese fallback font"},
        {"empty", "", false, "replacement text is empty"},
        {"a character no face has", "\xe2\x98\x83", true,
         "the Inter fallback font has no glyph for"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // Optional, because constructing it at all replaces the face list. It ends with the
        // iteration, after the checks have run.
        std::optional<fallback::ScopedFaces> scoped;
        if (r.no_faces) scoped.emplace(std::vector<const fallback::Face*>{});
        Doc doc = edit_test::one_page();
        Dict fonts = dict("<< /F1 << /Type /Font >> >>");
        const Dict before = fonts;
        // The next free object number shows whether anything was added to the document, even an
        // object no dictionary refers to. A refusal must therefore come before the first write.
        const auto next = doc.next_num();
        const auto fb = fallback::type3_font(doc, fonts, r.text, false);
        ASSERT_FALSE(fb);
        EXPECT_TRUE(fb.error().message().starts_with(r.message_start)) << fb.error().message();
        EXPECT_EQ(fonts, before);
        EXPECT_EQ(doc.next_num(), next); // nothing written
    }
    // The message names the first character that really lacks a font: a and the space are passed
    // over and the snowman is reported. Japanese text gets the message about its own missing face.
    EXPECT_TRUE(fallback::no_fallback_font("a \xe2\x98\x83")
                    .message()
                    .starts_with("the paragraph's font has no glyph for \xe2\x98\x83 (U+2603)"));
    EXPECT_TRUE(fallback::no_fallback_font("\xe6\x97\xa5")
                    .message()
                    .starts_with("this text needs Quorvant's Japanese"));
}

TEST(Type3Fallback, HebrewLettersFromTheHebrewFaceTheRestFromTheRule) {
    const auto faces = quorvant_fonts::morvo::document_faces();
    // Looks for the face by its script tag and not by family name, so another Hebrew face in the
    // build serves as well.
    const auto hebrew = std::find_if(faces.begin(), faces.end(), [](const auto* f) {
        return std::find(f->scripts.begin(), f->scripts.end(), "Hebr") != f->scripts.end();
    });
    if (hebrew == faces.end()) GTEST_SKIP() << "no Hebrew face in this build";
    Doc doc = edit_test::one_page();
    Dict fonts;
    // shalom 5.
    const auto fb = fallback::type3_font(doc, fonts, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 5.", false);
    ASSERT_TRUE(fb) << fb.error().message();
    ASSERT_GE(fb->names.size(), 2u);
    EXPECT_EQ(fb->names[0], "QVHeb");
    EXPECT_EQ(font(fonts, "QVHeb").name("Name"), "QVHebrew");
    // A code entry is a pair of an index into `names` and the code in that font. The letters must
    // sit in font 0, QVHeb, and the digit and full stop in a later one, even if the Hebrew face
    // could draw them.
    EXPECT_EQ(fb->codes.at(U'\u05E9').first, 0u);
    EXPECT_NE(fb->codes.at(U'5').first, 0u);
    EXPECT_NE(fb->codes.at(U'.').first, 0u);
    EXPECT_TRUE(fallback::is_type3_fallback(font(fonts, "QVHeb")));
}

// A page with the resources and content given; content streams are objects of their own.
Doc page_with(std::string_view content, std::string_view res) {
    Doc doc = edit_test::one_page(fmt::format("/Resources {}", res));
    const auto ref = edit_test::add_stream(doc, content);
    edit_test::set_contents(doc, {ref});
    return doc;
}

// Lists the names in the dictionary's own order, which the expected lists below follow.
std::vector<std::string> page_fonts(const Doc& doc) {
    std::vector<std::string> out;
    const auto page = doc.get(3);
    const auto res = doc.dict(*page->as_dict()->get("Resources"));
    const auto fonts = doc.dict(*res->get("Font"));
    for (const auto& [k, v] : *fonts)
        out.push_back(k);
    return out;
}

// Just the subtype and the name by which the clean-up recognises its own fonts. No glyphs are
// needed, as nothing here is drawn.
constexpr const char* kLat = "<< /Type /Font /Subtype /Type3 /Name /QVLatin >>";

// A fallback font stays if the page's content, or a form drawn with the page's resources, selects
// it. Ordinary fonts are left alone even when unused: F1 survives the second block although
// nothing there selects it.
TEST(DropUnusedFallback, KeepsWhatContentSelects) {
    const std::string fonts = fmt::format("/F1 {} /QVLat {} /QVLat1 {} /QVJp {}", kHelvetica, kLat,
                                          kLat, "<< /Subtype /Type3 /Name /QVJapanese >>");
    {
        Doc doc = page_with("BT /QVLat 12 Tf (a) Tj /F1 12 Tf ET",
                            fmt::format("<< /Font << {} >> >>", fonts));
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_EQ(page_fonts(doc), (std::vector<std::string>{"F1", "QVLat"}));
    }
    {
        // A form without resources of its own selects from the page's; one with its own does not.
        Doc doc = page_with("/Fm1 Do /Fm2 Do", "<< >>");
        const auto fm1 = edit_test::add_stream(doc, "BT /QVLat1 9 Tf (b) Tj ET",
                                               dict("<< /Type /XObject /Subtype /Form >>"));
        // The empty /Resources is the point of this form: its /QVJp is looked up there and not on
        // the page, so the page's QVJp counts as unused.
        const auto fm2 =
            edit_test::add_stream(doc, "BT /QVJp 9 Tf (b) Tj ET",
                                  dict("<< /Type /XObject /Subtype /Form /Resources << >> >>"));
        // The resources are set afterwards because the object numbers of the forms are known only
        // once they have been added.
        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Resources",
                  obj(fmt::format("<< /Font << {} >> /XObject << /Fm1 {} 0 R /Fm2 {} 0 R >> >>",
                                  fonts, fm1.num, fm2.num)));
        }));
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_EQ(page_fonts(doc), (std::vector<std::string>{"F1", "QVLat1"}));
    }
}

// A font may go only if everything that could select it has been read. Where that is not certain
// the page object must stay exactly as it was, although QVLat looks unused.
TEST(DropUnusedFallback, AnyDoubtLeavesThePage) {
    const std::string fonts = fmt::format("<< /Font << /QVLat {} >> >>", kLat);
    {
        // Resources held in an object of their own.
        Doc doc = edit_test::one_page();
        // A separate resource object may serve other pages too, and their content is not examined
        // when cleaning up this one.
        const auto res = doc.add(obj(fonts));
        const auto content = edit_test::add_stream(doc, "BT ET");
        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Resources", Object(res));
            d.set("Contents", Object(content));
        }));
        const auto before = *doc.get(3);
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_EQ(*doc.get(3), before);
    }
    {
        // One content stream that does not decode.
        Doc doc = page_with("BT ET", fonts);
        const auto bad = edit_test::add_stream(doc, "garbage", dict("<< /Filter /FlateDecode >>"));
        const auto good = edit_test::content_refs(doc).front();
        // The readable stream comes first, so its lack of a font selection must not settle the
        // matter: the second one could still select QVLat.
        edit_test::set_contents(doc, {good, bad});
        const auto before = *doc.get(3);
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_EQ(*doc.get(3), before);
    }
    {
        // Forms whose contents together inflate past the one allowance for the whole clean-up:
        // five of 64 MiB of zeros each, a few hundred kilobytes stored.
        Doc doc = page_with("/Fm0 Do /Fm1 Do /Fm2 Do /Fm3 Do /Fm4 Do", "<< >>");
        // Null bytes count as white space in PDF content, so these forms select no font. What is
        // tested is purely the amount of decoded data.
        const std::vector<std::uint8_t> zeros(64u << 20, 0);
        const auto bomb =
            quorvant_cos::Stream::flate(dict("<< /Type /XObject /Subtype /Form >>"), zeros);
        std::string xobjects;
        std::string three; // the first three
        for (int i = 0; i < 5; ++i) {
            // Each pass adds the stream as an object of its own, so the five count separately: 5 x
            // 64 = 320 MiB is past the allowance, while the 3 x 64 = 192 MiB further down fit.
            xobjects += fmt::format(" /Fm{} {} 0 R", i, doc.add(Object(bomb)).num);
            if (i == 2) three = xobjects;
        }
        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Resources", obj(fmt::format("<< /Font << /QVLat {} >> /XObject << {} >> >>",
                                               kLat, xobjects)));
        }));
        const auto before = *doc.get(3);
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_EQ(*doc.get(3), before);
        // Three of them fit: the unused font goes.
        const auto contents = edit_test::add_stream(doc, "/Fm0 Do /Fm1 Do /Fm2 Do");
        // Contents and resources are replaced together, so that neither the page nor its XObject
        // entries mention the last two forms any more.
        ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Contents", Object(contents));
            d.set("Resources",
                  obj(fmt::format("<< /Font << /QVLat {} >> /XObject << {} >> >>", kLat, three)));
        }));
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_TRUE(page_fonts(doc).empty());
    }
    {
        // Nothing unused: nothing written.
        Doc doc = page_with("BT /QVLat 1 Tf ET", fonts);
        const auto before = *doc.get(3);
        fallback::drop_unused_fallback_fonts(doc, 0);
        EXPECT_EQ(*doc.get(3), before);
        // Has no result to check; the call must simply return when the page index does not exist.
        fallback::drop_unused_fallback_fonts(doc, 7); // no such page
    }
}

} // namespace

}  // namespace fallback_fonts_test
