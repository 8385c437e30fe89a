/*
 * Holds a form as a flat table of nodes while a script runs, and records what the script changes
 * as a list of effects. Changes to values, states and instances first reserve room, then update
 * the table, then record the effect, so that table and list agree. Other effects are clipped,
 * charged and recorded without touching the table. Limits on effects, messages, console lines and
 * total text bound what one script can produce. Much of what is refused or cut is counted, and
 * `notes` turns the counters into sentences at the end.
 */
#include "quorvant_js/xfa/host.hpp"

#include <algorithm>
#include <limits>

#include "xfa/table.hpp"

namespace quorvant_js::xfa::host {

using model::XfaEffect;
namespace effect = model::effect;

namespace xhost_detail {
namespace {

// Stops at the largest value instead of wrapping, since a wrapped sum would look small and pass
// the text budget.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

void bump(std::uint64_t& counter) {
    if (counter < std::numeric_limits<std::uint64_t>::max()) ++counter;
}

}  // namespace
}  // namespace xhost_detail

using xhost_detail::bump;
using xhost_detail::sat_add;

std::optional<std::size_t> flatten(model::XfaNode&& node, std::optional<std::size_t> parent,
                                   std::vector<HNode>& nodes, std::size_t depth) {
    // A node past either limit is left out with its whole subtree, and the caller goes on with the
    // next sibling. Nodes are appended before their children, so a parent has a lower index than
    // its descendants.
    if (depth > kMaxDepth) return std::nullopt;
    if (nodes.size() >= kMaxNodes) return std::nullopt;
    const std::size_t at = nodes.size();
    HNode& h = nodes.emplace_back();
    h.max_occur = node.max_occur;
    h.name = std::move(node.name);
    h.som = std::move(node.som);
    h.value = std::move(node.value);
    h.presence = node.presence.empty() ? std::string("visible") : std::move(node.presence);
    h.access = node.access.empty() ? std::string("open") : std::move(node.access);
    h.formatted = std::move(node.formatted);
    h.caption_placement = std::move(node.caption_placement);
    h.min_occur = node.min_occur;
    h.index = node.index;
    h.numeric = node.numeric;
    h.repeatable = node.repeatable;
    h.kind = node.kind == model::kUnknownKind ? static_cast<std::uint8_t>(model::NodeKind::subform)
                                              : node.kind;
    h.parent = parent;
    // `h` may move as the table grows: children are gathered first and stored by index.
    std::vector<std::size_t> children;
    for (auto& child : node.children) {
        if (auto c = flatten(std::move(child), at, nodes, depth + 1)) children.push_back(*c);
    }
    nodes[at].children = std::move(children);
    return at;
}

XHost::XHost(model::XfaNode root, std::string_view event_som, model::HostInfo info)
    : title(std::move(info.title)), page(info.page), page_count(info.page_count) {
    // The given root is wrapped in a form node, which takes index 0 and puts the root at index 1.
    // The wrapper uses up depth 0 and one place in the table.
    model::XfaNode form;
    form.name = "form";
    form.kind = static_cast<std::uint8_t>(model::NodeKind::form);
    form.children.push_back(std::move(root));
    (void)flatten(std::move(form), std::nullopt, nodes, 0);

    const auto is_form = static_cast<std::uint8_t>(model::NodeKind::form);
    // Takes the first match in document order. The wrapper is passed over by kind, so an event
    // path equal to its own `som` can't select it.
    auto found = std::find_if(nodes.begin(), nodes.end(), [&](const HNode& n) {
        return n.kind != is_form && n.som == event_som;
    });
    if (found != nodes.end()) {
        current = static_cast<std::size_t>(found - nodes.begin());
    } else {
        // With no match the event counts as the root's, or the wrapper's when the table holds
        // nothing else.
        current = nodes.size() > 1 ? 1 : 0;
    }
}

std::string effect_key(const XfaEffect& e) {
    // The leading code byte keeps different kinds of effect on the same target apart, so setting a
    // presence does not replace a value.
    std::string key(1, static_cast<char>(e.code()));
    key.append(e.first());
    return key;
}

std::optional<std::size_t> XHost::mergeable(const XfaEffect& e, const std::string& key) const {
    if (!e.keyed()) return std::nullopt;
    auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    // Only an effect recorded since the last barrier may be replaced, as an older one would carry
    // the new change to before the barrier. If a value sits at index 0 and a barrier effect at 1,
    // `barrier` is 2, so setting that value again appends a new effect at 2.
    if (it->second >= barrier && it->second < effects.size()) return it->second;
    return std::nullopt;
}

void XHost::record(XfaEffect e) {
    if (e.keyed()) {
        std::string key = effect_key(e);
        if (auto at = mergeable(e, key)) {
            // Replacing in place keeps the earlier position and needs no free slot, so it works
            // even when the list is full.
            effects[*at] = std::move(e);
            return;
        }
        if (effects.size() >= kMaxEffects) {
            bump(changes_dropped);
            return;
        }
        // Overwrites an index left from before a barrier, so later changes merge with the newest
        // effect.
        keys[std::move(key)] = effects.size();
        effects.push_back(std::move(e));
        return;
    }
    if (e.code() == XfaEffect::Code::message_box) {
        if (messages >= kMaxMessages) {
            bump(messages_dropped);
            return;
        }
        ++messages;
    }
    if (effects.size() >= kMaxEffects) {
        bump(changes_dropped);
        return;
    }
    // Points just past the barrier effect, which is appended on the next line, so `barrier` must
    // be set before the list grows.
    if (e.barrier()) barrier = effects.size() + 1;
    effects.push_back(std::move(e));
}

bool XHost::charge_text(std::uint64_t size) {
    // `text_bytes` stays at or below the budget, so the subtraction can't wrap, whereas adding a
    // huge `size` could. A refusal spends nothing, and a smaller text may still fit later. Merged
    // effects are charged again in full, with nothing given back for the text they replace.
    if (size > kTextBudget - text_bytes) {
        bump(text_refused);
        return false;
    }
    text_bytes += size;
    return true;
}

bool XHost::reserve(const XfaEffect& e, std::uint64_t size) {
    // Looks for a slot before charging, so a change dropped for lack of one costs no text. After a
    // true result `record` finds either the effect to replace or a free slot, provided nothing
    // else is recorded in between; callers rely on this when they update the table first.
    if (!mergeable(e, effect_key(e)) && effects.size() >= kMaxEffects) {
        bump(changes_dropped);
        return false;
    }
    return charge_text(size);
}

void XHost::push(XfaEffect e) {
    std::uint64_t size = 0;
    std::visit(
        [&](auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, effect::SetValue>) {
                // Values are cut by their own rule and counted for the notes; the other texts
                // clipped here use the shorter display limit.
                auto [value, cut] = model::clip_value(p.value);
                if (cut) bump(values_cut);
                p.value = std::move(value);
                size = sat_add(p.som.size(), p.value.size());
            } else if constexpr (std::is_same_v<T, effect::SetPresence>) {
                size = sat_add(p.som.size(), p.presence.size());
            } else if constexpr (std::is_same_v<T, effect::SetAccess>) {
                size = sat_add(p.som.size(), p.access.size());
            } else if constexpr (std::is_same_v<T, effect::MessageBox>) {
                p.text = model::clip(p.text);
                size = p.text.size();
            } else if constexpr (std::is_same_v<T, effect::OpenUrl>) {
                p.url = model::clip(p.url);
                size = p.url.size();
            } else if constexpr (std::is_same_v<T, effect::SetFocus>) {
                p.som = model::clip(p.som);
                size = p.som.size();
            } else if constexpr (std::is_same_v<T, effect::ResetData>) {
                for (auto& name : p.names) {
                    name = model::clip(name);
                    // The fixed 24 per name makes a long list of empty names cost something. Two
                    // names of 5 bytes are charged 58.
                    size = sat_add(size, sat_add(name.size(), 24));
                }
            } else if constexpr (std::is_same_v<T, effect::AddInstance> ||
                                 std::is_same_v<T, effect::RemoveInstance>) {
                size = p.som.size();
            }
        },
        e.payload);
    if (!charge_text(size)) return;
    record(std::move(e));
}

