/*
 * Turns a form template, with optional data and overrides, into a tree of nodes and a list of
 * scripts, and holds helpers for the document's AcroForm entry. children() goes through a list of
 * template nodes and calls subform() and field(); subform() calls children() for the level below.
 * A node's SOM path is built first, because overrides, data and scripts are tied to it. Visits,
 * scripts and script bytes are counted in the Walker across the whole walk and are not reset here,
 * and truncated records that a limit was met.
 */
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/dates.hpp"
#include "quorvant_xfa/data/passwords.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/script.hpp"

#include "dict_of.hpp"
#include "text.hpp"

#include <algorithm>

namespace quorvant_xfa::script {

using data::passwords::Walk;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

const char* presence_name(model::Presence p) {
    switch (p) {
    case model::Presence::Visible: return "visible";
    case model::Presence::Invisible: return "invisible";
    case model::Presence::Hidden: return "hidden";
    case model::Presence::Inactive: return "inactive";
    }
    // A value that matches no case counts as visible.
    return "visible";
}

const char* access_name(model::Access a) {
    switch (a) {
    case model::Access::Open: return "open";
    case model::Access::ReadOnly: return "readOnly";
    case model::Access::Protected: return "protected";
    case model::Access::NonInteractive: return "nonInteractive";
    }
    return "open";
}

// A text value as is, rich text flattened; other values give nothing.
std::string text_of(const model::Value& v) {
    if (const auto* t = v.get<model::Value::Text>()) return t->text;
    if (const auto* r = v.get<model::Value::Rich>()) return r->text.plain();
    return {};
}

// Blank covers ASCII white space only, as trim() knows no other; a no-break space makes a text
// count as filled.
bool blank(std::string_view s) { return text::trim(s).empty(); }

bool any_script(std::span<const model::Script> scripts) {
    return std::any_of(scripts.begin(), scripts.end(),
                       [](const model::Script& s) { return !blank(s.text); });
}

// Calculate and validate scripts count as well as events, under the same blank rule that
// push_events() uses.
bool field_has_scripts(const model::Field& f) {
    return any_script(f.events) || (f.calculate && !blank(f.calculate->text)) ||
           (f.validate && !blank(f.validate->text));
}

bool list_has_scripts(std::span<const model::Node> nodes, std::uint64_t depth) {
    // Together with has_scripts_walk::walk(), which comes back here one level deeper for subforms
    // and areas, this is a recursion, and the limit bounds it. Scripts below the limit are not
    // seen.
    if (depth > kMaxWalkDepth) return false;
    return std::any_of(nodes.begin(), nodes.end(), [&](const model::Node& n) {
        return has_scripts_walk::walk(n, depth);
    });
}

} // namespace

std::string Walker::presence(const Overrides& overrides, const std::optional<std::string>& name,
                             const std::string& som, model::Presence presence) {
    // The name only tells whether the node has one; its text is not used. An unnamed node ignores
    // an override even if one is stored under its path.
    if (name) {
        const auto it = overrides.presence.find(som);
        if (it != overrides.presence.end()) return it->second;
    }
    return presence_name(presence);
}

// Data of a field with date letters is turned into an ISO date. Without such letters, or when the
// text cannot be converted, it passes through as it is, so an odd date is not lost.
std::string Walker::as_scripts_read(const model::Field& f, std::string_view text) {
    if (const auto letters = data::dates::data_date_letters(f))
        if (auto iso = data::dates::pattern_to_iso(text, *letters)) return std::move(*iso);
    return std::string(text);
}

// Data wins over the template's own value, but only if the field has a path into the data and the
// value found there is not blank. A blank entry falls back to the template.
std::string Walker::field_value(const model::Field& f, const model::Template* form,
                                const data::DataNode* data, const std::string& som) {
    if (data && form) {
        const auto path = data::path::data_path(*form, som);
        if (!path.empty())
            if (auto v = data->value_at(path); v && !blank(*v))
                return f.saved_value(as_scripts_read(f, text::trim(*v)));
    }
    return f.saved_value(text::trim(text_of(f.value)));
}

