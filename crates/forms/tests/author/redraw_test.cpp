// Redrawing a field's widgets by kind after an authoring change, and push-button icons.

#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_fonts/undrawn.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace redraw_test {

namespace {

namespace look = quorvant_forms::author::look;
namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

// For a stream this gives the stream's dictionary, which the tests need to look at the resources,
// matrix and box of an appearance.
Dict dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    if (const auto* d = o->as_dict()) return *d;
    if (const auto* s = o->as_stream()) return s->dict;
    return {};
}

// Decodes at most 1 << 20 bytes. Failures come back as marker texts that match no expected
// content, so they are printed by the comparison that fails.
std::string content_of(const Doc& doc, ObjRef r) {
    const auto o = doc.get(r.num);
    const auto* s = o->as_stream();
    if (s == nullptr) return "<not a stream>";
    const auto bytes = s->decoded_within(1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<undecodable>";
}

// The widget's /AP /N as a reference, or none when it is a dictionary or missing.
std::optional<ObjRef> normal(const Doc& doc, std::uint32_t widget) {
    // The copy has to stay in a variable, since the pointer on the next line leads into it.
    const Dict w = dict_at(doc, widget);
    const Object* ap = w.get("AP");
    if (ap == nullptr || ap->as_dict() == nullptr) return std::nullopt;
    return ap->as_dict()->reference("N");
}

// The appearances present at the start all point at the empty stream 6, so a widget that was not
// redrawn is easy to tell. Flags 49152 are 32768 + 16384, a radio group that does not switch off;
// 65536 is a push button and 131072 a drop-down. Radio widget 18 is a kid of field 12 but is
// missing from the page's /Annots and has no /P.
const char* const kForm = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R 11 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R] >> endobj
4 0 obj << /Fields [10 0 R 11 0 R 12 0 R 14 0 R 15 0 R 16 0 R 17 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >> endobj
5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj
6 0 obj << /Length 0 >> stream

endstream endobj
10 0 obj << /FT /Tx /T (text) /V (hello) /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R /AP << /N 6 0 R >> >> endobj
11 0 obj << /FT /Btn /T (check) /Type /Annot /Subtype /Widget /Rect [10 40 30 60] /P 3 0 R /AP << /N << /On 6 0 R /Off 6 0 R >> >> /AS /On >> endobj
12 0 obj << /FT /Btn /Ff 49152 /T (radio) /Kids [13 0 R 18 0 R] >> endobj
13 0 obj << /Parent 12 0 R /Type /Annot /Subtype /Widget /Rect [10 70 30 90] /P 3 0 R /AP << /N << /one 6 0 R /Off 6 0 R >> >> >> endobj
18 0 obj << /Parent 12 0 R /Type /Annot /Subtype /Widget /Rect [40 70 60 90] /AP << /N << /two 6 0 R /Off 6 0 R >> >> >> endobj
14 0 obj << /FT /Btn /Ff 65536 /T (push) /Type /Annot /Subtype /Widget /Rect [10 100 110 140] /P 3 0 R /MK << /CA (Go) /BG [0.9 0.9 0.9] >> >> endobj
15 0 obj << /FT /Sig /T (sign) /Type /Annot /Subtype /Widget /Rect [10 150 110 170] /P 3 0 R /MK << /BC [1 0 0] >> >> endobj
16 0 obj << /FT /Ch /Ff 131072 /T (combo) /V (b) /Opt [(a) (b)] /Type /Annot /Subtype /Widget /Rect [10 180 110 200] /P 3 0 R >> endobj
17 0 obj << /FT /Ch /T (list) /V (a) /Opt [(a) (b)] /Type /Annot /Subtype /Widget /Rect [10 210 110 250] /P 3 0 R >> endobj
)";

