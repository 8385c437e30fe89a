/*
 * Checks what Metrics reads from a PDF font dictionary: name and style, code to text, widths, the
 * split of bytes into codes, text back to codes, and which glyphs an embedded program really
 * draws. FontDoc::add and add_stream store an object and return the text of its reference, which
 * the tests format into larger dictionaries, so inner objects have to be added first.
 * FontDoc::font then parses the outer dictionary and builds the Metrics against the same document.
 * Widths and heights are in em, so 500 in a /Widths array reads as 0.5.
 */
#include "quorvant_fonts/pdf/metrics.hpp"

#include "font_fixture.hpp"

#include <gtest/gtest.h>

namespace metrics_test {

using namespace fonts_test;
using quorvant_fonts::pdf::glyph_text;
using quorvant_fonts::pdf::identity_to_unicode;

namespace {

// Takes numbers because expected codes often hold zero bytes, and a string literal converted to
// std::string would end at the first of them.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

std::optional<std::string> text_of(const Metrics& m, std::uint32_t code) {
    return m.unicode.text(code);
}

} // namespace

TEST(FontName, StyleAndSubset) {
    struct Row {
        const char* base;
        bool subset, bold, italic;
    };
    // A subset prefix is exactly six capitals and a plus sign: five letters or mixed case do not
    // count. The name keeps its prefix either way. SemiBold and Black count as bold, Oblique and
    // Slanted as italic.
    const Row rows[] = {
        {"ABCDEF+Helvetica-Bold", true, true, false},
        {"ABCDE+Arial-Bold", false, true, false},
        {"Arial,BoldItalic", false, true, true},
        {"Helvetica-Oblique", false, false, true},
        {"Roboto-SemiBold", false, true, false},
        {"Abcdef+Foo", false, false, false},
        {"Foo-Black", false, true, false},
        {"ABCDEF+Slanted", true, false, true},
    };
    FontDoc fx;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.base);
        const Metrics m =
            fx.font(fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /{} >>", r.base));
        EXPECT_EQ(m.name, r.base);
        EXPECT_EQ(m.subset, r.subset);
        EXPECT_EQ(m.bold, r.bold);
        EXPECT_EQ(m.italic, r.italic);
    }
    // A /BaseFont through a reference is not taken; a Type 3 font falls back to /FontName.
    const std::string name = fx.add("/Helvetica");
    EXPECT_EQ(fx.font(fmt::format("<< /Subtype /Type1 /BaseFont {} >>", name)).name, "");
    const std::string desc = fx.add("<< /FontName /T3Name >>");
    EXPECT_EQ(fx.font(fmt::format("<< /Subtype /Type3 /FontDescriptor {} >>", desc)).name,
              "T3Name");
}

