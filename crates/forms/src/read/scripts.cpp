// The scripts a field runs, parsed into its standard settings, and what a push button does.

#include "quorvant_forms/af/script.hpp"
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

#include "quorvant_core/utf8.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_forms::read {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::budget::DecodeBudget;

using read_detail::dict_of;
using read_detail::Resolved;

// At most this many nodes are climbed from a /Hide target to its root.
constexpr std::size_t kMaxClimb = 65;
// At most this many entries of a layer-state array are read.
constexpr std::size_t kMaxStates = 1024;

// A missing entry and a direct null are treated alike, and a null `dict` gives null, so callers
// can pass the result of dict_of unchecked. A reference to a null object still counts as present.
const Object* present(const Dict* dict, std::string_view key) {
    if (dict == nullptr) return nullptr;
    const Object* value = dict->get(key);
    return value != nullptr && !value->is_null() ? value : nullptr;
}

// The dictionary's /A as written, else its resolved /AA's /U.
const Object* press_action(const Doc& doc, const Dict& dict, std::optional<Resolved>& aa_holder) {
    // /A is not resolved here, so it wins over /AA even if it later proves to name no usable
    // action.
    if (const Object* a = present(&dict, "A")) return a;
    const Object* aa = present(&dict, "AA");
    if (aa == nullptr) return nullptr;
    // The caller owns the holder, because the pointer returned below may lie inside the object
    // fetched here.
    aa_holder.emplace(doc, *aa);
    return present(dict_of(**aa_holder), "U");
}

std::optional<std::string> text_entry(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    if (value == nullptr) return std::nullopt;
    return text_of(*Resolved(doc, *value));
}

std::optional<std::uint64_t> page_index(std::span<const ObjRef> pages, ObjRef ref) {
    const auto it = std::find(pages.begin(), pages.end(), ref);
    if (it == pages.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - pages.begin());
}

