#pragma once
// The small pieces every drawn widget appearance shares: how numbers are printed into content
// streams, colours and borders from /MK and /BS, the widget's rotation and the box and matrix
// of its form XObject, a circle path, and the readers of default appearance strings and
// list-box rows. None of them fails; unusable input falls back to the documented default.
// Values read from dictionaries are resolved through the document first, and where a
// dictionary is expected a stream's dictionary is accepted too.

#include "quorvant_cos/object.hpp"
#include "quorvant_forms/types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::appearance {

using Doc = quorvant_cos::document::Document;

// Exactly three decimals, correctly rounded, trailing zeros and then the point removed; below
// 0.0005 in magnitude, and "-0", print "0". Infinities print "inf" / "-inf", NaN "NaN".
std::string n(double x);

// "{g} g", "{r} {g} {b} rg" or "{c} {m} {y} {k} k" from the array under `key` ("BG", "BC") of
// `dict` (normally the resolved /MK): elements that are not numbers are skipped and the count
// that remains decides; none for any other count, or without an array.
std::optional<std::string> color_array(const Doc& doc, const quorvant_cos::Dict* dict,
                                       std::string_view key);

// The stroking form of a fill-colour operator text ("0.5 g" -> "0.5 G"); "0 G" for anything
// that is not a g, rg or k operator with operands.
std::string stroke_op(std::string_view fill);

// /BS /W, at least 0 (NaN 0); 1 without a /BS dictionary or a numeric /W.
double line_width(const Doc& doc, const quorvant_cos::Dict& widget);
// How far the border reaches inwards: 0 without a /MK /BC colour or with no line width;
// twice the line width for beveled and inset borders.
double border_width(const Doc& doc, const quorvant_cos::Dict& widget);

// /MK /R as 0, 90, 180 or 270; any other angle, and a value that is not a usable number, 0.
std::int64_t mk_rotation(const Doc& doc, const quorvant_cos::Dict& widget);

// The box and matrix of a widget's appearance XObject. The drawing is made upright in the box
// [0, width] x [0, height]; `matrix` (a b c d e f, only when rotated) turns it onto the
// widget's rectangle.
struct FormBox {
    bool rotated = false;
    std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
    double width = 1;
    double height = 1;

    // From a rectangle (in either corner order) and a rotation of 0, 90, 180 or 270 (any
    // other counts as 0). Width and height are each at least 1 and swap for 90 and 270.
    static FormBox of(const std::array<double, 4>& rect, std::int64_t rotation);
    friend bool operator==(const FormBox&, const FormBox&) = default;
};

// Sets /BBox [0 0 width height] and, when rotated, /Matrix, as reals; existing entries are
// replaced in place.
void set_form_box(quorvant_cos::Dict& dict, const FormBox& box);

// A circle as a move and four Bezier curves, counter-clockwise from the rightmost point,
// ending in a space; the caller appends the painting operator.
std::string circle_path(double cx, double cy, double r);

// A parsed default appearance string.
struct Da {
    std::string font = "Helv";  // resource name without the slash
    std::string colour = "0 g"; // the fill-colour operator with its operands
    double size = 0;            // 0 means automatic; at most 300
    friend bool operator==(const Da&, const Da&) = default;
};

// Every token is walked and later operators win; "Tf" sets the font even when its size is
// unusable (which reads as 0).
Da parse_da(std::string_view da);

// The rows of a list-box widget: the widget's /DA before the field's text, /TI from the widget
// before the field dictionary (an integer or a whole real only), the border from the widget.
ListRows list_rows_of(const Doc& doc, std::string_view field_da, const quorvant_cos::Dict* field,
                      const quorvant_cos::Dict& widget);

} // namespace quorvant_forms::appearance
