#include "quorvant_organize/import/copy.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "import/resolve.hpp"
#include "node.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::import::copy {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_cos::document::ObjectPtr;
using Kind = quorvant_cos::object::ObjectKind;

namespace {

// ISO 32000-1 §12.5.2: an annotation says /Type /Annot, or (the type being optional) carries the
// required /Subtype and /Rect. Any other /Type rules it out.
bool is_annotation(const Dict& d) {
    if (const Object* type = d.get("Type")) return type->as_name() == "Annot";
    return d.get("Subtype") && d.get("Rect");
}

// ISO 32000-1 §12.7.3.1: a terminal field has /FT; a non-terminal one may only have /T and /Kids.
bool is_field(const Dict& d) { return d.get("FT") || (d.get("T") && d.get("Kids")); }

OrganizeError too_deep() {
    return OrganizeError::other("the pages refer to objects nested more than " +
                                std::to_string(kMaxNesting) + " levels deep");
}

// An element of an explicit destination after the page (the fit type and its numbers) as the
// destination document can hold it: a scalar as it is, a reference by the scalar it leads to in
// the source, anything else as null, so that no source object number survives.
// The values in `v` without following references (`v` itself included), counted up to `cap`.
std::uint64_t count_values(const Object& v, std::uint64_t cap) {
    std::uint64_t n = 0;
    std::vector<const Object*> todo{&v};
    while (!todo.empty() && n < cap) {
        const Object* at = todo.back();
        todo.pop_back();
        ++n;
        if (const Array* items = at->as_array()) {
            for (const Object& item : *items) todo.push_back(&item);
        } else if (const Dict* d = node::dict_of(*at)) {
            for (const auto& [key, item] : *d) todo.push_back(&item);
        }
    }
    return n;
}

Object dest_operand(const Doc& source, const Object& v) {
    if (detail::is_scalar(v)) return v;
    if (v.as_ref()) {
        const detail::Resolved r = detail::resolve(source, v);
        if (detail::is_scalar(*r)) return *r;
    }
    return Object::null();
}

}  // namespace

Result<Object> Copier::copy_value(Doc& dest, const Object& value, std::optional<ObjRef> own_ref) {
    switch (value.kind()) {
    case Kind::Null:
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real:
    case Kind::String:
    case Kind::Name: return value;
    case Kind::Array:
    case Kind::Dictionary:
    case Kind::Stream:
    case Kind::Reference: break;
    }
    if (depth >= kMaxNesting) return std::unexpected(too_deep());
    ++depth;
    // Each level below costs a few frames of this recursion: keep their locals small.
    Result<Object> out = Object::null();
    if (const Array* items = value.as_array()) {
        Array copied;
        copied.reserve(items->size());
        for (const Object& item : *items) {
            auto c = copy_value(dest, item, std::nullopt);
            if (!c) {
                out = std::unexpected(std::move(c).error());
                break;
            }
            copied.push_back(std::move(*c));
        }
        if (out) out = Object(std::move(copied));
    } else if (const Dict* d = value.as_dict()) {
        auto c = copy_dict(dest, *d, own_ref);
        if (c) {
            out = Object(std::move(*c));
        } else {
            out = std::unexpected(std::move(c).error());
        }
    } else if (const Stream* s = value.as_stream()) {
        // The data is taken as it is, still encoded: never decoded, never re-encoded.
        auto c = copy_dict(dest, s->dict, own_ref);
        if (c) {
            out = Object(Stream(std::move(*c), s->data));
        } else {
            out = std::unexpected(std::move(c).error());
        }
    } else if (const auto r = value.as_ref()) {
        auto c = copy_ref(dest, *r);
        if (c) {
            out = Object(*c);
        } else {
            out = std::unexpected(std::move(c).error());
        }
    }
    if (depth > 0) --depth;
    return out;
}

