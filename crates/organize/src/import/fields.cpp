/*
 * Works on the field trees of an interactive form: finds their roots, gathers qualified names,
 * renames what would clash and writes roots and kids back. Names are walked from root to kid, a
 * node's full name being its parent's plus its own /T, and a set of taken names decides who keeps
 * a name: the first to claim it. resolve_field_conflicts claims the target's existing names first
 * and then writes new /T values, while combine_field_conflicts only reports the renames that
 * several documents would need together. register_fields, replace_root and add_kid edit copies of
 * stored objects and put them back with set.
 */
#include "quorvant_organize/import/fields.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "import/resolve.hpp"
#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"

namespace quorvant_organize::import::fields {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;
using quorvant_cos::document::ObjectPtr;

namespace {

// The entries of a widget annotation (ISO 32000-1 §12.5.2, §12.5.6.19); every other key of a
// merged dictionary belongs to the field.
constexpr std::string_view kWidgetKeys[] = {
    "A",  "C",  "F",    "H",    "M",      "P",       "R",        "AP",           "AS",
    "MK", "BS", "CA",   "NM",   "OC",     "BM",      "AF",       "Type",         "Rect",
    "Tabs", "Lang", "Border", "Subtype", "Contents", "StructParent", "StructParents"};

// The triggers of an annotation's additional actions (ISO 32000-1 Table 194); the others of a
// merged dictionary's /AA are the field's (Table 196).
constexpr std::string_view kWidgetTriggers[] = {"D",  "E",  "U",  "X",  "Fo",
                                                "Bl", "PO", "PC", "PV", "PI"};

bool is_widget_key(std::string_view key) {
    return std::find(std::begin(kWidgetKeys), std::end(kWidgetKeys), key) != std::end(kWidgetKeys);
}

bool is_widget_trigger(std::string_view key) {
    return std::find(std::begin(kWidgetTriggers), std::end(kWidgetTriggers), key) !=
           std::end(kWidgetTriggers);
}

// The references among the elements of a field's /Kids (one reference followed to the array).
std::vector<ObjRef> kid_refs(const Doc& doc, const Dict& field) {
    std::vector<ObjRef> out;
    const Object* kids = field.get("Kids");
    if (!kids) return out;
    const detail::Resolved list = detail::resolve(doc, *kids);
    if (const Array* items = list->as_array())
        for (const Object& k : *items)
            if (const auto r = k.as_ref()) out.push_back(*r);
    return out;
}

// The catalog: the trailer's /Root reference and the dictionary (or stream) behind it.
struct Catalog {
    ObjRef ref;
    Object value;
};

std::optional<Catalog> catalog_of(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    if (!ref) return std::nullopt;
    const ObjectPtr obj = doc.get(ref->num);
    // Checked here because callers dereference dict_of(value) without a test of their own. The
    // value returned is a copy, so edits to it reach the document only through a later set on ref.
    if (!node::dict_of(*obj)) return std::nullopt;
    return Catalog{*ref, *obj};
}

}  // namespace

// The result is empty both for a missing /T and for one that is not a string. The name walks read
// that as a node without a name of its own, whose kids are named as if they hung from its parent.
std::string partial_name(const Dict& field) {
    const Object* t = field.get("T");
    const PdfString* s = t ? t->as_string() : nullptr;
    return s ? s->to_text() : std::string();
}

// Puts a dot in only when both sides have text: "a" and "b" give "a.b", an empty partial gives the
// parent unchanged, and an empty parent gives the partial alone.
std::string qualified_optional(std::string_view parent, std::string_view partial) {
    if (partial.empty()) return std::string(parent);
    if (parent.empty()) return std::string(partial);
    std::string out;
    out.reserve(parent.size() + 1 + partial.size());
    out.append(parent).append(".").append(partial);
    return out;
}

// Roots come from two places: the references in the form's /Fields, then the topmost ancestor of
// each widget that a page lists by reference, which also finds fields that /Fields leaves out. The
// same root can therefore appear several times, so callers have to walk the result with a visited
// set. A missing catalog or form adds nothing, but a page tree that cannot be walked is an error.
Result<std::vector<ObjRef>> field_roots(const Doc& doc) {
    std::vector<ObjRef> roots;
    if (const auto catalog = catalog_of(doc)) {
        if (const Object* form = node::dict_of(catalog->value)->get("AcroForm")) {
            const detail::Resolved acro = detail::resolve(doc, *form);
            if (const Dict* a = node::dict_of(*acro))
                if (const Object* fields = a->get("Fields")) {
                    const detail::Resolved list = detail::resolve(doc, *fields);
                    if (const Array* items = list->as_array())
                        for (const Object& f : *items)
                            if (const auto r = f.as_ref()) roots.push_back(*r);
                }
        }
    }
    auto pages = pages::walk(doc);
    if (!pages) return std::unexpected(std::move(pages).error());
    for (const auto& entry : *pages) {
        const ObjectPtr page = doc.get(entry.page.num);
        const Dict* p = node::dict_of(*page);
        const Object* annots = p ? p->get("Annots") : nullptr;
        if (!annots) continue;
        const detail::Resolved list = detail::resolve(doc, *annots);
        const Array* items = list->as_array();
        if (!items) continue;
        for (const Object& a : *items) {
            const auto ref = a.as_ref();
            if (!ref) continue;
            ObjectPtr at = doc.get(ref->num);
            const Dict* widget = node::dict_of(*at);
            if (!widget || widget->name("Subtype") != "Widget") continue;
            // A widget without /Parent is its own root. Otherwise top climbs one /Parent at a
            // time: widget 12 under field 9 under field 4 yields 4. The step limit ends a chain
            // that loops, and a node naming itself as parent stops the climb at once.
            ObjRef top = *ref;
            for (unsigned steps = 0; steps < kMaxParentSteps; ++steps) {
                const Dict* d = node::dict_of(*at);
                const auto parent = d ? d->reference("Parent") : std::nullopt;
                if (!parent || *parent == top) break;
                top = *parent;
                at = doc.get(parent->num);
            }
            roots.push_back(top);
        }
    }
    return roots;
}

void collect_names(const Doc& doc, ObjRef field, const std::string& parent, RefSet& visited,
                   unsigned depth, Names& taken) {
    // The visited set stops a loop in /Kids and keeps a root listed twice from being read twice;
    // the depth limit bounds the recursion.
    if (depth > kMaxFieldDepth || !visited.insert(field).second) return;
    const ObjectPtr obj = doc.get(field.num);
    const Dict* d = node::dict_of(*obj);
    if (!d) return;
    const std::string partial = partial_name(*d);
    std::string full = qualified_optional(parent, partial);
    // Groups in the middle of the tree claim their names too: a root with /T "form" and a kid with
    // /T "city" add "form" and "form.city". An unnamed node adds nothing, since full is then just
    // its parent's name.
    if (!partial.empty()) taken.insert(full);
    for (const ObjRef kid : kid_refs(doc, *d)) collect_names(doc, kid, full, visited, depth + 1, taken);
}

std::vector<RenameEntry> plan_renames(const Doc& doc, std::span<const ObjRef> roots,
                                      Names& taken) {
    // One walk state serves all the roots, so a root listed twice is planned once and the
    // numbering carries on from one root to the next.
    RenameWalk walk;
    std::vector<RenameEntry> entries;
    const std::string none;
    for (const ObjRef root : roots) plan_renames_under(doc, root, none, taken, walk, 0, entries);
    return entries;
}

void plan_renames_under(const Doc& doc, ObjRef field, const std::string& parent, Names& taken,
                        RenameWalk& walk, unsigned depth, std::vector<RenameEntry>& entries) {
    // Without the visited check, a field reached a second time would find its own name taken and
    // be renamed.
    if (depth > kMaxFieldDepth || !walk.visited.insert(field).second) return;
    const ObjectPtr obj = doc.get(field.num);
    const Dict* d = node::dict_of(*obj);
    if (!d) return;
    const std::string partial = partial_name(*d);
    std::string name = parent;
    if (!partial.empty()) {
        name = qualified_optional(parent, partial);
        // The insert is both test and claim: a free name is taken on the spot, so a later field
        // with the same full name is the one that gets renamed.
        if (!taken.insert(name).second) {
            const auto known = walk.next_number.find(name);
            // The search resumes after the last number given out for this name. With "a" and "a-1"
            // taken and no number remembered, n starts at 1, "a-1" is refused, "a-2" is used and 3
            // is remembered.
            std::uint32_t n = known == walk.next_number.end() ? 1 : known->second;
            std::string renamed = partial + "-" + std::to_string(n);
            std::string full = qualified_optional(parent, renamed);
            // Ends: every try adds nothing, and the taken names are finite.
            while (taken.contains(full)) {
                ++n;
                renamed = partial + "-" + std::to_string(n);
                full = qualified_optional(parent, renamed);
            }
            walk.next_number[name] = n + 1;
            taken.insert(full);
            entries.push_back({field, std::move(renamed), std::move(name), full});
            // The line above moved name into the entry, so it has to be filled again for the kids.
            // They are planned under the new name: below "a" renamed to "a-2", a kid "b" is
            // checked as "a-2.b" and keeps its /T if that is free.
            name = std::move(full);
        }
    }
    for (const ObjRef kid : kid_refs(doc, *d))
        plan_renames_under(doc, kid, name, taken, walk, depth + 1, entries);
}

Result<std::vector<RenamePair>> resolve_field_conflicts(Doc& target,
                                                        std::span<const ObjRef> roots) {
    auto existing = field_roots(target);
    if (!existing) return std::unexpected(std::move(existing).error());
    Names taken;
    RefSet visited;
    const std::string none;
    for (const ObjRef root : *existing) collect_names(target, root, none, visited, 0, taken);
    // taken must already hold the target's own names here, or an incoming field could claim one of
    // them first.
    const std::vector<RenameEntry> entries = plan_renames(target, roots, taken);
    std::vector<RenamePair> pairs;
    pairs.reserve(entries.size());
    for (const RenameEntry& e : entries) {
        // Changing this one /T is enough for the whole subtree, because the full names of
        // descendants are built from their ancestors' names.
        auto changed = target.update_dict(e.field.num, e.field.generation, [&](Dict& d) {
            d.set("T", Object(PdfString::text(e.new_partial)));
        });
        if (!changed) return std::unexpected(node::not_dictionary(e.field));
        pairs.emplace_back(e.old_full, e.new_full);
    }
    return pairs;
}

// The result has one list per input, in input order; it stays empty for a null document or one
// whose roots cannot be read. Three documents that each hold a root field "a" give no rename,
// "a-1" and "a-2". Each plan_renames call starts a new visited set, which matters because the same
// object number can mean different fields in two documents.
std::vector<std::vector<RenamePair>> combine_field_conflicts(
    std::span<const Doc* const> documents) {
    std::vector<std::vector<RenamePair>> out(documents.size());
    Names taken;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (!documents[i]) continue;
        auto roots = field_roots(*documents[i]);
        if (!roots) continue;
        for (RenameEntry& e : plan_renames(*documents[i], *roots, taken))
            out[i].emplace_back(std::move(e.old_full), std::move(e.new_full));
    }
    return out;
}

