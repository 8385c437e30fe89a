/*
 * Reads and writes the presence and access overrides kept under QVXfaOverrides in the AcroForm,
 * lays them over a copy of a template, and maps the QVSom texts of the field tree to dotted field
 * names. `overrides` fills an Overrides value from the document, `set_overrides` stores one back,
 * and `apply_overrides` changes only its own copy. The paths built while walking the template must
 * equal the stored keys character for character, because they are looked up by plain map finds.
 * Field and template walks stop at a fixed depth, and override maps are capped both when read and
 * when written.
 */
#include "quorvant_xfa/script.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/passwords.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"

#include "dict_of.hpp"
#include "text.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace quorvant_xfa::script {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;

using objects::dict_of;

namespace {

// Field trees: how deep a descent goes, how many field objects one walk visits.
constexpr std::uint64_t kMaxFieldDepth = 64;
constexpr std::size_t kMaxFieldMap = 100'000;
// Counted apart from the map: a field object without QVSom adds no map entry but still costs a
// lookup.
constexpr std::size_t kMaxFieldObjects = 1'000'000;

// One instance serves all top fields of a document, so an object reached from two of them is still
// read once and the limits hold for the whole walk.
struct FieldMapWalk {
    const Doc& doc;
    std::set<ObjRef> visited;
    std::unordered_map<std::string, std::string> map;

    // Depth first, handing the full name down. Under parent "a", a node whose T is "b" becomes
    // "a.b" and passes that to its kids; a node without T passes "a" on unchanged. Top fields
    // enter at depth 0 with an empty parent, which adds no leading dot. Levels 0 to 64 are read,
    // and anything deeper is dropped without an error.
    void visit(ObjRef ref, const std::string& parent, std::uint64_t depth) {
        if (depth > kMaxFieldDepth || map.size() > kMaxFieldMap) return;
        // Each field object once: a tree whose nodes list the same kids again and again would
        // otherwise be walked once per path through it.
        if (visited.size() >= kMaxFieldObjects || !visited.insert(ref).second) return;
        // Held for the whole call: `dict` and the pointers taken from it point into this object,
        // also while the kids are visited.
        const auto object = doc.get(ref.num);
        const Dict* dict = dict_of(object.get());
        if (!dict) return;
        std::string full = parent;
        bool own_name = false;
        if (const Object* t = dict->get("T")) {
            const auto title = doc.resolve(*t);
            if (const auto* s = title->as_string()) {
                own_name = true;
                full = parent.empty() ? s->to_text() : fmt::format("{}.{}", parent, s->to_text());
            }
        }
        // A node without its own T only carries its parent's name, so its QVSom is not recorded.
        // When two named nodes hold the same QVSom text, the one visited later wins.
        if (own_name) {
            if (const Object* som = dict->get("QVSom")) {
                const auto text = doc.resolve(*som);
                if (const auto* s = text->as_string()) map[s->to_text()] = full;
            }
        }
        // The list may be direct or a reference, but only kids that are references are followed:
        // the visited set needs a reference to tell them apart.
        if (const Object* kids = dict->get("Kids")) {
            const auto list = doc.resolve(*kids);
            if (const auto* array = list->as_array())
                for (const Object& kid : *array)
                    if (const auto r = kid.as_ref()) visit(*r, full, depth + 1);
        }
    }
};

// The direct string entries of one override map, at most kMaxOverrides looked at.
void read_map(const Doc& doc, const Dict& record, std::string_view key,
              std::map<std::string, std::string>& out) {
    const Object* entry = record.get(key);
    if (!entry) return;
    const auto resolved = doc.resolve(*entry);
    const Dict* map = dict_of(resolved.get());
    if (!map) return;
    // Counts entries looked at, not entries taken, so values that are not strings use up the limit
    // too.
    std::size_t seen = 0;
    for (const auto& [name, value] : *map) {
        if (seen++ >= kMaxOverrides) break;
        // The value is not resolved: a reference to a string is skipped like any other type.
        if (const auto* s = value.as_string())
            out[quorvant_core::utf8::lossy(name)] = s->to_text();
    }
}

// The map is iterated in key order, so beyond kMaxOverrides it is the paths sorting last that are
// left out.
Dict write_map(const std::map<std::string, std::string>& map) {
    Dict out;
    std::size_t written = 0;
    for (const auto& [path, value] : map) {
        if (written++ >= kMaxOverrides) break;
        out.set(path, Object(PdfString::text(value)));
    }
    return out;
}

// Total: an unknown or empty word gives Visible, so such an override shows a node the template
// hides rather than leaving it alone. Case counts: "Hidden" is not "hidden".
model::Presence presence_of(std::string_view text) {
    const auto t = text::trim(text);
    if (t == "hidden") return model::Presence::Hidden;
    if (t == "inactive") return model::Presence::Inactive;
    if (t == "invisible") return model::Presence::Invisible;
    return model::Presence::Visible;
}

// Access values are compared exactly, untrimmed, unlike presence values.
model::Access access_of(std::string_view text) {
    if (text == "nonInteractive") return model::Access::NonInteractive;
    if (text == "protected") return model::Access::Protected;
    if (text == "readOnly") return model::Access::ReadOnly;
    // Any other text, the empty one included, counts as open.
    return model::Access::Open;
}

} // namespace

