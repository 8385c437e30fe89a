// Layers (ISO 32000-1 §8.11): the optional-content groups that are indirect objects, with the
// visibility the default configuration gives them, and its radio-button groups within one shared
// allowance of references.

#include <cstdint>
#include <set>
#include <vector>

#include "quorvant_render/inspect/inspector.hpp"

namespace quorvant_render::inspect {

namespace {

// Counts member references over all the radio-button groups together, not for each group.
constexpr std::size_t kGroupAllowance = 4096;

// The references among the elements of the array `value` resolves to.
std::set<ObjId> reference_set(const Inspector& ins, const InspDict& config, std::string_view key) {
    // Stays empty when the key is missing or isn't an array. Elements are taken as references
    // without being followed, and direct objects are ignored, because visibility is decided by
    // object id alone.
    std::set<ObjId> out;
    const InspObject* v = config.get(key);
    const auto* arr = v ? ins.resolve(*v).as_array() : nullptr;
    if (!arr) return out;
    for (const InspObject& e : *arr)
        if (const ObjId* r = e.as_ref()) out.insert(*r);
    return out;
}

}  // namespace

void Inspector::layers(DocInfo& info, const InspDict& catalog) const {
    const InspDict* props = dict(catalog.get("OCProperties"));
    if (props) {
        std::set<ObjId> off;
        std::set<ObjId> on;
        // Holds for groups named in neither list. Only a BaseState of OFF clears it; a missing
        // configuration or any other value leaves layers on. With BaseState OFF, ON listing 5 and
        // 6, and OFF listing 6, layer 5 is visible while 6 and an unlisted 7 are hidden.
        bool base_on = true;
        if (const InspDict* config = dict(props->get("D"))) {
            off = reference_set(*this, *config, "OFF");
            base_on = name(*config, "BaseState") != "OFF";
            on = reference_set(*this, *config, "ON");
        }
        const InspObject* ocgs = props->get("OCGs");
        if (const auto* arr = ocgs ? resolve(*ocgs).as_array() : nullptr) {
            for (const InspObject& e : *arr) {
                // A group written directly in the array has no id to match against the lists, so
                // it is left out. One listed twice appears twice.
                const ObjId* r = e.as_ref();
                const InspDict* group = r ? dict(e) : nullptr;
                if (!group) continue;
                // OFF wins over ON.
                const bool visible = off.contains(*r) ? false : on.contains(*r) ? true : base_on;
                Layer layer;
                layer.name = text(*group, "Name").value_or("Layer");
                layer.id = *r;
                // Both flags start out equal.
                layer.visible = visible;
                layer.default_visible = visible;
                info.layers.push_back(std::move(layer));
            }
        }
    }

    std::vector<std::vector<ObjId>> groups;
    const InspDict* config = props ? dict(props->get("D")) : nullptr;
    const InspObject* rb = config ? config->get("RBGroups") : nullptr;
    if (const auto* arr = rb ? resolve(*rb).as_array() : nullptr) {
        std::size_t allowance = kGroupAllowance;
        bool exhausted = false;
        for (const InspObject& e : *arr) {
            if (exhausted || allowance == 0) break;
            const auto* members = resolve(e).as_array();
            if (!members || members->empty()) continue;
            std::vector<ObjId> group;
            for (const InspObject& m : *members) {
                const ObjId* r = m.as_ref();
                if (!r) continue;
                // Running out inside a group ends the reading but keeps the members gathered so
                // far, if there are at least two. After a first group of 4094 references, a second
                // group of three is stored with its first two.
                if (allowance == 0) {
                    exhausted = true;
                    break;
                }
                --allowance;
                group.push_back(*r);
            }
            // A group of one switches nothing off when its layer turns on.
            if (group.size() >= 2) groups.push_back(std::move(group));
        }
    }
    // Assigned even without any optional-content properties, so earlier groups are replaced, while
    // layers are appended above.
    info.layer_groups = std::move(groups);
}

}  // namespace quorvant_render::inspect