Result<void> register_fields(Doc& target, std::span<const ObjRef> roots) {
    if (roots.empty()) return {};
    auto catalog = catalog_of(target);
    if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
    Dict& cat = *node::dict_of(catalog->value);

    const Object* held = cat.get("AcroForm");
    const auto form_ref = held ? held->as_ref() : std::nullopt;
    // Stays an empty dictionary when there is no form yet or the entry leads to something else
    // than a dictionary. Otherwise the stored form is copied, so that its other entries survive.
    Object form = Object(Dict());
    if (form_ref) {
        Object stored = *target.get(form_ref->num);
        if (node::dict_of(stored)) form = std::move(stored);
    } else if (held && held->as_dict()) {
        form = *held;
    }
    Dict& acro = *node::dict_of(form);

    Array fields;
    if (const Object* listed = acro.get("Fields")) {
        const detail::Resolved list = detail::resolve(target, *listed);
        if (const Array* items = list->as_array()) fields = *items;
    }
    RefSet present;
    for (const Object& f : fields)
        if (const auto r = f.as_ref()) present.insert(*r);
    // present grows with each insert, so a root that is already listed, or given twice in roots,
    // is added once.
    for (const ObjRef root : roots)
        if (present.insert(root).second) fields.emplace_back(root);
    acro.set("Fields", Object(std::move(fields)));

    if (form_ref) {
        target.set(form_ref->num, form_ref->generation, std::move(form));
    } else {
        // A form that was direct or did not exist becomes an indirect object, and the catalog is
        // rewritten to point to it.
        const ObjRef made = target.add(std::move(form));
        cat.set("AcroForm", Object(made));
        target.set(catalog->ref.num, catalog->ref.generation, std::move(catalog->value));
    }
    return {};
}

