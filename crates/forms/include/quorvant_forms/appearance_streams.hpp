#pragma once
// The normal appearances of form widgets: the frame (background and border) every widget
// shares, the whole stream of a text, combo or list widget for a value, the caption of a push
// button, and the merge of newly drawn entries into a widget's /AP. None of them fails; the
// callers store what they get.

#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms {
struct Field;
struct Widget;
enum class FieldKind : std::uint8_t;
} // namespace quorvant_forms

namespace quorvant_forms::appearance {

// The background and border of a widget in a w x h box: the content text (maybe empty) and
// how far the drawn border reaches inwards (0 without one).
struct Frame {
    std::string content;
    double inset = 0;
};
Frame frame(const quorvant_cos::document::Document& doc, const quorvant_cos::Dict& widget, double w,
            double h);

// The appearance of a text, combo or list widget showing `values` (formatted through the
// field's standard format when `format` is set), and the first drawn character its font
// cannot show. The stream is not added to the document.
std::pair<quorvant_cos::Stream, std::optional<char32_t>>
field_appearance_fit(const quorvant_cos::document::Document& doc, const Field& field,
                     const Widget& widget, const std::vector<std::string>& values, bool format);

// Embeds in the document, as subsets, the covering faces a stream of `field_appearance_fit`
// names by placeholder (text neither its /DA font nor Helvetica shows); a stream without them is
// left as it is. The message of the first face that could not be embedded (the faces before it
// are embedded already).
std::optional<std::string> embed_covering_faces(quorvant_cos::document::Document& doc,
                                                quorvant_cos::Stream& stream);

// The on and off appearances of a check box or radio widget drawn in its check style, added
// to the document as two new objects: << /N << /{on} {on} /Off {off} >> >>.
quorvant_cos::Dict check_box_states(quorvant_cos::document::Document& doc, const Widget& widget, FieldKind kind,
                                    std::string_view on, std::string_view field_da);

// The on appearance of a check box or radio widget (given as `widget_dict`) as a tick drawn in
// ZapfDingbats: its frame and the glyph of its /MK /CA ('4', a check; 'l', a bullet, for a radio)
// in the colour and size of `da` (fitted to the box at size 0), with the font in the form's
// resources. Not added to the document.
quorvant_cos::Stream dingbat_mark(const quorvant_cos::document::Document& doc,
                                  const quorvant_cos::Dict& widget_dict, const Widget& widget,
                                  FieldKind kind, std::string_view da);

// Whether an appearance stream selects a font (Tf) that neither its own resources nor the form's
// /DR hold, as a /DA of "/ 12 Tf" writes: viewers draw no text, or a placeholder, for it.
bool selects_missing_font(const quorvant_cos::document::Document& doc,
                          const quorvant_cos::Stream& stream);

// When the widget's own appearance of state `on` (name bytes) selects a missing font, adds a
// `dingbat_mark` in its place and returns the widget's /AP pointing at it; nothing when the state
// draws as it is or the widget has no appearance of that state.
std::optional<quorvant_cos::Dict> mended_on_state(quorvant_cos::document::Document& doc,
                                                  const Widget& widget, FieldKind kind,
                                                  std::string_view on, std::string_view field_da);

// A push button's caption centred in a w x h box.
struct Caption {
    std::string content;
    std::string font_name;
    quorvant_cos::Object font;
    std::optional<char32_t> undrawable;
};
Caption button_caption(const quorvant_cos::document::Document& doc, std::string_view da,
                       std::string_view caption, double w, double h, double suggested_size);

} // namespace quorvant_forms::appearance

namespace quorvant_forms::values {

// The widget's /AP with the new entries set: its down and rollover appearances are kept only
// for the states the new normal appearance still draws, and never those of an old single
// stream.
quorvant_cos::Dict merged_appearance(const quorvant_cos::document::Document& doc,
                                     quorvant_cos::ObjRef widget, const quorvant_cos::Dict& entries);

} // namespace quorvant_forms::values
