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

// "Solid", "Dashed", "Beveled", "Inset", "Underline".
std::string_view label(BorderStyle style);
// "Helvetica", "Times Roman", "Courier".
std::string_view label(FieldFont font);
// "S", "D", "B", "I", "U".
std::string_view pdf_name(BorderStyle style);
// "Helv", "TiRo", "Cour".
std::string_view resource_name(FieldFont font);
// "Check", "Circle", "Cross", "Diamond", "Square", "Star".
std::string_view label(CheckStyle style);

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

// The normal appearances `redraw_field` draws for every widget of a text, combo or list field,
// each with the first character its font cannot show, made without changing `doc` (none for
// the other kinds). A pass redrawing thousands of fields makes these on several threads, each
// thread under a DrFontPass of its own, and stores them in the fields' order through the
// overload below: the same objects, numbered the same, as drawing one field after another.
using DrawnAppearances = std::vector<std::pair<quorvant_cos::Stream, std::optional<char32_t>>>;
std::optional<DrawnAppearances> draw_text_appearances(const quorvant_cos::document::Document& doc,
                                                      const Field& field);
// `redraw_field` for all the field's widgets, storing `drawn` (made by draw_text_appearances
// from this document as it reads now) instead of drawing them again.
Result<void> redraw_field(quorvant_cos::document::Document& doc, const Field& field,
                          DrawnAppearances drawn);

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