// Chooses by /S and reads that type's own entries. URI, GoTo, Named and JavaScript give nullopt
// when their main entry is missing or unusable, while Hide, ResetForm, SubmitForm and SetOCGState
// still return an action with whatever could be read. /Next is not followed.
std::optional<af::ButtonAction> action_of(const Doc& doc, const Dict& action,
                                          std::span<const ObjRef> pages, DecodeBudget& budget) {
    const auto type = action.name("S");
    if (!type) return std::nullopt;
    using BA = af::ButtonAction;
    if (*type == "URI") {
        auto uri = text_entry(doc, action, "URI");
        if (!uri) return std::nullopt;
        return BA::Uri{std::move(*uri)};
    }
    if (*type == "Hide") {
        BA::Hide hide;
        if (const Object* t = action.get("T")) {
            // `targets` only tells an array from a single target. A single one is named from `*t`
            // as written, because target_name needs the reference itself to climb /Parent.
            const Resolved targets(doc, *t);
            if (const auto* items = targets->as_array()) {
                hide.fields = hide_names(*items, [&doc](const Object& entry) {
                    return target_name(doc, entry);
                });
            } else if (auto name = target_name(doc, *t)) {
                hide.fields.push_back(std::move(*name));
            }
        }
        // Only an explicit false turns hiding off; a value that is not a boolean still hides.
        if (const Object* h = action.get("H"))
            hide.hide = Resolved(doc, *h)->as_bool() != std::optional<bool>(false);
        return hide;
    }
    if (*type == "GoTo") {
        const Object* d = action.get("D");
        if (d == nullptr) return std::nullopt;
        const Resolved dest(doc, *d);
        // Only an array with a page reference first is followed: [12 0 R /Fit] gives 3 when 12 0 R
        // is the fourth entry of `pages`. A destination given as a name or string gives nullopt.
        const auto* items = dest->as_array();
        if (items == nullptr || items->empty()) return std::nullopt;
        const auto ref = (*items)[0].as_ref();
        if (!ref) return std::nullopt;
        const auto index = page_index(pages, *ref);
        if (!index || *index > UINT32_MAX) return std::nullopt;
        return BA::GoToPage{static_cast<std::uint32_t>(*index)};
    }
    if (*type == "Named") {
        const auto name = action.name("N");
        if (!name) return std::nullopt;
        return BA::Named{quorvant_core::utf8::lossy(*name)};
    }
    if (*type == "ResetForm") {
        BA::ResetForm reset;
        if (const Object* f = action.get("Fields")) {
            const Resolved fields(doc, *f);
            if (const auto* items = fields->as_array()) reset.fields = reset_names(doc, *items);
        }
        // Only the lowest bit of /Flags is read: 3 sets `exclude`, 2 leaves it false, and a value
        // that is no integer counts as 0.
        if (const Object* flags = action.get("Flags"))
            reset.exclude = (Resolved(doc, *flags)->as_int().value_or(0) & 1) != 0;
        return reset;
    }
    if (*type == "JavaScript") {
        auto js = script(doc, Object(action), budget);
        if (!js) return std::nullopt;
        return af::button_script(*js);
    }
    if (*type == "SubmitForm") {
        BA::SubmitForm submit;
        if (const Object* f = action.get("F")) {
            // /F may be a file specification dictionary, whose own /F holds the address, or plain
            // text. If neither yields text, the action is still returned, with an empty url.
            const Resolved spec(doc, *f);
            if (const Dict* file = spec->as_dict())
                submit.url = text_entry(doc, *file, "F").value_or("");
            else
                submit.url = text_of(*spec).value_or("");
        }
        return submit;
    }
    if (*type == "SetOCGState") {
        BA::SetLayers layers;
        if (const Object* s = action.get("State")) {
            const Resolved states(doc, *s);
            if (const auto* items = states->as_array()) {
                // The operator last named, applied to the references after it. [/ON 5 0 R 6 0 R
                // /OFF 7 0 R] yields On for 5 and 6, then Off for 7. References before the first
                // name, or after an unknown one, are dropped.
                std::optional<af::LayerOp> op;
                const std::size_t n = std::min(items->size(), kMaxStates);
                for (std::size_t i = 0; i < n; ++i) {
                    const Object& entry = (*items)[i];
                    if (const auto name = entry.as_name()) {
                        if (*name == "ON")
                            op = af::LayerOp::On;
                        else if (*name == "OFF")
                            op = af::LayerOp::Off;
                        else if (*name == "Toggle")
                            op = af::LayerOp::Toggle;
                        else
                            op.reset();
                    } else if (const auto ref = entry.as_ref()) {
                        if (op) layers.ops.emplace_back(*op, *ref);
                    }
                }
            }
        }
        if (const Object* p = action.get("PreserveRB"))
            layers.preserve_rb = Resolved(doc, *p)->as_bool() != std::optional<bool>(false);
        return layers;
    }
    return std::nullopt;
}

} // namespace