TEST(GlyphText, Names) {
    struct Row {
        const char* name;
        std::optional<std::string> text;
    };
    // A name is cut at its first dot and split at underscores, and one unreadable part voids the
    // whole name, as the empty part in f__i does. After `uni` come groups of four hex digits, so
    // uni00410042 is two characters and uni004 is none. After `u` come four to six digits, so u00E
    // and u0000E9F fail. Surrogates and values above 10FFFF give no text.
    const Row rows[] = {
        {"a.sc", "a"},
        {"uni00410042", "AB"},
        {"u1F600", "\U0001F600"},
        {"uniD800", {}},
        {"u110000", {}},
        {"f_f_i", "ffi"},
        {"f__i", {}},
        {".notdef", {}},
        {"Euro", "\u20AC"},
        {"uni004", {}},
        {"uni00e9", "\u00E9"},
        {"u00E9", "\u00E9"},
        {"u00E", {}},
        {"u0000E9F", {}},
        {"foo", {}},
        {"A_uni0301", "A\u0301"},
        {"uniDC00", {}},
        {"uDFFF", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(glyph_text(r.name), r.text);
    }
}

TEST(EncodingTexts, BaseTablesAndDifferences) {
    FontDoc fx;
    struct Row {
        const char* font;
        std::uint32_t code;
        std::optional<std::string> text;
    };
    // Without a known encoding name the standard table applies, where 0x27 is a curly quote. In
    // /Differences a number sets the next code and each name takes one: 130 is quotesinglbase, so
    // 131 is foo.sc, which has no text and also hides the WinAnsi character there. Numbering
    // starts at 0, and -5 is raised to 0. At 4294967295 the counter stays put instead of wrapping,
    // so B replaces A. The string and the real 1.5 are skipped without moving the code.
    const Row rows[] = {
        {"<< /Subtype /TrueType /BaseFont /Arial >>", 0x27, "\u2019"},
        {"<< /Subtype /TrueType /BaseFont /Arial >>", 0x60, "\u2018"},
        {"<< /Subtype /TrueType /Encoding /WinAnsiEncoding >>", 0x27, "'"},
        {"<< /Subtype /TrueType /Encoding /MacRomanEncoding >>", 0xDB, "\u20AC"},
        {"<< /Subtype /TrueType /Encoding /MacExpertEncoding >>", 0x41, {}},
        {"<< /Subtype /TrueType /Encoding /Unknown >>", 0x27, "\u2019"},
        {"<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 128 /Euro 130 "
         "/quotesinglbase /foo.sc ] >> >>",
         128, "\u20AC"},
        {"<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 128 /Euro 130 "
         "/quotesinglbase /foo.sc ] >> >>",
         130, "\u201A"},
        {"<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 128 /Euro 130 "
         "/quotesinglbase /foo.sc ] >> >>",
         131,
         {}},
        {"<< /Encoding << /Differences [ /a.sc ] >> >>", 0, "a"},
        {"<< /Encoding << /Differences [ 65 /uni00410042 ] >> >>", 65, "AB"},
        {"<< /Encoding << /Differences [ 65 /u1F600 ] >> >>", 65, "\U0001F600"},
        {"<< /Encoding << /Differences [ -5 /A ] >> >>", 0, "A"},
        {"<< /Encoding << /Differences [ 4294967295 /A /B ] >> >>", 4294967295u, "B"},
        {"<< /Encoding << /Differences [ 65 (x) 1.5 /B ] >> >>", 65, "B"},
        // Symbol fonts have no base table.
        {"<< /Subtype /Type1 /BaseFont /Symbol >>", 0x41, {}},
        {"<< /Subtype /Type1 /BaseFont /ZapfDingbats >>", 0x41, {}},
        {"<< /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [ 65 /A ] >> >>", 0x41,
         "A"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.font << " code " << r.code);
        EXPECT_EQ(text_of(fx.font(r.font), r.code), r.text);
    }
    const Metrics sym = fx.font("<< /Subtype /Type1 /BaseFont /Symbol >>");
    // With no text for any code of the bare Symbol font, there is nothing to search backwards, and
    // code 0x41 must not pass as the letter A.
    EXPECT_FALSE(sym.encode("A"));
    EXPECT_FALSE(sym.shows(0x41, U'A'));
}

TEST(ToUnicodeInFont, IdentityNames) {
    FontDoc fx;
    const Metrics cid =
        fx.font("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode /Identity-H >>");
    // In a composite font the name Identity-H makes the code itself the character, except for
    // codes that carry no text, such as control characters and surrogates.
    EXPECT_EQ(text_of(cid, 0x41), "A");
    EXPECT_EQ(text_of(cid, 0x0A), std::nullopt);
    EXPECT_EQ(text_of(cid, 0xD800), std::nullopt);
    EXPECT_EQ(text_of(cid, 0x4E2D), "\u4E2D");
    // A simple font ignores that name: no ranges are stored, and the "A" comes from its encoding.
    const Metrics simple = fx.font("<< /Subtype /Type1 /ToUnicode /Identity-H >>");
    EXPECT_TRUE(simple.unicode.ranges.empty());
    EXPECT_EQ(text_of(simple, 0x41), "A");
    // The generated CMap maps exactly the text-bearing blocks.
    const std::string text = identity_to_unicode();
    EXPECT_TRUE(text.starts_with("1 begincodespacerange <0000> <FFFF> endcodespacerange\n100 "
                                 "beginbfrange\n<0020> <007E> <0020>\n"));
    // A bfrange section may hold at most 100 entries, so the list is cut into a block of 100 and a
    // later one of 49.
    EXPECT_NE(text.find("49 beginbfrange\n"), std::string::npos);
    EXPECT_EQ(text.find("<D800>"), std::string::npos);
}

TEST(ToUnicodeInFont, StreamAndFailure) {
    FontDoc fx;
    const auto cmap = fx.add_stream("<< >>", "1 beginbfchar <41> <0078> endbfchar");
    const Metrics m = fx.font(fmt::format(
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode {} >>",
        cmap));
    // The CMap wins for the one code it lists. Code 0x42 is not in it and falls back to the
    // encoding, so a partial CMap does not erase the remaining text.
    EXPECT_EQ(text_of(m, 0x41), "x");
    EXPECT_EQ(text_of(m, 0x42), "B");
    // An undecodable stream counts as absent.
    const auto bad = fx.add_stream("<< /Filter /FlateDecode >>", "not zlib");
    const Metrics b = fx.font(fmt::format("<< /Subtype /Type1 /ToUnicode {} >>", bad));
    EXPECT_EQ(text_of(b, 0x41), "A");
}

TEST(Widths, SimpleFonts) {
    FontDoc fx;
    struct Row {
        const char* font;
        std::uint32_t code;
        double width;
    };
    // A /Widths entry wins even when it is 0, as for code 33; a code outside the array takes
    // /MissingWidth, or 0 without one. /FirstChar is clamped to 32 bits, so -3 becomes 0 and 1e20
    // becomes 4294967295. An entry that is no number measures 0. With no /Widths, the standard
    // font's table is read by glyph name. Type 3 widths are scaled by the font matrix, 50 * 0.01 =
    // 0.5, and a matrix of five numbers is replaced by the usual 0.001, which gives 0.05.
    const Row rows[] = {
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0x41, 0.667},
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0x80, 0.556},
        {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 300, 0.0},
        {"<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [ 65 /Aacute ] >> >>",
         0x41, 0.722},
        {"<< /Subtype /Type1 /BaseFont /Unknown >>", 0x41, 0.667}, // Helvetica stands in
        {"<< /Subtype /Type1 /BaseFont /Courier-Bold >>", 0x41, 0.6},
        {"<< /Subtype /TrueType /FirstChar 32 /Widths [ 278 0 ] >>", 32, 0.278},
        {"<< /Subtype /TrueType /FirstChar 32 /Widths [ 278 0 ] >>", 33, 0.0},
        {"<< /Subtype /TrueType /FirstChar 32 /Widths [ 278 0 ] /FontDescriptor << /MissingWidth "
         "250 >> >>",
         34, 0.25},
        {"<< /Subtype /TrueType /FirstChar -3 /Widths [ 100 ] >>", 0, 0.1},
        {"<< /Subtype /TrueType /FirstChar 1e20 /Widths [ 100 ] >>", 4294967295u, 0.1},
        {"<< /Subtype /TrueType /Widths [ 100 (x) 300 ] >>", 1, 0.0},
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /Widths [ 50 ] >>", 0, 0.5},
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 ] /Widths [ 50 ] >>", 0, 0.05},
        // Symbol measures by its own code.
        {"<< /Subtype /Type1 /BaseFont /Symbol >>", 0xA0, 0.75},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.font << " code " << r.code);
        EXPECT_NEAR(fx.font(r.font).width(r.code), r.width, 1e-12);
    }
}