// Like SomIndices over nodes: the index among earlier members of the same name, 0 unnamed.
std::vector<std::uint64_t> member_som_indices(std::span<const model::Field> members) {
    std::vector<std::uint64_t> out;
    out.reserve(members.size());
    // A name's first use creates its count at 0, and the post-increment returns the value before
    // this member. Members a, b, a and an unnamed one give 0, 0, 1, 0.
    std::map<std::string, std::uint64_t, std::less<>> counts;
    for (const model::Field& f : members)
        out.push_back(f.common.name ? counts[*f.common.name]++ : 0);
    return out;
}

namespace {

// Applies overrides to a node tree in place. It keeps only a reference to the Overrides, which
// must outlive the walk.
struct OverrideWalk {
    const Overrides& o;

    // Nullopt means that no override is stored, which leaves the template's presence as it is;
    // that differs from a stored override that says visible.
    std::optional<model::Presence> presence(const std::string& path) const {
        const auto it = o.presence.find(path);
        if (it == o.presence.end()) return std::nullopt;
        return presence_of(it->second);
    }

    void walk(std::vector<model::Node>& nodes, const std::string& parent, std::uint64_t depth) {
        if (depth > kMaxFieldDepth) return;
        // Taken over the whole sibling list before any step is built, so `indices[i]` belongs to
        // `nodes[i]`; the loop must not add or remove nodes.
        const auto indices = model::SomIndices::of(nodes);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            model::Node& node = nodes[i];
            std::optional<std::string> step = node.common().name;
            if (!step && node.kind() == model::Node::Kind::Field) step = "field";
            if (!step && node.kind() == model::Node::Kind::ExclGroup) step = "group";
            if (!step) {
                // An unnamed container adds no step and takes no override of its own.
                if (auto* s = node.subform()) walk(s->children, parent, depth + 1);
                else if (auto* a = node.area()) walk(a->children, parent, depth + 1);
                continue;
            }
            const std::string path =
                data::passwords::Walk::child_som(parent, step, indices[i]);
            const auto shown = presence(path);
            // Set before the kinds part ways, so containers, fields and groups all take presence,
            // while access is looked up for plain fields alone.
            if (shown) node.common().presence = *shown;
            if (auto* s = node.subform()) {
                walk(s->children, path, depth + 1);
            } else if (auto* a = node.area()) {
                walk(a->children, path, depth + 1);
            } else if (auto* f = node.field()) {
                const auto it = o.access.find(path);
                if (it != o.access.end()) f->access = access_of(it->second);
            } else if (auto* g = node.excl_group()) {
                // Members take presence only: their access is the group's to decide.
                const auto member_indices = member_som_indices(g->fields);
                // Members are numbered within their group, by `member_som_indices`, and their
                // paths start from the group's own path.
                for (std::size_t m = 0; m < g->fields.size(); ++m) {
                    model::Field& member = g->fields[m];
                    const std::string member_path = data::passwords::Walk::child_som(
                        path, member.common.name.value_or("field"), member_indices[m]);
                    if (const auto p = presence(member_path)) member.common.presence = *p;
                }
            }
        }
    }
};

} // namespace

// Each way to fail stays distinct: a read error is passed on, a document without packets is not
// XFA, and blank packet text is a template error reported before the parser runs. Only the first
// part of the parser's result is returned.
Result<model::Template> template_of(const Doc& doc) {
    auto read = packets::read_packets(doc);
    if (!read) return std::unexpected(std::move(read).error());
    if (!*read) return std::unexpected(XfaError::not_xfa());
    if (text::trim((*read)->text).empty())
        return std::unexpected(XfaError::template_error("the XFA packets hold no template"));
    auto parsed = parse::parse((*read)->text);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return std::move(parsed->first);
}

// Returns a copy that the caller may edit without changing the document, with the reference of the
// object it came from. An empty reference inside a present result means that the dictionary sits
// directly in the catalog, which decides where an edit must be stored.
std::optional<std::pair<std::optional<ObjRef>, Dict>> acroform(const Doc& doc) {
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return std::nullopt;
    const auto catalog = doc.get(root_ref->num);
    const Dict* cat = dict_of(catalog.get());
    const Object* entry = cat ? cat->get("AcroForm") : nullptr;
    if (!entry) return std::nullopt;
    const auto form = doc.resolve(*entry);
    const Dict* dict = dict_of(form.get());
    if (!dict) return std::nullopt;
    return std::pair{entry->as_ref(), *dict};
}