// Lists a node's scripts in a fixed order: events, then calculate, then validate. Only the
// validate entry carries the message.
void Walker::push_events(const std::string& som, std::span<const model::Script> scripts,
                         const model::Script* calculate, const model::Script* validate,
                         const std::optional<std::string>& message) {
    if (events.size() >= kMaxScripts) {
        truncated = true;
        return;
    }
    auto push = [&](const model::Script& s, std::string activity,
                    const std::optional<std::string>& note) {
        // True means carry on: a blank script is passed over without ending the list.
        if (blank(s.text)) return true;
        // The size is compared with the bytes left. With a limit of 100 and 90 used, a script of
        // 10 bytes is taken and one of 11 is refused, along with the node's remaining scripts. The
        // min keeps the unsigned difference from wrapping.
        if (s.text.size() > kMaxScriptBytes - std::min(script_bytes, kMaxScriptBytes)) {
            truncated = true;
            return false;
        }
        script_bytes += s.text.size();
        events.push_back({som, std::move(activity), s.text, note,
                          static_cast<std::uint8_t>(s.form_calc ? 0 : 1)});
        return true;
    };
    for (const auto& s : scripts)
        if (!push(s, s.activity, std::nullopt)) return;
    if (calculate && !push(*calculate, "calculate", std::nullopt)) return;
    if (validate) push(*validate, "validate", message);
}

// group_value is given for members of an exclusive group and absent for other fields. An empty
// string still means a member, of a group in which nothing is chosen.
FormNode Walker::field(const model::Field& f, const std::string& parent, std::uint64_t index,
                       const std::optional<std::string>& group_value) {
    FormNode n;
    n.name = f.common.name.value_or("field");
    n.som = Walk::child_som(parent, n.name, index);
    if (group_value) {
        // A member is on when its first item equals the group's value. With a group value of "2",
        // the member whose first item is "2" gets "2" and the others stay empty.
        const std::string on = f.items.empty() ? std::string() : f.items.front();
        if (on == *group_value) n.value = on;
    } else {
        n.value = field_value(f, form, data, n.som);
    }
    push_events(n.som, f.events, f.calculate ? &*f.calculate : nullptr,
                f.validate ? &*f.validate : nullptr, f.validate_message);
    // Every field takes a presence override, named or not.
    n.presence = presence(overrides, "field", n.som, f.common.presence);
    const auto access = overrides.access.find(n.som);
    n.access = access != overrides.access.end() ? access->second : access_name(f.access);
    n.display_picture = f.display_picture;
    if (f.caption) {
        static constexpr const char* kPlacements[] = {"left", "right", "top", "bottom", "inline"};
        // The placement serves as an index, so the enum's order has to match the names above. A
        // value past the end reads as left.
        const auto at = static_cast<std::size_t>(f.caption->placement);
        n.caption_placement = at < std::size(kPlacements) ? kPlacements[at] : "left";
    }
    n.index = index;
    n.numeric = f.numeric;
    n.ui = static_cast<std::uint8_t>(f.ui);
    n.kind = 1;
    return n;
}

FormNode Walker::subform(const model::Subform& s, const std::string& parent, std::uint64_t index,
                         std::uint64_t instance, std::uint64_t depth) {
    FormNode n;
    n.max_occur = s.occur.max;
    n.min_occur = s.occur.min;
    n.name = s.common.name.value_or("#subform");
    // Copies of one template subform are numbered from index upwards: index 0 and instance 2 give
    // 2. Each copy thus gets its own path, and with it its own data and overrides.
    n.index = index + instance;
    n.som = Walk::child_som(parent, s.common.name, n.index);
    // Listed before the children are walked, so a parent's scripts stand ahead of those beneath
    // it.
    push_events(n.som, s.events, nullptr, nullptr, std::nullopt);
    n.children = children(s.children, n.som, depth + 1);
    n.presence = presence(overrides, s.common.name, n.som, s.common.presence);
    n.access = "open";
    // A missing maximum means no limit, so it counts as repeatable too.
    n.repeatable = s.occur.max != std::optional<std::uint64_t>(1);
    n.kind = 0;
    return n;
}