bool XHost::set_value(std::size_t node, std::string_view value) {
    if (node >= nodes.size() || nodes[node].removed) return false;
    const auto kind = static_cast<model::NodeKind>(nodes[node].kind);
    // False means the node can't take a value at all. A change refused for lack of room still
    // returns true, with the old value left in the table.
    if (kind != model::NodeKind::field && kind != model::NodeKind::excl_group) return false;
    auto [clipped, cut] = model::clip_value(value);
    if (cut) bump(values_cut);
    XfaEffect e = effect::SetValue{nodes[node].som, clipped};
    // The value counts twice because it is kept twice, in the node and in the effect: a path of 10
    // bytes and a value of 100 cost 210.
    const std::uint64_t size =
        sat_add(nodes[node].som.size(), sat_add(clipped.size(), clipped.size()));
    if (reserve(e, size)) {
        nodes[node].value = std::move(clipped);
        // The formatted text belonged to the old value.
        nodes[node].formatted.reset();
        record(std::move(e));
    }
    return true;
}

void XHost::set_state(std::size_t node, XfaEffect e) {
    const auto* presence = std::get_if<effect::SetPresence>(&e.payload);
    const auto* access = std::get_if<effect::SetAccess>(&e.payload);
    // Other kinds of effect are ignored without a charge. The caller must pass the effect that
    // belongs to `node`, as the two are not compared.
    if (presence == nullptr && access == nullptr) return;
    if (node >= nodes.size()) return;
    const std::uint64_t size = sat_add(e.first().size(), e.second().size());
    if (!reserve(e, size)) return;
    // `presence` and `access` point into `e`, so the node must be updated before `e` is moved into
    // the list.
    if (presence != nullptr) {
        nodes[node].presence = presence->presence;
    } else {
        nodes[node].access = access->access;
    }
    record(std::move(e));
}

