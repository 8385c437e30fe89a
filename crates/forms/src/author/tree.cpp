/*
 * Edits the field tree of a PDF's AcroForm: splits dotted names into parts, hangs a field where
 * its name calls for, unlinks it again and gathers what it inherits. Attaching starts with
 * check_place, which only reads, then reuses or creates one node for each leading part, and ends
 * in link, which appends to a parent's /Kids or the form's /Fields. No state is kept between
 * calls: the tree is read back from the Document each time, so a lookup sees what earlier steps
 * stored. Attaching needs the form as an object of its own, which ensure_form provides.
 */
#include "quorvant_forms/author/tree.hpp"

#include "quorvant_forms/read.hpp"

#include "af/text.hpp"
#include "read/objects.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quorvant_forms::author::tree {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

using read_detail::dict_of;
using read_detail::Resolved;

// `resource` is the key in the form's /Font dictionary, `base` the /BaseFont written into the font
// object.
struct StandardFont {
    std::string_view resource;
    std::string_view base;
};
constexpr std::array<StandardFont, 3> kStandardFonts = {{
    {"Helv", "Helvetica"},
    {"TiRo", "Times-Roman"},
    {"Cour", "Courier"},
}};

// No widths or font program are written: the fonts listed above belong to the standard 14, whose
// metrics PDF viewers supply themselves.
Dict font_dict(std::string_view base) {
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set("Subtype", Object::name("Type1"));
    d.set("BaseFont", Object::name(base));
    d.set("Encoding", Object::name("WinAnsiEncoding"));
    return d;
}

// Replaces the dictionary of the object at `at`, keeping a stream's data.
void store_dict(Document& doc, ObjRef at, Dict dict) {
    const auto current = doc.get(at.num);
    if (const auto* stream = current->as_stream()) {
        // The copy carries the stream's data along; only its dictionary is swapped before it is
        // stored under the same number and generation.
        quorvant_cos::Stream copy = *stream;
        copy.dict = std::move(dict);
        doc.set(at.num, at.generation, Object(std::move(copy)));
        return;
    }
    doc.set(at.num, at.generation, Object(std::move(dict)));
}

// Turns a document error into a FormError, so that functions here can return the outcome of a
// write directly.
Result<void> lift(quorvant_core::Result<void, quorvant_cos::CosError> r) {
    if (!r) return std::unexpected(FormError::from_cos(r.error()));
    return {};
}

FormError message(std::string text) { return FormError::message_of(std::move(text)); }

// Undoes name_parts: {"a", "b"} gives "a.b".
std::string joined(std::span<const std::string> parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

// The /T of a field node: a string's text or a name's text; nothing for any other value.
std::optional<std::string> partial_name(const Dict& node) {
    const Object* t = node.get("T");
    if (t == nullptr) return std::nullopt;
    if (const auto* s = t->as_string()) return s->to_text();
    if (const auto n = t->as_name()) return name_text(*n);
    return std::nullopt;
}

// The entries of `list` (resolved when indirect) when it is an array; else none.
quorvant_cos::Array array_copy(const Document& doc, const Object* list) {
    // Null counts as an empty list, so callers can pass the result of a dictionary lookup straight
    // in.
    if (list == nullptr) return {};
    const Resolved resolved(doc, *list);
    if (const auto* a = resolved->as_array()) return *a;
    return {};
}

// The generation must match too, so 5 1 R is not taken for 5 0 R. An entry that is not a reference
// doesn't match.
bool refers_to(const Object& entry, ObjRef target) {
    const auto ref = entry.as_ref();
    return ref && ref->num == target.num && ref->generation == target.generation;
}

// Drops every reference to `target` from the list under `key` of the holder and writes the
// filtered list back as a direct array, even when nothing was dropped.
void drop_from_list(Document& doc, ObjRef holder, std::string_view key, ObjRef target) {
    const auto object = doc.get(holder.num);
    const Dict* current = dict_of(*object);
    // Works on a copy of the dictionary. A holder without one starts from an empty dictionary and
    // ends up with just this list.
    Dict dict = current != nullptr ? *current : Dict();
    quorvant_cos::Array kept;
    for (auto& entry : array_copy(doc, dict.get(key)))
        if (!refers_to(entry, target)) kept.push_back(std::move(entry));
    dict.set(key, Object(std::move(kept)));
    store_dict(doc, holder, std::move(dict));
}

} // namespace

