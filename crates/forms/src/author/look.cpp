// Check styles, plain frames, form XObjects and push-button appearances.

#include "quorvant_forms/author/look.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/af/script.hpp"
#include "quorvant_forms/appearance_streams.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/values.hpp"

#include "af/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace quorvant_forms::author::look {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

// Lets a stream stand for its dictionary. The pointer leads into `o`, so it is valid only while
// that object is kept.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// "{r} {g} {b}" of an array standing directly under `key` with exactly three numbers.
std::optional<std::string> rgb(const Dict& mk, std::string_view key) {
    // References are not followed and entries that are no numbers are passed over. rgb_of further
    // down differs: it resolves the array and also takes grey and CMYK.
    const Object* v = mk.get(key);
    const auto* array = v != nullptr ? v->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<double> nums;
    for (const auto& e : *array)
        if (const auto d = e.as_f64()) nums.push_back(*d);
    if (nums.size() != 3) return std::nullopt;
    return appearance::n(nums[0]) + " " + appearance::n(nums[1]) + " " + appearance::n(nums[2]);
}

// A number token of a DA string: sign, digits, point and exponent only (no inf or nan).
std::optional<double> decimal(std::string_view token) {
    // Filters by character before parsing: "-.5" and "1e2" go on, while "inf", "nan" and operators
    // such as "rg" stop here. A string such as "+-" passes the filter and is left to read_decimal.
    if (token.empty()) return std::nullopt;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    return af::script::read_decimal(token);
}

// Makes owned copies, so patch_da can replace, erase and insert tokens without touching the source
// text.
std::vector<std::string> tokens_of(std::string_view text) {
    const auto words = af::text::words(text);
    return {words.begin(), words.end()};
}

