// The properties of one annotation, and writing back its author, subject and icon.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvant_annot::info {
namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

bool one_of(std::string_view s, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), s) != names.end();
}

// A colour array as RGB: one (grey), three or four (CMYK) numbers, others skipped; components
// in range, clamped to 0..1.
std::optional<Rgb> fill_of(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const Array* array = value ? value->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<double> n;
    for (const Object& item : *array) {
        // Other items are dropped before counting, so three numbers and a name still read as RGB.
        if (const auto v = item.as_f64()) n.push_back(*v);
    }
    Rgb c{};
    switch (n.size()) {
    case 1:
        c = {n[0], n[0], n[0]};
        break;
    case 3:
        c = {n[0], n[1], n[2]};
        break;
    case 4:
        // Each ink is combined with black: 0, 1, 1, 0.2 gives 0.8, 0, 0.
        c = {(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
        break;
    default:
        return std::nullopt;
    }
    for (double& v : c) {
        // Checked before clamping, since clamp would let NaN through and turn an infinite value
        // into a plausible 0 or 1. One bad component rejects the whole colour.
        if (!std::isfinite(v) || std::fabs(v) >= 1e7) return std::nullopt;
        v = std::clamp(v, 0.0, 1.0);
    }
    return c;
}

// /C of exactly three numbers, as stored.
std::optional<Rgb> rgb_of(const Dict& dict) {
    const Object* value = dict.get("C");
    const Array* array = value ? value->as_array() : nullptr;
    if (array == nullptr || array->size() != 3) return std::nullopt;
    Rgb c{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = (*array)[i].as_f64();
        // Unlike fill_of, an item that is not a number rejects the colour here.
        if (!v) return std::nullopt;
        c[i] = *v;
    }
    return c;
}

// Matches the exact name; props falls back to Note when nothing matches.
std::optional<NoteIcon> icon_named(std::string_view name) {
    for (std::size_t i = 0; i < NoteIcon::kCount; ++i) {
        const NoteIcon icon(static_cast<NoteIcon::Value>(i));
        if (icon.name() == name) return icon;
    }
    return std::nullopt;
}

// Gives nullopt when the style, its width or a numeric value is missing, leaving the default to
// the caller.
std::optional<double> bs_width(const Dict& dict) {
    const Object* bs = dict.get("BS");
    const Dict* style = bs ? lookup::dict_of(*bs) : nullptr;
    const Object* w = style ? style->get("W") : nullptr;
    return w ? w->as_f64() : std::nullopt;
}

} // namespace

// A list of exclusions: a subtype not named here, even an unknown one, counts as a comment.
bool is_comment_subtype(std::string_view subtype) {
    return !one_of(subtype, {"3D", "Link", "Popup", "Movie", "Widget", "Screen", "TrapNet",
                             "RichMedia", "Watermark", "PrinterMark"});
}

// Follows objects that are themselves references until one is not. The limit of eight steps ends a
// circular chain, in which case the reference reached by then is returned.
ObjRef final_ref(const quorvant_cos::document::Document& doc, ObjRef ref) {
    for (int fetch = 0; fetch < 8; ++fetch) {
        const auto next = doc.get(ref.num)->as_ref();
        if (!next) break;
        ref = *next;
    }
    return ref;
}

// Page and index count from zero. Gives nullopt when either is out of range, or when the entry is
// not a dictionary with a subtype; other missing entries get a default or stay empty.
std::optional<Props> props(const quorvant_cos::document::Document& doc, std::uint64_t page,
                           std::uint64_t index) {
    const auto pages = lookup::page_refs(doc);
    if (!pages || page >= pages->size()) return std::nullopt;
    const auto entries = lookup::annots(doc, (*pages)[static_cast<std::size_t>(page)]);
    if (index >= entries.size()) return std::nullopt;
    const auto resolved = doc.resolve(entries[static_cast<std::size_t>(index)]);
    const Dict* d = lookup::dict_of(*resolved);
    const auto subtype_name = d ? d->name("Subtype") : std::nullopt;
    if (!subtype_name) return std::nullopt;
    const Dict& dict = *d;

    Props p;
    p.subtype = quorvant_core::utf8::lossy(*subtype_name);
    const std::string_view subtype = *subtype_name;
    const bool free_text = subtype == "FreeText";
    // In a text box /C is the background and the text colour comes from the default appearance
    // string. For other subtypes /C is the main colour and /IC the interior.
    if (free_text) {
        const auto da = appearance::parse_da(dict);
        p.color = da.color;
        p.font_size = da.size;
        p.fill = fill_of(dict, "C");
    } else {
        p.color = rgb_of(dict);
        p.fill = fill_of(dict, "IC");
    }
    p.fillable = one_of(subtype, {"FreeText", "Polygon", "Square", "Circle"});
    if (one_of(subtype, {"Ink", "Line", "Square", "Circle", "Polygon", "PolyLine"})) {
        // These shapes have a border of 1 when no width is given, while a text box with neither
        // /BS nor /Border has none.
        p.border_width = bs_width(dict).value_or(1.0);
    } else if (free_text) {
        const bool bordered = dict.get("BS") != nullptr || dict.get("Border") != nullptr;
        p.border_width = bordered ? appearance::border_width(dict) : 0.0;
    }
    // An entry that is present but not a number reads as fully opaque.
    if (const Object* ca = dict.get("CA")) p.opacity = ca->as_f64().value_or(1.0);
    p.author = text_value(doc, dict, "T").value_or("");
    p.subject = text_value(doc, dict, "Subj").value_or("");
    // Stays optional, so a missing date can be told from a text, while author and subject become
    // empty strings.
    p.modified = text_value(doc, dict, "M");
    p.line_endings = line_endings_of(dict);
    if (subtype == "Text") {
        const auto name = dict.name("Name");
        p.icon = (name ? icon_named(*name) : std::nullopt).value_or(NoteIcon::Note);
    }
    std::int64_t f = 0;
    // The flags may be stored as a reference, so they are resolved first; a non-integer counts as
    // no flags.
    if (const Object* flags = dict.get("F")) f = doc.resolve(*flags)->as_int().value_or(0);
    p.locked = (f & modify::kLocked) != 0;
    // Found by building the appearance and discarding it, so each call pays for a full drawing.
    p.redrawable = appearance::build(dict).has_value();
    return p;
}

// Absent arguments leave their entries as they are, while an empty string is written. The lock and
// icon checks come before the update, so a refused call changes nothing.
quorvant_core::Result<void, AnnotError>
set_info(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t index,
         const std::optional<std::string>& author, const std::optional<std::string>& subject,
         std::optional<NoteIcon> icon, const Meta& meta) {
    auto found = lookup::annot_ref(doc, page, index);
    if (!found) return std::unexpected(found.error());
    const ObjRef ref = found->second;
    if ((modify::flags(doc, ref) & modify::kLocked) != 0)
        return std::unexpected(AnnotError::invalid("the comment is locked"));
    // A missing subtype compares unequal and counts as not a note.
    const bool note = lookup::annot_dict(doc, ref).name("Subtype") == std::string_view("Text");
    if (icon && !note) return std::unexpected(AnnotError::invalid("only sticky notes have an icon"));

    auto written = doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
        if (author) d.set("T", Object(quorvant_cos::PdfString::text(*author)));
        if (subject) d.set("Subj", Object(quorvant_cos::PdfString::text(*subject)));
        if (icon) d.set("Name", Object::name(icon->name()));
        // Runs within the same update as the new values, even when all three are absent.
        modify::touch(d, meta);
    });
    if (!written) return std::unexpected(AnnotError(written.error()));
    // Author and subject do not cause a redraw. The redraw follows the update so that the
    // dictionary already holds the new icon name.
    if (icon) return draw::set_appearance(doc, ref);
    return {};
}

} // namespace quorvant_annot::info