// Splits at every period and keeps empty parts, so that the blank check below can reject them:
// "a..b" gives "a", "" and "b", and an empty name gives one empty part.
Result<std::vector<std::string>> name_parts(std::string_view full_name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound lets one part more than the limit be collected. That extra part is how a name that
    // is too long is noticed, without splitting the rest of it.
    while (parts.size() <= kMaxNameParts) {
        const auto dot = full_name.find('.', start);
        parts.emplace_back(full_name.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() > kMaxNameParts)
        return std::unexpected(message(fmt::format("field names can have at most {} parts", kMaxNameParts)));
    for (const auto& part : parts)
        if (af::text::is_blank(part))
            return std::unexpected(message("field names can't be empty, or have an empty part between periods"));
    return parts;
}

// Gives the message for a conflict, or nothing when both names can exist. A name can't be both a
// field and a parent of other fields, so "total" conflicts with "total.1" in either order, but not
// with "total1", where no period follows the shared start.
std::optional<std::string> clash(std::string_view new_name, std::string_view existing) {
    if (new_name == existing) return fmt::format("a field named {} already exists", quoted_name(new_name));
    const auto prefix_of = [](std::string_view shorter, std::string_view longer) {
        // The size test comes first because it keeps the index shorter.size() within the longer
        // name.
        return longer.size() > shorter.size() && longer.starts_with(shorter) && longer[shorter.size()] == '.';
    };
    if (prefix_of(new_name, existing) || prefix_of(existing, new_name))
        return fmt::format("{} can't be used beside the field {}", quoted_name(new_name), quoted_name(existing));
    return std::nullopt;
}

// A holder without a dictionary, a missing key and a value that isn't an array all give an empty
// list.
quorvant_cos::Array list_of(const Document& doc, ObjRef holder, std::string_view key) {
    const auto object = doc.get(holder.num);
    const Dict* dict = dict_of(*object);
    if (dict == nullptr) return {};
    return array_copy(doc, dict->get(key));
}

// Looks one level down only: in the parent's /Kids, or in the form's /Fields when there is no
// parent. The first match in list order wins.
std::optional<ObjRef> child_named(const Document& doc, ObjRef form, std::optional<ObjRef> parent,
                                  std::string_view part) {
    const auto candidates = parent ? list_of(doc, *parent, "Kids") : list_of(doc, form, "Fields");
    for (const auto& entry : candidates) {
        const auto ref = entry.as_ref();
        // The result has to be a reference, so nodes written directly in the list are passed over.
        if (!ref) continue;
        const auto object = doc.get(ref->num);
        const Dict* node = dict_of(*object);
        if (node == nullptr) continue;
        // A kid without /T, such as a bare widget of its parent field, gives no name and so
        // doesn't match, even for an empty part.
        if (partial_name(*node) == part) return *ref;
    }
    return std::nullopt;
}

// Tells whether the field could sit at this path, without changing the document. `overrides` are
// entries the caller means to give the field; they are counted as if it already had them.
Result<void> check_place(const Document& doc, ObjRef form, ObjRef field, std::span<const std::string> parts,
                         const Dict& overrides) {
    if (parts.empty()) return std::unexpected(message("field names can't be empty"));
    Dict will_be;
    {
        const auto object = doc.get(field.num);
        if (const Dict* d = dict_of(*object)) will_be = *d;
    }
    for (const auto& [key, value] : overrides) will_be.set(key, value);
    const std::string whole = joined(parts);
    std::optional<ObjRef> parent;
    // Walks the leading parts only; the last part names the field itself and is looked up after
    // the loop.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto found = child_named(doc, form, parent, parts[i]);
        // When a leading part doesn't exist, nothing can exist below it, so the name is free and
        // no further ancestor can pass a value down.
        if (!found) return {};
        const auto object = doc.get(found->num);
        if (const Dict* node = dict_of(*object)) {
            // The field would inherit these entries from the ancestor unless it has its own. With
            // /V on "a", a field without /V is refused at "a.b", while one with its own /V passes
            // that test.
            for (const std::string_view key : {"V", "DV", "MaxLen"})
                if (node->get(key) != nullptr && will_be.get(key) == nullptr)
                    return std::unexpected(message(fmt::format(
                        "{} holds a value for the fields under it, so {} can't be put there",
                        quoted_name(parts[i]), quoted_name(whole))));
        }
        parent = found;
    }
    if (child_named(doc, form, parent, parts.back()))
        return std::unexpected(message(fmt::format("a field named {} already exists", quoted_name(whole))));
    return {};
}