// Colour from numbers by count: CMYK, RGB or grey.
std::optional<Rgb> colour_of(const std::vector<double>& v) {
    // CMYK is turned into RGB by scaling each inverted ink by the inverted black: (0, 1, 1, 0.5)
    // gives (0.5, 0, 0). Any other count, an empty array among them, means no colour.
    switch (v.size()) {
    case 4: return Rgb{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    case 3: return Rgb{v[0], v[1], v[2]};
    case 1: return Rgb{v[0], v[0], v[0]};
    default: return std::nullopt;
    }
}

// Returns a copy, and an empty dictionary for a missing key, a failed resolve or a value that is
// no dictionary. Callers can therefore look up entries without further tests, but cannot tell
// these cases apart.
Dict resolved_dict(const quorvant_cos::document::Document& doc, const Dict& holder, std::string_view key) {
    const Object* entry = holder.get(key);
    if (entry == nullptr) return {};
    const auto resolved = doc.resolve(*entry);
    if (!resolved) return {};
    if (const Dict* d = dict_of(*resolved)) return *d;
    return {};
}

// A copy of the dictionary of the field's first widget; empty without one.
Dict first_widget(const quorvant_cos::document::Document& doc, const Field& field) {
    if (field.widgets.empty()) return {};
    // The handle may be empty, so it is tested before it is dereferenced.
    const auto object = doc.get(field.widgets.front().reference.num);
    if (const Dict* d = object ? dict_of(*object) : nullptr) return *d;
    return {};
}

Result<void> lift(quorvant_core::Result<void, quorvant_cos::CosError> r) {
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

quorvant_cos::Array rgb_array(const Rgb& c) {
    return {Object::real(c[0]), Object::real(c[1]), Object::real(c[2])};
}

// Any operation other than Remove and Set leaves the entry as it stands.
void apply_colour(Dict& mk, std::string_view key, const ColourChange& change) {
    if (change.op == ColourChange::Op::Remove) mk.remove(key);
    if (change.op == ColourChange::Op::Set) mk.set(key, Object(rgb_array(change.colour)));
}

// Changes the widget's dictionary under `key` (MK or BS): in the referenced object when the
// widget holds it by reference, else directly in the widget read again.
template <class Fn>
Result<void> patch_sub_dict(quorvant_cos::document::Document& doc, ObjRef widget, std::string_view key,
                            Fn&& change) {
    const auto object = doc.get(widget.num);
    const Dict* wd = dict_of(*object);
    const Dict empty;
    const Object* entry = (wd != nullptr ? wd : &empty)->get(key);
    const auto ref = entry != nullptr ? entry->as_ref() : std::nullopt;
    // The change is made on a copy; a missing or unusable dictionary starts out empty, so setting
    // one colour on a widget without MK creates it.
    Dict sub = resolved_dict(doc, wd != nullptr ? *wd : empty, key);
    change(sub);
    if (ref) {
        // Writing to the shared object changes the look of other widgets that refer to the same
        // dictionary as well.
        doc.set(ref->num, ref->generation, Object(std::move(sub)));
        return {};
    }
    return lift(doc.update_dict(widget.num, widget.generation, [&](Dict& d) { d.set(key, Object(std::move(sub))); }));
}

} // namespace

// The return after the switch answers for a value outside the enumeration, here and in the similar
// functions below.
std::string_view label(BorderStyle style) {
    switch (style) {
    case BorderStyle::Solid: return "Solid";
    case BorderStyle::Dashed: return "Dashed";
    case BorderStyle::Beveled: return "Beveled";
    case BorderStyle::Inset: return "Inset";
    case BorderStyle::Underline: return "Underline";
    }
    return "Solid";
}

// The letters stored under S in the border dictionary. look() reads the same letters back, so a
// new style has to be added in both places.
std::string_view pdf_name(BorderStyle style) {
    switch (style) {
    case BorderStyle::Solid: return "S";
    case BorderStyle::Dashed: return "D";
    case BorderStyle::Beveled: return "B";
    case BorderStyle::Inset: return "I";
    case BorderStyle::Underline: return "U";
    }
    return "S";
}

std::string_view label(FieldFont font) {
    switch (font) {
    case FieldFont::Helvetica: return "Helvetica";
    case FieldFont::TimesRoman: return "Times Roman";
    case FieldFont::Courier: return "Courier";
    }
    return "Helvetica";
}

// Font resource names as they appear in a DA string, without the slash. look() recognises these
// for Times and Courier, so a font set by patch_da is found again.
std::string_view resource_name(FieldFont font) {
    switch (font) {
    case FieldFont::Helvetica: return "Helv";
    case FieldFont::TimesRoman: return "TiRo";
    case FieldFont::Courier: return "Cour";
    }
    return "Helv";
}

std::string_view label(CheckStyle style) {
    switch (style.value) {
    case CheckStyle::Check: return "Check";
    case CheckStyle::Circle: return "Circle";
    case CheckStyle::Cross: return "Cross";
    case CheckStyle::Diamond: return "Diamond";
    case CheckStyle::Square: return "Square";
    case CheckStyle::Star: return "Star";
    }
    return "Check";
}

// Accepts grey, RGB and CMYK arrays by their count of numbers: [0.5] gives a mid grey, and an
// empty array gives no colour.
std::optional<Rgb> rgb_of(const quorvant_cos::document::Document& doc, const Object* entry) {
    if (entry == nullptr) return std::nullopt;
    const auto resolved = doc.resolve(*entry);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<double> nums;
    for (const auto& e : *array)
        if (e.as_ref() == std::nullopt)
            if (const auto d = e.as_f64()) nums.push_back(*d);
    return colour_of(nums);
}

// Reads the look of the field from its first widget, so widgets that differ from it do not show in
// the result. Whatever is missing or unreadable leaves the default of Look in place.
Look look(const quorvant_cos::document::Document& doc, const Field& field) {
    const Dict widget = first_widget(doc, field);
    const Dict mk = resolved_dict(doc, widget, "MK");
    const Dict bs = resolved_dict(doc, widget, "BS");
    std::string da = field.da;
    // A DA on the widget wins over the one of the field.
    if (const Object* own = widget.get("DA"))
        if (const auto r = doc.resolve(*own))
            if (const auto* s = r->as_string()) da = s->to_text();
    const auto parsed = appearance::parse_da(da);
    Look out;
    // An operator word fails decimal() and drops out, so the count of numbers alone decides: "0 0
    // 1 rg" leaves three and means blue, "0 g" leaves one and means black.
    std::vector<double> nums;
    for (const auto& token : tokens_of(parsed.colour))
        if (const auto d = decimal(token)) nums.push_back(*d);
    // Text without a usable colour counts as black, whereas a missing border or fill colour stays
    // empty and means none.
    out.text_colour = colour_of(nums).value_or(Rgb{0, 0, 0});
    out.border_colour = rgb_of(doc, mk.get("BC"));
    out.fill_colour = rgb_of(doc, mk.get("BG"));
    if (const Object* w = bs.get("W"))
        if (const auto r = doc.resolve(*w))
            if (r->as_ref() == std::nullopt)
                if (const auto d = r->as_f64()) out.border_width = *d;
    // Only a one-letter name is looked at; S and unknown letters keep the default style.
    if (const auto s = bs.name("S"); s && s->size() == 1) {
        switch ((*s)[0]) {
        case 'B': out.border_style = BorderStyle::Beveled; break;
        case 'D': out.border_style = BorderStyle::Dashed; break;
        case 'I': out.border_style = BorderStyle::Inset; break;
        case 'U': out.border_style = BorderStyle::Underline; break;
        default: break;
        }
    }
    // Takes both the base font name and the resource name; any other font keeps the default of
    // Look.
    if (parsed.font == "Times-Roman" || parsed.font == "TiRo")
        out.font = FieldFont::TimesRoman;
    else if (parsed.font == "Courier" || parsed.font == "Cour")
        out.font = FieldFont::Courier;
    return out;
}

CheckStyle check_style(const quorvant_cos::document::Document& doc, const Field& field) {
    return CheckStyle::of_widget(doc, first_widget(doc, field), field.kind);
}

// Changes only the MK and BS dictionaries. The appearance streams stay as they are, so the new
// look is drawn only when the widget is redrawn afterwards.
Result<void> patch_widget_look(quorvant_cos::document::Document& doc, ObjRef widget, const LookPatch& patch) {
    const bool colours = patch.border_colour.changes() || patch.fill_colour.changes();
    const bool border = patch.border_width.has_value() || patch.border_style.has_value();
    if (!colours && !border) return {};
    {
        const auto object = doc.get(widget.num);
        // Tested up front because patch_sub_dict treats a widget that is no dictionary as an empty
        // one.
        if (dict_of(*object) == nullptr) return std::unexpected(FormError::message_of("the widget is not a dictionary"));
    }
    if (colours) {
        auto r = patch_sub_dict(doc, widget, "MK", [&](Dict& mk) {
            apply_colour(mk, "BC", patch.border_colour);
            apply_colour(mk, "BG", patch.fill_colour);
        });
        if (!r) return r;
    }
    if (border) {
        // Reads the widget anew, so this second change builds on the MK stored just before. If it
        // fails, the new colours stay in the document.
        auto r = patch_sub_dict(doc, widget, "BS", [&](Dict& bs) {
            if (patch.border_width) bs.set("W", Object::real(*patch.border_width));
            if (patch.border_style) {
                bs.set("S", Object::name(pdf_name(*patch.border_style)));
                // A dashed border gets a dash pattern only if it has none, so an existing pattern
                // survives a switch to another style and back.
                if (*patch.border_style == BorderStyle::Dashed && bs.get("D") == nullptr)
                    bs.set("D", Object(quorvant_cos::Array{Object::integer(3)}));
            }
        });
        if (!r) return r;
    }
    return {};
}

// Changes font, size and colour inside a DA string and leaves its other tokens in place. For
// "/Helv 0 Tf 0 g" with size 12 and red, the two tokens before Tf are replaced, then "0 g" gives
// way to the three red components and rg.
std::string patch_da(std::string_view da, std::optional<double> size, const LookPatch& patch) {
    if (!patch.font && !patch.text_colour && !size) return std::string(da);
    auto tokens = tokens_of(da);
    if (patch.font || size) {
        const auto parsed = appearance::parse_da(da);
        // Tf takes a font and a size together, so whichever of the two is not being changed is
        // taken from the present string.
        const std::string font = patch.font ? std::string(resource_name(*patch.font)) : parsed.font;
        double s = size.value_or(parsed.size);
        // Written as a negated comparison so that NaN becomes 0 along with negative sizes. The
        // next line caps the size: 500 becomes 300.
        if (!(s >= 0)) s = 0;
        s = std::min(s, 300.0);
        bool placed = false;
        // Searches from the end, so the last Tf is the one changed, as that one is in force. The
        // bound stops at index 2, which keeps i - 2 inside the list; a Tf with fewer than two
        // tokens before it is not used.
        for (std::size_t i = tokens.size(); i-- > 2;) {
            if (tokens[i] != "Tf") continue;
            tokens[i - 2] = "/" + font;
            tokens[i - 1] = appearance::n(s);
            placed = true;
            break;
        }
        if (!placed) {
            tokens.push_back("/" + font);
            tokens.push_back(appearance::n(s));
            tokens.emplace_back("Tf");
        }
    }
    if (patch.text_colour) {
        const Rgb& c = *patch.text_colour;
        const std::vector<std::string> colour{appearance::n(c[0]), appearance::n(c[1]), appearance::n(c[2]), "rg"};
        bool placed = false;
        // Also searches from the end, for the last rg, g or k whose operands are complete. Other
        // colour operators are left alone.
        for (std::size_t i = tokens.size(); i-- > 0 && !placed;) {
            std::size_t operands = 0;
            if (tokens[i] == "rg") operands = 3;
            else if (tokens[i] == "g") operands = 1;
            else if (tokens[i] == "k") operands = 4;
            else continue;
            if (i < operands) continue;
            // An operator whose operands are not all numbers is passed over, and the search goes
            // on towards the start.
            bool all_numbers = true;
            for (std::size_t k = i - operands; k < i; ++k) all_numbers = all_numbers && decimal(tokens[k]).has_value();
            if (!all_numbers) continue;
            const auto first = tokens.begin() + static_cast<std::ptrdiff_t>(i - operands);
            tokens.erase(first, tokens.begin() + static_cast<std::ptrdiff_t>(i + 1));
            // The position is computed again from begin(), because the erase has invalidated
            // `first`. Operands and operator go together, so one token pair for grey may become
            // four tokens.
            tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i - operands), colour.begin(), colour.end());
            placed = true;
        }
        // Without an earlier colour the new one goes to the end, after the font.
        if (!placed) tokens.insert(tokens.end(), colour.begin(), colour.end());
    }
    // Joins with single spaces, so the original spacing of the string is not kept.
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) out += ' ';
        out += tokens[i];
    }
    return out;
}