// The encoding selects the glyph that is drawn, while /ToUnicode only says what it means.
// Measuring by the mapped text would place the following text wrongly.
TEST(Widths, ToUnicodeDoesNotChooseTheStandardGlyph) {
    FontDoc fx;
    const auto tu = fx.add_stream("<< >>", "1 beginbfchar <41> <0057> endbfchar");
    const Metrics m = fx.font(fmt::format(
        "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode {} >>", tu));
    EXPECT_EQ(m.unicode.text(0x41), "W");
    EXPECT_NEAR(m.width(0x41), 0.667, 1e-12); // A, not W (0.944)
}

TEST(Widths, ShowsInSimpleFonts) {
    FontDoc fx;
    const Metrics m = fx.font("<< /Subtype /TrueType /FirstChar 32 /Widths [ 278 0 ] >>");
    // Codes 33 and 34 do decode to the characters asked for, so it is their widths that refuse
    // them: a stated 0 for one, no entry and no /MissingWidth for the other.
    EXPECT_TRUE(m.shows(32, U' '));
    EXPECT_FALSE(m.shows(33, U'!'));
    EXPECT_FALSE(m.shows(34, U'"'));
    EXPECT_FALSE(m.shows(32, U'x')); // text must be exactly the character
    // Width 0 of a space still shows; of another character it does not.
    const Metrics z =
        fx.font("<< /Subtype /TrueType /FirstChar 32 /Widths [ 0 ] /Encoding /WinAnsiEncoding >>");
    // A space draws nothing in any case, so a zero width does not show that its glyph is missing.
    // For é the zero width counts as a missing glyph, and encode refuses it.
    EXPECT_EQ(z.encode(" "), " ");
    const Metrics e =
        fx.font("<< /Subtype /TrueType /FirstChar 233 /Widths [ 0 ] /Encoding /WinAnsiEncoding >>");
    EXPECT_FALSE(e.encode("\u00E9"));
}

