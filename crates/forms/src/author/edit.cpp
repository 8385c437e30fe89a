// Changing field properties and renaming fields.

#include "quorvant_forms/author/edit.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/actions.hpp"
#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/af/script.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/values.hpp"

#include "af/text.hpp"
#include "read/objects.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvant_forms::author::edit {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using read_detail::dict_of;
using read_detail::Resolved;

// Bit masks for the field flags entry Ff. The shift is one less than the bit number used in PDF,
// so Multiline, bit 13, is 1u << 12.
constexpr std::uint32_t kReadOnly = 1;
constexpr std::uint32_t kRequired = 2;
constexpr std::uint32_t kMultiline = 1u << 12;
constexpr std::uint32_t kPassword = 1u << 13;
constexpr std::uint32_t kFileSelect = 1u << 20;
constexpr std::uint32_t kSort = 1u << 19;
constexpr std::uint32_t kComb = 1u << 24;
// Belongs to the annotation flags in a widget's F entry, not to Ff, so it is applied to each
// widget and not to the field.
constexpr std::int64_t kLockedFlag = 128;
// The least width and height of a widget, in the units of Rect. It holds for a rectangle given by
// the caller and for one made by a quarter turn.
constexpr double kLeastSide = 4;
// A patch with a wider border is refused by set_props, while a complete look has its width clamped
// to this value.
constexpr double kMostBorder = 12;

// Turns an error of the object layer into a FormError, so that the functions here can pass one
// error type up to their callers.
Result<void> lift(quorvant_core::Result<void, quorvant_cos::CosError> r) {
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

// The writes to existing dictionaries in this code go through here. The change runs on the
// dictionary named by both number and generation, and a failure comes back as a FormError.
template <class Fn>
Result<void> update(Doc& doc, ObjRef ref, Fn&& change) {
    return lift(doc.update_dict(ref.num, ref.generation, std::forward<Fn>(change)));
}

FormError no_widget(std::string_view name, std::uint64_t index) {
    // Indexes count from 0 but the message counts from 1, so index 2 is reported as widget 3.
    return invalid(fmt::format("{} has no widget {}", name, index + 1));
}

// True for 90 and 270, false for 0 and 180. Two rotations that differ in this answer need width
// and height exchanged.
bool is_sideways(std::int64_t degrees) { return degrees % 180 != 0; }

bool is_choice(FieldKind kind) { return kind == FieldKind::Combo || kind == FieldKind::List; }

bool is_button(FieldKind kind) { return kind == FieldKind::CheckBox || kind == FieldKind::Radio; }

bool good_colour(const Rgb& c) {
    // The finite test comes first so that NaN and infinities are refused, not merely numbers
    // outside 0 to 1.
    return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; });
}

bool good_colour(const look::ColourChange& c) {
    // A colour counts only when the change sets one; for the other operations its value is not
    // looked at.
    return c.op != look::ColourChange::Op::Set || good_colour(c.colour);
}

// Brings v into 0 to most. With most 12, a width of 20 gives 12 and a width of -1 gives 0.
double clamped(double v, double most) {
    if (!(v >= 0)) return 0;  // NaN too
    return std::min(v, most);
}

Object reals(const Rgb& c) {
    // Out of range parts are clamped and not refused: 1.5 is written as 1 and -0.2 as 0. Colours
    // of a complete look come this way, while those of a patch are checked by good_colour.
    return Object(Array{Object::real(clamped(c[0], 1)), Object::real(clamped(c[1], 1)),
                        Object::real(clamped(c[2], 1))});
}

