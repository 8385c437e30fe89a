// Writing field and document scripts, and listing the document's.

#include "quorvant_forms/script_actions.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"

#include "read/objects.hpp"

#include <algorithm>
#include <unordered_set>

namespace quorvant_forms::scripting {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using Doc = quorvant_cos::document::Document;
using read_detail::dict_of;
using Result = quorvant_core::Result<void, FormError>;

// A new JavaScript action object holding exactly /S and /JS.
ObjRef add_action(Doc& doc, const std::string& script) {
    Dict action;
    action.set("S", Object::name("JavaScript"));
    action.set("JS", Object(PdfString::text(script)));
    return doc.add(Object(std::move(action)));
}

// A copy of the dictionary `value` resolves to; empty when it is none.
Dict dict_copy(const Doc& doc, const Object* value) {
    if (value == nullptr) return {};
    const auto resolved = doc.resolve(*value);
    if (const Dict* d = dict_of(*resolved)) return *d;
    return {};
}

template <class Fn>
Result rewrite(Doc& doc, ObjRef at, Fn&& change) {
    auto r = doc.update_dict(at.num, at.generation, std::forward<Fn>(change));
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

// mouse_up is not in this table because it is stored in each widget's /A; set_field_script deals
// with it before asking here.
std::optional<std::string_view> aa_key(std::string_view event) {
    if (event == "format") return "F";
    if (event == "keystroke") return "K";
    if (event == "validate") return "V";
    if (event == "calculate") return "C";
    return std::nullopt;
}

// The text a name-tree key sorts by: a string written directly, else the empty text.
std::string sort_key(const Object& key) {
    if (const auto* s = key.as_string()) return s->to_text();
    return {};
}

}  // namespace

// Sets or, with no `script`, removes one event script of the field whose name matches exactly.
// mouse_up goes to the /A of every widget of the field; the other events go to the /AA of the
// field itself. The field is looked up before the event is checked, so an unknown field is
// reported first.
Result set_field_script(Doc& doc, std::string_view field_name, std::string_view event,
                        const std::optional<std::string>& script) {
    // A local list, so `field` stays valid while the document is changed below.
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const Field& f) { return f.name == field_name; });
    if (it == fields.end()) return std::unexpected(FormError::no_such_field(std::string(field_name)));
    const Field& field = *it;

    if (event == "mouse_up") {
        for (const auto& widget : field.widgets) {
            std::optional<ObjRef> action;
            // Each widget gets its own action object, so a later edit of one leaves the others
            // alone. Setting /A replaces whatever action was there, script or not, and removal
            // takes it away in the same way.
            if (script) action = add_action(doc, *script);
            auto stored = rewrite(doc, widget.reference, [&](Dict& d) {
                if (action) d.set("A", Object(*action));
                else d.remove("A");
            });
            if (!stored) return stored;
        }
        return {};
    }
    const auto key = aa_key(event);
    if (!key)
        return std::unexpected(FormError::message_of(
            "unknown field event " + quoted_name(event) +
            " (keystroke, format, validate, calculate, mouse_up)"));

    // Starts from the entries already there, so setting F leaves K, V and C in place. An /AA held
    // by reference is copied, and the field then gets the copy as a direct dictionary; other
    // holders of that reference keep the old one.
    Dict aa;
    {
        const auto object = doc.get(field.reference.num);
        if (const Dict* d = dict_of(*object)) aa = dict_copy(doc, d->get("AA"));
    }
    if (script) aa.set(*key, Object(add_action(doc, *script)));
    else aa.remove(*key);
    auto stored = rewrite(doc, field.reference, [&](Dict& d) {
        // Removing the last entry drops /AA altogether instead of leaving an empty dictionary.
        if (aa.empty()) d.remove("AA");
        else d.set("AA", Object(std::move(aa)));
    });
    if (!stored) return stored;
    // calc_order is told whether the field now has a calculate script; the other events need
    // nothing more.
    if (*key == "C") return calc_order::keep_listed(doc, field.reference, script.has_value());
    return {};
}

