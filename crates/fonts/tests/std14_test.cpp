#include "quorvant_fonts/encodings.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"

#include "sfnt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace std14_test {

namespace qf = quorvant_fonts;
using qf::Std14;
using Face = qf::Std14::Face;

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

} // namespace

TEST(Std14, RecogniseNames) {
    struct Row {
        const char* name;
        std::optional<Face> face;
        bool alias;
    };
    const Row rows[] = {
        {"Helvetica-BoldOblique", Face::HelveticaBoldOblique, false},
        {"ABCDEF+Arial-BoldItalicMT", Face::HelveticaBoldOblique, false},
        {"Arial,BoldItalic", Face::HelveticaBoldOblique, false},
        {"TimesNewRomanPS-ItalicMT", Face::TimesItalic, false},
        {"CourierNewPSMT", Face::Courier, false},
        {"Consolas-Mono", Face::Courier, true},
        {"NotoSerif-Bold", Face::TimesBold, true},
        {"DejaVuSans", std::nullopt, false},
        {"SansSerif", std::nullopt, false},
        {"SymbolMT-Bold", Face::Symbol, false},
        {"ZapfDingbatsITC", Face::ZapfDingbats, false},
        {"A+B+Helvetica", Face::Helvetica, false},
        {"", std::nullopt, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = Std14::recognise(r.name);
        ASSERT_EQ(got.has_value(), r.face.has_value());
        if (got) {
            EXPECT_EQ(got->first.face, *r.face);
            EXPECT_EQ(got->second, r.alias);
        }
    }
}

TEST(Std14, WidthTableEntries) {
    using qf::std14_metrics::WIDTHS;
    struct Row {
        Face face;
        int code;
        int width;
    };
    const Row rows[] = {
        {Face::Helvetica, ' ', 278},   {Face::Helvetica, 'A', 667},
        {Face::Helvetica, 'a', 556},   {Face::Helvetica, '@', 1015},
        {Face::Helvetica, 128, 556},   {Face::Helvetica, 160, 278},
        {Face::Helvetica, 173, 333},   {Face::HelveticaBold, 'A', 722},
        {Face::TimesRoman, ' ', 250},  {Face::TimesRoman, 'A', 722},
        {Face::TimesRoman, 'a', 444},  {Face::TimesItalic, 'A', 611},
        {Face::Symbol, 32, 250},       {Face::Symbol, 160, 750},
        {Face::ZapfDingbats, 32, 278}, {Face::Helvetica, 127, 0},
        {Face::TimesBold, 129, 0},     {Face::Courier, 157, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(WIDTHS[static_cast<std::size_t>(r.face)][static_cast<std::size_t>(r.code)],
                  r.width);
    }
    const int zapf[] = {390, 390, 317, 317, 276, 276, 509, 509, 410, 410, 234, 234, 334, 334};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(WIDTHS[13][static_cast<std::size_t>(128 + i)], zapf[i]);
    // Rows 0-11 have no glyph exactly at the WinAnsi holes; the Courier rows are 600 elsewhere.
    for (std::size_t row = 0; row < 12; ++row) {
        for (std::size_t c = 0; c < 256; ++c) {
            const bool hole =
                c < 32 || c == 127 || c == 129 || c == 141 || c == 143 || c == 144 || c == 157;
            SCOPED_TRACE(testing::Message() << row << " " << c);
            EXPECT_EQ(WIDTHS[row][c] == 0, hole);
            if (row >= 8 && !hole) {
                EXPECT_EQ(WIDTHS[row][c], 600);
            }
        }
    }
}

TEST(Std14, WinAnsi) {
    EXPECT_EQ(qf::win_ansi("A\tB\u20AC\n\u4E2D"), bytes({65, 32, 66, 128, 63, 63}));
    EXPECT_EQ(qf::win_ansi("\u00A0\u00AD"), bytes({160, 173}));
    // Those bytes read back through WinAnsiEncoding as a space and a hyphen.
    EXPECT_EQ(qf::encodings::WIN_ANSI[160], U' ');
    EXPECT_EQ(qf::encodings::WIN_ANSI[173], U'-');
    // Every mapped character reads back to itself through the decoding table.
    for (char32_t c = 0; c < 0x3000; ++c) {
        const auto b = qf::win_ansi_byte(c);
        if (!b || c == 0xA0 || c == 0xAD) continue;
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(qf::encodings::WIN_ANSI[*b], c);
    }
    EXPECT_FALSE(qf::win_ansi_byte(0x80));
    EXPECT_FALSE(qf::win_ansi_byte(0x7F));
    EXPECT_FALSE(qf::win_ansi_byte(U'\n'));
}

TEST(Std14, Literal) {
    EXPECT_EQ(qf::literal("a(b)c\\\n"), "(a\\(b\\)c\\\\\\n)");
    EXPECT_EQ(qf::literal(bytes({'\r', 0, 200})), "(\\r" + bytes({0, 200}) + ")");
}

TEST(Std14, Widths) {
    EXPECT_NEAR(Std14{Face::Helvetica}.text_width("Hello", 10), 22.78, 1e-9);
    EXPECT_NEAR(qf::helvetica_width("\u4E2D", 10), 5.56, 1e-9); // measured as "?"
    EXPECT_NEAR(qf::cjk_width("\u4E2DA", 10), 16.67, 1e-9);
    EXPECT_NEAR(qf::cjk_width("\uFF61", 10), 5.0, 1e-9);
    EXPECT_NEAR(qf::cjk_width("\U00020000", 10), 10.0, 1e-9);
}

TEST(Std14, InterWidth) {
    // Inter 4.0 Regular: 2048 units per em; H is 1556 units wide, space 512.
    const double h = qf::inter_width("H", 2048);
    EXPECT_GT(h, 1000);
    EXPECT_LT(h, 2048);
    EXPECT_DOUBLE_EQ(qf::inter_width("HH", 10), 2 * qf::inter_width("H", 10));
    EXPECT_DOUBLE_EQ(qf::inter_width("\U0010FFFD", 10), 0.0); // not in the face
    EXPECT_DOUBLE_EQ(qf::inter_width("", 10), 0.0);
}

TEST(Std14, Wrap) {
    const double aaa = qf::helvetica_width("aaa", 10);
    const double both = qf::helvetica_width("aaa bbb", 10);
    struct Row {
        const char* text;
        double max;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"aaa bbb", (aaa + both) / 2, {"aaa", "bbb"}},
        {"a\r\nb\rc\n", 1000, {"a", "b", "c", ""}},
        {"", 1000, {""}},
        {"a  b", 1000, {"a  b"}},
        {" a", 1000, {" a"}},
        // A word wider than the line is cut between characters, at least one per line.
        {"aaaa", qf::helvetica_width("aa", 10), {"aa", "aa"}},
        {"aaaa", 0.1, {"a", "a", "a", "a"}},
        // The line is emitted with its trailing spaces when the next word does not fit.
        {"aaa  bbb", aaa + qf::helvetica_width(" ", 10) * 1.5, {"aaa ", "bbb"}},
        // A line of spaces alone is dropped before a word that did not fit ...
        {"   aaaa", qf::helvetica_width("aa", 10), {"aa", "aa"}},
        // ... but a paragraph of spaces alone is kept.
        {"  ", 1000, {"  "}},
        {"a\tb", 1000, {"a\tb"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(qf::wrap(r.text, 10, r.max), r.lines);
    }
}

TEST(Std14, UnicodeCMaps) {
    using Form = qf::UnicodeCMap::Form;
    struct Row {
        const char* name;
        std::optional<Form> form;
    };
    const Row rows[] = {
        {"UniGB-UTF16-H", Form::Utf16},   {"UniGB-UTF16-V", std::nullopt},
        {"UniJIS-UCS2-HW-H", Form::Ucs2}, {"UniKS-UTF8-H", Form::Utf8},
        {"UniCNS-UTF32-H", Form::Utf32},  {"UniJIS-X-H", std::nullopt},
        {"GBK-EUC-H", std::nullopt},      {"Uni\xFF-UTF8-H", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = qf::UnicodeCMap::from_name(r.name);
        ASSERT_EQ(got.has_value(), r.form.has_value());
        if (got) {
            EXPECT_EQ(got->form, *r.form);
        }
    }
    EXPECT_EQ(qf::UnicodeCMap{Form::Ucs2}.encode("\U0001F600"), bytes({0, 63}));
    EXPECT_EQ(qf::UnicodeCMap{Form::Utf16}.encode("\U0001F600\t"),
              bytes({0xD8, 0x3D, 0xDE, 0x00, 0, 32}));
    EXPECT_EQ(qf::UnicodeCMap{Form::Utf32}.encode("A"), bytes({0, 0, 0, 65}));
    EXPECT_EQ(qf::UnicodeCMap{Form::Utf8}.encode("\u00E9"), "\u00E9");
}

TEST(Morvo, CompiledInFaces) {
    for (const auto* face : {&qf::morvo::INTER_REGULAR_FACE, &qf::morvo::INTER_SEMIBOLD_FACE}) {
        SCOPED_TRACE(face->style);
        EXPECT_EQ(face->family, "Inter");
        ASSERT_GT(face->data.size(), 100000u);
        // An sfnt with TrueType outlines starts with version 1.0.
        EXPECT_EQ(face->data[0], 0);
        EXPECT_EQ(face->data[1], 1);
        EXPECT_EQ(face->scripts.size(), 3u);
        const auto sfnt = qf::detail::Sfnt::open(face->data);
        ASSERT_TRUE(sfnt);
        EXPECT_EQ(sfnt->units_per_em(), 2048u);
        EXPECT_GT(sfnt->glyph_count(), 2500u);
        // Embedding allowed: OS/2 fsType 0.
        const auto os2 = sfnt->table(qf::detail::tag("OS/2"));
        ASSERT_TRUE(os2 && os2->size() > 10);
        EXPECT_EQ((*os2)[8], 0);
        EXPECT_EQ((*os2)[9], 0);
    }
    const auto weight = [](const qf::morvo::MorvoFont& f) {
        const auto os2 = qf::detail::Sfnt::open(f.data)->table(qf::detail::tag("OS/2"));
        return static_cast<unsigned char>((*os2)[4]) * 256 + static_cast<unsigned char>((*os2)[5]);
    };
    EXPECT_EQ(weight(qf::morvo::INTER_REGULAR_FACE), 400);
    EXPECT_EQ(weight(qf::morvo::INTER_SEMIBOLD_FACE), 600);
    EXPECT_EQ(qf::morvo::INTER_REGULAR_FACE.style, "Regular");
    EXPECT_EQ(qf::morvo::INTER_SEMIBOLD_FACE.style, "SemiBold");
    // The Inter faces are never among the fallback faces (which depend on the build).
    for (const auto* f : qf::morvo::document_faces()) EXPECT_NE(f->family, "Inter");
}

}  // namespace std14_test