// A normalised rectangle; none when a number is not finite.
std::optional<Rect> normalised(const Rect& r) {
    if (!std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    // The corners may come in any order: {10, 50, 4, 20} becomes {4, 20, 10, 50}. Callers can then
    // take width and height as plain differences that are not negative.
    return Rect{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// A change set holding nothing but `locked` as `props` has it.
FieldProps only_locked(const FieldProps& props) {
    // Meant for comparison with the full change set: if both are equal, nothing besides the lock
    // was asked for.
    FieldProps only;
    only.locked = props.locked;
    return only;
}

// The annotation flags as a count: an integer, a whole real, else 0.
std::int64_t flags_of(const Dict& widget) {
    const Object* f = widget.get("F");
    if (f == nullptr) return 0;
    // The kind is tested as well, so that only a true integer is taken here and a real goes
    // through the stricter test below.
    if (const auto i = f->as_int(); i && f->kind() == Object::Kind::Integer) return *i;
    if (const auto d = f->as_f64()) {
        // The bound lies under 2^63, about 9.22e18, which keeps the cast defined. A real 4.0 gives
        // 4, while 4.5, NaN and infinity fall through to 0.
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::abs(*d) < 9.0e18) return static_cast<std::int64_t>(*d);
    }
    return 0;
}

// A copy of the widget's MK (resolved), or a new dictionary.
Dict mk_of(const Doc& doc, const Dict& widget) {
    // An entry that is absent or does not resolve to a dictionary gives an empty one, so callers
    // can set keys without testing first.
    if (const Object* entry = widget.get("MK")) {
        const Resolved mk(doc, *entry);
        if (const Dict* d = dict_of(*mk)) return *d;
    }
    return {};
}

// Changes the widget's MK as a direct dictionary; an emptied one is removed when `drop_empty`.
template <class Fn>
Result<void> change_mk(Doc& doc, ObjRef widget, Fn&& change, bool drop_empty = false) {
    // The dictionary is copied out, changed and then written back into the widget. Where MK was a
    // reference to a separate object, that object stays as it was and the widget gets its own
    // direct copy, so other users of the object see no change.
    Dict mk;
    {
        // The inner block ends the use of the fetched object and the pointer into it before update
        // changes the document.
        const auto object = doc.get(widget.num);
        const Dict* dict = dict_of(*object);
        if (dict == nullptr) return std::unexpected(FormError::from_cos(quorvant_cos::CosError::not_dictionary(widget)));
        mk = mk_of(doc, *dict);
    }
    change(mk);
    // The lambda moves mk into the widget, so it is good for one run only.
    return update(doc, widget, [&](Dict& d) {
        if (drop_empty && mk.empty())
            d.remove("MK");
        else
            d.set("MK", Object(std::move(mk)));
    });
}

// Builds a direct JavaScript action dictionary, ready to be stored under one of the keys of AA.
Object javascript(std::string_view script) {
    Dict action;
    action.set("S", Object::name("JavaScript"));
    // Stored as text so that other readers decode what is not ASCII (a currency sign, a field
    // name) as the same characters.
    action.set("JS", PdfString::text(script));
    return Object(std::move(action));
}

// The glyph code of a check style.
std::string_view glyph(look::CheckStyle style) {
    switch (style.value) {
    case look::CheckStyle::Check: return "4";
    case look::CheckStyle::Circle: return "l";
    case look::CheckStyle::Cross: return "8";
    case look::CheckStyle::Diamond: return "u";
    case look::CheckStyle::Square: return "n";
    case look::CheckStyle::Star: return "H";
    }
    // Reached only for a value outside the list above, and gives the same glyph as Check.
    return "4";
}

// The options sorted by their display text lower-cased, then by bytes, stably.
Array sorted_options(std::vector<std::pair<std::string, std::string>> options) {
    // Sorts pairs of lower-cased text and original index, so that each text is lowered once and
    // the options themselves stay in place.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) keys.emplace_back(af::text::lower(options[i].second), i);
    // Compares only the lowered text, so equal keys keep their input order. Shown texts Beta,
    // alpha, ALPHA give the keys beta, alpha, alpha and come out as alpha, ALPHA, Beta.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Array out;
    out.reserve(options.size());
    for (const auto& [key, i] : keys) {
        auto& [exported, shown] = options[i];
        // An option whose export value equals its shown text is written as one string, any other
        // as a pair of export value and shown text.
        if (exported == shown)
            out.push_back(PdfString::text(shown));
        else
            out.push_back(Object(Array{PdfString::text(exported), PdfString::text(shown)}));
    }
    return out;
}

Result<void> apply_widget_style_props(Doc& doc, const Field& field, std::string_view name,
                                      const FieldProps& props) {
    // A complete look replaces what was there: a colour it leaves out is removed from MK, not
    // kept. Keeping untouched parts is the work of look_patch in set_props.
    if (props.look) {
        const auto& lk = *props.look;
        for (const auto& w : field.widgets) {
            auto r = change_mk(doc, w.reference, [&](Dict& mk) {
                if (lk.border_colour)
                    mk.set("BC", reals(*lk.border_colour));
                else
                    mk.remove("BC");
                if (lk.fill_colour)
                    mk.set("BG", reals(*lk.fill_colour));
                else
                    mk.remove("BG");
            });
            if (!r) return r;
            // BS is built anew and replaces the old entry, so a dash array left from an earlier
            // dashed style goes away unless the new style is dashed too.
            Dict bs;
            bs.set("W", Object::real(clamped(lk.border_width, kMostBorder)));
            bs.set("S", Object::name(look::pdf_name(lk.border_style)));
            if (lk.border_style == look::BorderStyle::Dashed) bs.set("D", Object(Array{Object::integer(3)}));
            r = update(doc, w.reference, [&](Dict& d) { d.set("BS", Object(std::move(bs))); });
            if (!r) return r;
        }
    }
    if (props.check_style) {
        for (const auto& w : field.widgets) {
            // The style is stored as the caption CA in MK. It can't meet a push button's caption,
            // since set_props allows check_style only for check boxes and radio buttons and
            // caption only for push buttons.
            auto r = change_mk(doc, w.reference,
                               [&](Dict& mk) { mk.set("CA", PdfString::text(glyph(*props.check_style))); });
            if (!r) return r;
        }
    }
    if (props.rect) {
        const auto& [index, wanted] = *props.rect;
        // An index equal to the number of widgets is already too large, as indexes start at 0.
        if (index >= field.widgets.size()) return std::unexpected(no_widget(name, index));
        const auto r = normalised(wanted);
        // Measured after normalising, so corners in reverse order are accepted. {10, 10, 13, 40}
        // is refused because its width is 3, below the least side of 4.
        if (!r || (*r)[2] - (*r)[0] < kLeastSide || (*r)[3] - (*r)[1] < kLeastSide)
            return std::unexpected(invalid("the field is too small"));
        auto written = update(doc, field.widgets[index].reference, [&](Dict& d) {
            d.set("Rect", Object(Array{Object::real((*r)[0]), Object::real((*r)[1]), Object::real((*r)[2]),
                                       Object::real((*r)[3])}));
        });
        if (!written) return written;
    }
    return {};
}

// Whether the change set equals one holding only its caption.
bool caption_only(const FieldProps& props) {
    FieldProps only;
    only.caption = props.caption;
    // The test for a caption is needed because an empty change set would also equal its own
    // reduced copy.
    return props.caption.has_value() && props == only;
}

// Runs after the style and script steps. It indexes the widgets for rotation and caption without a
// test of its own, so the caller must have checked both indexes, as set_props does.
Result<void> apply_late_widget_props(Doc& doc, const Field& field, const FieldProps& props,
                                     std::string_view da, const std::optional<Rect>& swapped) {
    if (props.look) {
        for (const auto& w : field.widgets) {
            // When the widget and the field are one object, its DA was already written with the
            // field dictionary.
            if (w.reference == field.reference) continue;
            auto r = update(doc, w.reference, [&](Dict& d) {
                // Only a widget with its own DA gets the new one. Without this step its own entry
                // would keep the old font and colour in spite of the new look; a widget with no
                // entry is left without one.
                if (d.get("DA") != nullptr) d.set("DA", Object::string(std::string(da)));
            });
            if (!r) return r;
        }
    }
    if (props.rotation) {
        const auto& [index, degrees] = *props.rotation;
        const ObjRef widget = field.widgets[index].reference;
        // Set only when the turn changes between upright and sideways and the caller gave no
        // rectangle.
        if (swapped) {
            auto r = update(doc, widget, [&](Dict& d) {
                d.set("Rect", Object(Array{Object::real((*swapped)[0]), Object::real((*swapped)[1]),
                                           Object::real((*swapped)[2]), Object::real((*swapped)[3])}));
            });
            if (!r) return r;
        }
        auto r = change_mk(
            doc, widget,
            [&](Dict& mk) {
                // No rotation is stored as no R entry. The last argument then also removes an MK
                // that held nothing but R.
                if (degrees != 0)
                    mk.set("R", Object::integer(degrees));
                else
                    mk.remove("R");
            },
            true);
        if (!r) return r;
    }
    if (props.caption) {
        const auto& [index, text] = *props.caption;
        auto r = change_mk(doc, field.widgets[index].reference, [&](Dict& mk) { mk.set("CA", PdfString::text(text)); });
        if (!r) return r;
    }
    return {};
}

Result<void> write_scripts(Doc& doc, const Field& field, const FieldProps& props) {
    // Fields of other kinds pass through set_props untouched here, because the kind is tested only
    // when a script change was asked for.
    if (!props.format && !props.validate && !props.calculate) return {};
    if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo)
        return std::unexpected(invalid("only text fields and drop-down lists have format, validate and calculate scripts"));
    // Starts from a copy of the present actions, so that keys other than those changed below
    // survive. The result is written back as a direct dictionary, and an empty one removes AA.
    Dict aa;
    {
        const auto object = doc.get(field.reference.num);
        const Dict* dict = dict_of(*object);
        if (dict == nullptr) return std::unexpected(FormError::from_cos(quorvant_cos::CosError::not_dictionary(field.reference)));
        if (const Object* entry = dict->get("AA")) {
            const Resolved resolved(doc, *entry);
            if (const Dict* d = dict_of(*resolved)) aa = *d;
        }
    }
    if (props.format) {
        // F and K belong together and are both cleared first, so a format that yields no scripts
        // leaves neither behind. K is set whenever there are scripts, F only when its text is not
        // empty.
        aa.remove("F");
        aa.remove("K");
        if (const auto scripts = af::script::format_js(*props.format)) {
            if (!scripts->first.empty()) aa.set("F", javascript(scripts->first));
            aa.set("K", javascript(scripts->second));
        }
    }
    if (props.validate) {
        aa.remove("V");
        if (const auto script = af::script::validate_js(*props.validate)) aa.set("V", javascript(*script));
    }
    if (props.calculate) {
        aa.remove("C");
        if (const auto script = af::script::calculate_js(*props.calculate)) aa.set("C", javascript(*script));
        // The calculation order must follow the script: a calculation of None asks for the field
        // to be unlisted, any other for it to be listed.
        const bool listed = !std::holds_alternative<af::Calculate::None>(*props.calculate);
        auto kept = calc_order::keep_listed(doc, field.reference, listed);
        if (!kept) return kept;
    }
    return update(doc, field.reference, [&](Dict& d) {
        if (aa.empty())
            d.remove("AA");
        else
            d.set("AA", Object(std::move(aa)));
    });
}

// The script text of a calculate action's /JS: a string's text, or a stream's bytes when they
// decode strictly within the budget and are UTF-8.
std::optional<std::string> calculation_script(const Doc& doc, const Object& js,
                                              quorvant_cos::budget::DecodeBudget& budget) {
    const Resolved body(doc, js);
    if (const auto* s = body->as_string()) return s->to_text();
    if (const auto* stream = body->as_stream()) {
        // SIZE_MAX sets no separate limit for this stream. What bounds the decoding is the budget,
        // which the caller shares among all fields.
        auto bytes = budget.charge(*stream, SIZE_MAX, &quorvant_cos::Stream::decoded_strict_within_counted);
        if (!bytes) return std::nullopt;
        std::string text(bytes->begin(), bytes->end());
        if (!quorvant_core::utf8::is_valid(text)) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

} // namespace

// Exchanges width and height about the same centre. {100, 200, 180, 220} has centre 140, 210 and
// size 80 by 20, and gives {130, 170, 150, 250}. None is returned for numbers that are not finite
// or a side under the least length.
std::optional<Rect> swapped_around_center(const Rect& rect) {
    const auto r = normalised(rect);
    if (!r) return std::nullopt;
    const double cx = ((*r)[0] + (*r)[2]) / 2;
    const double cy = ((*r)[1] + (*r)[3]) / 2;
    const double w = (*r)[2] - (*r)[0];
    const double h = (*r)[3] - (*r)[1];
    const Rect out{cx - h / 2, cy - w / 2, cx + h / 2, cy + w / 2};
    // Finite input can still overflow in the sums and differences above, so the result is tested
    // again.
    if (!std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    if (!(out[2] - out[0] >= kLeastSide) || !(out[3] - out[1] >= kLeastSide)) return std::nullopt;
    return out;
}

// Applies a change set to the field called name and returns its full name afterwards, which
// differs from the argument if the field was renamed. The numbered steps depend on their order:
// later ones use values worked out earlier, and the redraw comes after the dictionaries are
// written.
Result<std::string> set_props(Doc& doc, std::string_view name, const FieldProps& props) {
    // 1-2: the numbers of the change set.
    if (props.font_size && !(std::isfinite(*props.font_size) && *props.font_size >= 0))
        return std::unexpected(invalid("font size must be a finite, non-negative number"));
    if (props.look_patch) {
        const auto& patch = *props.look_patch;
        // Both would decide the same entries, one by replacing them and one by adjusting them, so
        // only one may be given.
        if (props.look) return std::unexpected(invalid("give an appearance patch or a complete look, not both"));
        if (!good_colour(patch.border_colour) || !good_colour(patch.fill_colour) ||
            (patch.text_colour && !good_colour(*patch.text_colour)))
            return std::unexpected(invalid("appearance colours must be finite RGB values between 0 and 1"));
        if (patch.border_width &&
            !(std::isfinite(*patch.border_width) && *patch.border_width >= 0 && *patch.border_width <= kMostBorder))
            return std::unexpected(invalid("border width must be between 0 and 12 points"));
    }

    // 3: the field, as read before any change.
    const auto all = read::fields_with_adopted(doc).fields;
    const auto found = std::find_if(all.begin(), all.end(), [&](const Field& f) { return f.name == name; });
    if (found == all.end()) return std::unexpected(FormError::no_such_field(std::string(name)));
    // A copy of the state before any change. Later steps take the old flags, DA, options and
    // widget references from it, and field.name stays the old name even after a rename.
    Field field = *found;

    // 4-5: widget indexes, rotation.
    if (props.caption) {
        if (field.kind != FieldKind::PushButton) return std::unexpected(invalid("only push buttons have a caption"));
        if (props.caption->first >= field.widgets.size()) return std::unexpected(no_widget(name, props.caption->first));
    }
    std::optional<Rect> swapped;
    if (props.rotation) {
        const auto& [index, degrees] = *props.rotation;
        if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
            return std::unexpected(invalid("rotation must be 0, 90, 180 or 270 degrees"));
        if (index >= field.widgets.size()) return std::unexpected(no_widget(name, index));
        const auto& widget = field.widgets[index];
        // From 0 to 90 the rectangle is swapped, from 0 to 180 or 90 to 270 it is kept. A
        // rectangle given by the caller is taken as already fitting the new rotation. The swap is
        // only computed here, so that a field too small for it is refused early, and is written in
        // a late step.
        if (!props.rect && is_sideways(widget.rotation) != is_sideways(degrees)) {
            swapped = swapped_around_center(widget.rect);
            if (!swapped) return std::unexpected(invalid("the field is too small"));
        }
    }

    // 6-7: the lock.
    const bool locked = std::any_of(field.widgets.begin(), field.widgets.end(), [](const Widget& w) { return w.locked; });
    const bool just_lock = props == only_locked(props);
    // On a locked field, a change that doesn't also set locked to false is refused, unless it
    // concerns the lock alone. Unlocking and editing in one call is allowed; asking for locked
    // true together with a new tooltip is not.
    if (locked && props.locked != std::optional<bool>(false) && !just_lock)
        return std::unexpected(invalid(fmt::format("{} is locked: unlock it first", name)));
    if (props.locked) {
        for (const auto& w : field.widgets) {
            auto r = update(doc, w.reference, [&](Dict& d) {
                // Only the lock bit changes: flags 4 become 132 when locked, and 132 becomes 4
                // again when unlocked.
                const std::int64_t f = (flags_of(d) & ~kLockedFlag) | (*props.locked ? kLockedFlag : 0);
                d.set("F", Object::integer(f));
            });
            if (!r) return std::unexpected(std::move(r).error());
        }
        // The lock has no effect on the drawing, so none of the later steps is needed.
        if (just_lock) return std::string(name);
    }

    // 8-9: actions, then the name.
    if (props.actions) {
        // Looks the field up by its old name and therefore has to come before the rename.
        auto r = actions::set_field_actions(doc, name, *props.actions);
        if (!r) return std::unexpected(std::move(r).error());
    }
    std::string now(name);
    if (props.name) {
        // The list read before the changes serves to find name clashes and to update calculations
        // that use the old name.
        auto renamed = rename_field(doc, field, all, *props.name);
        if (!renamed) return renamed;
        now = std::move(*renamed);
    }

    // 10: the default appearance.
    const std::string da = [&] {
        if (props.look) {
            // A look without a font size keeps the size in the field's present DA.
            const double size = props.font_size.value_or(appearance::parse_da(field.da).size);
            return look::da_string(props.look->font, props.look->text_colour, size);
        }
        // A patch starts from the present DA. If only the font size is given, an empty patch is
        // used and just the size is passed as a change.
        return look::patch_da(field.da, props.font_size, props.look_patch.value_or(look::LookPatch{}));
    }();
    const bool patch_font = props.look_patch && props.look_patch->font.has_value();
    // Wider than patch_font: a new text colour also needs a new DA, but only a font or a complete
    // look leads to ensure_form below.
    const bool patch_text = props.look_patch && (props.look_patch->font || props.look_patch->text_colour);
    if (props.look || patch_font) {
        auto form = tree::ensure_form(doc);
        if (!form) return std::unexpected(std::move(form).error());
    }

    // 11-12: the field flags and the further checks.
    std::uint32_t flags = field.flags;
    // Sets or clears the bits of one mask and leaves the others: with flags 2, turning on mask 1
    // gives 3, and turning off mask 2 then gives 1.
    const auto turn = [&](std::uint32_t mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); };
    if (props.read_only) turn(kReadOnly, *props.read_only);
    if (props.required) turn(kRequired, *props.required);
    if (props.multiline && field.kind == FieldKind::Text) turn(kMultiline, *props.multiline);
    // Applied after the named switches, so an entry here wins where both touch the same bit.
    for (const auto& [mask, on] : props.flag_changes) turn(mask, on);
    if (field.kind == FieldKind::Text && (flags & kComb) != 0) {
        // max_len has two layers: not given means the field's present limit counts, given but
        // empty means the limit is being removed. A comb field whose limit is removed in the same
        // call is therefore refused.
        const std::optional<std::uint64_t> limit =
            props.max_len ? *props.max_len
                          : (field.max_len ? std::optional<std::uint64_t>(*field.max_len) : std::nullopt);
        if (!limit || *limit == 0) return std::unexpected(invalid("a comb of characters needs a character limit"));
        // A comb excludes these three flags, so they are cleared even when this same change set
        // turned them on.
        flags &= ~(kMultiline | kPassword | kFileSelect);
    }
    if (props.alignment && *props.alignment > 2)
        return std::unexpected(invalid("alignment is 0 (left), 1 (centre) or 2 (right)"));
    // For other kinds of field an empty list of options is not refused here.
    if (props.options && props.options->empty() && is_choice(field.kind))
        return std::unexpected(invalid("a list needs at least one option"));
    if (props.check_style && !is_button(field.kind))
        return std::unexpected(invalid("only check boxes and radio buttons have a check style"));

    // 13: the field dictionary.
    auto written = update(doc, field.reference, [&](Dict& d) {
        // Written on every call that gets this far, even when no flag was changed.
        d.set("Ff", Object::integer(flags));
        if (props.tooltip) {
            if (props.tooltip->empty())
                d.remove("TU");
            else
                d.set("TU", PdfString::text(*props.tooltip));
        }
        if (props.max_len) {
            if (*props.max_len) {
                // The count is unsigned but PDF integers are signed here, so larger values are cut
                // to the greatest signed one before the cast.
                const auto count = std::min<std::uint64_t>(**props.max_len, INT64_MAX);
                d.set("MaxLen", Object::integer(static_cast<std::int64_t>(count)));
            } else {
                d.remove("MaxLen");
            }
        }
        if (props.options) {
            Array opt;
            opt.reserve(props.options->size());
            // New options are plain strings, so each one is both the export value and the shown
            // text.
            for (const auto& o : *props.options) opt.push_back(PdfString::text(o));
            d.set("Opt", Object(std::move(opt)));
        }
        // Replaces the list written just above when the field sorts its options. Turning on
        // sorting without giving options sorts the present ones and keeps their export values.
        if ((flags & kSort) != 0 && is_choice(field.kind)) {
            std::vector<std::pair<std::string, std::string>> pairs;
            if (props.options)
                for (const auto& o : *props.options) pairs.emplace_back(o, o);
            else
                pairs = field.options;
            d.set("Opt", Object(sorted_options(std::move(pairs))));
        }
        if (props.alignment) d.set("Q", Object::integer(static_cast<std::int64_t>(*props.alignment)));
        if (props.default_value) {
            // An empty inner value removes the default. Buttons store it as a name, since their
            // states are names; other kinds store text.
            if (!*props.default_value)
                d.remove("DV");
            else if (is_button(field.kind))
                d.set("DV", Object::name(name_bytes(**props.default_value)));
            else
                d.set("DV", PdfString::text(**props.default_value));
        }
        // Written only when something in it was asked to change; otherwise the field keeps its
        // present entry, or its lack of one.
        if (props.font_size || props.look || patch_text) d.set("DA", Object::string(da));
    });
    if (!written) return std::unexpected(std::move(written).error());

    // 14: the widgets' looks by patch.
    if (props.look_patch || (!props.look && props.font_size)) {
        const auto patch = props.look_patch.value_or(look::LookPatch{});
        const bool da_changes = patch.font || patch.text_colour || props.font_size;
        for (const auto& w : field.widgets) {
            auto r = look::patch_widget_look(doc, w.reference, patch);
            if (!r) return std::unexpected(std::move(r).error());
            // A widget that is the field object itself already has the new DA from the step
            // before.
            if (w.reference == field.reference || !da_changes) continue;
            std::optional<std::string> own;
            {
                const auto object = doc.get(w.reference.num);
                const Dict* d = dict_of(*object);
                const Object* entry = d != nullptr ? d->get("DA") : nullptr;
                if (const auto* s = entry != nullptr ? entry->as_string() : nullptr) own = s->bytes;
            }
            // A widget without its own DA gets none.
            if (!own) continue;
            // The patch is applied to the widget's own DA, not to the field's, so whatever the
            // patch leaves open stays as that widget had it. A complete look instead overwrites it
            // with the field's string.
            r = update(doc, w.reference,
                       [&](Dict& d) { d.set("DA", Object::string(look::patch_da(*own, props.font_size, patch))); });
            if (!r) return std::unexpected(std::move(r).error());
        }
    }

    // 15-17: widget style and geometry, scripts, late widget properties.
    if (auto r = apply_widget_style_props(doc, field, name, props); !r) return std::unexpected(std::move(r).error());
    if (auto r = write_scripts(doc, field, props); !r) return std::unexpected(std::move(r).error());
    if (auto r = apply_late_widget_props(doc, field, props, da, swapped); !r)
        return std::unexpected(std::move(r).error());

    // 18-19: redraw, recalculate.
    const auto only = caption_only(props) ? std::optional<std::size_t>(props.caption->first) : std::nullopt;
    // Needs the new name, as the old one no longer finds the field after a rename. A change of
    // caption alone redraws just that one widget; anything else redraws them all.
    if (auto r = look::redraw_widgets(doc, now, only); !r) return std::unexpected(std::move(r).error());
    // Only a changed calculation leads to this pass, which runs after the new script and the
    // calculation order are in place.
    if (props.calculate) {
        scripting::NoScripts none;
        if (auto r = values::recalculate_with(doc, none); !r) return std::unexpected(std::move(r).error());
    }
    return now;
}

// Renames in place or moves the field in the tree, depending on the wanted name. For a field a.b,
// both c and a.c rename it to a.c in place, while x.c moves it under x. The returned name is the
// full one.
Result<std::string> rename_field(Doc& doc, const Field& field, std::span<const Field> fields,
                                 std::string_view wanted) {
    const std::string_view trimmed = af::text::trim(wanted);
    const std::string& current = field.name;
    if (trimmed == current) return current;
    const auto last_dot = [](std::string_view s) { return s.rfind('.'); };
    const auto current_dot = last_dot(current);
    std::string_view used = trimmed;
    // The same dot position and the same text before it mean the same parent, so only the last
    // part is new. A name without a dot also keeps the parent.
    if (const auto dot = last_dot(trimmed); dot != std::string_view::npos && current_dot == dot &&
                                           trimmed.substr(0, dot) == std::string_view(current).substr(0, dot))
        used = trimmed.substr(dot + 1);
    // Catches a blank name and also one such as a. for the field a.b, where nothing is left after
    // the shared parent.
    if (used.empty()) return std::unexpected(invalid("field names can't be empty"));

    const auto clashes = [&](std::string_view full) -> std::optional<std::string> {
        for (const auto& other : fields) {
            // The field must not clash with its own old name, so it is skipped by reference and
            // not by name.
            if (other.reference == field.reference) continue;
            if (auto why = tree::clash(full, other.name)) return why;
        }
        return std::nullopt;
    };

    std::string renamed;
    if (used.find('.') != std::string_view::npos) {
        auto parts = tree::name_parts(used);
        if (!parts) return std::unexpected(std::move(parts).error());
        if (auto why = clashes(used)) return std::unexpected(invalid(*why));
        auto form = tree::ensure_form(doc);
        if (!form) return std::unexpected(std::move(form).error());
        // Read while the field still hangs under its old parent, since the move cuts it off from
        // what it inherits there.
        const Dict inherited = tree::inherited(doc, field.reference);
        // The new place is checked before the field is touched, so a refused place leaves it where
        // it was.
        if (auto r = tree::check_place(doc, *form, field.reference, *parts, inherited); !r)
            return std::unexpected(std::move(r).error());
        // The inherited entries are made the field's own before detach; afterwards the old parent
        // could no longer supply them. Attach comes last and puts the field under the path in
        // parts.
        if (auto r = tree::own_inherited(doc, field.reference, inherited); !r) return std::unexpected(std::move(r).error());
        if (auto r = tree::detach(doc, field.reference); !r) return std::unexpected(std::move(r).error());
        if (auto r = tree::attach(doc, *form, field.reference, *parts); !r) return std::unexpected(std::move(r).error());
        renamed = std::string(used);
    } else {
        // Keeps the parent path with its dot: for a.b and c, the first two characters a. are
        // joined with c.
        renamed = current_dot == std::string::npos ? std::string(used)
                                                   : current.substr(0, current_dot + 1) + std::string(used);
        if (auto why = clashes(renamed)) return std::unexpected(invalid(*why));
        auto form = tree::ensure_form(doc);
        if (!form) return std::unexpected(std::move(form).error());
        std::optional<ObjRef> parent;
        {
            const auto object = doc.get(field.reference.num);
            if (const Dict* d = dict_of(*object)) parent = d->reference("Parent");
            // A parent that doesn't lead to a dictionary is treated as none, and the search below
            // then runs without one.
            if (parent && dict_of(*doc.get(parent->num)) == nullptr) parent.reset();
        }
        // Looks in the tree itself, as the check above covers only the fields in the list. Finding
        // this very field is no clash.
        if (const auto node = tree::child_named(doc, *form, parent, used); node && *node != field.reference)
            return std::unexpected(invalid(fmt::format("a field named {} already exists", quoted_name(renamed))));
        if (auto r = update(doc, field.reference, [&](Dict& d) { d.set("T", PdfString::text(used)); }); !r)
            return std::unexpected(std::move(r).error());
    }

    // If another field shares the old name, calculations that use it still have a field to refer
    // to, so they are left alone.
    const auto holders = std::count_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == current; });
    if (holders == 1) {
        if (auto r = rename_in_calculations(doc, fields, current, renamed); !r) return std::unexpected(std::move(r).error());
    }
    return renamed;
}

