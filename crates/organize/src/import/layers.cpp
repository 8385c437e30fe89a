/*
 * Adds optional content groups to the destination catalog's /OCProperties, giving each the on or
 * off state its counterpart has in the source's default configuration. The source's /OFF list is
 * gathered into a set first; the destination's dictionaries and arrays are then copied, extended
 * and stored back as a whole. Nothing is stored in the destination before the last step, so an
 * early error leaves it as it was.
 */
#include "quorvant_organize/import/layers.hpp"

#include <unordered_set>

#include "import/resolve.hpp"
#include "node.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::import {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;

namespace {

// A dictionary reached through `v` (one reference followed), copied; none for anything else.
std::optional<Dict> dict_at(const Doc& doc, const Object* v) {
    if (!v) return std::nullopt;
    const detail::Resolved r = detail::resolve(doc, *v);
    if (const Dict* d = r->as_dict()) return *d;
    return std::nullopt;
}

// An array reached through `v` (one reference followed), copied; empty for anything else.
Array array_at(const Doc& doc, const Object* v) {
    if (!v) return {};
    const detail::Resolved r = detail::resolve(doc, *v);
    if (const Array* a = r->as_array()) return *a;
    return {};
}

// The groups the source's default configuration turns off.
std::unordered_set<ObjRef> source_off(const Doc& source) {
    // Every missing or mistyped link on the way from the trailer to /OFF returns this set empty,
    // and all the source's groups then count as on.
    std::unordered_set<ObjRef> off;
    const Object* root = source.trailer().get("Root");
    const auto root_ref = root ? root->as_ref() : std::nullopt;
    if (!root_ref) return off;
    const auto catalog = source.get(root_ref->num);
    const Dict* cat = catalog->as_dict();
    if (!cat) return off;
    const auto props = dict_at(source, cat->get("OCProperties"));
    if (!props) return off;
    const auto config = dict_at(source, props->get("D"));
    if (!config) return off;
    const Object* list = config->get("OFF");
    if (!list) return off;
    const detail::Resolved groups = detail::resolve(source, *list);
    if (const Array* a = groups->as_array())
        for (const Object& g : *a)
            if (const auto r = g.as_ref()) off.insert(*r);
    return off;
}

}  // namespace

quorvant_core::Result<void, OrganizeError> register_layers(
    Doc& dest, const Doc& source, const std::vector<std::pair<ObjRef, ObjRef>>& layers) {
    // Checked before the catalog is looked up, so an empty list succeeds even for a destination
    // without a usable /Root.
    if (layers.empty()) return {};
    const std::unordered_set<ObjRef> off_in_source = source_off(source);

    const Object* root = dest.trailer().get("Root");
    const auto catalog_ref = root ? root->as_ref() : std::nullopt;
    if (!catalog_ref) return std::unexpected(OrganizeError::no_page_tree());
    const auto catalog_obj = dest.get(catalog_ref->num);
    const Dict* catalog_found = catalog_obj->as_dict();
    if (!catalog_found) return std::unexpected(OrganizeError::no_page_tree());
    // A copy, because the catalog may be stored back below; `held` points into this copy and must
    // not be used after `catalog` is changed.
    Dict catalog = *catalog_found;

    // Where /OCProperties lives decides where it goes back: its own object, or the catalog.
    const Object* held = catalog.get("OCProperties");
    const auto props_ref = held ? held->as_ref() : std::nullopt;
    Dict props;
    if (props_ref) {
        const auto obj = dest.get(props_ref->num);
        if (const Dict* d = obj->as_dict()) props = *d;
    } else if (held && held->as_dict()) {
        props = *held->as_dict();
    }

    // These are copies, so an array that was an object of its own is not edited: its extended
    // contents are written directly into the dictionary that named it.
    Array ocgs = array_at(dest, props.get("OCGs"));
    Dict config = dict_at(dest, props.get("D")).value_or(Dict());
    Array on = array_at(dest, config.get("ON"));
    Array off = array_at(dest, config.get("OFF"));
    Array order = array_at(dest, config.get("Order"));

    std::unordered_set<ObjRef> listed;
    for (const Object& g : ocgs)
        if (const auto r = g.as_ref()) listed.insert(*r);
    for (const auto& [from, to] : layers) {
        // Skips a group that is already in /OCGs, which keeps its present state and place, and a
        // repeated target. With pairs 5→20, 6→20 and 7→21, and 21 already listed, only 20 is
        // added, with the state of 5.
        if (!listed.insert(to).second) continue;
        ocgs.emplace_back(to);
        order.emplace_back(to);
        (off_in_source.contains(from) ? off : on).emplace_back(to);
    }

    props.set("OCGs", Object(std::move(ocgs)));
    config.set("ON", Object(std::move(on)));
    config.set("OFF", Object(std::move(off)));
    config.set("Order", Object(std::move(order)));
    // The arrays must be in `config` before this line moves it into `props`, and `props` must be
    // complete before it is stored.
    props.set("D", Object(std::move(config)));
    if (props_ref) {
        dest.set(props_ref->num, props_ref->generation, Object(std::move(props)));
    } else {
        catalog.set("OCProperties", Object(std::move(props)));
        dest.set(catalog_ref->num, catalog_ref->generation, Object(std::move(catalog)));
    }
    return {};
}

}  // namespace quorvant_organize::import