// Sets or removes one entry of the catalog's /Names /JavaScript tree. Copies of /Names and of the
// tree are edited and stored back as direct dictionaries in one catalog update, which keeps the
// other entries of /Names, such as /Dests.
Result set_document_script(Doc& doc, std::string_view name,
                           const std::optional<std::string>& script) {
    const auto root = doc.root();
    if (!root) return std::unexpected(FormError::no_fields());
    Dict names;
    {
        const auto catalog = doc.get(root->num);
        if (const Dict* d = dict_of(*catalog)) names = dict_copy(doc, d->get("Names"));
    }
    Dict tree = dict_copy(doc, names.get("JavaScript"));
    // Only a tree whose pairs all sit in its root can be rebuilt as one list. The check comes
    // before add_action, so a refusal leaves the document unchanged.
    if (tree.get("Kids") != nullptr)
        return std::unexpected(FormError::message_of(
            "the document's JavaScript name tree has kids; edit it with a full editor"));

    std::vector<std::pair<Object, Object>> pairs;
    if (const Object* listed = tree.get("Names")) {
        const auto resolved = doc.resolve(*listed);
        if (const Array* items = resolved->as_array()) {
            // Pairs lie flat as key, value, key, value. Testing `i + 1` keeps a last key without a
            // value from causing a read past the end; such a key is dropped.
            for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
                const auto key = doc.resolve((*items)[i]);
                const auto* text = key->as_string();
                // Every entry with this name is left out, which both removes the script and makes
                // room for its replacement. Keys are resolved for the comparison but kept as
                // written.
                if (text != nullptr && text->to_text() == name) continue;
                pairs.emplace_back((*items)[i], (*items)[i + 1]);
            }
        }
    }
    if (script)
        pairs.emplace_back(Object(PdfString::text(name)), Object(add_action(doc, *script)));
    // Lookups in a name tree rely on sorted keys, and the new pair was appended last: adding
    // "Init" to Alpha and Zed must give Alpha, Init, Zed.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return sort_key(a.first) < sort_key(b.first);
    });
    Array flat;
    flat.reserve(pairs.size() * 2);
    for (auto& [key, value] : pairs) {
        flat.push_back(std::move(key));
        flat.push_back(std::move(value));
    }
    tree.set("Names", Object(std::move(flat)));
    names.set("JavaScript", Object(std::move(tree)));
    return rewrite(doc, *root, [&](Dict& d) { d.set("Names", Object(std::move(names))); });
}

// Collects the name and text of document scripts from the whole name tree, kids included. Pairs
// whose key is no string or whose script cannot be read are left out, and a missing catalog,
// /Names or /JavaScript gives an empty list.
std::vector<std::pair<std::string, std::string>> document_scripts_named(const Doc& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto root = doc.root();
    if (!root) return out;
    const auto catalog = doc.get(root->num);
    const Dict* catalog_dict = dict_of(*catalog);
    if (catalog_dict == nullptr) return out;
    const Object* names_entry = catalog_dict->get("Names");
    if (names_entry == nullptr) return out;
    const auto names = doc.resolve(*names_entry);
    const Dict* names_dict = dict_of(*names);
    if (names_dict == nullptr) return out;
    const Object* start = names_dict->get("JavaScript");
    if (start == nullptr) return out;

    std::vector<Object> stack{*start};
    std::unordered_set<ObjRef> visited;
    auto budget = read::read_budget();
    std::size_t nodes = 0;
    while (!stack.empty()) {
        const Object entry = std::move(stack.back());
        stack.pop_back();
        // Keeps a tree whose kids refer back to an ancestor from looping. Direct nodes have no
        // reference to remember, so the node limit below bounds those; reaching it ends the walk
        // with what was found so far.
        if (const auto ref = entry.as_ref())
            if (!visited.insert(*ref).second) continue;
        if (++nodes > kMaxScriptNodes) break;
        const read_detail::Resolved node(doc, entry);
        const Dict* d = dict_of(*node);
        if (d == nullptr) continue;
        if (const Object* kids = d->get("Kids")) {
            const read_detail::Resolved resolved(doc, *kids);
            if (const Array* items = resolved->as_array())
                for (const auto& kid : *items) stack.push_back(kid);
        }
        if (const Object* listed = d->get("Names")) {
            const read_detail::Resolved resolved(doc, *listed);
            if (const Array* items = resolved->as_array()) {
                for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
                    const read_detail::Resolved key(doc, (*items)[i]);
                    const auto* text = key->as_string();
                    if (text == nullptr) continue;
                    if (auto body = read::script(doc, (*items)[i + 1], budget))
                        out.emplace_back(text->to_text(), std::move(*body));
                }
            }
        }
    }
    // The stack takes the last kid first, so the tree's own order is lost by now; sorting by name,
    // then text, makes the listing predictable.
    std::stable_sort(out.begin(), out.end());
    return out;
}