std::optional<std::size_t> XHost::add_instance(std::size_t parent, std::string_view name) {
    const std::vector<std::size_t> live = nodes::instances(nodes, parent, name);
    // A new instance is a copy of the first live one, so at least one must exist.
    if (live.empty()) return std::nullopt;
    const std::size_t first = live.front();
    const std::size_t n = live.size();
    const HNode& f = nodes[first];
    if (!f.repeatable) return std::nullopt;
    // No `max_occur` means no upper limit of the form's own; the run's limits on the next line
    // still hold.
    if (f.max_occur && n >= *f.max_occur) return std::nullopt;
    if (instances_added >= kMaxInstancesAdded || nodes.size() > kMaxNodes - 1) return std::nullopt;

    const std::string parent_som = parent < nodes.size() ? nodes[parent].som : std::string();
    // Instances count from 0, so the number of live ones is the new one's position: with three
    // live, the path is built for 3.
    XfaEffect e = effect::AddInstance{instances::child_som(parent_som, f.name, n)};
    if (!reserve(e, e.first().size())) return std::nullopt;
    // The copy may grow the table and move its nodes, so `f` must not be used from here on.
    // Indexes such as `first` and `*copy` stay good.
    auto copy = instances::clone_subtree(nodes, first, parent, 0);
    if (!copy) return std::nullopt;

    nodes[*copy].index = static_cast<std::uint32_t>(n);
    if (parent < nodes.size()) {
        auto& children = nodes[parent].children;
        // The copy may already sit among the children: it is placed once, after the last live
        // instance.
        std::erase(children, *copy);
        auto last = std::find(children.begin(), children.end(), live.back());
        if (last == children.end()) {
            children.push_back(*copy);
        } else {
            children.insert(last + 1, *copy);
        }
    }
    instances::renumber(nodes, *copy, 0);
    ++instances_added;
    record(std::move(e));
    return copy;
}