// When the visit limit is met, the nodes built so far are returned, so a very large form gives a
// partial tree with truncated set. A list below the depth limit comes back empty.
std::vector<FormNode> Walker::children(std::span<const model::Node> nodes,
                                       const std::string& parent, std::uint64_t depth) {
    std::vector<FormNode> out;
    if (depth > kMaxWalkDepth) return out;
    const auto indices = model::SomIndices::of(nodes);
    auto visit = [&] {
        if (visits >= kMaxWalkVisits) {
            truncated = true;
            return false;
        }
        ++visits;
        return true;
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!visit()) return out;
        const model::Node& node = nodes[i];
        const std::uint64_t s = indices[i];
        if (const auto* sub = node.subform()) {
            // The initial count is replaced by the number of records in the data, if there are
            // any, and then cut to the maximum: 1 initially, 4 records and a maximum of 3 give 3.
            // The data is not asked for unnamed subforms or those with a maximum of 1.
            std::uint64_t instances = sub->occur.initial;
            if (data && form && sub->common.name && sub->occur.max != std::optional<std::uint64_t>(1)) {
                const auto count = data->count(data::path::data_path(*form, parent), *sub->common.name);
                if (count > 0) instances = count;
            }
            if (sub->occur.max) instances = std::min(instances, *sub->occur.max);
            // This has to come before the clamp, which raises 0 to 1 and would make the subform
            // appear.
            if (instances == 0 && sub->occur.empty_without_data) continue;
            instances = std::clamp<std::uint64_t>(instances, 1, kMaxInstances);
            for (std::uint64_t k = 0; k < instances; ++k) {
                // The check at the top of the outer loop has already counted the first copy, so
                // only further copies are counted here.
                if (k > 0 && !visit()) return out;
                out.push_back(subform(*sub, parent, s, k, depth));
            }
        } else if (const auto* f = node.field()) {
            out.push_back(field(*f, parent, s, std::nullopt));
        } else if (const auto* g = node.excl_group()) {
            FormNode n;
            n.name = g->common.name.value_or("group");
            n.som = Walk::child_som(parent, n.name, s);
            std::optional<std::string> value;
            // The group's value is read from the data alone. If it is missing or blank, value
            // stays unset and no member is filled in.
            if (data && form) {
                const auto path = data::path::data_path(*form, n.som);
                const data::DataNode* at = path.empty() ? nullptr : data->at(path);
                if (at) {
                    const auto v = text::trim(at->value);
                    if (!v.empty()) value = std::string(v);
                }
            }
            push_events(n.som, g->events, nullptr, nullptr, std::nullopt);
            const auto member_indices = member_som_indices(g->fields);
            for (std::size_t m = 0; m < g->fields.size(); ++m) {
                // A break, not a return, so the group is still completed and kept with the members
                // read so far. The truncated check below then ends the list.
                if (!visit()) break;
                // The empty string is passed on purpose in place of no value: field() then treats
                // the field as a member and does not look up a value of its own for it.
                n.children.push_back(field(g->fields[m], n.som, member_indices[m], value.value_or("")));
            }
            n.value = value.value_or("");
            n.presence = presence(overrides, g->common.name, n.som, g->common.presence);
            n.access = "open";
            n.index = s;
            n.kind = 2;
            out.push_back(std::move(n));
            if (truncated) return out;
        } else if (const auto* d = node.draw()) {
            FormNode n;
            n.name = d->common.name.value_or("draw");
            // The optional name goes into the path, not the fallback held in n.name. Subforms and
            // areas do the same, while fields and groups pass the fallback.
            n.som = Walk::child_som(parent, d->common.name, s);
            n.value = text_of(d->value);
            n.presence = presence(overrides, d->common.name, n.som, d->common.presence);
            n.access = "open";
            n.index = s;
            n.kind = 3;
            out.push_back(std::move(n));
        } else if (const auto* a = node.area()) {
            FormNode n;
            n.name = a->common.name.value_or("#area");
            n.som = Walk::child_som(parent, a->common.name, s);
            // An area counts as a level for the depth limit, just as a subform does.
            n.children = children(a->children, n.som, depth + 1);
            n.presence = presence(overrides, a->common.name, n.som, a->common.presence);
            n.access = "open";
            n.index = s;
            n.kind = 4;
            out.push_back(std::move(n));
        }
    }
    return out;
}

