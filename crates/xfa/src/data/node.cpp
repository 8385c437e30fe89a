/*
 * Finds, reads and changes nodes of an in-memory data tree by path, where each step gives a name
 * and a zero-based index among the siblings of that name. Reading only looks nodes up; `ensure`
 * also creates what is missing, and `apply` carries out set, instance and remove operations on top
 * of both. Failure shows as a null, an empty optional or a zero count, and `apply` passes over
 * what it cannot do.
 */
#include "quorvant_xfa/data.hpp"

#include "../text.hpp"

#include <algorithm>

namespace quorvant_xfa::data {

namespace {

// The child a step selects among the same-named children, or none.
template <class Node> Node* step_child(Node& node, const DataStep& step) {
    std::uint64_t seen = 0;
    for (auto& child : node.children) {
        if (child.name != step.name) continue;
        if (seen == step.index) return &child;
        ++seen;
    }
    return nullptr;
}

} // namespace

// An empty path gives the node itself.
const DataNode* DataNode::at(const DataPath& path) const {
    const DataNode* node = this;
    for (const auto& step : path) {
        node = step_child(*node, step);
        if (!node) return nullptr;
    }
    return node;
}

// Zero stands both for a missing parent and for one without such children.
std::uint64_t DataNode::count(const DataPath& parent, const std::string& child_name) const {
    const DataNode* node = at(parent);
    if (!node) return 0;
    return static_cast<std::uint64_t>(
        std::count_if(node->children.begin(), node->children.end(),
                      [&](const DataNode& c) { return c.name == child_name; }));
}

std::optional<std::string> DataNode::text_at(const DataPath& path) const {
    const DataNode* node = at(path);
    if (!node) return std::nullopt;
    return node->value;
}

std::optional<std::string> DataNode::value_at(const DataPath& path) const {
    const DataNode* node = at(path);
    if (!node) return std::nullopt;
    // Multiple values are recognised by every child being named "value". The emptiness test is
    // needed because all_of holds for an empty range, which would turn a plain leaf into an empty
    // string.
    const bool multiple =
        !node->children.empty() && std::all_of(node->children.begin(), node->children.end(),
                                               [](const DataNode& c) { return c.name == "value"; });
    if (!multiple) return node->value;
    std::string joined;
    std::size_t kept = 0;
    for (const auto& child : node->children) {
        const auto v = text::trim_unicode(child.value);
        // Blank values are skipped and do not count towards the limit: " A ", "" and "B" give "A",
        // a line break and "B".
        if (v.empty()) continue;
        if (kept == kMaxJoinedValues) break;
        if (kept) joined.push_back('\n');
        joined.append(v);
        ++kept;
    }
    return joined;
}

DataNode* DataNode::ensure(const DataPath& path) {
    DataNode* node = this;
    for (const auto& step : path) {
        // Refused before any node is added for this step, though nodes created for earlier steps
        // remain.
        if (step.index > kMaxEnsureIndex) return nullptr;
        const auto have = static_cast<std::uint64_t>(
            std::count_if(node->children.begin(), node->children.end(),
                          [&](const DataNode& c) { return c.name == step.name; }));
        // Fills the gap up to the index: with one node present and index 3, three are added.
        // Adding may move the siblings in memory, so the child is looked up afterwards and older
        // pointers to them must not be used.
        for (std::uint64_t k = have; k <= step.index; ++k)
            node->children.push_back(DataNode{step.name, {}, {}});
        node = step_child(*node, step);
        if (!node) return nullptr;
    }
    return node;
}

void DataNode::apply(const DataOp& op) {
    if (const auto* set = std::get_if<DataOp::Set>(&op.op)) {
        DataNode* node = ensure(set->path);
        // A node with children keeps its value.
        if (node && node->children.empty()) node->value = set->value;
        return;
    }
    if (const auto* inst = std::get_if<DataOp::Instances>(&op.op)) {
        // A count of zero would wrap round in the subtraction below.
        if (inst->count == 0) return;
        DataPath path = inst->path;
        // The count is a minimum: for 3, index 2 is ensured, and surplus instances stay.
        path.push_back({inst->name, std::min(inst->count, kMaxInstances) - 1});
        ensure(path);
        return;
    }
    const auto& remove = std::get<DataOp::Remove>(op.op);
    if (remove.path.empty()) return;
    const DataPath parent(remove.path.begin(), remove.path.end() - 1);
    const DataNode* found = at(parent);
    if (!found) return;
    // Allowed because this method is not const, so the node found is not a const object.
    auto* node = const_cast<DataNode*>(found);
    const auto& last = remove.path.back();
    std::uint64_t seen = 0;
    for (auto it = node->children.begin(); it != node->children.end(); ++it) {
        if (it->name != last.name) continue;
        if (seen == last.index) {
            // Later siblings of the same name move down by one, so row[2] becomes row[1] once
            // row[1] is gone. The iterator is invalid from here on, hence the immediate return.
            node->children.erase(it);
            return;
        }
        ++seen;
    }
}

} // namespace quorvant_xfa::data
