// Check styles, plain frames, push-button appearances and check-box states.

#include "form_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace look_test {

namespace {

namespace look = quorvant_forms::author::look;
using quorvant_cos::Object;
using quorvant_forms::FieldKind;

// Decodes at most 1 MiB. A stream that cannot be decoded within that gives an empty string.
std::string content_of(const quorvant_cos::Stream& s) {
    const auto bytes = s.decoded_within(1 << 20);
    if (!bytes) return "";
    return {bytes->begin(), bytes->end()};
}

// A missing entry or one that is not an array gives an empty list. An element that is not a number
// becomes -999, which keeps the others at their positions and matches none of the expected lists.
std::vector<double> numbers(const Object* o) {
    std::vector<double> out;
    if (o == nullptr || o->as_array() == nullptr) return out;
    for (const auto& e : *o->as_array()) out.push_back(e.as_f64().value_or(-999));
    return out;
}

TEST(LookStyles, FromTheCaptionByte) {
    const auto doc = form_fixture::doc_of("1 0 obj << /Type /Catalog >> endobj\n");
    struct Row {
        const char* ca;
        FieldKind kind;
        look::CheckStyle::Value style;
    };
    // Without a caption the kind decides: a check for check boxes, a circle for radio buttons. "z"
    // stands for no style, so the radio button keeps its circle, while "4" on a radio button shows
    // that a known caption goes before the kind.
    const Row rows[] = {
        {nullptr, FieldKind::CheckBox, look::CheckStyle::Check}, {nullptr, FieldKind::Radio, look::CheckStyle::Circle},
        {"4", FieldKind::Radio, look::CheckStyle::Check},        {"l", FieldKind::CheckBox, look::CheckStyle::Circle},
        {"8", FieldKind::CheckBox, look::CheckStyle::Cross},     {"u", FieldKind::CheckBox, look::CheckStyle::Diamond},
        {"n", FieldKind::CheckBox, look::CheckStyle::Square},    {"H", FieldKind::CheckBox, look::CheckStyle::Star},
        {"44", FieldKind::CheckBox, look::CheckStyle::Check},    {"z", FieldKind::Radio, look::CheckStyle::Circle},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ca ? r.ca : "none");
        quorvant_cos::Dict widget;
        // The rows without a caption get no /MK at all, not one with an empty /CA.
        if (r.ca != nullptr) {
            quorvant_cos::Dict mk;
            mk.set("CA", Object::string(r.ca));
            widget.set("MK", Object(mk));
        }
        EXPECT_EQ(look::CheckStyle::of_widget(doc, widget, r.kind).value, r.style);
    }
}

// Three widgets on one page. /Ff 65536 is the push-button flag, so "check", which lacks it, is a
// check box. Object 5, 200 by 100, is the icon of "push" and also stands in the old /AP of
// "check". Both "check" and "framed" are turned by 90 degrees.
const char* const kWidgets = R"(1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R 11 0 R 12 0 R] >> endobj
4 0 obj << /Fields [10 0 R 11 0 R 12 0 R] >> endobj
5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Length 0 >> stream

endstream endobj
10 0 obj << /FT /Btn /Ff 65536 /T (push) /Type /Annot /Subtype /Widget /Rect [0 0 100 40] /P 3 0 R
  /MK << /BG [1 1 1] /BC [0 0 0] /I 5 0 R /CA (Go) >> >> endobj
11 0 obj << /FT /Btn /T (check) /Type /Annot /Subtype /Widget /Rect [0 0 20 10] /P 3 0 R /MK << /R 90 /CA (n) >>
  /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> >> endobj
12 0 obj << /FT /Btn /Ff 65536 /T (framed) /Type /Annot /Subtype /Widget /Rect [0 0 100 20] /P 3 0 R
  /MK << /BG [1 1 1] /BC [0 0 0] /R 90 >> >> endobj
)";