namespace has_scripts_walk {

bool walk(const model::Node& node, std::uint64_t depth) {
    if (const auto* f = node.field()) return field_has_scripts(*f);
    if (const auto* g = node.excl_group())
        return any_script(g->events) ||
               std::any_of(g->fields.begin(), g->fields.end(), field_has_scripts);
    if (const auto* s = node.subform())
        return any_script(s->events) || list_has_scripts(s->children, depth + 1);
    if (const auto* a = node.area()) return list_has_scripts(a->children, depth + 1);
    return false;
}

} // namespace has_scripts_walk

// Stops at the first script found. Page areas are searched as well as the root subform, and their
// nodes start at the same depth as the root's children.
bool has_scripts(const model::Template& form) {
    if (any_script(form.root.events)) return true;
    if (list_has_scripts(form.root.children, 1)) return true;
    if (form.root.page_set)
        for (const auto& area : form.root.page_set->areas)
            if (list_has_scripts(area.nodes, 1)) return true;
    return false;
}

// A missing AcroForm, a missing Fields entry and one that is not an array all give an empty list,
// so the caller cannot tell them apart.
std::vector<Object> current_fields(const Doc& doc) {
    const auto form = acroform(doc);
    if (!form) return {};
    const Object* fields = form->second.get("Fields");
    if (!fields) return {};
    // The resolved object is held in list while its array is read and copied, because array points
    // into it.
    const auto list = doc.resolve(*fields);
    const auto* array = list->as_array();
    return array ? *array : std::vector<Object>{};
}

// Keeps the order of the fields. Matching goes by reference, so a field written directly into the
// array has nothing to match and is kept.
std::vector<Object> without_earlier(std::span<const Object> fields,
                                    const std::set<ObjRef>& earlier) {
    std::vector<Object> out;
    out.reserve(fields.size());
    for (const Object& f : fields) {
        const auto r = f.as_ref();
        if (r && earlier.contains(*r)) continue;
        out.push_back(f);
    }
    return out;
}

// The catalog has to be an indirect object, since update_dict() is given its object and generation
// numbers. Without such a Root the call fails before anything is written. The form goes in as a
// direct dictionary and takes the place of the earlier entry.
quorvant_core::Result<void, quorvant_cos::CosError> write_acroform(Doc& doc, const Dict& form) {
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    if (!ref) return std::unexpected(quorvant_cos::CosError::not_dictionary({}));
    return doc.update_dict(ref->num, ref->generation,
                           [&](Dict& catalog) { catalog.set("AcroForm", Object(form)); });
}

// Releases only the object behind N, and only when the document reports it as edited; other
// appearances are left alone. The field itself is not changed and still holds its AP entry
// afterwards.
void release_appearance(Doc& doc, const Dict& field) {
    const Object* ap = field.get("AP");
    if (!ap) return;
    // A direct appearance dictionary is read where it is.
    quorvant_cos::document::ObjectPtr held;
    // The resolved object is kept in held because appearance and normal point into it until the
    // end.
    if (ap->as_ref()) held = doc.resolve(*ap);
    const Dict* appearance = objects::dict_of(held ? held.get() : ap);
    const Object* normal = appearance ? appearance->get("N") : nullptr;
    // An N entry written in place, such as a dictionary of states, has no reference, and then
    // nothing is freed.
    const auto ref = normal ? normal->as_ref() : std::nullopt;
    if (ref && doc.is_edited(ref->num)) doc.free(ref->num, ref->generation);
}

} // namespace quorvant_xfa::script
