#pragma once
// The look helpers widget drawing shares: the glyph style of a check box or radio, the plain
// frame of a widget with its form box, wrapping content as a form XObject, and the normal
// appearance of a push button (frame, icon, caption).

#include "quorvant_cos/object.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::author::look {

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