TEST(LookRedraw, EveryKindGetsANewAppearance) {
    auto doc = doc_of(kForm);
    // The number the next new object will get. An appearance with this number or a higher one was
    // made by the redraw, a lower one was there before.
    const auto first_new = doc.next_num();
    for (const char* name : {"text", "check", "radio", "push", "sign", "combo", "list"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(look::redraw_widgets(doc, name));
    }
    // Text, choice, button and signature widgets point at a fresh stream of their own.
    for (const std::uint32_t w : {10u, 14u, 15u, 16u, 17u}) {
        SCOPED_TRACE(w);
        const auto n = normal(doc, w);
        ASSERT_TRUE(n.has_value());
        EXPECT_GE(n->num, first_new);
        EXPECT_NE(doc.get(n->num)->as_stream(), nullptr);
        // Every character of these fields could be drawn, so no widget may carry the mark for
        // undrawn text.
        EXPECT_FALSE(quorvant_fonts::undrawn_mark(dict_at(doc, w)).has_value());
    }
    EXPECT_NE(content_of(doc, *normal(doc, 10)).find("(hello) Tj"), std::string::npos) << content_of(doc, *normal(doc, 10));
    EXPECT_NE(content_of(doc, *normal(doc, 14)).find("(Go) Tj"), std::string::npos);
    // The signature is its frame only, with empty resources.
    EXPECT_EQ(content_of(doc, *normal(doc, 15)), "1 0 0 RG 1 w 0.5 0.5 99.000 19.000 re S\n");
    EXPECT_TRUE(dict_at(doc, normal(doc, 15)->num).get("Resources")->as_dict()->empty());
    // Check boxes and radios keep their own on-state names.
    const auto states = [&](std::uint32_t w) {
        std::vector<std::string> out;
        const Dict d = dict_at(doc, w);
        for (const auto& [k, v] : *d.get("AP")->as_dict()->get("N")->as_dict()) {
            out.push_back(k);
            EXPECT_GE(v.as_ref()->num, first_new);
        }
        return out;
    };
    EXPECT_EQ(states(11), (std::vector<std::string>{"On", "Off"}));
    EXPECT_EQ(states(13), (std::vector<std::string>{"one", "Off"}));
    // This widget is redrawn although the page does not list it, so widgets are found through the
    // field's kids.
    EXPECT_EQ(states(18), (std::vector<std::string>{"two", "Off"}));
    // The old stream stays in the store, unreferenced by these widgets.
    EXPECT_NE(doc.get(6)->as_stream(), nullptr);
    EXPECT_EQ(look::redraw_widgets(doc, "nobody").error().message(), "there is no field named \"nobody\"");
}

TEST(LookRedraw, OneWidgetOrNoneByIndex) {
    auto doc = doc_of(kForm);
    const auto before = doc.next_num();
    // The group has indices 0 and 1 only. An index past the end is no error: the call succeeds,
    // creates no object and edits no widget.
    ASSERT_TRUE(look::redraw_widgets(doc, "radio", 2));
    EXPECT_EQ(doc.next_num(), before);
    EXPECT_FALSE(doc.is_edited(13));
    // Index 1 is the second kid, object 18; its sibling 13 has to stay unedited.
    ASSERT_TRUE(look::redraw_widgets(doc, "radio", 1));
    EXPECT_FALSE(doc.is_edited(13));
    EXPECT_TRUE(doc.is_edited(18));
}

TEST(LookRedraw, MarksUndrawableTextAndClearsTheMarkLater) {
    auto doc = doc_of(kForm);
    // A covering face draws 中; an unassigned code point no face has.
    ASSERT_TRUE(doc.update_dict(10, 0, [](Dict& d) { d.set("V", quorvant_cos::PdfString::text("A\u4E2D")); }));
    // Standard Helvetica has no glyph for 中, so this passes only because another face steps in.
    ASSERT_TRUE(look::redraw_widgets(doc, "text"));
    EXPECT_FALSE(quorvant_fonts::undrawn_mark(dict_at(doc, 10)).has_value());
    ASSERT_TRUE(doc.update_dict(10, 0, [](Dict& d) { d.set("V", quorvant_cos::PdfString::text("A\u0378")); }));
    ASSERT_TRUE(look::redraw_widgets(doc, "text"));
    // The mark on the widget holds the code point that could not be drawn, not just the fact that
    // one was missing.
    EXPECT_EQ(quorvant_fonts::undrawn_mark(dict_at(doc, 10)), U'\u0378');
    // NeedAppearances in the form dictionary asks the viewer to build the appearances itself, as
    // the stored one is incomplete.
    EXPECT_EQ(dict_at(doc, 4).get("NeedAppearances")->as_bool(), true);
    ASSERT_TRUE(doc.update_dict(10, 0, [](Dict& d) { d.set("V", quorvant_cos::PdfString::text("plain")); }));
    ASSERT_TRUE(look::redraw_widgets(doc, "text"));
    // The mark follows the last drawing: once all of the text can be drawn, a redraw removes it.
    EXPECT_FALSE(quorvant_fonts::undrawn_mark(dict_at(doc, 10)).has_value());
}

// Each button covers one case. Widget 10 has its MK in a separate object without TP, widget 11 a
// direct MK with TP 0, "turned" a rotation of 90 and "zero" no MK at all. Object 12 is a text
// field, there to be refused, and object 5 is the image behind the icons.
const char* const kButtons = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >> endobj
4 0 obj << /Fields [9 0 R 12 0 R 13 0 R 14 0 R] /DA (/Helv 0 Tf 0 g) >> endobj
5 0 obj << /Type /XObject /Subtype /Image /Width 640 /Height 480 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 0 >> stream

endstream endobj
7 0 obj << /CA (Shared) /R 0 >> endobj
9 0 obj << /FT /Btn /Ff 65536 /T (two) /Kids [10 0 R 11 0 R] >> endobj
10 0 obj << /Parent 9 0 R /Type /Annot /Subtype /Widget /Rect [0 0 100 40] /P 3 0 R /MK 7 0 R >> endobj
11 0 obj << /Parent 9 0 R /Type /Annot /Subtype /Widget /Rect [0 50 100 90] /P 3 0 R /MK << /TP 0 /CA (Go) >> >> endobj
12 0 obj << /FT /Tx /T (text) /Type /Annot /Subtype /Widget /Rect [0 100 100 120] /P 3 0 R >> endobj
13 0 obj << /FT /Btn /Ff 65536 /T (turned) /Type /Annot /Subtype /Widget /Rect [0 130 40 230] /P 3 0 R /MK << /R 90 >> >> endobj
14 0 obj << /FT /Btn /Ff 65536 /T (zero) /Type /Annot /Subtype /Widget /Rect [0 240 20 260] /P 3 0 R >> endobj
)";