// Gives the field its place and its /T. It doesn't take the field out of a list it is already in:
// for a move, detach has to run first, while /Parent still points to the old place.
Result<void> attach(Document& doc, ObjRef form, ObjRef field, std::span<const std::string> parts) {
    if (parts.empty()) return std::unexpected(message("field names can't be empty"));
    // Checking before the first write means that a refused name leaves no half-built nodes behind.
    // No overrides are passed, so entries the field needs of its own must already be stored in it.
    if (auto placed = check_place(doc, form, field, parts, Dict()); !placed) return placed;
    std::optional<ObjRef> parent;
    bool guard_flags = false;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (const auto found = child_named(doc, form, parent, parts[i])) {
            const auto object = doc.get(found->num);
            // Only nodes that were already there can bring in /Ff or /Q, since the nodes created
            // below get neither.
            if (const Dict* node = dict_of(*object))
                guard_flags = guard_flags || node->get("Ff") != nullptr || node->get("Q") != nullptr;
            parent = found;
            continue;
        }
        // A pure naming node, with a name and kids but no field type. For "a.b.c" with only "a"
        // present, "b" is made under "a" and the field then goes under "b".
        Dict node;
        node.set("T", quorvant_cos::PdfString::text(parts[i]));
        node.set("Kids", quorvant_cos::Array{});
        if (parent) node.set("Parent", Object(*parent));
        const ObjRef made = doc.add(Object(std::move(node)));
        if (auto linked = link(doc, form, parent, made); !linked) return linked;
        parent = made;
    }
    auto written = lift(doc.update_dict(field.num, field.generation, [&](Dict& d) {
        d.set("T", quorvant_cos::PdfString::text(parts.back()));
        // A field at the top must lose an old /Parent, because inherited and detach would still
        // follow it.
        if (parent)
            d.set("Parent", Object(*parent));
        else
            d.remove("Parent");
        // Zero is the default for both keys, so writing it keeps the field as it was. Without it,
        // a read-only flag on the new parent, for example, would start to apply to the field.
        // Values the field already has are left alone.
        if (guard_flags) {
            if (d.get("Ff") == nullptr) d.set("Ff", Object::integer(0));
            if (d.get("Q") == nullptr) d.set("Q", Object::integer(0));
        }
    }));
    if (!written) return written;
    // Linking comes last, so the field has its new name and parent before the tree refers to it.
    return link(doc, form, parent, field);
}