namespace {

// Whether the action (or one its /Next entries lead to, at most 64 actions) is JavaScript.
bool runs_javascript(const Doc& doc, const Object& action) {
    std::vector<Object> stack{action};
    std::unordered_set<ObjRef> visited;
    std::size_t seen = 0;
    while (!stack.empty() && seen < 64) {
        const Object entry = std::move(stack.back());
        stack.pop_back();
        if (const auto ref = entry.as_ref())
            if (!visited.insert(*ref).second) continue;
        // Arrays count as well: a /Next array of three actions uses four of the 64. A script
        // beyond the limit is not found, and the answer is then false.
        ++seen;
        const read_detail::Resolved node(doc, entry);
        if (const auto* items = node->as_array()) {
            for (const auto& item : *items) stack.push_back(item);
            continue;
        }
        const Dict* d = dict_of(*node);
        if (d == nullptr) continue;
        if (d->name("S") == "JavaScript") return true;
        if (const Object* next = d->get("Next")) stack.push_back(*next);
    }
    return false;
}

// A copy of the dictionary `holder`'s /AA resolves to, when it is one.
std::optional<Dict> aa_of(const Doc& doc, const Dict& holder) {
    const Object* aa = holder.get("AA");
    if (aa == nullptr) return std::nullopt;
    const read_detail::Resolved resolved(doc, *aa);
    if (const Dict* d = dict_of(*resolved)) return *d;
    return std::nullopt;
}

}  // namespace

// Reports JavaScript attached to document events and to page open and close. Each event gives at
// most one entry, however many scripts its chain holds. Document events come first, without a
// page; page entries carry the zero-based index into page_refs.
std::vector<UnrunScript> unrun_scripts(const Doc& doc) {
    std::vector<UnrunScript> out;
    const auto root = doc.root();
    if (!root) return out;
    const auto catalog = doc.get(root->num);
    const Dict* catalog_dict = dict_of(*catalog);
    if (catalog_dict == nullptr) return out;
    if (const auto aa = aa_of(doc, *catalog_dict)) {
        constexpr std::pair<std::string_view, std::string_view> kDocumentEvents[] = {
            {"WC", "will close"}, {"WS", "will save"}, {"DS", "did save"},
            {"WP", "will print"}, {"DP", "did print"}};
        for (const auto& [key, event] : kDocumentEvents)
            if (const Object* action = aa->get(key); action && runs_javascript(doc, *action))
                out.push_back({std::string(event), std::nullopt});
    }
    const auto pages = read::page_refs(doc);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto page = doc.get(pages[i].num);
        const Dict* page_dict = dict_of(*page);
        if (page_dict == nullptr) continue;
        const auto aa = aa_of(doc, *page_dict);
        if (!aa) continue;
        if (const Object* open = aa->get("O"); open && runs_javascript(doc, *open))
            out.push_back({"page open", i});
        if (const Object* close = aa->get("C"); close && runs_javascript(doc, *close))
            out.push_back({"page close", i});
    }
    return out;
}

}  // namespace quorvant_forms::scripting
