#pragma once
// The script host of one XFA script run: a flat table of the live form's nodes that scripts
// read and change, and the list of effects those changes make, within the limits that keep a
// script from recording without bound. FormCalc calls it directly; the JavaScript objects reach
// it through their context. A host lives on the thread that runs the script and is never shared.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_js/xfa/model.hpp"

namespace quorvant_js::xfa::host {

inline constexpr std::size_t kMaxNodes = 200'000;
inline constexpr std::size_t kMaxDepth = 64;  // levels below the synthetic root
inline constexpr std::size_t kMaxEffects = 10'000;
inline constexpr std::size_t kMaxMessages = 100;
inline constexpr std::size_t kMaxConsoleLines = 1'000;
inline constexpr std::size_t kMaxInstancesAdded = 1'000;
inline constexpr std::uint64_t kTextBudget = 33'554'432;  // effect texts and console lines

// One node of the host's table, named by its position. A removed node stays in the table and in
// its parent's children, so that every index handed out stays valid; lookups skip it.
struct HNode {
    std::optional<std::uint32_t> max_occur;
    std::string name;
    std::string som;
    std::string value;
    std::string presence;  // never empty: "visible" when the live form gave none
    std::string access;    // never empty: "open" when the live form gave none
    std::optional<std::string> formatted;
    std::string caption_placement;  // empty: no caption
    std::uint32_t min_occur = 0;
    std::uint32_t index = 0;
    bool numeric = false;
    bool repeatable = false;
    std::uint8_t kind = 1;  // a model::NodeKind; never model::kUnknownKind
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children;  // in form order
    bool removed = false;
};

// Appends `node` and its subtree to `nodes` under `parent` (at `depth` below the table's root)
// and gives the node's index: none when the depth is above 64 or the table is full, in which case
// the node and its subtree are left out.
std::optional<std::size_t> flatten(model::XfaNode&& node, std::optional<std::size_t> parent,
                                   std::vector<HNode>& nodes, std::size_t depth);

class XHost {
public:
    // Builds the table under a synthetic root "form" (node 0; node 1 is `root`) and selects the
    // current node: the first node that is not the form whose SOM is the event's, else node 1.
    XHost(model::XfaNode root, std::string_view event_som, model::HostInfo info);

    // Clips the effect's texts, charges the text budget and records it; for kinds 5 to 14.
    void push(model::XfaEffect effect);
    // Sets the value of a field or exclusion group and records the change; false (recording
    // nothing) for any other node, a removed one or one outside the table. A change the limits
    // refuse is dropped and counted, and still answers true.
    bool set_value(std::size_t node, std::string_view value);
    // Sets the node's presence (a SetPresence effect) or access (a SetAccess effect) and records
    // the change. Which nodes accept it is the caller's decision; other effects are ignored.
    void set_state(std::size_t node, model::XfaEffect effect);
    // Adds one instance of the set `name` under `parent` after its last live instance: the new
    // node, or none when the set cannot grow.
    std::optional<std::size_t> add_instance(std::size_t parent, std::string_view name);
    // Removes the live instance at `position` (0-based among the live instances); the last one
    // and those within the set's minimum are never removed.
    void remove_instance(std::size_t parent, std::string_view name, std::size_t position);
    // Adds or removes instances one at a time until `count` (at most 1,000) are live, or a
    // change is refused.
    void set_instances(std::size_t parent, std::string_view name, std::size_t count);
    // Records one console line: clipped, within the line limit and the text budget.
    void console_line(std::string_view line);

    // One note per limit that was reached, in a fixed order.
    std::vector<std::string> notes() const;

    std::vector<HNode> nodes;
    std::vector<model::XfaEffect> effects;
    std::vector<std::string> console_lines;
    std::string title;
    std::uint32_t page = 0;
    std::uint32_t page_count = 0;
    // Position of the last recorded keyed effect for each key (code byte, then the SOM).
    std::unordered_map<std::string, std::size_t> keys;
    std::size_t instances_added = 0;
    std::size_t current = 0;
    std::size_t barrier = 0;  // keyed effects below it are no longer merged into
    std::size_t messages = 0;
    std::uint64_t changes_dropped = 0;
    std::uint64_t values_cut = 0;
    std::uint64_t messages_dropped = 0;
    std::uint64_t console_dropped = 0;
    std::uint64_t text_bytes = 0;
    std::uint64_t text_refused = 0;

private:
    // The position a keyed effect would replace, if any.
    std::optional<std::size_t> mergeable(const model::XfaEffect& e, const std::string& key) const;
    void record(model::XfaEffect effect);
    // Asked before the table changes, so that a refused change leaves it as it was.
    bool reserve(const model::XfaEffect& effect, std::uint64_t size);
    bool charge_text(std::uint64_t size);
};

// The key of a keyed effect in `XHost::keys`.
std::string effect_key(const model::XfaEffect& effect);

}  // namespace quorvant_js::xfa::host