// Writes only the holder's side. Setting the child's /Parent is up to the caller, and the child is
// appended without looking for an entry already there.
Result<void> link(Document& doc, ObjRef form, std::optional<ObjRef> parent, ObjRef child) {
    if (parent) {
        auto kids = list_of(doc, *parent, "Kids");
        kids.emplace_back(child);
        // The list goes back as a direct array, also when /Kids was a reference before.
        return lift(doc.update_dict(parent->num, parent->generation,
                                    [&](Dict& d) { d.set("Kids", Object(std::move(kids))); }));
    }
    const auto object = doc.get(form.num);
    const Dict* current = dict_of(*object);
    Dict dict = current != nullptr ? *current : Dict();
    auto fields = array_copy(doc, dict.get("Fields"));
    fields.emplace_back(child);
    dict.set("Fields", Object(std::move(fields)));
    doc.set(form.num, form.generation, Object(std::move(dict)));
    return {};
}

// Removes the field from the list that holds it: the /Kids of its /Parent, or else the form's
// /Fields. The field object keeps its entries, /Parent included, and a parent left without kids
// stays in the tree.
Result<void> detach(Document& doc, ObjRef field) {
    {
        const auto object = doc.get(field.num);
        const Dict* dict = dict_of(*object);
        if (const auto parent = dict != nullptr ? dict->reference("Parent") : std::nullopt) {
            drop_from_list(doc, *parent, "Kids", field);
            return {};
        }
    }
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::unexpected(FormError::no_fields());
    const auto catalog_object = doc.get(root->num);
    const Dict* catalog = dict_of(*catalog_object);
    const Object* entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    // Without a form there is no list to leave, so this counts as success; a missing /Root is an
    // error.
    if (entry == nullptr) return {};
    if (const auto ref = entry->as_ref()) {
        drop_from_list(doc, *ref, "Fields", field);
        return {};
    }
    // A form written inside the catalog has no object number, so its change has to be stored
    // through the catalog.
    const Dict* in_place = entry->as_dict();
    if (in_place == nullptr) return {};
    Dict form = *in_place;
    quorvant_cos::Array kept;
    for (auto& e : array_copy(doc, form.get("Fields")))
        if (!refers_to(e, field)) kept.push_back(std::move(e));
    form.set("Fields", Object(std::move(kept)));
    return lift(doc.update_dict(root->num, root->generation,
                                [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); }));
}

// Collects what the field takes from its ancestors, leaving out keys it has itself. It follows
// /Parent, so it must run before a move rewrites that entry.
Dict inherited(const Document& doc, ObjRef field) {
    Dict result;
    const auto own_object = doc.get(field.num);
    const Dict* own = dict_of(*own_object);
    if (own == nullptr) return result;
    // Starting with the field itself ends the walk when a chain of parents leads back to it;
    // kMaxAncestors bounds long chains.
    std::unordered_set<ObjRef> seen{field};
    auto next = own->reference("Parent");
    for (std::size_t visited = 0; next && visited < kMaxAncestors; ++visited) {
        if (!seen.insert(*next).second) break;
        const auto object = doc.get(next->num);
        const Dict* ancestor = dict_of(*object);
        if (ancestor == nullptr) break;
        for (const std::string_view key : {"FT", "Ff", "V", "DV", "DA", "Q", "MaxLen"}) {
            const Object* value = ancestor->get(key);
            // The walk goes upwards and the first value found stays, so the nearest ancestor wins.
            // With /Q 1 on the parent and /Q 2 and /DA on the grandparent, the result is /Q 1 and
            // that /DA.
            if (value != nullptr && own->get(key) == nullptr && result.get(key) == nullptr)
                result.set(key, *value);
        }
        next = ancestor->reference("Parent");
    }
    return result;
}

// Overwrites keys the field already has. The result of `inherited` contains none of those, as long
// as the field hasn't changed in between.
Result<void> own_inherited(Document& doc, ObjRef field, const Dict& entries) {
    if (entries.empty()) return {};
    return lift(doc.update_dict(field.num, field.generation, [&](Dict& d) {
        for (const auto& [key, value] : entries) d.set(key, value);
    }));
}