Result<ObjRef> Copier::copy_ref(Doc& dest, ObjRef ref) {
    if (const auto it = object_map.find(ref); it != object_map.end()) return it->second;
    // The source reads an object by its number whatever generation a reference gives (a damaged
    // update may leave references to an object's older generation), so the copies are keyed the
    // same way: two spellings of one object would otherwise make two copies of it, and a field's
    // widget and its parent could end up pointing at different ones. Looked up only when the
    // reference as written is new, which most references to a copied object are not.
    ref.generation = source->generation(ref.num);
    if (const auto it = object_map.find(ref); it != object_map.end()) return it->second;
    const ObjectPtr src = source->get(ref.num);
    if (src->is_null()) {
        if (!shared_null) shared_null = dest.add(Object::null());
        object_map.emplace(ref, *shared_null);
        return *shared_null;
    }
    // Reserved and recorded before the copy, so that cycles and repeated references inside the
    // object end at this one.
    const ObjRef fresh = dest.add(Object::null());
    object_map.emplace(ref, fresh);
    if (const Dict* d = node::dict_of(*src); d && d->name("Type") == "OCG")
        layers.emplace_back(ref, fresh);
    auto copied = copy_value(dest, *src, fresh);
    if (!copied) return std::unexpected(std::move(copied).error());
    dest.set(fresh.num, fresh.generation, std::move(*copied));
    return fresh;
}

Result<Dict> Copier::copy_dict(Doc& dest, const Dict& dict, std::optional<ObjRef> own_ref) {
    const bool annotation = is_annotation(dict);
    const bool field = is_field(dict);
    Dict out;
    for (const auto& [key, value] : dict) {
        if (annotation) {
            // The page link and the structure link belong to the source document; the page link
            // is set again by fix_annotations.
            if (key == "P" || key == "StructParent") continue;
            if (key == "A" || key == "Dest") {
                if (own_ref) {
                    // Kept as in the source until fix_annotations maps it.
                    out.set(key, value);
                    continue;
                }
                // Nothing lists an annotation held inside another object for fix_annotations:
                // its link is mapped now (the page map is filled before anything is copied), so
                // that no source reference reaches the destination.
                std::optional<Object> now;
                if (key == "Dest") {
                    now = map_dest_depth(*detail::resolve(*source, value), 0);
                } else if (const detail::Resolved action = detail::resolve(*source, value);
                           const Dict* a = action->as_dict()) {
                    if (a->name("S") == "GoTo") {
                        now = map_goto(*a);
                    } else {
                        // Copied like any other value: an action object once, whoever uses it.
                        auto c = copy_value(dest, value, std::nullopt);
                        if (!c) return std::unexpected(std::move(c).error());
                        now = std::move(*c);
                    }
                }
                if (now) out.set(key, std::move(*now));
                continue;
            }
        }
        auto c = copy_value(dest, value, std::nullopt);
        if (!c) return std::unexpected(std::move(c).error());
        out.set(key, std::move(*c));
    }
    if (own_ref) {
        if (annotation) annotations.push_back(*own_ref);
        if (field && !dict.get("Parent")) fields.push_back(*own_ref);
    }
    return out;
}

