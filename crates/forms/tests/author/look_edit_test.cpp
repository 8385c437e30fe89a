// Reading a field's look, writing a partial change of it into MK, BS and DA, and the labels
// the panels show.

#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace look_edit_test {

namespace {

namespace look = quorvant_forms::author::look;
using form_fixture::doc_of;
using look::BorderStyle;
using look::ColourChange;
using look::FieldFont;
using look::LookPatch;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_forms::FieldKind;
using quorvant_forms::Rgb;
using Doc = quorvant_cos::document::Document;

// /Fields already names object 10, so whoever appends to this head has to supply that object. The
// form's /DA is what a field without its own /DA falls back to: Helvetica and black.
const char* const kHead = "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
                          "4 0 obj << /Fields [10 0 R] /DA (/Helv 0 Tf 0 g) >> endobj\n";

// A one-widget text field whose widget carries `widget_entries`, the field `field_entries`.
Doc one_field(const std::string& widget_entries, const std::string& field_entries = "",
              const std::string& more = "") {
    // Field and widget share object 10, so both groups of entries land in one dictionary, and a
    // key must not be passed in both arguments. The /Rect makes the widget 100 by 20, the size the
    // frame tests expect. Further objects, such as targets of references, go in `more`.
    return doc_of(std::string(kHead) + "10 0 obj << /FT /Tx /T (f) " + field_entries +
                  " /Type /Annot /Subtype /Widget /Rect [0 0 100 20] /P 3 0 R " + widget_entries + " >> endobj\n" +
                  more);
}

// Throwing makes the running test fail with a message, where `front()` on an empty vector would be
// undefined behaviour.
quorvant_forms::Field field_of(const Doc& doc) {
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    if (fields.empty()) throw std::runtime_error("no field");
    return fields.front();
}

// Colours are compared as formatted text, so a computed component such as 0.45 need not match to
// the last bit, and an absent colour reads as "none".
std::string rgb_text(const std::optional<Rgb>& c) {
    if (!c) return "none";
    return quorvant_forms::appearance::n((*c)[0]) + " " + quorvant_forms::appearance::n((*c)[1]) + " " +
           quorvant_forms::appearance::n((*c)[2]);
}

// Gives a copy, or an empty dictionary for another type of object, on which each `get` finds
// nothing.
Dict dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    if (const auto* d = o->as_dict()) return *d;
    return {};
}