TEST(LookButtons, FrameIconAndCaption) {
    const auto doc = form_fixture::doc_of(kWidgets);
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* push = form_fixture::named(fields, "push");
    ASSERT_TRUE(push);
    const auto [frame, box] = look::frame_only(doc, push->widgets.at(0));
    // The background fills the whole 100 by 40. The border is 1 wide and stroked along its middle,
    // so its path is moved in by 0.5 and measures 99 by 39, which keeps the line inside the box.
    EXPECT_EQ(frame, "1 1 1 rg 0 0 100.000 40.000 re f\n0 0 0 RG 1 w 0.5 0.5 99.000 39.000 re S\n");
    const auto [stream, bad] = look::button_appearance(doc, push->widgets.at(0), "/Helv 0 Tf 0 g");
    const auto text = content_of(stream);
    // The 200 by 100 icon is scaled to fit a height of 38, one unit in from top and bottom: 38 /
    // 100 = 0.38. It is then 76 wide and centred: (100 - 76) / 2 = 12 and (40 - 38) / 2 = 1.
    EXPECT_NE(text.find("q 0.380000 0 0 0.380000 12.000 1.000 cm /Icon Do Q\n"), std::string::npos) << text;
    // The fallback caption size: (40 - 4) x 0.6 = 21.6, capped at 14.
    EXPECT_NE(text.find("/Helv 14.00 Tf"), std::string::npos) << text;
    // Later painting covers earlier painting, so the frame has to come first, then the icon, then
    // the caption.
    EXPECT_LT(text.find("re S"), text.find("/Icon Do"));
    EXPECT_LT(text.find("/Icon Do"), text.find("BT"));
    const auto* res = stream.dict.get("Resources")->as_dict();
    ASSERT_TRUE(res);
    // The content names both a font and the icon, and a viewer can find them only through these
    // two resource entries.
    EXPECT_TRUE(res->get("Font") && res->get("XObject"));
    EXPECT_FALSE(bad);

    const auto* framed = form_fixture::named(fields, "framed");
    ASSERT_TRUE(framed);
    const auto [turned, tbox] = look::frame_only(doc, framed->widgets.at(0));
    // At 90 degrees the 100 by 20 widget is drawn in a box with its sides swapped, 20 by 100, and
    // the matrix turns it back.
    EXPECT_EQ(turned, "1 1 1 rg 0 0 20.000 100.000 re f\n0 0 0 RG 1 w 0.5 0.5 19.000 99.000 re S\n");
    EXPECT_TRUE(tbox.rotated);
    // The matrix sends (x, y) to (100 - y, x): the corner (0, 0) goes to (100, 0) and (20, 100) to
    // (0, 20), so the turned box fills the widget's rectangle.
    EXPECT_EQ(tbox.matrix, (std::array<double, 6>{0, 1, -1, 0, 100, 0}));
}

TEST(LookCheckBoxes, TurnedStatesWithTheMarkCentred) {
    auto doc = form_fixture::doc_of(kWidgets);
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* check = form_fixture::named(fields, "check");
    ASSERT_TRUE(check);
    // The document is not const here: the two states are stored in it as objects, and the returned
    // dictionary only refers to them.
    const auto ap = quorvant_forms::appearance::check_box_states(doc, check->widgets.at(0), FieldKind::CheckBox,
                                                                 "Yes", "/ZaDb 0 Tf 1 0 0 rg");
    const auto* n = ap.get("N")->as_dict();
    ASSERT_TRUE(n);
    const auto on = n->reference("Yes");
    const auto off = n->reference("Off");
    ASSERT_TRUE(on && off);
    const auto on_obj = doc.get(on->num);
    const auto* on_stream = on_obj->as_stream();
    ASSERT_TRUE(on_stream);
    // The 20 by 10 widget turned by 90 degrees gives a 10 by 20 box. Its centre (5, 10) is where
    // the mark belongs: with k = 2.2 the square starts at 5 - 2.2 = 2.8 and 10 - 2.2 = 7.8 and has
    // a side of 4.4.
    EXPECT_EQ(numbers(on_stream->dict.get("BBox")), (std::vector<double>{0, 0, 10, 20}));
    EXPECT_EQ(numbers(on_stream->dict.get("Matrix")), (std::vector<double>{0, 1, -1, 0, 20, 0}));
    // The mark is drawn as a path, not as a character, so the stream needs no font, although the
    // DA names one.
    EXPECT_FALSE(on_stream->dict.get("Resources"));
    // Square style: k = 0.22 x 10 around (5, 10), in the DA's colour.
    EXPECT_EQ(content_of(*on_stream), "1 0 0 rg\n2.8 7.8 4.4 4.4 re f\n");
    // The Off state is a stream of its own with no content, so nothing is painted when the box is
    // clear.
    EXPECT_EQ(content_of(*doc.get(off->num)->as_stream()), "");
}

} // namespace

}  // namespace look_test