// `action` may be direct or a reference. A string body is returned without touching the budget; a
// stream body is decoded against it, and a refused charge gives nullopt just as a missing /JS
// does, so callers cannot tell the two apart.
std::optional<std::string> script(const Doc& doc, const Object& action, DecodeBudget& budget) {
    const Resolved resolved(doc, action);
    const Dict* dict = dict_of(*resolved);
    if (dict == nullptr) return std::nullopt;
    const Object* js = dict->get("JS");
    if (js == nullptr) return std::nullopt;
    const Resolved body(doc, *js);
    if (const auto* s = body->as_string()) return s->to_text();
    if (const auto* stream = body->as_stream()) {
        auto bytes = budget.charge(*stream, SIZE_MAX, &quorvant_cos::Stream::decoded_within_counted);
        if (!bytes) return std::nullopt;
        return quorvant_core::utf8::lossy(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    return std::nullopt;
}

// Reads the four field events from a single /AA. The field's own comes first; a widget's is used
// only when the field has no usable one and there is exactly one widget. All four scripts share
// `budget`, so the order F, K, V, C decides which are served first when it runs short.
af::Actions actions_of(const Doc& doc, const Dict& field, std::span<const ObjRef> widgets,
                       DecodeBudget& budget) {
    std::optional<Resolved> aa_holder;
    const Dict* aa = nullptr;
    if (const Object* entry = field.get("AA")) {
        aa_holder.emplace(doc, *entry);
        aa = dict_of(**aa_holder);
    }
    // Declared outside the branch because `aa` may point into the widget it holds.
    quorvant_cos::document::ObjectPtr widget_holder;
    if (aa == nullptr && widgets.size() == 1) {
        widget_holder = doc.get(widgets[0].num);
        if (const Dict* widget = dict_of(*widget_holder)) {
            if (const Object* entry = widget->get("AA")) {
                aa_holder.emplace(doc, *entry);
                aa = dict_of(**aa_holder);
            }
        }
    }
    if (aa == nullptr) return {};
    const auto script_of = [&](std::string_view key) -> std::optional<std::string> {
        const Object* entry = aa->get(key);
        if (entry == nullptr) return std::nullopt;
        return script(doc, *entry, budget);
    };
    const auto format = script_of("F");
    // A standard format carries its own keystroke companion, which is never decoded.
    const bool format_known = format && af::script::parse_format(*format).has_value();
    const auto keystroke = format_known ? std::nullopt : script_of("K");
    const auto validate = script_of("V");
    const auto calculate = script_of("C");
    const auto view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
        if (!s) return std::nullopt;
        return std::string_view(*s);
    };
    return af::script::read_actions(view(format), view(keystroke), view(validate),
                                    view(calculate));
}

// The first action found wins: the field's /A or /AA /U, then each widget's in order. If action_of
// cannot use it, the result is nullopt and later widgets are not tried. A true QVXfaImage comes
// before all of them.
std::optional<af::ButtonAction> button_action(const Doc& doc, const Dict& field,
                                              std::span<const ObjRef> widgets,
                                              std::span<const ObjRef> pages,
                                              DecodeBudget& budget) {
    if (const Object* xfa = field.get("QVXfaImage"); xfa && Resolved(doc, *xfa)->as_bool() == true)
        return af::ButtonAction::ImportIcon{};
    std::optional<Resolved> aa_holder;
    const Object* found = press_action(doc, field, aa_holder);
    quorvant_cos::document::ObjectPtr widget_holder;
    // Stopping once `found` is set matters for lifetime too: another round would replace
    // `widget_holder`, into which `found` may point.
    for (std::size_t i = 0; found == nullptr && i < widgets.size(); ++i) {
        widget_holder = doc.get(widgets[i].num);
        if (const Dict* widget = dict_of(*widget_holder))
            found = press_action(doc, *widget, aa_holder);
    }
    if (found == nullptr) return std::nullopt;
    const Resolved action(doc, *found);
    const Dict* dict = dict_of(*action);
    if (dict == nullptr) return std::nullopt;
    return action_of(doc, *dict, pages, budget);
}

// Looks at this one widget alone, without falling back to its field, and opens a fresh budget for
// each call.
std::optional<std::string> press_script(const Doc& doc, ObjRef widget) {
    const auto object = doc.get(widget.num);
    const Dict* dict = dict_of(*object);
    if (dict == nullptr) return std::nullopt;
    std::optional<Resolved> aa_holder;
    const Object* found = press_action(doc, *dict, aa_holder);
    if (found == nullptr) return std::nullopt;
    const Resolved action(doc, *found);
    const Dict* action_dict = dict_of(*action);
    if (action_dict == nullptr || action_dict->name("S") != "JavaScript") return std::nullopt;
    auto budget = read_budget();
    return script(doc, *action, budget);
}

// Builds a full field name from a reference by climbing /Parent and joining the /T texts root
// first: a target titled "city" under "address" gives "address.city". Nodes without /T add
// nothing. An entry that is no reference is read as text directly.
std::optional<std::string> target_name(const Doc& doc, const Object& entry) {
    const auto ref = entry.as_ref();
    if (!ref) return text_of(entry);
    std::vector<std::string> names;
    Refs seen;
    std::optional<ObjRef> at = *ref;
    bool broken = false;
    // A /Parent loop ends here when a reference comes round again; the names gathered so far are
    // still used.
    while (at && seen.insert(*at).second) {
        const auto object = doc.get(at->num);
        const Dict* dict = dict_of(*object);
        if (dict == nullptr) {
            broken = true;
            break;
        }
        if (auto title = text_entry(doc, *dict, "T")) names.push_back(std::move(*title));
        at = seen.size() < kMaxClimb ? dict->reference("Parent") : std::nullopt;
    }
    // With no title, or with a node on the way that is no dictionary, the target itself is tried
    // as text, which covers a reference to a plain string.
    if (names.empty() || broken) return text_of(*doc.get(ref->num));
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) out += '.';
        out += *it;
    }
    return out;
}

} // namespace quorvant_forms::read
