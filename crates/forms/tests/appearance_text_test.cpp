// The text side of widget appearances: font choice from the form's resources, what the chosen
// font shows and measures, line breaking, and the fit rule of the in-place editor.

#include "form_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_forms/appearance_text.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace appearance_text_test {

namespace {

namespace ap = quorvant_forms::appearance;
using ap::FontText;

const FontText kWin{FontText::WinAnsi{}};

// A form whose /DR holds one font of each kind the choice rule meets.
const char* const kFonts = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R] >> endobj
4 0 obj << /Fields [10 0 R 11 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font 5 0 R >> >> endobj
5 0 obj << /Helv 6 0 R /ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>
  /Sym << /Type /Font /Subtype /TrueType /BaseFont /Symbol >>
  /T3 << /Type /Font /Subtype /Type3 >> /Ident << /Type /Font /Subtype /Type0 /Encoding /Identity-H >>
  /Ucs << /Type /Font /Subtype /Type0 /Encoding /UniGB-UCS2-H >> /U8 << /Type /Font /Subtype /Type0 /Encoding /UniJIS-UTF8-H >>
  /Bad 7 >> endobj
6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
10 0 obj << /FT /Tx /T (plain) /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R >> endobj
11 0 obj << /FT /Tx /T (turned) /Type /Annot /Subtype /Widget /Rect [10 40 30 140] /P 3 0 R
  /MK << /R 90 /BC [0 0 1] >> /BS << /W 1 /S /B >> /DA (/Ucs 9 Tf 0 g) >> endobj
12 0 obj << /FT /Tx /T (comb) /Ff 16777216 /MaxLen 5 /Type /Annot /Subtype /Widget /Rect [0 0 50 20] /P 3 0 R >> endobj
)";