void XHost::remove_instance(std::size_t parent, std::string_view name, std::size_t position) {
    const std::vector<std::size_t> live = nodes::instances(nodes, parent, name);
    const std::size_t n = live.size();
    if (position >= n) return;
    const std::size_t c = live[position];
    std::string som;
    if (c < nodes.size()) {
        // One instance stays even when `min_occur` is 0, which leaves something for `add_instance`
        // to copy.
        if (n <= std::max<std::size_t>(nodes[c].min_occur, 1)) return;
        som = nodes[c].som;
    } else {
        if (n < 2) return;
    }
    XfaEffect e = effect::RemoveInstance{std::move(som)};
    if (!reserve(e, e.first().size())) return;
    // The node is marked, not erased, because parents and children refer to each other by index
    // and erasing would shift the indexes after it.
    if (c < nodes.size()) nodes[c].removed = true;
    // Instances after the gap move down by one: removing position 1 of four gives the old 2 and 3
    // the indexes 1 and 2.
    for (std::size_t k = position + 1; k < n; ++k) {
        const std::size_t later = live[k];
        if (later >= nodes.size()) continue;
        nodes[later].index = static_cast<std::uint32_t>(k - 1);
        instances::renumber(nodes, later, 0);
    }
    record(std::move(e));
}

void XHost::set_instances(std::size_t parent, std::string_view name, std::size_t count) {
    const std::size_t target = std::min(count, kMaxInstancesAdded);
    // Counts the live instances afresh each turn and makes one change. Going from 2 to 5 takes
    // three additions, and the fourth turn finds the target met. The bound ends the loop even if
    // the target is not reached.
    for (std::size_t changes = 0; changes <= kMaxInstancesAdded; ++changes) {
        const std::size_t live = nodes::instances(nodes, parent, name).size();
        if (live == target) return;
        if (live > target) {
            remove_instance(parent, name, live - 1);
            // An unchanged count means the removal was refused, by the minimum or for lack of
            // room, and trying again would not help. A `count` of 0 therefore stops with one
            // instance left.
            if (nodes::instances(nodes, parent, name).size() == live) return;
        } else if (!add_instance(parent, name)) {
            return;
        }
    }
}

void XHost::console_line(std::string_view line) {
    std::string clipped = model::clip(line);
    // Checked before charging, so a line beyond the limit uses none of the text budget.
    if (console_lines.size() >= kMaxConsoleLines) {
        bump(console_dropped);
        return;
    }
    if (!charge_text(clipped.size())) return;
    console_lines.push_back(std::move(clipped));
}

std::vector<std::string> XHost::notes() const {
    std::vector<std::string> out;
    auto n = [](std::uint64_t v) { return std::to_string(v); };
    // Each counter adds a sentence only when it is not zero, so a run within its limits gives an
    // empty list.
    if (changes_dropped != 0) {
        out.push_back("the script made more than " + n(kMaxEffects) + " changes; " +
                      n(changes_dropped) + " more were left out");
    }
    if (messages_dropped != 0) {
        out.push_back("the script showed more than " + n(kMaxMessages) + " messages; " +
                      n(messages_dropped) + " more were left out");
    }
    if (console_dropped != 0) {
        out.push_back("the script printed more than " + n(kMaxConsoleLines) +
                      " console lines; " + n(console_dropped) + " more were left out");
    }
    if (text_refused != 0) {
        // Shifting by 20 turns the budget from bytes into MiB.
        out.push_back("the script's changes and output passed " + n(kTextBudget >> 20) +
                      " MiB of text; " + n(text_refused) + " more were left out");
    }
    if (values_cut != 0) {
        out.push_back("the script set " + n(values_cut) + " value(s) longer than " +
                      n(model::kValueChars) + " characters; they were cut");
    }
    return out;
}

}  // namespace quorvant_js::xfa::host
