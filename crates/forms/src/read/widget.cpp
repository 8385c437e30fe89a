/*
 * Builds one Widget record for each of a field's widget references that leads to a dictionary.
 * widget_record fetches each object and holds it while record_of fills the record through small
 * readers. These take one entry, follow a reference where there is one and fall back to a plain
 * default on missing or wrong data, so a damaged entry does not cost the whole widget. The field's
 * kind, flags and default appearance are passed in rather than read again, and nothing is written
 * to the document.
 */
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvant_forms::read {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

constexpr std::int64_t kHidden = 2; // annotation flags, ISO 32000-1 §12.5.3
constexpr std::int64_t kNoView = 32;
constexpr std::int64_t kLocked = 128;
constexpr std::uint32_t kReadOnly = 1; // field flag bit 1, ISO 32000-1 §12.7.3.1

using read_detail::dict_of;
using read_detail::Resolved;

// Four numbers, each resolved, else zeros; then left, bottom, right, top. fmin and fmax take
// the other value when one is NaN.
std::array<double, 4> rect_of(const Doc& doc, const Dict& widget) {
    const Object* entry = widget.get("Rect");
    if (entry == nullptr) return {};
    const Resolved resolved(doc, *entry);
    const auto* items = resolved->as_array();
    if (items == nullptr || items->size() != 4) return {};
    std::array<double, 4> v{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Resolved item(doc, (*items)[i]);
        const auto number = item->as_f64();
        // One entry that is no number throws away the whole rectangle rather than leaving it half
        // read.
        if (!number) return {};
        v[i] = *number;
    }
    // The corners may come in either order: [100 700 50 720] becomes 50, 700, 100, 720.
    return {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]),
            std::fmax(v[1], v[3])};
}

// An integer, or a finite whole real; anything else counts as 0.
std::int64_t whole_or_zero(const Doc& doc, const Object* entry) {
    if (entry == nullptr) return 0;
    return Resolved(doc, *entry)->as_int().value_or(0);
}

bool own_read_only(const Doc& doc, const Dict& widget) {
    const Object* entry = widget.get("Ff");
    if (entry == nullptr) return false;
    const auto flags = Resolved(doc, *entry)->as_int();
    // Tested before the cast, which would wrap: 4294967297 would turn into 1 and -1 into all bits
    // set, and both would then count as read-only.
    if (!flags || *flags < 0 || *flags > std::numeric_limits<std::uint32_t>::max()) return false;
    return (static_cast<std::uint32_t>(*flags) & kReadOnly) != 0;
}

// The first key of the /AP /N state dictionary, in the dictionary's own order, that is not
// Off. A single appearance stream under /N names no states, so it gives none.
std::optional<std::string> on_state_of(const Doc& doc, const Dict& widget) {
    const Object* ap_entry = widget.get("AP");
    if (ap_entry == nullptr) return std::nullopt;
    const Resolved ap(doc, *ap_entry);
    const Dict* ap_dict = dict_of(*ap);
    if (ap_dict == nullptr) return std::nullopt;
    const Object* n_entry = ap_dict->get("N");
    if (n_entry == nullptr) return std::nullopt;
    const Resolved n(doc, *n_entry);
    const Dict* states = n->as_dict();
    if (states == nullptr) return std::nullopt;
    for (const auto& [key, value] : *states) {
        std::string text = name_text(key);
        if (text != "Off") return text;
    }
    return std::nullopt;
}

std::optional<std::string> caption_of(const Doc& doc, const Dict& widget) {
    const Object* mk_entry = widget.get("MK");
    if (mk_entry == nullptr) return std::nullopt;
    const Resolved mk(doc, *mk_entry);
    const Dict* mk_dict = dict_of(*mk);
    if (mk_dict == nullptr) return std::nullopt;
    const Object* ca = mk_dict->get("CA");
    if (ca == nullptr) return std::nullopt;
    const Resolved resolved(doc, *ca);
    if (const auto* s = resolved->as_string()) return s->to_text();
    return std::nullopt;
}

// Radio buttons are round whatever the widget says; a check box is round only with a true
// QVXfaRound, and other kinds never are.
bool round_of(const Doc& doc, FieldKind kind, const Dict& widget) {
    if (kind == FieldKind::Radio) return true;
    if (kind != FieldKind::CheckBox) return false;
    const Object* entry = widget.get("QVXfaRound");
    if (entry == nullptr) return false;
    return Resolved(doc, *entry)->as_bool().value_or(false);
}

Widget record_of(const Doc& doc, quorvant_cos::ObjRef at, quorvant_cos::ObjRef field,
                 FieldKind kind, std::uint32_t flags, std::optional<std::string_view> da,
                 const Dict& field_dict, const PageOfWidget& pages, const Dict& widget) {
    Widget w;
    w.reference = at;
    w.rect = rect_of(doc, widget);
    const std::int64_t annotation_flags = whole_or_zero(doc, widget.get("F"));
    w.locked = (annotation_flags & kLocked) != 0;
    // Either bit is enough, so an /F of 32 is reported as hidden just as 2 is, while 4 alone is
    // not.
    w.hidden = (annotation_flags & (kHidden | kNoView)) != 0;
    // The widget's own /Ff can add read-only but never lift it: flags 0 with /Ff 1 gives true, and
    // flags 1 with /Ff 0 stays true. When widget and field are one object, `flags` alone decides.
    w.read_only = (flags & kReadOnly) != 0 || (at != field && own_read_only(doc, widget));
    if (kind == FieldKind::CheckBox || kind == FieldKind::Radio)
        w.on_state = on_state_of(doc, widget);
    if (const auto as = widget.name("AS")) w.state = name_text(*as);
    w.rotation = appearance::mk_rotation(doc, widget);
    if (kind == FieldKind::PushButton) w.caption = caption_of(doc, widget);
    if (kind == FieldKind::List)
        w.list_rows = appearance::list_rows_of(doc, da.value_or(kDefaultDa), &field_dict, widget);
    w.round_shape = round_of(doc, kind, widget);
    // A widget missing from `pages` keeps the record's default page and is still listed.
    if (const auto page = pages.find(at); page != pages.end()) w.page = page->second;
    return w;
}

} // namespace

std::vector<Widget> widget_record(const Doc& doc, quorvant_cos::ObjRef field, FieldKind kind,
                                  std::uint32_t flags, std::optional<std::string_view> da,
                                  const quorvant_cos::Dict& field_dict, const PageOfWidget& pages,
                                  std::span<const quorvant_cos::ObjRef> widgets) {
    std::vector<Widget> out;
    out.reserve(widgets.size());
    for (const auto& at : widgets) {
        const auto object = doc.get(at.num);
        const Dict* widget = dict_of(*object);
        // Skipping here can make the result shorter than `widgets`, though the order is kept;
        // match records by `reference`, not by position.
        if (widget == nullptr) continue;
        out.push_back(record_of(doc, at, field, kind, flags, da, field_dict, pages, *widget));
    }
    return out;
}

} // namespace quorvant_forms::read