Result<void> add_to_page(Document& doc, ObjRef page, std::uint32_t widget) {
    // The reference is built with generation 0, so the widget must be an object of that
    // generation.
    const Object entry{ObjRef{widget, 0}};
    quorvant_cos::Array annots;
    {
        const auto object = doc.get(page.num);
        const Dict* dict = dict_of(*object);
        const Object* current = dict != nullptr ? dict->get("Annots") : nullptr;
        // An /Annots array in its own object is extended there, so the page keeps its reference
        // and isn't rewritten. If the reference doesn't lead to an array, the page gets a new
        // direct array below.
        if (const auto ref = current != nullptr ? current->as_ref() : std::nullopt) {
            const auto target = doc.get(ref->num);
            if (const auto* array = target->as_array()) {
                auto grown = *array;
                grown.push_back(entry);
                doc.set(ref->num, ref->generation, Object(std::move(grown)));
                return {};
            }
        } else if (const auto* array = current != nullptr ? current->as_array() : nullptr) {
            annots = *array;
        }
    }
    annots.push_back(entry);
    return lift(doc.update_dict(page.num, page.generation,
                                [&](Dict& d) { d.set("Annots", Object(std::move(annots))); }));
}

// Reads /Fields itself, in its order and with repeated names kept. Nodes without a usable /T add
// nothing.
std::vector<std::string> top_names(const Document& doc) {
    std::vector<std::string> out;
    const auto root = doc.trailer().reference("Root");
    if (!root) return out;
    const auto catalog_object = doc.get(root->num);
    const Dict* catalog = dict_of(*catalog_object);
    const Object* entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
    if (entry == nullptr) return out;
    const Resolved form(doc, *entry);
    const Dict* form_dict = form->as_dict();
    if (form_dict == nullptr) return out;
    for (const auto& e : array_copy(doc, form_dict->get("Fields"))) {
        // Resolving each entry lets nodes written directly in the list count as well.
        const Resolved node(doc, e);
        if (const Dict* d = node->as_dict())
            if (auto t = partial_name(*d)) out.push_back(std::move(*t));
    }
    return out;
}

// Appends the lowest free number, counting from 1. With "Text1" and "Text3" taken, the base "Text"
// gives "Text2".
std::string free_name(std::string_view base, std::span<const Field> fields, std::span<const std::string> top_names) {
    // Built once, so that a large form does not make each candidate walk every name.
    std::unordered_set<std::string_view> taken(top_names.begin(), top_names.end());
    for (const auto& f : fields) {
        const std::string_view name = f.name;
        taken.insert(name);
        // Parents of a dotted name are taken too: "a.b.c" also adds "a" and "a.b", because a field
        // can't share a name with a naming node.
        for (auto dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1))
            taken.insert(name.substr(0, dot));
    }
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = fmt::format("{}{}", base, n);
        if (!taken.contains(candidate)) return candidate;
    }
}