TEST(Widths, Type3AndDescriptor) {
    FontDoc fx;
    struct Row {
        const char* font;
        double ascent, descent;
    };
    // Type 3 heights come from the box times the matrix: 80 * 0.01 = 0.8 and -20 * 0.01 = -0.2. A
    // box of 0 to 40 is widened to 0.5 and -0.1, and a matrix with no vertical scale gives the
    // defaults 0.9 and -0.25. A descriptor overrides only the values it states. In the Type 1
    // rows, 1800 is capped at 1.5 and -800 at -0.6, while 250 and -30 are too small to believe and
    // read as the defaults.
    const Row rows[] = {
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FontBBox [ 0 -20 100 80 ] >>", 0.8,
         -0.2},
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FontBBox [ 0 0 40 40 ] >>", 0.5,
         -0.1},
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0 0 0 ] /FontBBox [ 0 -20 100 80 ] >>", 0.9,
         -0.25},
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FontBBox [ 0 -20 100 80 ] "
         "/FontDescriptor << /Flags 4 >> >>",
         0.8, -0.2},
        {"<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FontBBox [ 0 -20 100 80 ] "
         "/FontDescriptor << /Ascent 700 >> >>",
         0.7, -0.2},
        {"<< /Subtype /Type1 /FontDescriptor << /Ascent 1800 /Descent -30 >> >>", 1.5, -0.25},
        {"<< /Subtype /Type1 /FontDescriptor << /Ascent 250 /Descent -800 >> >>", 0.9, -0.6},
        {"<< /Subtype /Type1 /FontDescriptor << /Ascent 750 /Descent -212 >> >>", 0.75, -0.212},
        {"<< /Subtype /Type1 /FontDescriptor << >> >>", 0.9, -0.25},
        {"<< /Subtype /Type1 >>", 0.9, -0.25},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.font);
        const Metrics m = fx.font(r.font);
        EXPECT_NEAR(m.ascent, r.ascent, 1e-12);
        EXPECT_NEAR(m.descent, r.descent, 1e-12);
    }
    struct Flags {
        const char* desc;
        bool bold, italic;
    };
    // Bit value 64 means italic and 262144 means bold. Out-of-range flags must count as none: -64
    // has both bits set in two's complement, and 4294967360 is 2^32 + 64, which would turn into 64
    // if cut to 32 bits. An angle of 0.05 is too slight for italic, and weight 600 is the first
    // that counts as bold.
    const Flags flags[] = {
        {"<< /Flags 64 >>", false, true},        {"<< /Flags 262144 >>", true, false},
        {"<< /ItalicAngle -12 >>", false, true}, {"<< /ItalicAngle 0.05 >>", false, false},
        {"<< /FontWeight 600 >>", true, false},  {"<< /FontWeight 599 >>", false, false},
        {"<< /Flags -64 >>", false, false},      {"<< /Flags 4294967360 >>", false, false},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.desc);
        const Metrics m = fx.font(fmt::format("<< /Subtype /Type1 /FontDescriptor {} >>", f.desc));
        EXPECT_EQ(m.bold, f.bold);
        EXPECT_EQ(m.italic, f.italic);
    }
}

TEST(Widths, CompositeWArrays) {
    FontDoc fx;
    struct Row {
        const char* w;
        std::uint32_t cid;
        double width;
    };
    // /W mixes `first [ widths ]` lists with `first last width` ranges. A list beats a range, so
    // CID 1 is 0.5 and not 0.7. Among lists the later one wins, among ranges the earlier: CID 17
    // lies in both and is 0.3. A wrong kind inside a list keeps its place, so CID 3 is still 0.7.
    // A wrong kind between entries does not make the numbers after it read as a new range. In the
    // last row the second width would fall past the 32-bit limit and is dropped.
    const Row rows[] = {
        {"[ 1 [ 500 600 ] 1 5 700 ]", 1, 0.5},
        {"[ 1 [ 500 600 ] 1 5 700 ]", 2, 0.6},
        {"[ 1 [ 500 600 ] 1 5 700 ]", 3, 0.7},
        {"[ 1 [ 500 600 ] 1 5 700 ]", 6, 0.9},
        {"[ 1 [ 500 ] 1 [ 800 ] ]", 1, 0.8},
        {"[ 10 20 300 15 30 400 ]", 17, 0.3},
        {"[ 10 20 300 15 30 400 ]", 25, 0.4},
        {"[ 1 /x 2 3 4 ]", 3, 0.9},
        {"[ 1 /x 2 3 4 ]", 1, 0.9},
        {"[ /x 1 2 3 ]", 2, 0.9},
        {"[ 1 [ 500 /x 700 ] ]", 2, 0.9},
        {"[ 1 [ 500 /x 700 ] ]", 3, 0.7},
        {"[ 5 1 300 ]", 3, 0.9}, // last < first covers nothing
        {"[ 1 3 ]", 2, 0.9},
        {"[ 4294967295 [ 100 200 ] ]", 4294967295u, 0.1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " cid " << r.cid);
        const auto desc = fx.add(fmt::format("<< /Subtype /CIDFontType2 /DW 900 /W {} >>", r.w));
        const Metrics m = fx.font(fmt::format(
            "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ {} ] >>", desc));
        EXPECT_NEAR(m.width(r.cid), r.width, 1e-12);
    }
    // With no descendant font the default width is 1,000 units, or 1 em.
    const Metrics plain = fx.font("<< /Subtype /Type0 /Encoding /Identity-H >>");
    EXPECT_NEAR(plain.width(0x41), 1.0, 1e-12);
    // A CodePart is a code and its length in bytes. The odd byte left at the end becomes a part of
    // length 1 instead of being lost or joined with a zero.
    EXPECT_EQ(plain.codes(bytes({0, 0x41, 0x42})),
              (std::vector<quorvant_fonts::pdf::CodePart>{{0x41, 2}, {0x42, 1}}));
    EXPECT_EQ(plain.code_bytes, 2u);
}

