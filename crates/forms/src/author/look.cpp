// Check styles, plain frames, form XObjects and push-button appearances.

#include "quorvant_forms/author/look.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/appearance_streams.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace quorvant_forms::author::look {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// "{r} {g} {b}" of an array standing directly under `key` with exactly three numbers.
std::optional<std::string> rgb(const Dict& mk, std::string_view key) {
    const Object* v = mk.get(key);
    const auto* array = v != nullptr ? v->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<double> nums;
    for (const auto& e : *array)
        if (const auto d = e.as_f64()) nums.push_back(*d);
    if (nums.size() != 3) return std::nullopt;
    return appearance::n(nums[0]) + " " + appearance::n(nums[1]) + " " + appearance::n(nums[2]);
}

} // namespace

CheckStyle CheckStyle::of_widget(const quorvant_cos::document::Document& doc, const Dict& widget,
                                 FieldKind kind) {
    CheckStyle style{kind == FieldKind::Radio ? Circle : Check};
    const Object* mk_entry = widget.get("MK");
    const auto mk = mk_entry != nullptr ? doc.resolve(*mk_entry) : nullptr;
    const Dict* mk_dict = mk ? mk->as_dict() : nullptr;
    const Object* ca_entry = mk_dict != nullptr ? mk_dict->get("CA") : nullptr;
    const auto ca = ca_entry != nullptr ? doc.resolve(*ca_entry) : nullptr;
    const auto* s = ca ? ca->as_string() : nullptr;
    if (s == nullptr) return style;
    const std::string text = s->to_text();
    if (text.size() != 1) return style;
    switch (text[0]) {
    case '4': return {Check};
    case 'l': return {Circle};
    case '8': return {Cross};
    case 'u': return {Diamond};
    case 'n': return {Square};
    case 'H': return {Star};
    default: return style;
    }
}

std::pair<std::string, appearance::FormBox> frame_only(const quorvant_cos::document::Document& doc,
                                                       const Widget& widget) {
    const auto object = doc.get(widget.reference.num);
    const Dict empty;
    const Dict* wd = object ? dict_of(*object) : nullptr;
    if (wd == nullptr) wd = &empty;
    const auto box = appearance::FormBox::of(widget.rect, appearance::mk_rotation(doc, *wd));
    std::string content;
    const Object* mk = wd->get("MK");
    if (const Dict* mk_dict = mk != nullptr ? dict_of(*mk) : nullptr) {
        if (const auto bg = rgb(*mk_dict, "BG"))
            content += fmt::format("{} rg 0 0 {:.3f} {:.3f} re f\n", *bg, box.width, box.height);
        if (const auto bc = rgb(*mk_dict, "BC"))
            content += fmt::format("{} RG 1 w 0.5 0.5 {:.3f} {:.3f} re S\n", *bc, box.width - 1, box.height - 1);
    }
    return {content, box};
}

quorvant_cos::Stream form_stream(const appearance::FormBox& box, std::string_view content, Dict resources) {
    Dict dict;
    dict.set("Type", Object::name("XObject"));
    dict.set("Subtype", Object::name("Form"));
    appearance::set_form_box(dict, box);
    dict.set("Resources", Object(std::move(resources)));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    return quorvant_cos::Stream::flate(std::move(dict), bytes);
}

std::pair<quorvant_cos::Stream, std::optional<char32_t>>
button_appearance(const quorvant_cos::document::Document& doc, const Widget& widget, std::string_view field_da) {
    auto [content, box] = frame_only(doc, widget);
    const double w = box.width;
    const double h = box.height;
    const auto object = doc.get(widget.reference.num);
    const Dict empty;
    const Dict* wd = object ? dict_of(*object) : nullptr;
    if (wd == nullptr) wd = &empty;
    const Object* mk_entry = wd->get("MK");
    const auto mk = mk_entry != nullptr ? doc.resolve(*mk_entry) : nullptr;
    const Dict* mk_dict = mk ? dict_of(*mk) : nullptr;
    std::optional<std::string> caption;
    bool icon_only = false;
    if (mk_dict != nullptr) {
        if (const Object* ca = mk_dict->get("CA"))
            if (const auto r = doc.resolve(*ca))
                if (const auto* s = r->as_string()) caption = s->to_text();
        if (const Object* tp = mk_dict->get("TP"))
            if (const auto r = doc.resolve(*tp)) {
                const auto d = r->as_f64();
                icon_only = d && std::isfinite(*d) && *d == 1.0;
            }
    }
    Dict xobjects;
    bool icon = false;
    if (const Object* i = mk_dict != nullptr ? mk_dict->get("I") : nullptr)
        if (const auto ref = i->as_ref()) {
            const auto target = doc.get(ref->num);
            const auto* stream = target ? target->as_stream() : nullptr;
            const Object* bbox = stream != nullptr ? stream->dict.get("BBox") : nullptr;
            const auto* array = bbox != nullptr ? bbox->as_array() : nullptr;
            std::vector<double> nums;
            if (array != nullptr)
                for (const auto& e : *array)
                    if (const auto d = e.as_f64()) nums.push_back(*d);
            if (nums.size() == 4 && nums[0] < nums[2] && nums[1] < nums[3]) {
                const double iw = nums[2] - nums[0];
                const double ih = nums[3] - nums[1];
                const double sx = (w - 2) / iw;
                const double sy = (h - 2) / ih;
                double s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
                if (!(s >= 0)) s = 0;
                const double tx = (w - iw * s) / 2 - nums[0] * s;
                const double ty = (h - ih * s) / 2 - nums[1] * s;
                content += fmt::format("q {:.6f} 0 0 {:.6f} {:.3f} {:.3f} cm /Icon Do Q\n", s, s, tx, ty);
                xobjects.set("Icon", Object(*ref));
                icon = true;
            }
        }
    Dict fonts;
    std::optional<char32_t> undrawable;
    if (!icon_only && caption && !caption->empty()) {
        std::string da(field_da);
        if (const Object* own = wd->get("DA"))
            if (const auto r = doc.resolve(*own))
                if (const auto* s = r->as_string()) da = s->to_text();
        const double fallback = std::clamp((h - 4) * 0.6, 4.0, 14.0);
        auto c = appearance::button_caption(doc, da, *caption, w, h, fallback);
        content += c.content;
        fonts.set(c.font_name, std::move(c.font));
        undrawable = c.undrawable;
    }
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    if (icon) resources.set("XObject", Object(std::move(xobjects)));
    return {form_stream(box, content, std::move(resources)), undrawable};
}

} // namespace quorvant_forms::author::look