TEST(LookButtonIcon, OneIconFormForAllWidgets) {
    auto doc = doc_of(kButtons);
    ASSERT_TRUE(look::set_button_icon(doc, "two", {5, 0}, 640, 480));
    // Both copies stay in scope for the whole test, since mk1 and mk2 point into them.
    const Dict first = dict_at(doc, 10);
    const Dict second = dict_at(doc, 11);
    // The referenced MK became a direct copy holding the icon; the object itself is unchanged.
    const Dict* mk1 = first.get("MK")->as_dict();
    ASSERT_NE(mk1, nullptr);
    EXPECT_EQ(mk1->get("CA")->as_string()->bytes, "Shared");
    // Without a TP the button is set to 1, icon only. A TP that is already there is kept, as the 0
    // of the second widget shows below.
    EXPECT_EQ(mk1->integer("TP"), 1);
    // Object 7 could be shared with other widgets, so the icon goes into a copy and not into the
    // object itself.
    EXPECT_FALSE(doc.is_edited(7));
    const Dict* mk2 = second.get("MK")->as_dict();
    EXPECT_EQ(mk2->integer("TP"), 0);
    const auto icon = mk1->reference("I");
    ASSERT_TRUE(icon.has_value());
    // Both widgets refer to the same form, so the image is wrapped only once for the field.
    EXPECT_EQ(mk2->reference("I"), icon);
    // An image is painted into a square of 1 x 1, so the matrix stretches it to its pixel size,
    // which is also the size of the BBox.
    EXPECT_EQ(content_of(doc, *icon), "q 640 0 0 480 0 0 cm /Im0 Do Q");
    const Dict form = dict_at(doc, icon->num);
    EXPECT_EQ(form.name("Subtype"), "Form");
    EXPECT_EQ(form.get("Matrix"), nullptr);
    EXPECT_EQ(form.get("BBox")->as_array()->at(2).as_f64(), 640.0);
    EXPECT_EQ(form.get("Resources")->as_dict()->get("XObject")->as_dict()->reference("Im0"), (ObjRef{5, 0}));
    // Icon only: the first widget draws the icon and no caption; TP 0 draws both.
    const auto shown1 = content_of(doc, *normal(doc, 10));
    EXPECT_NE(shown1.find("/Icon Do Q"), std::string::npos) << shown1;
    // Tj is the operator that shows text, so its absence means that no caption was drawn.
    EXPECT_EQ(shown1.find("Tj"), std::string::npos) << shown1;
    const auto shown2 = content_of(doc, *normal(doc, 11));
    EXPECT_NE(shown2.find("/Icon Do Q"), std::string::npos) << shown2;
    EXPECT_NE(shown2.find("(Go) Tj"), std::string::npos) << shown2;
}