TEST(AppearanceFonts, OnlyUsableResourceFontsAreChosen) {
    const auto doc = form_fixture::doc_of(kFonts);
    struct Row {
        const char* name;
        int kind; // -1 none, else the variant index
    };
    const Row rows[] = {
        {"Helv", 1}, {"ZaDb", -1}, {"Sym", -1}, {"T3", -1}, {"Ident", -1},
        {"Ucs", 2},  {"U8", 2},    {"Bad", -1}, {"Missing", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = ap::dr_font(doc, r.name);
        ASSERT_EQ(got.has_value(), r.kind >= 0);
        if (got) {
            EXPECT_EQ(static_cast<int>(got->second.font.index()), r.kind);
        }
    }
    // The entry is handed back as stored: a reference stays a reference.
    const auto helv = ap::dr_font(doc, "Helv");
    ASSERT_TRUE(helv);
    ASSERT_TRUE(helv->first.as_ref());
    EXPECT_EQ(helv->first.as_ref()->num, 6u);
}

// A pass that draws many fields hands every field one reading of a /DR font: the metrics table
// is shared, not read or copied per field, while reads outside a pass stay separate.
TEST(AppearanceFonts, APassSharesOneReadingOfEachFont) {
    const auto doc = form_fixture::doc_of(kFonts);
    using Table = std::shared_ptr<const quorvant_fonts::pdf::Metrics>;
    const auto metrics_of = [](const quorvant_cos::document::Document& of, const char* name) {
        const auto got = ap::dr_font(of, name);
        const auto* simple = got ? std::get_if<FontText::Simple>(&got->second.font) : nullptr;
        return simple != nullptr ? simple->metrics : Table();
    };
    // Held, so that no later table can take a freed one's address.
    const Table apart = metrics_of(doc, "Helv");
    ASSERT_TRUE(apart);
    const Table apart_again = metrics_of(doc, "Helv");
    EXPECT_NE(apart_again, apart);
    const auto other = form_fixture::doc_of(kFonts);
    Table first;
    {
        const ap::DrFontPass pass(doc);
        first = metrics_of(doc, "Helv");
        ASSERT_TRUE(first);
        EXPECT_EQ(metrics_of(doc, "Helv"), first);
        EXPECT_FALSE(metrics_of(doc, "Sym"));
        // Another document is read as before.
        const Table theirs = metrics_of(other, "Helv");
        ASSERT_TRUE(theirs);
        EXPECT_NE(theirs, first);
    }
    const Table after = metrics_of(doc, "Helv");
    EXPECT_NE(after, first);
    EXPECT_TRUE(ap::dr_font(doc, "Helv")->second.can_encode("Caf\xC3\xA9"));
}

TEST(AppearanceFonts, NoFormNoResourceFont) {
    const auto doc = form_fixture::doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
    EXPECT_FALSE(ap::dr_font(doc, "Helv"));
}

TEST(AppearanceFonts, HelveticaDictionaryInKeyOrder) {
    const auto d = ap::helvetica();
    std::vector<std::string> keys;
    for (const auto& [k, v] : d) keys.emplace_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding"}));
    EXPECT_EQ(d.get("BaseFont")->as_name(), "Helvetica");
    EXPECT_EQ(d.get("Encoding")->as_name(), "WinAnsiEncoding");
}

TEST(AppearanceFonts, WhatEachKindShows) {
    const auto doc = form_fixture::doc_of(kFonts);
    const auto simple = ap::dr_font(doc, "Helv")->second;
    const auto ucs2 = ap::dr_font(doc, "Ucs")->second;
    const auto utf8 = ap::dr_font(doc, "U8")->second;
    struct Row {
        const FontText* font;
        std::string text;
        std::optional<char32_t> first;
    };
    const Row rows[] = {
        {&kWin, "a\tb\nc", std::nullopt},
        {&kWin, "a\xC3\xA9\xE2\x82\xAC\xCE\xA9", U'\u03A9'}, // aé€Ω
        {&kWin, "\r", std::nullopt},
        {&simple, "a\tb", std::nullopt},
        {&simple, "ab\xCE\xA9", U'\u03A9'},
        {&ucs2, "\xF0\x9F\x98\x80", U'\U0001F600'},
        {&ucs2, "\xE4\xB8\xAD", std::nullopt},
        {&utf8, "\xF0\x9F\x98\x80", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.font->first_unencodable(r.text), r.first);
    }
    // WinAnsi and Type0 accept every text but what a UCS-2 CMap has no code for (beyond the
    // Basic Multilingual Plane); a simple font only what it has codes for, tabs as spaces.
    EXPECT_TRUE(kWin.can_encode("\xCE\xA9"));
    EXPECT_FALSE(ucs2.can_encode("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(ucs2.can_encode("\xE4\xB8\xAD"));
    EXPECT_TRUE(utf8.can_encode("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(simple.can_encode("a\tb"));
    EXPECT_FALSE(simple.can_encode("\xCE\xA9"));
    EXPECT_EQ(simple.encode("a\tb"), "a b");
    EXPECT_EQ(simple.encode("\xCE\xA9"), "");
    EXPECT_EQ(kWin.encode("\xC3\xA9\xCE\xA9"), "\xE9?");
    EXPECT_EQ(ucs2.encode("A\xF0\x9F\x98\x80"), std::string("\0A\0?", 4));
}

TEST(AppearanceFonts, Widths) {
    const auto doc = form_fixture::doc_of(kFonts);
    const auto simple = ap::dr_font(doc, "Helv")->second;
    EXPECT_DOUBLE_EQ(kWin.width("a", 10), 5.56);
    // A line feed has no WinAnsi code: it measures as "?".
    EXPECT_DOUBLE_EQ(kWin.width("\n", 12), kWin.width("?", 12));
    EXPECT_DOUBLE_EQ(kWin.width("\t", 10), kWin.width(" ", 10));
    EXPECT_NEAR(simple.width("ab", 10), kWin.width("ab", 10), 1e-9);
    // In a simple font line breaks measure as spaces; text it cannot encode falls back to WinAnsi.
    EXPECT_NEAR(simple.width("a\nb", 10), kWin.width("a b", 10), 1e-9);
    EXPECT_NEAR(simple.width("\xCE\xA9", 10), kWin.width("?", 10), 1e-9);
    const auto ucs2 = ap::dr_font(doc, "Ucs")->second;
    EXPECT_DOUBLE_EQ(ucs2.width("\xE4\xB8\xAD", 10), quorvant_fonts::cjk_width("\xE4\xB8\xAD", 10));
}

TEST(AppearanceWrap, Cases) {
    struct Row {
        std::string text;
        double max;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"a\r\nb", 100, {"a", "b"}},
        {"a\n", 100, {"a", ""}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {" a", 100, {" a"}},
        {"a  b", 100, {"a  b"}},
        {"", 100, {""}},
        // 5.56 per "a" at 10 points: a line of 12 holds two, the word of 5 breaks in three.
        {"aaaaa", 12, {"aa", "aa", "a"}},
        {"aa aa", 12, {"aa", "aa"}},
        // Narrower than one character: still one per line.
        {"abc", 1, {"a", "b", "c"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ap::wrap_lines(r.text, kWin, 10, r.max), r.lines);
    }
    // A word three times wider than the box: three or more lines, none empty.
    const auto lines = ap::wrap_lines("WWWWWWWWW", kWin, 10, 30);
    EXPECT_GE(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_FALSE(l.empty());
    // A NaN width never fits: every character goes on a line of its own.
    EXPECT_EQ(ap::wrap_lines("ab", kWin, std::nan(""), 100), (std::vector<std::string>{"a", "b"}));
}

ap::TextBox single(double width, std::optional<double> size) {
    ap::TextBox box;
    box.width = width;
    box.height = 16;
    box.size = size;
    return box;
}

TEST(AppearanceFit, Fits) {
    // 100 units at the smallest automatic size of 4 points: "W" is 3.776 wide there.
    auto box = single(100, std::nullopt);
    std::string w26(26, 'W'); // 98.176
    std::string w27(27, 'W'); // 101.952
    EXPECT_TRUE(box.fits(w26));
    EXPECT_FALSE(box.fits(w27));
    EXPECT_TRUE(box.fits(""));
    // Exactly the width, and within the tolerance of a millionth.
    auto exact = single(kWin.width(w26, 4), std::nullopt);
    EXPECT_TRUE(exact.fits(w26));
    exact.width -= 0.0000009;
    EXPECT_TRUE(exact.fits(w26));
    exact.width -= 0.000002;
    EXPECT_FALSE(exact.fits(w26));

    auto comb = single(1, 12.0);
    comb.comb = true;
    EXPECT_TRUE(comb.fits(std::string(500, 'W')));

    // A password box measures one asterisk per character: "*" is narrower than "W".
    auto pw = single(kWin.width("***", 10), 10.0);
    pw.password = true;
    EXPECT_TRUE(pw.fits("WWW"));
    EXPECT_FALSE(pw.fits("WWWW"));
    EXPECT_FALSE(single(kWin.width("***", 10), 10.0).fits("WWW"));

    // Multi-line: two lines of 10 points need 1.057 x 10 + 11.5 = 22.07 of height + 2.
    ap::TextBox multi;
    multi.multiline = true;
    multi.size = 10.0;
    multi.width = 100;
    multi.height = 20.06;
    EXPECT_TRUE(multi.fits("a\nb"));
    multi.height = 20.05;
    EXPECT_FALSE(multi.fits("a\nb"));
    EXPECT_TRUE(multi.fits("a"));
}

TEST(AppearanceFit, FittedEdits) {
    // "abXc" is 22.79 wide at 10 points, "abXYc" 29.46.
    const auto box = single(25, 10.0);
    EXPECT_EQ(box.fitted_edit("abc", "abXYZc"), (std::pair<std::string, std::size_t>{"abXc", 3}));
    // A fitting edit is taken whole, the cursor after the inserted run.
    EXPECT_EQ(box.fitted_edit("ac", "abc"), (std::pair<std::string, std::size_t>{"abc", 2}));
    // A deletion that still overflows is accepted, the cursor at the deletion point.
    const std::string wide = "WWWWWWWWWW";
    EXPECT_EQ(box.fitted_edit(wide + "a", wide), (std::pair<std::string, std::size_t>{wide, 10}));
    EXPECT_EQ(box.fitted_edit("WWWWaWWWWWW", "WWWWWWWWWW"),
              (std::pair<std::string, std::size_t>{"WWWWWWWWWW", 4}));
    // Nothing of the run fits: the text before comes back.
    EXPECT_EQ(box.fitted_edit("abXc", "abXWc"), (std::pair<std::string, std::size_t>{"abXc", 3}));
    // Characters, not bytes: the cursor counts "é" once.
    EXPECT_EQ(box.fitted_edit("\xC3\xA9", "\xC3\xA9z"), (std::pair<std::string, std::size_t>{"\xC3\xA9z", 2}));
}

TEST(AppearanceFit, FontSwitchSearchesPastAnUnshowableCharacter) {
    const auto doc = form_fixture::doc_of(kFonts);
    auto box = single(kWin.width("abcd", 10) + 0.5, 10.0);
    box.font = ap::dr_font(doc, "Helv")->second;
    // The run "Ωcd": Ω is not in the resource font, so both sides are searched and the side
    // after it, which keeps more, wins.
    const std::u32string kept = U"ab";
    EXPECT_EQ(box.font_switch(kept, U"\u03A9cd"), 0u);
    EXPECT_EQ(box.font_switch(kept, U"cd"), std::nullopt);
    auto pw = box;
    pw.password = true;
    EXPECT_EQ(pw.font_switch(kept, U"\u03A9"), std::nullopt);
    const auto [text, cursor] = box.fitted_edit("ab", "ab\xCE\xA9xxxxxxx");
    EXPECT_TRUE(box.fits(text));
    EXPECT_LE(cursor, 10u);
}

TEST(AppearanceFit, AnyEditEndsFittingUnlessItDeleted) {
    std::mt19937 rng(168);
    const std::string alphabet[] = {"a", "W", " ", "\n", "i", "\xC3\xA9", "\xCE\xA9", "m"};
    for (int round = 0; round < 400; ++round) {
        ap::TextBox box;
        box.width = 5 + static_cast<double>(rng() % 80);
        box.height = static_cast<double>(rng() % 40) - 2;
        box.multiline = rng() % 2 == 0;
        box.password = rng() % 5 == 0;
        if (rng() % 2 == 0) box.size = 4 + static_cast<double>(rng() % 10);
        std::string before;
        const auto grow = [&](std::string& s, int n) {
            for (int i = 0; i < n; ++i) s += alphabet[rng() % std::size(alphabet)];
        };
        grow(before, static_cast<int>(rng() % 6));
        if (!box.fits(before)) before.clear();
        std::string after = before;
        const bool deletion = rng() % 4 == 0 && !before.empty();
        if (deletion) {
            after.pop_back();
            while (!after.empty() && (static_cast<unsigned char>(after.back()) & 0xC0) == 0x80) after.pop_back();
            if (!after.empty() && (static_cast<unsigned char>(after.back()) & 0xC0) == 0xC0) after.pop_back();
        } else {
            std::string inserted;
            grow(inserted, 1 + static_cast<int>(rng() % 12));
            after.insert(0, inserted);
        }
        SCOPED_TRACE(testing::Message() << "before=" << before << " after=" << after);
        const auto [text, cursor] = box.fitted_edit(before, after);
        if (!deletion) {
            EXPECT_TRUE(box.fits(text));
        }
        EXPECT_LE(cursor, quorvant_fonts::detail::chars_of(text).size());
    }
}

TEST(AppearanceFit, TextBoxOfWidgets) {
    const auto doc = form_fixture::doc_of(kFonts);
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* plain = form_fixture::named(fields, "plain");
    const auto* turned = form_fixture::named(fields, "turned");
    const auto* comb = form_fixture::named(fields, "comb");
    ASSERT_TRUE(plain && turned && comb);

    const auto a = ap::text_box(doc, *plain, plain->widgets.at(0));
    EXPECT_FALSE(a.size);
    ASSERT_TRUE(a.font);
    EXPECT_EQ(a.font->font.index(), 1u);
    EXPECT_DOUBLE_EQ(a.width, 96);
    EXPECT_DOUBLE_EQ(a.height, 16);
    EXPECT_FALSE(a.comb);

    // 20 x 100 turned a quarter: 100 x 20, a beveled border of 2 and the margin of 2 each side.
    const auto b = ap::text_box(doc, *turned, turned->widgets.at(0));
    EXPECT_EQ(b.size, 9.0);
    ASSERT_TRUE(b.font);
    EXPECT_EQ(b.font->font.index(), 2u);
    EXPECT_DOUBLE_EQ(b.width, 92);
    EXPECT_DOUBLE_EQ(b.height, 12);

    const auto c = ap::text_box(doc, *comb, comb->widgets.at(0));
    EXPECT_TRUE(c.comb);
    auto no_len = *comb;
    no_len.max_len.reset();
    EXPECT_FALSE(ap::text_box(doc, no_len, comb->widgets.at(0)).comb);
    auto multi = *comb;
    multi.flags |= 0x1000;
    EXPECT_FALSE(ap::text_box(doc, multi, comb->widgets.at(0)).comb);
}

} // namespace

}  // namespace appearance_text_test