// Defaults are a width of 1, a solid border, no border or fill colour, and black Helvetica text. A
// width of 0 is a real value and is not replaced by the default. An unknown style such as /X reads
// as Solid, and a font name that is not recognised, such as Times-Bold, as Helvetica.
TEST(LookRead, ColoursBordersAndFonts) {
    struct Row {
        std::string widget;
        std::string field;
        std::string border, fill;  // rgb_text
        double width;
        BorderStyle style;
        std::string text;
        FieldFont font;
    };
    // The count of numbers in an array picks the colour space: one is grey, three RGB, four CMYK,
    // and two give no colour. CMYK [0.1 0.2 0.3 0.5] becomes (1 - 0.1) * (1 - 0.5) = 0.45, then
    // 0.4 and 0.35. Elements that are not numbers are left out before counting, so [1 (x) 0 0.5]
    // is the RGB colour 1 0 0.5. A reference inside the array is left out too: [23 0 R 1 1] has
    // two numbers and gives none.
    const std::vector<Row> rows = {
        {"", "", "none", "none", 1, BorderStyle::Solid, "0 0 0", FieldFont::Helvetica},
        {"/MK << /BC [0.2] /BG [1 0 0] >> /DA (0.5 g /TiRo 9 Tf)", "", "0.2 0.2 0.2", "1 0 0", 1, BorderStyle::Solid,
         "0.5 0.5 0.5", FieldFont::TimesRoman},
        {"/MK << /BC [1 0] /BG [0 0 0 1] >> /BS << /W 0 /S /D >>", "/DA (/Times-Roman 0 Tf 0 0 0 1 k)", "none",
         "0 0 0", 0, BorderStyle::Dashed, "0 0 0", FieldFont::TimesRoman},
        {"/MK << /BG [0.1 0.2 0.3 0.5] >> /BS << /S /X /W 2.5 >>", "/DA (/Times-Bold 9 Tf 1 0 0 rg)", "none",
         "0.45 0.4 0.35", 2.5, BorderStyle::Solid, "1 0 0", FieldFont::Helvetica},
        {"/MK 20 0 R /BS 21 0 R /DA 22 0 R", "", "0 0 1", "none", 3, BorderStyle::Beveled, "0 1 0", FieldFont::Courier},
        {"/BS << /S /I >> /DA (/Cour 9 Tf)", "", "none", "none", 1, BorderStyle::Inset, "0 0 0", FieldFont::Courier},
        {"/BS << /S /U /W 23 0 R >>", "/DA (/Courier 9 Tf 1 0 0 rg)", "none", "none", 4, BorderStyle::Underline,
         "1 0 0", FieldFont::Courier},
        {"/BS << /S /Solid >> /MK << /BC 24 0 R /BG [1 (x) 0 0.5] >>", "", "1 1 1", "1 0 0.5", 1, BorderStyle::Solid,
         "0 0 0", FieldFont::Helvetica},
        {"/MK << /BC [23 0 R 1 1] >>", "", "none", "none", 1, BorderStyle::Solid, "0 0 0", FieldFont::Helvetica},
    };
    // Targets for the rows that use references. /MK, /BS, /DA, /W and a whole colour array are
    // followed to their objects, so /W 23 0 R reads as 4.
    const std::string more = "20 0 obj << /BC [0 0 1] >> endobj\n21 0 obj << /W 3 /S /B >> endobj\n"
                             "22 0 obj (/Cour 9 Tf 0 1 0 rg) endobj\n23 0 obj 4 endobj\n24 0 obj [1] endobj\n";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.widget + " | " + r.field);
        // The extra objects go into each document, including those of rows that never refer to
        // them.
        const auto doc = one_field(r.widget, r.field, more);
        const auto got = look::look(doc, field_of(doc));
        EXPECT_EQ(rgb_text(got.border_colour), r.border);
        EXPECT_EQ(rgb_text(got.fill_colour), r.fill);
        EXPECT_EQ(got.border_width, r.width);
        EXPECT_EQ(got.border_style, r.style);
        EXPECT_EQ(rgb_text(got.text_colour), r.text);
        EXPECT_EQ(got.font, r.font);
    }
}

// A field without widgets has no /MK or /BS to read, so its border values are the defaults, while
// text colour and font still come from its `da`.
TEST(LookRead, FieldsWithoutWidgetsAndCheckStyles) {
    quorvant_forms::Field bare;
    bare.kind = FieldKind::Radio;
    bare.da = "/TiRo 0 Tf 0 0 1 rg";
    const auto doc = one_field("/MK << /CA (8) >>");
    const auto got = look::look(doc, bare);
    EXPECT_EQ(got, (look::Look{1, std::nullopt, std::nullopt, BorderStyle::Solid, {0, 0, 1}, FieldFont::TimesRoman}));
    // Without a /CA the field kind decides: Circle for a radio button and Check for a check box.
    // The widget in `doc` has /CA (8), which gives Cross although its field is a text field.
    EXPECT_EQ(look::check_style(doc, bare).value, look::CheckStyle::Circle);
    bare.kind = FieldKind::CheckBox;
    EXPECT_EQ(look::check_style(doc, bare).value, look::CheckStyle::Check);
    EXPECT_EQ(look::check_style(doc, field_of(doc)).value, look::CheckStyle::Cross);
    // A NaN width never compares equal.
    auto a = got;
    a.border_width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);
    // A removal also carries a colour, {1, 1, 1}, and equality compares it along with the
    // operation.
    EXPECT_EQ(ColourChange::remove(), (ColourChange{ColourChange::Op::Remove, {1, 1, 1}}));
    EXPECT_NE(ColourChange::set({1, 0, 0}), ColourChange::set({0, 1, 0}));
}