// Any missing link on the way from Root to Fields gives an empty map, the same answer as a form
// whose fields carry no QVSom.
std::unordered_map<std::string, std::string> fields_by_som(const Doc& doc) {
    FieldMapWalk walk{doc, {}, {}};
    // The field list is found as `current_fields` finds it but read in place, as `overrides`
    // reads its entry: a form listing a million fields was copied twice before the walk.
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return {};
    const auto catalog = doc.get(root_ref->num);
    const Dict* cat = dict_of(catalog.get());
    const Object* form_entry = cat ? cat->get("AcroForm") : nullptr;
    if (!form_entry) return {};
    // Owns the form when it is an object of its own. A direct form is read inside the catalog,
    // which `catalog` keeps alive, so both holders must last until the walk ends.
    quorvant_cos::document::ObjectPtr held_form;
    if (form_entry->as_ref()) held_form = doc.resolve(*form_entry);
    const Dict* form = dict_of(held_form ? held_form.get() : form_entry);
    if (!form) return {};
    const Object* fields = form->get("Fields");
    if (!fields) return {};
    quorvant_cos::document::ObjectPtr held_list;
    if (fields->as_ref()) held_list = doc.resolve(*fields);
    const auto* list = (held_list ? held_list.get() : fields)->as_array();
    if (!list) return {};
    for (const Object& field : *list)
        if (const auto r = field.as_ref()) walk.visit(*r, {}, 0);
    // The move is spelled out because returning a member of a local does not move it implicitly.
    return std::move(walk.map);
}

// Absent, malformed and empty records all read as empty Overrides; no error is reported.
Overrides overrides(const Doc& doc) {
    Overrides out;
    // The AcroForm is found as `acroform` finds it but read in place: only one entry is wanted,
    // and a laid-out form's dictionary lists every field.
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return out;
    const auto catalog = doc.get(root_ref->num);
    const Dict* cat = dict_of(catalog.get());
    const Object* form_entry = cat ? cat->get("AcroForm") : nullptr;
    if (!form_entry) return out;
    quorvant_cos::document::ObjectPtr held;
    if (form_entry->as_ref()) held = doc.resolve(*form_entry);
    const Dict* form = dict_of(held ? held.get() : form_entry);
    if (!form) return out;
    const Object* entry = form->get("QVXfaOverrides");
    if (!entry) return out;
    const auto resolved = doc.resolve(*entry);
    const Dict* record = dict_of(resolved.get());
    if (!record) return out;
    // The two maps are read independently, so a record holding only one of them is valid and
    // leaves the other empty.
    read_map(doc, *record, "Presence", out.presence);
    read_map(doc, *record, "Access", out.access);
    return out;
}

// Replaces the whole record, merging nothing with what was stored. Without a Root reference or an
// AcroForm dictionary it succeeds and writes nothing.
quorvant_core::Result<void, quorvant_cos::CosError> set_overrides(Doc& doc,
                                                                 const Overrides& overrides) {
    const Object* root = doc.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return {};
    auto form = acroform(doc);
    if (!form) return {};
    Dict& dict = form->second;
    // Empty overrides remove the entry rather than store an empty record; `overrides` reads both
    // the same way.
    if (overrides.empty()) {
        dict.remove("QVXfaOverrides");
    } else {
        Dict record;
        if (!overrides.presence.empty()) record.set("Presence", Object(write_map(overrides.presence)));
        if (!overrides.access.empty()) record.set("Access", Object(write_map(overrides.access)));
        dict.set("QVXfaOverrides", Object(std::move(record)));
    }
    // A form that is its own object is rewritten under its old number and generation, so the
    // catalog's reference stays valid. A direct one has no number, so the catalog that contains it
    // is updated instead.
    if (form->first) {
        doc.set(form->first->num, form->first->generation, Object(std::move(dict)));
        return {};
    }
    return doc.update_dict(root_ref->num, root_ref->generation,
                           [&](Dict& catalog) { catalog.set("AcroForm", Object(std::move(dict))); });
}

model::Template apply_overrides(const model::Template& form, const Overrides& overrides) {
    model::Template copy = form;
    if (overrides.empty()) return copy;
    // The walk takes a list of siblings, so the root is wrapped in a list of one. That gives it a
    // path step and lets it take an override itself. It is moved out of `copy` and must be moved
    // back before the return.
    std::vector<model::Node> root;
    root.emplace_back(std::move(copy.root));
    OverrideWalk{overrides}.walk(root, {}, 0);
    copy.root = std::move(*root.front().subform());
    return copy;
}

} // namespace quorvant_xfa::script