TEST(Widths, EncodingCMapStream) {
    FontDoc fx;
    // One-byte and two-byte codes share this encoding, so the split depends on the codespace: 0x41
    // lies in the first range, while 0x81 can only begin a two-byte code.
    const auto cmap = fx.add_stream(
        "<< /Type /CMap >>", "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
                             "1 begincidrange <8140> <817E> 633 endcidrange\n"
                             "1 begincidchar <41> 34 endcidchar\n");
    const auto desc = fx.add("<< /Subtype /CIDFontType0 /W [ 633 [ 250 ] 34 [ 500 ] ] >>");
    const Metrics m = fx.font(
        fmt::format("<< /Subtype /Type0 /Encoding {} /DescendantFonts [ {} ] >>", cmap, desc));
    // The longest code length in the codespace.
    EXPECT_EQ(m.code_bytes, 2u);
    EXPECT_EQ(m.codes("\x41\x81\x40"),
              (std::vector<quorvant_fonts::pdf::CodePart>{{0x41, 1}, {0x8140, 2}}));
    // Widths are looked up by CID, not by code: 0x8140 maps to CID 633, whose width is 250, and
    // 0x41 maps to CID 34, whose width is 500.
    EXPECT_NEAR(m.width(0x8140), 0.25, 1e-12);
    EXPECT_NEAR(m.width(0x41), 0.5, 1e-12);
    EXPECT_NEAR(m.width(0x42), 1.0, 1e-12); // CID 0, /DW default
}