TEST(LookLabels, NamesThePanelsShow) {
    EXPECT_EQ(look::label(BorderStyle::Solid), "Solid");
    EXPECT_EQ(look::label(BorderStyle::Dashed), "Dashed");
    EXPECT_EQ(look::label(BorderStyle::Beveled), "Beveled");
    EXPECT_EQ(look::label(BorderStyle::Inset), "Inset");
    EXPECT_EQ(look::label(BorderStyle::Underline), "Underline");
    EXPECT_EQ(look::label(FieldFont::Helvetica), "Helvetica");
    EXPECT_EQ(look::label(FieldFont::TimesRoman), "Times Roman");
    EXPECT_EQ(look::label(FieldFont::Courier), "Courier");
    const char* const styles[] = {"Check", "Circle", "Cross", "Diamond", "Square", "Star"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(look::label(look::CheckStyle{static_cast<look::CheckStyle::Value>(i)}), styles[i]);
}

// Members left unset in a LookPatch leave their entries alone. Border width and style go to /BS,
// border and fill colour to /MK, and the blocks below cover direct, missing, referenced and
// unusable dictionaries.
TEST(LookPatchWidget, WritesMkAndBsWhereTheyLive) {
    // Dashed on a BS without /D adds /D [3]; a BS with /D keeps it; colours written as reals.
    {
        auto doc = one_field("/BS << /W 1 >> /MK << /BG [1 1 1] /CA (x) >>");
        LookPatch p;
        p.border_style = BorderStyle::Dashed;
        p.border_width = 2;
        p.border_colour = ColourChange::set({1, 0, 0});
        p.fill_colour = ColourChange::remove();
        ASSERT_TRUE(look::patch_widget_look(doc, {10, 0}, p));
        const Dict w = dict_at(doc, 10);
        const Dict bs = *w.get("BS")->as_dict();
        // Two different entries are at work here: the style is the name /D under the key S, while
        // the dash pattern is an array under the key D.
        EXPECT_EQ(bs.name("S"), "D");
        EXPECT_EQ(bs.get("W")->as_f64(), 2.0);
        EXPECT_EQ(*bs.get("D"), Object(quorvant_cos::Array{Object::integer(3)}));
        const Dict mk = *w.get("MK")->as_dict();
        EXPECT_EQ(mk.get("BG"), nullptr);
        // Exact object comparison: the components must be stored as reals even for whole numbers.
        // /CA must outlive the change to its neighbours.
        EXPECT_EQ(*mk.get("BC"), Object(quorvant_cos::Array{Object::real(1), Object::real(0), Object::real(0)}));
        EXPECT_NE(mk.get("CA"), nullptr);
        auto kept = one_field("/BS << /D [2 1] >>");
        LookPatch dashed;
        dashed.border_style = BorderStyle::Dashed;
        ASSERT_TRUE(look::patch_widget_look(kept, {10, 0}, dashed));
        EXPECT_EQ(dict_at(kept, 10).get("BS")->as_dict()->get("D")->as_array()->size(), 2u);
    }
    // Removing the fill of a widget without MK still writes an (empty) MK.
    {
        auto doc = one_field("");
        LookPatch p;
        p.fill_colour = ColourChange::remove();
        ASSERT_TRUE(look::patch_widget_look(doc, {10, 0}, p));
        const Dict w = dict_at(doc, 10);
        ASSERT_NE(w.get("MK"), nullptr);
        EXPECT_TRUE(w.get("MK")->as_dict()->empty());
        // The patch names no border width or style, so no /BS is created.
        EXPECT_EQ(w.get("BS"), nullptr);
    }
    // A referenced MK and BS are replaced in their objects; the widget keeps the references;
    // a reference to something that is not a dictionary gets the new dictionary.
    {
        auto doc = one_field("/MK 20 0 R /BS 21 0 R", "",
                             "20 0 obj << /BC [0 0 0] /R 90 >> endobj\n21 0 obj [1 2] endobj\n");
        LookPatch p;
        p.fill_colour = ColourChange::set({0, 1, 0});
        // Zero is a width to be written, not a sign that the member is unset.
        p.border_width = 0;
        ASSERT_TRUE(look::patch_widget_look(doc, {10, 0}, p));
        EXPECT_EQ(dict_at(doc, 10).reference("MK"), (ObjRef{20, 0}));
        EXPECT_EQ(dict_at(doc, 10).reference("BS"), (ObjRef{21, 0}));
        // /R was not part of the patch and must still be 90 after object 20 is replaced. Reading
        // the fill back through `look` then shows that reader and writer agree on the layout.
        const Dict mk = dict_at(doc, 20);
        EXPECT_EQ(mk.integer("R"), 90);
        EXPECT_EQ(mk.get("BG")->as_array()->size(), 3u);
        EXPECT_EQ(dict_at(doc, 21).get("W")->as_f64(), 0.0);
        EXPECT_EQ(rgb_text(look::look(doc, field_of(doc)).fill_colour), "0 1 0");
    }
    // A patch of the DA only reads nothing; a widget that is not a dictionary is refused.
    {
        // Object 10 is an array here. Text colour and font belong to the /DA, so a patch of just
        // those succeeds without looking at the widget. The fill needs a dictionary to write into,
        // and its refusal must leave the object unedited.
        auto doc = doc_of(std::string(kHead) + "10 0 obj [1 2 3] endobj\n");
        LookPatch text_only;
        text_only.text_colour = Rgb{1, 0, 0};
        text_only.font = FieldFont::Courier;
        EXPECT_TRUE(look::patch_widget_look(doc, {10, 0}, text_only));
        LookPatch fill;
        fill.fill_colour = ColourChange::set({1, 1, 1});
        EXPECT_EQ(look::patch_widget_look(doc, {10, 0}, fill).error().message(), "the widget is not a dictionary");
        EXPECT_FALSE(doc.is_edited(10));
    }
}

TEST(LookPatchDa, ReplacesTheLastFontAndColourOrAppends) {
    const auto with = [](std::optional<FieldFont> font, std::optional<Rgb> colour) {
        LookPatch p;
        p.font = font;
        p.text_colour = colour;
        return p;
    };
    struct Row {
        const char* da;
        // No value keeps the size in the string; a given size is limited to the range 0 to 300, so
        // 400 becomes 300 and -3 becomes 0.
        std::optional<double> size;
        LookPatch patch;
        const char* want;
    };
    // With nothing to change the string comes back as it was, double spaces included; a change
    // rejoins the tokens with single spaces. The last usable colour operator is replaced together
    // with its operands, so "0 0 0 1 k" gives way to three numbers and rg, and earlier ones stay.
    // If there is no usable Tf or colour, one is appended, with size 0 for a font when none is
    // given. Small values and negative zero are written as 0.
    const std::vector<Row> rows = {
        {"/Helv  12 Tf   0 g", std::nullopt, with(std::nullopt, Rgb{1, 0, 0}), "/Helv 12 Tf 1 0 0 rg"},
        {"/Helv  12 Tf   0 g", std::nullopt, LookPatch{}, "/Helv  12 Tf   0 g"},
        {"0 g", std::nullopt, with(FieldFont::TimesRoman, std::nullopt), "0 g /TiRo 0 Tf"},
        {"/Helv 9 Tf 0 g", 400.0, LookPatch{}, "/Helv 300 Tf 0 g"},
        {"/Helv 9 Tf 0 g", -3.0, LookPatch{}, "/Helv 0 Tf 0 g"},
        {"/Helv 9 Tf 0 g", 10.25, with(FieldFont::Courier, std::nullopt), "/Cour 10.25 Tf 0 g"},
        {"1 0 0 rg /Helv 9 Tf 0 0 1 rg", std::nullopt, with(std::nullopt, Rgb{0, 1, 0}), "1 0 0 rg /Helv 9 Tf 0 1 0 rg"},
        {"/Helv 9 Tf 0 0 0 1 k", std::nullopt, with(std::nullopt, Rgb{0.5, 0.25, 0.125}), "/Helv 9 Tf 0.5 0.25 0.125 rg"},
        // An operator whose operands are not all numbers is passed over.
        {"0.2 g /Helv 9 Tf x y z rg", std::nullopt, with(std::nullopt, Rgb{1, 1, 1}), "1 1 1 rg /Helv 9 Tf x y z rg"},
        {"/Helv 9 Tf", std::nullopt, with(std::nullopt, Rgb{0.0001, 1, -0.0}), "/Helv 9 Tf 0 1 0 rg"},
        // Only the last Tf with two tokens before it counts.
        {"/A 1 Tf /B 2 Tf", 5.0, LookPatch{}, "/A 1 Tf /B 5 Tf"},
        {"Tf 0 g", 5.0, LookPatch{}, "Tf 0 g /Helv 5 Tf"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.da);
        EXPECT_EQ(look::patch_da(r.da, r.size, r.patch), r.want);
    }
    // A new string puts the font first and then the colour as rg, even for black. The upper limit
    // for the size is 100 here, not the 300 of `patch_da`: 150 becomes 100, and -1 becomes 0.
    EXPECT_EQ(look::da_string(FieldFont::Courier, {0, 0, 0.5}, 9.5), "/Cour 9.5 Tf 0 0 0.5 rg");
    EXPECT_EQ(look::da_string(FieldFont::Helvetica, {1, 0, 0}, 150), "/Helv 100 Tf 1 0 0 rg");
    EXPECT_EQ(look::da_string(FieldFont::TimesRoman, {0, 0, 0}, -1), "/TiRo 0 Tf 0 0 0 rg");
}

TEST(LookFrames, OnlyDirectThreeNumberColoursAreDrawn) {
    struct Row {
        const char* widget;
        const char* frame;
    };
    // The fill is painted before the border, so it cannot cover the line. The stroke is 1 wide and
    // inset by half of that, which turns 100 by 20 into 99 by 19 starting at 0.5 0.5. /BS plays no
    // part: /W 4 and /S /D in the last row give the same line. A one-number grey, which `look`
    // does read, draws nothing, and neither does a referenced /MK.
    const Row rows[] = {
        {"/MK << /BG [1 1 1] /BC [0 0 0] >>", "1 1 1 rg 0 0 100.000 20.000 re f\n0 0 0 RG 1 w 0.5 0.5 99.000 19.000 re S\n"},
        {"/MK << /BC [1 0] /BG [0.2] >>", ""},
        {"/MK 20 0 R", ""},
        {"/MK << /BC [0 0 0] >> /BS << /W 4 /S /D >>", "0 0 0 RG 1 w 0.5 0.5 99.000 19.000 re S\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.widget);
        const auto doc = one_field(r.widget, "", "20 0 obj << /BC [0 0 0] >> endobj\n");
        // `at` throws if the field came back without a widget, so the row fails instead of reading
        // past the end.
        const auto [frame, box] = look::frame_only(doc, field_of(doc).widgets.at(0));
        EXPECT_EQ(frame, r.frame);
        EXPECT_FALSE(box.rotated);
        EXPECT_EQ(box.width, 100);
        EXPECT_EQ(box.height, 20);
    }
    // A zero-width rectangle draws 1 point wide.
    const auto thin = doc_of(std::string(kHead) + "10 0 obj << /FT /Tx /T (f) /Rect [5 0 5 20] /MK << /BG [1 1 1] >> >> endobj\n");
    // /Rect [5 0 5 20] has a width of 5 - 5 = 0, which is raised to 1. The frame still starts at 0
    // 0, since it is drawn in the widget's own box and not in page coordinates.
    EXPECT_EQ(look::frame_only(thin, field_of(thin).widgets.at(0)).first, "1 1 1 rg 0 0 1.000 20.000 re f\n");
}

} // namespace

}  // namespace look_edit_test