// True means that from was found and the change stored. A missing form, an unusable /Fields or an
// absent from gives false with nothing written.
Result<bool> replace_root(Doc& target, ObjRef from, ObjRef to) {
    auto catalog = catalog_of(target);
    if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
    Dict& cat = *node::dict_of(catalog->value);
    const Object* held = cat.get("AcroForm");
    if (!held) return false;
    const auto form_ref = held->as_ref();
    Object form = form_ref ? *target.get(form_ref->num) : *held;
    Dict* acro = node::dict_of(form);
    const Object* listed = acro ? acro->get("Fields") : nullptr;
    if (!listed) return false;
    const auto list_ref = listed->as_ref();
    Object list = list_ref ? *target.get(list_ref->num) : *listed;
    Array* items = list.as_array_mut();
    if (!items) return false;
    bool found = false;
    for (Object& f : *items) {
        if (f.as_ref() == from) {
            f = Object(to);
            found = true;
        }
    }
    if (!found) return false;
    // Only the nearest object that holds the list is written: the list's own, else the form's,
    // else the catalog.
    if (list_ref) {
        target.set(list_ref->num, list_ref->generation, std::move(list));
        return true;
    }
    acro->set("Fields", std::move(list));
    if (form_ref) {
        target.set(form_ref->num, form_ref->generation, std::move(form));
    } else {
        cat.set("AcroForm", std::move(form));
        target.set(catalog->ref.num, catalog->ref.generation, std::move(catalog->value));
    }
    return true;
}