TEST(LookButtonIcon, SizesRotationAndRefusals) {
    // 0 x 0 pixels count as 1 x 1.
    {
        auto doc = doc_of(kButtons);
        ASSERT_TRUE(look::set_button_icon(doc, "zero", {5, 0}, 0, 0));
        // The widget had no MK before, so setting the icon has to create one.
        const auto icon = dict_at(doc, 14).get("MK")->as_dict()->reference("I");
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(content_of(doc, *icon), "q 1 0 0 1 0 0 cm /Im0 Do Q");
        std::vector<double> bbox;
        const Dict form = dict_at(doc, icon->num);
        for (const auto& v : *form.get("BBox")->as_array()) bbox.push_back(*v.as_f64());
        // The box follows the corrected size; a box of 0 x 0 would leave no size from which a
        // scale could be worked out.
        EXPECT_EQ(bbox, (std::vector<double>{0, 0, 1, 1}));
    }
    // A turned button gets its frame's matrix and fits the icon into the swapped box: the
    // rectangle is 40 wide and 100 high, the box 100 wide and 40 high, so a 200 x 100 icon
    // scales by min(98 / 200, 38 / 100) = 0.38.
    {
        auto doc = doc_of(kButtons);
        ASSERT_TRUE(look::set_button_icon(doc, "turned", {5, 0}, 200, 100));
        const auto n = normal(doc, 13);
        ASSERT_TRUE(n.has_value());
        const Dict appearance = dict_at(doc, n->num);
        std::vector<double> matrix;
        for (const auto& v : *appearance.get("Matrix")->as_array()) matrix.push_back(*v.as_f64());
        // The matrix takes (x, y) to (40 - y, x). The corner (100, 40) of the drawing box lands on
        // (0, 100), so the 100 x 40 box fills the 40 x 100 rectangle.
        EXPECT_EQ(matrix, (std::vector<double>{0, 1, -1, 0, 40, 0}));
        // At 0.38 the icon measures 76 x 38. Centred in 100 x 40 it starts at (100 - 76) / 2 = 12
        // and (40 - 38) / 2 = 1.
        EXPECT_NE(content_of(doc, *n).find("q 0.380000 0 0 0.380000 12.000 1.000 cm /Icon Do Q"), std::string::npos)
            << content_of(doc, *n);
    }
    // Only push buttons take an icon; nothing is written before the refusal.
    {
        auto doc = doc_of(kButtons);
        // An unchanged next number after both refusals shows that no icon form was created before
        // the field was checked.
        const auto before = doc.next_num();
        EXPECT_EQ(look::set_button_icon(doc, "text", {5, 0}, 1, 1).error().message(),
                  "text is not a button or image field");
        EXPECT_EQ(look::set_button_icon(doc, "none", {5, 0}, 1, 1).error().message(),
                  "there is no field named \"none\"");
        EXPECT_EQ(doc.next_num(), before);
        EXPECT_FALSE(doc.is_edited(12));
    }
}

} // namespace

}  // namespace redraw_test