std::optional<Object> Copier::map_dest_depth(const Object& value, std::uint8_t steps) const {
    // Objects read on the way stay alive here while `at` points into them.
    std::vector<ObjectPtr> held;
    const Object* at = &value;
    while (steps < kMaxDestSteps) {
        ++steps;
        switch (at->kind()) {
        case Kind::Dictionary: {
            at = at->as_dict()->get("D");
            if (!at) return std::nullopt;
            break;
        }
        case Kind::String:
        case Kind::Name: {
            const std::string_view name =
                at->as_string() ? std::string_view(at->as_string()->bytes) : *at->as_name();
            if (!named_) named_ = index_named_dests(*source);
            auto found = named_dest(*source, *named_, name);
            if (!found) return std::nullopt;
            held.push_back(std::make_shared<const Object>(std::move(*found)));
            at = held.back().get();
            break;
        }
        case Kind::Reference: {
            held.push_back(source->get(at->as_ref()->num));
            at = held.back().get();
            break;
        }
        case Kind::Array: {
            const Array& items = *at->as_array();
            if (items.empty()) return std::nullopt;
            const auto page = items.front().as_ref();
            if (!page) return std::nullopt;
            const auto it = page_map.find(*page);
            if (it == page_map.end()) return std::nullopt;
            Array mapped;
            mapped.reserve(items.size());
            mapped.emplace_back(it->second);
            for (std::size_t i = 1; i < items.size(); ++i)
                mapped.push_back(dest_operand(*source, items[i]));
            return Object(std::move(mapped));
        }
        case Kind::Null:
        case Kind::Boolean:
        case Kind::Integer:
        case Kind::Real:
        case Kind::Stream: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Object> Copier::map_goto(const Dict& action) const {
    const Object* target = action.get("D");
    if (!target) return std::nullopt;
    auto mapped = map_dest_depth(*detail::resolve(*source, *target), 0);
    if (!mapped) return std::nullopt;
    Dict go;
    go.set("S", Object::name("GoTo"));
    go.set("D", std::move(*mapped));
    return Object(std::move(go));
}

Result<std::optional<Object>> Copier::fix_action(Doc& dest, const Object& value,
                                                 std::vector<ObjRef>& more,
                                                 std::uint64_t& budget) {
    const detail::Resolved action = detail::resolve(*source, value);
    const Dict* d = action->as_dict();
    // An action that is no dictionary does nothing a reader could run; as written it would name
    // a source object in the destination.
    if (!d) return std::optional<Object>();
    if (d->name("S") == "GoTo") return map_goto(*d);
    // Many annotations sharing one large action object would each get a direct copy of it, and a
    // small hostile file could make gigabytes that way: past the budget the action object is
    // copied once and shared by reference, which readers treat alike.
    const std::uint64_t size = count_values(*action, budget + 1);
    if (const auto r = value.as_ref(); r && size > budget) {
        auto shared = copy_ref(dest, *r);
        if (!shared) return std::unexpected(std::move(shared).error());
        return std::optional<Object>(Object(*shared));
    }
    budget -= std::min(size, budget);
    // Any other action comes along as a direct copy made by a helper copier that shares this
    // one's object map (handed back also on failure), so that objects already copied are reused
    // and nothing met inside is registered as a field or layer of the import. The page map goes
    // along for annotations held directly inside the action, which are mapped as they are copied.
    Copier helper(*source);
    helper.object_map = std::move(object_map);
    helper.page_map = std::move(page_map);
    helper.shared_null = shared_null;
    auto copied = helper.copy_value(dest, *action, std::nullopt);
    object_map = std::move(helper.object_map);
    page_map = std::move(helper.page_map);
    shared_null = helper.shared_null;
    // Annotation objects the action refers to keep source links until repaired like the listed
    // ones.
    more.insert(more.end(), helper.annotations.begin(), helper.annotations.end());
    if (!copied) return std::unexpected(std::move(copied).error());
    return std::optional<Object>(std::move(*copied));
}

Result<void> Copier::fix_annotations(Doc& dest, const RefMap& annotation_pages) {
    std::vector<ObjRef> work = std::move(annotations);
    annotations.clear();
    std::uint64_t budget = kDirectActionBudget;
    // `work` grows while it is walked: annotations that a copied action refers to join it.
    for (std::size_t i = 0; i < work.size(); ++i) {
        const ObjRef ref = work[i];
        const ObjectPtr stored = dest.get(ref.num);
        const Dict* found = node::dict_of(*stored);
        if (!found) continue;
        Dict d = *found;
        if (const auto it = annotation_pages.find(ref); it != annotation_pages.end())
            d.set("P", Object(it->second));
        if (const Object* target = d.get("Dest")) {
            auto mapped = map_dest_depth(*detail::resolve(*source, *target), 0);
            if (mapped) {
                d.set("Dest", std::move(*mapped));
            } else {
                d.remove("Dest");
            }
        }
        if (const Object* action = d.get("A")) {
            auto now = fix_action(dest, *action, work, budget);
            // An action object shared past the budget is copied by this copier itself, which
            // lists the annotation objects met inside it here: they are repaired in this pass.
            work.insert(work.end(), annotations.begin(), annotations.end());
            annotations.clear();
            if (!now) return std::unexpected(std::move(now).error());
            if (*now) {
                d.set("A", std::move(**now));
            } else {
                d.remove("A");
            }
        }
        dest.set(ref.num, ref.generation, Object(std::move(d)));
    }
    return {};
}

}  // namespace quorvant_organize::import::copy