TEST(Encode, EdgeCases) {
    FontDoc fx;
    const Metrics identity = fx.font(
        "<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode /Identity-H /BaseFont /Foo >>");
    EXPECT_EQ(identity.encode("AB"), bytes({0, 0x41, 0, 0x42}));
    // One character without a code fails the whole text, so a caller never gets part of it. Empty
    // text succeeds with an empty string, which is different from nullopt.
    EXPECT_EQ(identity.encode("A\t"), std::nullopt);
    EXPECT_EQ(identity.encode(""), "");

    const auto tu = [&](std::string_view cmap) { return fx.add_stream("<< >>", cmap); };
    const Metrics twice =
        fx.font(fmt::format("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode {} >>",
                            tu("2 beginbfchar <0007> <0078> <0003> <0078> endbfchar")));
    // Both codes read as x, and the lower code wins although it is listed second.
    EXPECT_EQ(twice.encode("x"), bytes({0, 3}));

    const Metrics ranges =
        fx.font(fmt::format("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode {} >>",
                            tu("1 beginbfrange <0010> <001F> <0041> endbfrange 1 beginbfchar "
                               "<0005> <0041> endbfchar")));
    // A is the start of the range at 0x10 and also the single entry at 5, so the lowest code is
    // sought across both forms. C exists only in the range: 0x10 + 2 = 0x12.
    EXPECT_EQ(ranges.encode("A"), bytes({0, 5}));
    EXPECT_EQ(ranges.encode("C"), bytes({0, 0x12}));
    EXPECT_EQ(ranges.encode("CA"), bytes({0, 0x12, 0, 5}));
    // The range has 16 codes and ends at P.
    EXPECT_EQ(ranges.encode("Z"), std::nullopt); // past the range's last code

    const Metrics astral =
        fx.font(fmt::format("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode {} >>",
                            tu("1 beginbfrange <0100> <01FF> <D83DDE00> endbfrange")));
    // D83D DE00 is the surrogate pair for U+1F600, so U+1F603 is three codes on, at 0x0103.
    // U+1F703 would need 0x0203, past the last code 0x01FF.
    EXPECT_EQ(astral.encode("\U0001F603"), bytes({1, 3}));
    EXPECT_EQ(astral.encode("\U0001F703"), std::nullopt);

    // U+FFFD: the first code whose unit reads as a replacement character.
    const Metrics repl =
        fx.font(fmt::format("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode {} >>",
                            tu("1 beginbfrange <0001> <0100> <D7FE> endbfrange")));
    // Code 1 is D7FE and code 2 is D7FF; code 3 reaches D800, a lone surrogate, which reads as
    // U+FFFD.
    EXPECT_EQ(repl.encode("\uFFFD"), bytes({0, 3}));
    // The candidates are found where they fall in the range, the surrogate block wrapping past
    // FFFF included, and only inside its span.
    struct Row {
        const char* range;
        std::optional<std::string> want;
    };
    // Two candidates compete in a range: the code that lands on FFFD itself and the first that
    // lands in D800 to DFFF. In the first row they are 0xFD and 0xD900, so FFFD wins. In the last
    // one FFFD - F7FF = 0x07FE, while the surrogates would start at 0xE001, beyond the span.
    const Row rows[] = {
        {"<0000> <FFFF> <FF00>", bytes({0, 0xFD})},   // FFFD before the surrogates
        {"<0000> <0100> <DC00>", bytes({0, 1})},      // wrapped block; code 0 is CID 0, unshown
        {"<0010> <0020> <E000>", std::nullopt},        // none within the span
        {"<0000> <1000> <F7FF>", bytes({0x07, 0xFE})}, // FFFD; the block lies past the span
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.range);
        const Metrics m = fx.font(fmt::format(
            "<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode {} >>",
            tu(fmt::format("1 beginbfrange {} endbfrange", row.range))));
        EXPECT_EQ(m.encode("\uFFFD"), row.want);
    }

    const Metrics mixed = fx.font(fmt::format(
        "<< /Subtype /Type0 /Encoding {} /ToUnicode {} >>",
        fx.add_stream("<< >>", "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange"),
        tu("1 beginbfchar <41> <0041> endbfchar")));
    EXPECT_EQ(mixed.code_bytes, 2u);
    EXPECT_EQ(mixed.encode("A"), bytes({0, 0x41}));

    // The fallback: printable ASCII only.
    const Metrics fb = Metrics::fallback();
    EXPECT_EQ(fb.encode("Hello"), "Hello");
    EXPECT_EQ(fb.encode("\u00E9"), std::nullopt);
    EXPECT_EQ(fb.encode("\n"), std::nullopt);
    EXPECT_NEAR(fb.width(65), 0.667, 1e-12);
    // The fallback measures codes it gives no text for: 200 has a width of 0.667 but no character.
    // Codes 10 and 300 get a flat 0.5.
    EXPECT_NEAR(fb.width(200), 0.667, 1e-12);
    EXPECT_NEAR(fb.width(10), 0.5, 1e-12);
    EXPECT_NEAR(fb.width(300), 0.5, 1e-12);
    EXPECT_EQ(fb.unicode.text(200), std::nullopt);
}

// Compares decoding and encoding over all byte codes of a font with three sources of text: the
// base encoding, /Differences and a CMap. Code 65 becomes Á, and because the CMap moves 0xC1 to a
// Greek letter, that Á stays unique.
TEST(Encode, RoundTripsEveryUniqueShownCode) {
    FontDoc fx;
    const Metrics m = fx.font(fmt::format(
        "<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /BaseEncoding /WinAnsiEncoding "
        "/Differences [ 65 /Aacute /f_i ] >> /ToUnicode {} >>",
        fx.add_stream("<< >>", "1 beginbfrange <C0> <C2> <0391> endbfrange")));
    std::map<std::string, int> uses;
    for (std::uint32_t code = 0; code < 256; ++code) {
        // Counts how many codes share a text. A shared text cannot round-trip from each of its
        // codes, since encode returns just one, so the second loop skips it.
        if (auto t = m.unicode.text(code)) ++uses[*t];
    }
    int checked = 0;
    for (std::uint32_t code = 0; code < 256; ++code) {
        const auto t = m.unicode.text(code);
        if (!t || uses[*t] != 1) continue;
        std::size_t chars = 0;
        // Counts characters by skipping UTF-8 continuation bytes, which have the form 10xxxxxx: é
        // is C3 A9 and counts once. Ligature texts are left out because encode works one character
        // at a time.
        for (unsigned char ch : *t)
            chars += (ch & 0xC0) != 0x80;
        if (chars != 1) continue;
        SCOPED_TRACE(code);
        EXPECT_EQ(m.encode(*t), std::string(1, static_cast<char>(code)));
        ++checked;
    }
    // Guards against an empty success: if decoding broke, the loop would skip most codes and still
    // pass.
    EXPECT_GT(checked, 150);
    // The ligature code never serves the single characters f and i.
    EXPECT_EQ(m.encode("fi"), "fi");
}

