#pragma once
// How a field's widgets look: reading a field's look and check glyph, writing a partial change
// of it into the widgets' MK and BS and into DA strings, and redrawing the widgets' normal
// appearances after an authoring change. Also the drawing pieces shared with it: the plain
// frame of a widget with its form box, wrapping content as a form XObject, the normal
// appearance of a push button (frame, icon, caption), and giving a push button an icon.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::author::look {

template <class T>
using Result = quorvant_core::Result<T, FormError>;

// The border drawn around a widget, stored as the one-letter BS /S name.
enum class BorderStyle : std::uint8_t { Solid, Dashed, Beveled, Inset, Underline };
// The standard fonts a field's text can be set in, by DA resource name Helv, TiRo or Cour.
enum class FieldFont : std::uint8_t { Helvetica, TimesRoman, Courier };

// "Solid", "Dashed", "Beveled", "Inset", "Underline".
std::string_view label(BorderStyle style);
// "Helvetica", "Times Roman", "Courier".
std::string_view label(FieldFont font);
// "S", "D", "B", "I", "U".
std::string_view pdf_name(BorderStyle style);
// "Helv", "TiRo", "Cour".
std::string_view resource_name(FieldFont font);

// The glyph of a check box or radio button, stored as a one-character /MK /CA (a
// ZapfDingbats code): "4" Check, "l" Circle, "8" Cross, "u" Diamond, "n" Square, "H" Star.
struct CheckStyle {
    enum Value : std::uint8_t { Check, Circle, Cross, Diamond, Square, Star };
    Value value = Check;
    friend bool operator==(CheckStyle, CheckStyle) = default;

    // The widget's /MK /CA when it is one of the six codes, else the kind's default (Circle
    // for radios, Check otherwise).
    static CheckStyle of_widget(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& widget,
                                FieldKind kind);
};

// "Check", "Circle", "Cross", "Diamond", "Square", "Star".
std::string_view label(CheckStyle style);

// A widget's complete look. Colours are RGB in 0..1.
struct Look {
    double border_width = 1;           // BS /W
    std::optional<Rgb> border_colour;  // MK /BC
    std::optional<Rgb> fill_colour;    // MK /BG
    BorderStyle border_style = BorderStyle::Solid;
    Rgb text_colour{0, 0, 0};          // the DA's colour operator
    FieldFont font = FieldFont::Helvetica;
    friend bool operator==(const Look&, const Look&) = default;
};

// A change of one MK colour: keep it, remove the entry, or set it.
struct ColourChange {
    enum class Op : std::uint8_t { Keep, Remove, Set };
    Op op = Op::Keep;
    Rgb colour{0, 0, 0};  // only with Set

    static ColourChange keep() { return {}; }
    static ColourChange remove() { return {Op::Remove, {0, 0, 0}}; }
    static ColourChange set(Rgb c) { return {Op::Set, c}; }
    bool changes() const { return op != Op::Keep; }
    friend bool operator==(const ColourChange& a, const ColourChange& b) {
        return a.op == b.op && (a.op != Op::Set || a.colour == b.colour);
    }
};

// A partial change of a look; every member left as it is by default.
struct LookPatch {
    ColourChange border_colour;
    ColourChange fill_colour;
    std::optional<double> border_width;
    std::optional<BorderStyle> border_style;
    std::optional<Rgb> text_colour;
    std::optional<FieldFont> font;
    friend bool operator==(const LookPatch&, const LookPatch&) = default;
};

// The look of the field's first widget (an empty widget without one): colours and border from
// its MK and BS (references followed; grey and CMYK colours converted), text colour and font
// from its own DA, else the field's.
Look look(const quorvant_cos::document::Document& doc, const Field& field);

// The check style of the field's first widget, with the kind's default.
CheckStyle check_style(const quorvant_cos::document::Document& doc, const Field& field);

// The colour of an MK colour array (resolved): four numbers CMYK, three RGB, one grey; none
// for any other count or value.
std::optional<Rgb> rgb_of(const quorvant_cos::document::Document& doc, const quorvant_cos::Object* entry);

// Writes the patch's colours into the widget's MK and its width and style into its BS: into
// the referenced object when the widget holds MK or BS by reference, else into the widget.
Result<void> patch_widget_look(quorvant_cos::document::Document& doc, quorvant_cos::ObjRef widget,
                               const LookPatch& patch);

// The DA with the patch's font, the given size (at most 300) and the patch's text colour put
// in place of the last "Tf" and of the last colour operator, or appended; unchanged, spacing
// included, when there is nothing to change.
std::string patch_da(std::string_view da, std::optional<double> size, const LookPatch& patch);

// "/{font} {size} Tf {r} {g} {b} rg", the size raised to 0 and capped at 100.
std::string da_string(FieldFont font, const Rgb& colour, double size);

// Gives the widgets of the field named `name` (all, or only the one at `widget`) new normal
// appearances drawn by the field's kind, and sets or clears each one's undrawn-character mark;
// asks viewers to redraw when some character could not be drawn. An index past the end draws
// nothing.
Result<void> redraw_widgets(quorvant_cos::document::Document& doc, std::string_view name,
                            std::optional<std::size_t> widget = std::nullopt);

// The same for a field record already read from `doc`: for callers that redraw many fields of
// one snapshot (a redraw changes no field record), so that each does not read the form again.
Result<void> redraw_field(quorvant_cos::document::Document& doc, const Field& field,
                          std::optional<std::size_t> widget = std::nullopt);

// Gives every widget of the push button `name` one shared icon form showing the image (its
// pixel size, 0 counting as 1), icon-only unless MK already has a /TP, then redraws them.
Result<void> set_button_icon(quorvant_cos::document::Document& doc, std::string_view name,
                             quorvant_cos::ObjRef image, std::uint32_t width, std::uint32_t height);


// A widget's fill and a solid 1-point border from its direct /MK colours, and its form box.
std::pair<std::string, appearance::FormBox> frame_only(const quorvant_cos::document::Document& doc,
                                                       const Widget& widget);

// A Flate-compressed form XObject of the content over the box, with the resources.
quorvant_cos::Stream form_stream(const appearance::FormBox& box, std::string_view content,
                                 quorvant_cos::Dict resources);

// The normal appearance of a push-button widget and the first caption character its font
// cannot draw.
std::pair<quorvant_cos::Stream, std::optional<char32_t>>
button_appearance(const quorvant_cos::document::Document& doc, const Widget& widget, std::string_view field_da);

} // namespace quorvant_forms::author::look