// Visits the calculate action of each field, lets af::calc rewrite the old name in the script, and
// writes back only what was rewritten. Fields without such an action, or with one that can't be
// read, are skipped without an error.
Result<void> rename_in_calculations(Doc& doc, std::span<const Field> fields, std::string_view old_name,
                                    std::string_view new_name) {
    // One allowance for the whole rename: a form of many fields cannot make it decode more.
    quorvant_cos::budget::DecodeBudget budget;
    budget.limit = kScriptBudget;
    budget.remaining = kScriptBudget;
    for (const auto& field : fields) {
        // Remembers which object the actions came from, so that they are written back to the same
        // one.
        ObjRef holder = field.reference;
        Dict aa;
        {
            const auto object = doc.get(holder.num);
            const Dict* dict = dict_of(*object);
            const Object* entry = dict != nullptr ? dict->get("AA") : nullptr;
            // With a single widget the actions may sit on the widget instead of the field. With
            // several widgets, a field without its own AA is skipped.
            if (entry == nullptr && field.widgets.size() == 1) {
                holder = field.widgets[0].reference;
                const auto widget = doc.get(holder.num);
                const Dict* w = dict_of(*widget);
                const Object* e = w != nullptr ? w->get("AA") : nullptr;
                if (e == nullptr) continue;
                const Resolved r(doc, *e);
                const Dict* d = dict_of(*r);
                if (d == nullptr) continue;
                aa = *d;
            } else if (entry != nullptr) {
                const Resolved r(doc, *entry);
                const Dict* d = dict_of(*r);
                if (d == nullptr) continue;
                aa = *d;
            } else {
                continue;
            }
        }
        const Object* c = aa.get("C");
        if (c == nullptr) continue;
        Dict action;
        {
            const Resolved r(doc, *c);
            const Dict* d = dict_of(*r);
            if (d == nullptr) continue;
            action = *d;
        }
        const Object* js = action.get("JS");
        if (js == nullptr) continue;
        const auto script = calculation_script(doc, *js, budget);
        // A script that can't be decoded within the budget or isn't valid UTF-8 stays as it is,
        // and the loop goes on with the next field.
        if (!script) continue;
        auto rewritten = af::calc::rename_in_calculation(*script, old_name, new_name);
        if (!rewritten) continue;
        // The script is written back as a text string even if it was a stream before. The action
        // and AA likewise become direct dictionaries in the holder, with their other entries kept
        // from the copies.
        action.set("JS", PdfString::text(*rewritten));
        aa.set("C", Object(std::move(action)));
        if (auto r = update(doc, holder, [&](Dict& d) { d.set("AA", Object(std::move(aa))); }); !r) return r;
    }
    return {};
}

} // namespace quorvant_forms::author::edit