TEST(Outlines, SubsetCompositeFonts) {
    FontDoc fx;
    TinyTtf ttf;
    // Three glyphs, of which only glyph 1 has a length: 40 - 0 bytes. Glyphs 0 and 2 start where
    // they end, which in TrueType means no outline.
    ttf.loca = {0, 0, 40, 40};
    ttf.advances = {500, 600, 700};
    const std::string program = ttf.build();
    // Adds the font program, its descriptor and the descendant font in that order, because each
    // dictionary holds the reference returned for the one before. The two parameters vary the key
    // of the program and the CID-to-glyph map.
    const auto make = [&](std::string_view file_key, std::string_view extra) {
        const auto file = fx.add_stream("<< >>", program);
        const auto fd = fx.add(fmt::format("<< /Type /FontDescriptor /{} {} >>", file_key, file));
        const auto desc =
            fx.add(fmt::format("<< /Subtype /CIDFontType2 /FontDescriptor {} {} >>", fd, extra));
        return fx.font(fmt::format(
            "<< /Subtype /Type0 /BaseFont /ABCDEF+Tiny /Encoding /Identity-H /ToUnicode "
            "/Identity-H /DescendantFonts [ {} ] >>",
            desc));
    };
    const Metrics m = make("FontFile2", "/CIDToGIDMap /Identity");
    // The bitset has one bit per CID, 64 to a word. Only glyph 1 has an outline, so bit 1 is set
    // and the word is 2. A missing map means identity and gives the same result.
    EXPECT_EQ(m.outlines, std::vector<std::uint64_t>{2});
    EXPECT_EQ(make("FontFile2", "").outlines, std::vector<std::uint64_t>{2});
    // An empty bitset means that nothing is known about the outlines, not that all glyphs are
    // blank. A program under another key or a map of the wrong kind ends up there.
    EXPECT_TRUE(make("FontFile3", "").outlines.empty());
    EXPECT_TRUE(make("FontFile2", "/CIDToGIDMap 5").outlines.empty());
    // A CID-to-glyph map sends CID 0x41 to glyph 1.
    std::string map(0x42 * 2, '\0');
    map[0x41 * 2 + 1] = 1;
    const auto stream = fx.add_stream("<< >>", map);
    const Metrics mapped = make("FontFile2", "/CIDToGIDMap " + stream);
    ASSERT_EQ(mapped.outlines.size(), 2u);
    // CID 0x41 is 65, so it is bit 1 of word 1.
    EXPECT_EQ(mapped.outlines[1], std::uint64_t{1} << 1);
    EXPECT_TRUE(mapped.shows(0x41, U'A'));
    // CID 0x51 is 81, bit 17 of the same word, and is clear. The code has a text, yet without an
    // outline it is not shown, so encode refuses Q below.
    EXPECT_FALSE(mapped.shows(0x51, U'Q'));
    EXPECT_EQ(mapped.encode("A"), bytes({0, 0x41}));
    EXPECT_EQ(mapped.encode("Q"), std::nullopt);
    EXPECT_FALSE(mapped.shows(70 + 64, U'\u0086')); // beyond the bitset
}

TEST(Outlines, ShowsWithoutBitset) {
    FontDoc fx;
    // Neither font embeds a program, so there is no bitset and the widths have to decide. A /DW
    // written in the file counts as a width for the CID; the implied default of 1,000 does not.
    const auto with_dw = fx.add("<< /Subtype /CIDFontType2 /DW 1000 >>");
    const auto without = fx.add("<< /Subtype /CIDFontType2 >>");
    const auto font = [&](const std::string& d) {
        return fx.font(fmt::format("<< /Subtype /Type0 /BaseFont /ABCDEF+X /Encoding /Identity-H "
                                   "/ToUnicode /Identity-H /DescendantFonts [ {} ] >>",
                                   d));
    };
    EXPECT_TRUE(font(with_dw).shows(0x41, U'A'));
    EXPECT_FALSE(font(without).shows(0x41, U'A'));
    EXPECT_FALSE(font(with_dw).shows(0, U'\0'));
}