// Returns a reference to a form dictionary that has /Fields, creating the form or moving it out of
// the catalog when needed. With `text_defaults` it also gets a default appearance and the standard
// fonts.
Result<ObjRef> ensure_form(Document& doc, bool text_defaults) {
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::unexpected(FormError::no_fields());
    ObjRef form_ref;
    {
        const auto catalog_object = doc.get(root->num);
        const Dict* catalog = dict_of(*catalog_object);
        const Object* entry = catalog != nullptr ? catalog->get("AcroForm") : nullptr;
        std::optional<ObjRef> existing;
        if (entry != nullptr) {
            if (const auto ref = entry->as_ref()) {
                const auto target = doc.get(ref->num);
                // A reference that leads to no dictionary isn't reused; the catalog is then
                // pointed at a new form.
                if (dict_of(*target) != nullptr) existing = *ref;
            }
        }
        if (existing) {
            form_ref = *existing;
        } else {
            // A form written inside the catalog moves to its own object with its entries intact;
            // otherwise the new form starts empty.
            Dict made = entry != nullptr && entry->as_dict() != nullptr ? *entry->as_dict() : Dict();
            // Tested before doc.add, so this failure leaves no unused form object in the document.
            if (catalog == nullptr)
                return std::unexpected(
                    FormError::from_cos(quorvant_cos::CosError::not_dictionary(*root)));
            form_ref = doc.add(Object(std::move(made)));
            Dict updated = *catalog;
            updated.set("AcroForm", Object(form_ref));
            store_dict(doc, *root, std::move(updated));
        }
    }
    const auto form_object = doc.get(form_ref.num);
    const Dict* current = dict_of(*form_object);
    Dict form = current != nullptr ? *current : Dict();
    if (form.get("Fields") == nullptr) form.set("Fields", quorvant_cos::Array{});
    if (!text_defaults) {
        store_dict(doc, form_ref, std::move(form));
        return form_ref;
    }
    if (form.get("DA") == nullptr) form.set("DA", quorvant_cos::PdfString::text(read::kDefaultDa));

    auto [resources, fonts] = form_fonts(doc, form);
    bool changed = inline_fonts_as_objects(doc, fonts);
    for (const auto& font : kStandardFonts) {
        // A font already under this key stays, whatever it is, because existing appearance strings
        // may refer to it.
        if (fonts.get(font.resource) != nullptr) continue;
        fonts.set(font.resource, Object(doc.add(Object(font_dict(font.base)))));
        changed = true;
    }
    // store_form_fonts may put /DR into the local `form`, so the form itself is stored after it.
    // When no font was added or moved, the resources stay untouched.
    if (changed) store_form_fonts(doc, form, std::move(resources), std::move(fonts));
    store_dict(doc, form_ref, std::move(form));
    return form_ref;
}

// Both dictionaries come back as copies, empty when absent. Changes to them reach the document
// through store_form_fonts.
std::pair<Dict, Dict> form_fonts(const Document& doc, const Dict& form) {
    Dict resources;
    if (const Object* dr = form.get("DR"))
        if (const Dict* d = Resolved(doc, *dr)->as_dict()) resources = *d;
    Dict fonts;
    if (const Object* font = resources.get("Font"))
        if (const Dict* d = Resolved(doc, *font)->as_dict()) fonts = *d;
    return {std::move(resources), std::move(fonts)};
}

// Gives each font written directly in the dictionary an object of its own and leaves a reference
// in its place. The result tells the caller whether `fonts` changed and needs storing.
bool inline_fonts_as_objects(Document& doc, Dict& fonts) {
    bool moved = false;
    // Collected first and replaced afterwards, so the dictionary isn't changed while it is being
    // looped over.
    std::vector<std::pair<std::string, Dict>> inline_fonts;
    for (const auto& [key, value] : fonts)
        if (const Dict* d = value.as_dict()) inline_fonts.emplace_back(key, *d);
    for (auto& [key, dict] : inline_fonts) {
        fonts.set(key, Object(doc.add(Object(std::move(dict)))));
        moved = true;
    }
    return moved;
}

// Puts each dictionary back where it came from: into its own object when it was a reference, else
// inside its holder. With /DR as 12 0 R and a direct /Font, object 12 is rewritten and `form` is
// unchanged. Storing `form` is left to the caller.
void store_form_fonts(Document& doc, Dict& form, Dict resources, Dict fonts) {
    // Fonts go first, because a direct /Font has to be in `resources` before that is moved away
    // below.
    if (const auto font_ref = resources.reference("Font"))
        doc.set(font_ref->num, font_ref->generation, Object(std::move(fonts)));
    else
        resources.set("Font", Object(std::move(fonts)));
    if (const auto dr_ref = form.reference("DR"))
        doc.set(dr_ref->num, dr_ref->generation, Object(std::move(resources)));
    else
        form.set("DR", Object(std::move(resources)));
}

} // namespace quorvant_forms::author::tree