// Builds a new DA string where patch_da edits an existing one. Negative and NaN sizes become 0 and
// the upper limit is 100 here, so 150 is written as 100.
std::string da_string(FieldFont font, const Rgb& colour, double size) {
    double s = size;
    if (!(s >= 0)) s = 0;
    s = std::min(s, 100.0);
    return fmt::format("/{} {} Tf {} {} {} rg", resource_name(font), appearance::n(s), appearance::n(colour[0]),
                       appearance::n(colour[1]), appearance::n(colour[2]));
}

Result<void> redraw_widgets(quorvant_cos::document::Document& doc, std::string_view name,
                            std::optional<std::size_t> widget) {
    // Reads the form again, so changes made just before the call, such as a new widget or colour,
    // are part of the drawing. The field must already be reachable under its name.
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    return redraw_field(doc, *found, widget);
}

namespace {

// Must name the same kinds as the text case of the switch in redraw_drawing, since appearances
// drawn in advance are used only there.
bool draws_text_appearance(FieldKind kind) {
    return kind == FieldKind::Text || kind == FieldKind::Combo || kind == FieldKind::List;
}

// Shared by both redraw_field overloads: `drawn` is null when the appearances are to be made here.
// Each widget is stored before the next is drawn, so an error leaves the earlier ones already
// redrawn.
Result<void> redraw_drawing(quorvant_cos::document::Document& doc, const Field& field,
                            std::optional<std::size_t> widget, DrawnAppearances* drawn) {
    std::size_t first = 0;
    std::size_t end = field.widgets.size();
    if (widget) {
        first = *widget;
        // An index past the end makes an empty range: index 5 with three widgets gives first = end
        // = 5, so nothing is drawn and the call succeeds.
        end = *widget < field.widgets.size() ? *widget + 1 : *widget;
    }
    bool undrawn = false;
    for (std::size_t i = first; i < end; ++i) {
        const Widget& w = field.widgets[i];
        Dict entries;
        std::optional<char32_t> missing;
        switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Combo:
        case FieldKind::List: {
            // Prepared appearances are matched by position and moved out, so `drawn` must follow
            // the order of field.widgets and can be used once. A list that is too short is filled
            // by drawing the rest here.
            auto [stream, m] = drawn && i < drawn->size()
                                   ? std::move((*drawn)[i])
                                   : appearance::field_appearance_fit(doc, field, w, field.value, true);
            // Has to come before doc.add, which takes the stream over.
            if (auto failed = appearance::embed_covering_faces(doc, stream))
                return std::unexpected(FormError::message_of(std::move(*failed)));
            missing = m;
            entries.set("N", Object(doc.add(Object(std::move(stream)))));
            break;
        }
        case FieldKind::CheckBox:
        case FieldKind::Radio:
            // A widget without a known on state gets its checked appearance under the name "Yes".
            entries = appearance::check_box_states(doc, w, field.kind, w.on_state.value_or("Yes"), field.da);
            break;
        case FieldKind::PushButton: {
            auto [stream, m] = button_appearance(doc, w, field.da);
            missing = m;
            entries.set("N", Object(doc.add(Object(std::move(stream)))));
            break;
        }
        case FieldKind::Signature: {
            // A signature field gets its frame only, without text or resources.
            const auto [content, box] = frame_only(doc, w);
            entries.set("N", Object(doc.add(Object(form_stream(box, content, Dict())))));
            break;
        }
        }
        Dict ap = values::merged_appearance(doc, w.reference, entries);
        auto stored = lift(doc.update_dict(w.reference.num, w.reference.generation, [&](Dict& d) {
            d.set("AP", Object(std::move(ap)));
            // Called for a complete drawing too, with an empty value, so the mark is brought up to
            // date with each redraw.
            quorvant_fonts::set_undrawn_mark(d, missing);
        }));
        if (!stored) return stored;
        undrawn = undrawn || missing.has_value();
    }
    // Asked once after the loop, if a character could not be drawn in at least one of the widgets
    // just redrawn.
    if (undrawn) return values::ask_viewers_to_redraw(doc);
    return {};
}

}  // namespace