TEST(EmbeddedWidths, StandardFontWithProgram) {
    FontDoc fx;
    TinyTtf ttf;
    // All outlines are empty, which does not matter here: this test reads advances, not shapes.
    ttf.loca = {0, 0, 0, 0};
    ttf.advances = {250, 500, 2000};
    ttf.cmap = {{'A', 1}, {0xE9, 2}};
    const auto file = fx.add_stream("<< >>", ttf.build());
    const auto fd = fx.add(fmt::format("<< /FontFile2 {} >>", file));
    const Metrics m = fx.font(fmt::format("<< /Subtype /TrueType /BaseFont /Helvetica /Encoding "
                                          "/WinAnsiEncoding /FontDescriptor {} >>",
                                          fd));
    // The dictionary has no /Widths, so a table for all 256 codes is filled from the program. The
    // advance of 'A' is 500 / 1000 = 0.5 and replaces Helvetica's 0.667.
    ASSERT_EQ(m.widths.size(), 256u);
    EXPECT_EQ(m.first_char, 0u);
    EXPECT_NEAR(m.width('A'), 0.5, 1e-12);
    EXPECT_NEAR(m.width(0xE9), 2.0, 1e-12);
    EXPECT_NEAR(m.width('B'), 0.25, 1e-12); // glyph 0 of a font that is not a subset
    EXPECT_NEAR(m.width(300), 0.0, 1e-12);  // beyond the table: Helvetica, then /MissingWidth 0
    ASSERT_TRUE(m.std14);

    // Symbol map: codes read through F0xx.
    TinyTtf sym;
    sym.loca = {0, 0, 0};
    sym.advances = {0, 750};
    // The font asks for 0x41, but a (3,0) map stores it as 0xF000 + 0x41, so the lookup has to try
    // that block too.
    sym.cmap = {{0xF041, 1}};
    sym.symbol = true;
    const auto sfile = fx.add_stream("<< >>", sym.build());
    const Metrics s = fx.font(fmt::format(
        "<< /Subtype /TrueType /BaseFont /ABCDEF+Helvetica /FontDescriptor << /FontFile2 {} >> >>",
        sfile));
    EXPECT_NEAR(s.width('A'), 0.75, 1e-12);
    EXPECT_NEAR(s.width('B'), 0.0, 1e-12); // a subset without the glyph
}

TEST(LegacyIndic, Names) {
    FontDoc fx;
    // The code is the same in the first two streams and only the target differs, a Devanagari
    // letter or a Latin one. The third reaches Devanagari through a range.
    const auto deva = fx.add_stream("<< >>", "1 beginbfchar <41> <0915> endbfchar");
    const auto latin = fx.add_stream("<< >>", "1 beginbfchar <41> <0041> endbfchar");
    const auto range = fx.add_stream("<< >>", "1 beginbfrange <41> <50> <0905> endbfrange");
    struct Row {
        const char* name;
        const std::string* tu;
        bool indic;
    };
    // Both signs are needed: a known font name and a CMap that leads to Devanagari. The same
    // KrutiDev name with Latin text is not legacy, nor is Arial with Devanagari text. The name is
    // matched after the subset prefix is removed and from its beginning, so ABCDEF+DV-Foo counts
    // and XDV-Foo does not.
    const Row rows[] = {
        {"ABCDEF+KrutiDev010", &deva, true}, {"ABCDEF+KrutiDev010", &latin, false},
        {"DV-TTSurekh", &deva, true},        {"Arial", &deva, false},
        {"APS-DV-Priyanka", &range, true},   {"XDV-Foo", &deva, false},
        {"ABCDEF+DV-Foo", &deva, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fx.font(fmt::format("<< /Subtype /TrueType /BaseFont /{} /ToUnicode {} >>",
                                      r.name, *r.tu))
                      .legacy_indic,
                  r.indic);
    }
}

TEST(FromDict, HostileValuesFallBack) {
    FontDoc fx;
    // Self references, wrong kinds and missing objects all read as absent.
    const char* fonts[] = {
        "<< /Subtype /Type0 /DescendantFonts 99 0 R /Encoding 98 0 R /ToUnicode 97 0 R >>",
        "<< /Subtype /Type0 /DescendantFonts [ 1 ] /Encoding (x) >>",
        "<< /Subtype /Type0 /DescendantFonts [ << /W [ 1 [ 99 0 R ] ] /DW /x >> ] >>",
        "<< /Subtype /Type1 /Widths 5 /FirstChar /x /FontDescriptor [ ] /Encoding 7 >>",
        "<< /Subtype /Type3 /FontMatrix [ 1e308 0 0 1e308 0 0 ] /FontBBox [ 0 -1e308 1 1e308 ] >>",
        "<< /Subtype 5 /BaseFont (x) >>",
    };
    // The results are thrown away: the test passes when construction and the three readers return
    // without a crash or an exception. In the Type 3 row, 1e308 * 1e308 overflows to infinity, so
    // the height code has to cope with values that are not finite.
    for (const char* f : fonts) {
        SCOPED_TRACE(f);
        const Metrics m = fx.font(f);
        (void)m.width(0x41);
        (void)m.encode("A");
        (void)m.codes("\x01\x02\x03");
    }
}

}  // namespace metrics_test