// Splits a dictionary that is field and widget in one. A key outside kWidgetKeys goes to the field
// half, /Parent and /Kids included, so the caller has to give the widget half its /Parent.
std::pair<Dict, Dict> field_and_widget(const Doc& doc, const Dict& entries) {
    Dict field, widget;
    for (const auto& [key, value] : entries) {
        if (key == "AA") {
            const detail::Resolved actions = detail::resolve(doc, value);
            const Dict* triggers = node::dict_of(*actions);
            // Without triggers to sort, the entry goes whole to the field.
            if (!triggers) {
                field.set(key, value);
                continue;
            }
            Dict for_field, for_widget;
            // An /AA with "K" and "E" becomes an /AA with "K" on the field and another with "E" on
            // the widget; a half that receives nothing gets no /AA.
            for (const auto& [trigger, action] : *triggers)
                (is_widget_trigger(trigger) ? for_widget : for_field).set(trigger, action);
            if (!for_field.empty()) field.set(key, Object(std::move(for_field)));
            if (!for_widget.empty()) widget.set(key, Object(std::move(for_widget)));
            continue;
        }
        (is_widget_key(key) ? widget : field).set(key, value);
    }
    return {std::move(field), std::move(widget)};
}

Result<void> add_kid(Doc& doc, ObjRef parent, std::uint32_t kid) {
    Object stored = *doc.get(parent.num);
    Dict* d = node::dict_of(stored);
    if (!d) return std::unexpected(node::not_dictionary(parent));
    // The reference is built with generation 0, so kid must be the number of an object of that
    // generation.
    const ObjRef kid_ref{kid, 0};
    // An indirect /Kids is extended in its own object, and the parent is not rewritten. If that
    // object is not an array, a new array holding just this kid takes its place.
    if (const auto kids_ref = d->reference("Kids")) {
        Object list = *doc.get(kids_ref->num);
        Array* items = list.as_array_mut();
        if (!items) {
            list = Object(Array());
            items = list.as_array_mut();
        }
        items->emplace_back(kid_ref);
        doc.set(kids_ref->num, kids_ref->generation, std::move(list));
        return {};
    }
    Object* kids = d->get_mut("Kids");
    if (Array* items = kids ? kids->as_array_mut() : nullptr) {
        items->emplace_back(kid_ref);
    } else {
        d->set("Kids", Object(Array{Object(kid_ref)}));
    }
    doc.set(parent.num, parent.generation, std::move(stored));
    return {};
}

}  // namespace quorvant_organize::import::fields