Result<void> redraw_field(quorvant_cos::document::Document& doc, const Field& field,
                          std::optional<std::size_t> widget) {
    return redraw_drawing(doc, field, widget, nullptr);
}

// Does the drawing without changing the document, so it can be separated from the storing;
// redraw_field takes the result later and embeds the faces then. Kinds other than text, combo and
// list give no value.
std::optional<DrawnAppearances> draw_text_appearances(const quorvant_cos::document::Document& doc,
                                                      const Field& field) {
    if (!draws_text_appearance(field.kind)) return std::nullopt;
    DrawnAppearances out;
    out.reserve(field.widgets.size());
    for (const Widget& w : field.widgets)
        out.push_back(appearance::field_appearance_fit(doc, field, w, field.value, true));
    return out;
}

// Stores appearances made by draw_text_appearances for all widgets of the field. They must come
// from the same field with its widgets in the same order.
Result<void> redraw_field(quorvant_cos::document::Document& doc, const Field& field,
                          DrawnAppearances drawn) {
    return redraw_drawing(doc, field, std::nullopt, &drawn);
}

Result<void> set_button_icon(quorvant_cos::document::Document& doc, std::string_view name, ObjRef image,
                             std::uint32_t width, std::uint32_t height) {
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
    if (found == fields.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    if (found->kind != FieldKind::PushButton)
        return std::unexpected(FormError::message_of(fmt::format("{} is not a button or image field", name)));
    // A zero side would give the icon a box without area, and button_appearance leaves such an
    // icon out.
    const std::uint32_t w = width == 0 ? 1 : width;
    const std::uint32_t h = height == 0 ? 1 : height;
    appearance::FormBox box;
    box.width = w;
    box.height = h;
    Dict images;
    images.set("Im0", Object(image));
    Dict resources;
    resources.set("XObject", Object(std::move(images)));
    // An image fills the unit square in PDF, so the matrix stretches it to the box: 200 by 100
    // pixels fill a box of 200 by 100 units. One icon object serves all widgets of the field.
    const ObjRef icon = doc.add(Object(form_stream(box, fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", w, h),
                                                   std::move(resources))));
    for (const auto& widget : found->widgets) {
        Dict mk;
        {
            const auto object = doc.get(widget.reference.num);
            if (const Dict* wd = dict_of(*object)) mk = resolved_dict(doc, *wd, "MK");
        }
        // Set on a copy of MK that is stored directly in the widget, so a dictionary shared by
        // reference with other widgets is not changed.
        mk.set("I", Object(icon));
        // Without a layout of its own the button becomes icon only; an existing TP is kept, so a
        // caption chosen earlier stays visible.
        if (mk.get("TP") == nullptr) mk.set("TP", Object::integer(1));
        auto stored = lift(doc.update_dict(widget.reference.num, widget.reference.generation,
                                           [&](Dict& d) { d.set("MK", Object(std::move(mk))); }));
        if (!stored) return stored;
    }
    // The icon stands only in MK so far; this puts it into the appearance that is shown.
    return redraw_widgets(doc, name);
}

CheckStyle CheckStyle::of_widget(const quorvant_cos::document::Document& doc, const Dict& widget,
                                 FieldKind kind) {
    // The style used when the caption is missing, is no string, or is not one of the known
    // characters.
    CheckStyle style{kind == FieldKind::Radio ? Circle : Check};
    const Object* mk_entry = widget.get("MK");
    const auto mk = mk_entry != nullptr ? doc.resolve(*mk_entry) : nullptr;
    const Dict* mk_dict = mk ? mk->as_dict() : nullptr;
    const Object* ca_entry = mk_dict != nullptr ? mk_dict->get("CA") : nullptr;
    const auto ca = ca_entry != nullptr ? doc.resolve(*ca_entry) : nullptr;
    const auto* s = ca ? ca->as_string() : nullptr;
    if (s == nullptr) return style;
    const std::string text = s->to_text();
    // Exactly one character selects a style; an empty or longer caption keeps the default of the
    // kind.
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

// Draws the background and border of a widget and returns the box with them, so callers size
// further content by the same box. Without colours in MK the content is empty, which still makes a
// valid form.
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
        // The background comes first, since the border would otherwise be painted over.
        if (const auto bg = rgb(*mk_dict, "BG"))
            content += fmt::format("{} rg 0 0 {:.3f} {:.3f} re f\n", *bg, box.width, box.height);
        // A line is drawn half to each side of its path, so the path runs half a unit inside: in a
        // box of 100 by 20 it goes from 0.5 to 99.5 and the one-unit line ends exactly at the
        // edges.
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
    // Only a view of the characters, so `content` has to live until flate has built the stream.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    return quorvant_cos::Stream::flate(std::move(dict), bytes);
}

std::pair<quorvant_cos::Stream, std::optional<char32_t>>
button_appearance(const quorvant_cos::document::Document& doc, const Widget& widget, std::string_view field_da) {
    // The frame, the icon and the caption are appended in this order, so later parts lie over
    // earlier ones.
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
                // Only a TP of exactly 1 hides the caption, and it does so even when no icon can
                // be drawn.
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
            // Needs four numbers with the corners in order, which keeps both divisions below from
            // dividing by zero.
            if (nums.size() == 4 && nums[0] < nums[2] && nums[1] < nums[3]) {
                const double iw = nums[2] - nums[0];
                const double ih = nums[3] - nums[1];
                // Fits the icon with one unit of margin and keeps its proportions by using the
                // smaller scale. On a button of 102 by 52 an icon of 200 by 200 gets 0.5 and 0.25,
                // so 0.25; it is 50 wide and starts at x = 26, y = 1.
                const double sx = (w - 2) / iw;
                const double sy = (h - 2) / ih;
                double s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
                // A button narrower or lower than 2 units gives a negative scale, which would
                // mirror the icon; it shrinks to nothing instead.
                if (!(s >= 0)) s = 0;
                // Centres the scaled icon; the last term moves a box that does not start at 0 back
                // to the origin.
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
        // Fallback size passed to button_caption, taken from the height: 20 gives 9.6, 40 gives
        // 21.6 and is held at 14, and 8 gives 2.4 and is raised to 4.
        const double fallback = std::clamp((h - 4) * 0.6, 4.0, 14.0);
        auto c = appearance::button_caption(doc, da, *caption, w, h, fallback);
        content += c.content;
        // The caption's content selects its font by this name, so the resource must be stored
        // under the same one.
        fonts.set(c.font_name, std::move(c.font));
        undrawable = c.undrawable;
    }
    Dict resources;
    resources.set("Font", Object(std::move(fonts)));
    if (icon) resources.set("XObject", Object(std::move(xobjects)));
    return {form_stream(box, content, std::move(resources)), undrawable};
}

} // namespace quorvant_forms::author::look
