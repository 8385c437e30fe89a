#pragma once
// The datasets of an XFA form as a small owned tree, the paths that lead to its nodes, and the
// changes scripts make to it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvant_xfa::data {

// One step of a data path: among the children named `name`, the one at `index` (0 first).
struct DataStep {
    std::string name;
    std::uint64_t index = 0;
    friend bool operator==(const DataStep&, const DataStep&) = default;
};

// Steps from the data element down to a node; no steps reach the starting node itself.
using DataPath = std::vector<DataStep>;

// One change to the data, queued by scripts; the variants keep this order.
struct DataOp {
    // Set the value of the node at the path.
    struct Set {
        DataPath path;
        std::string value;
        friend bool operator==(const Set&, const Set&) = default;
    };
    // Make sure at least `count` children named `name` exist below the node at the path.
    struct Instances {
        DataPath path;
        std::string name;
        std::uint64_t count = 0;
        friend bool operator==(const Instances&, const Instances&) = default;
    };
    // Remove the node at the path.
    struct Remove {
        DataPath path;
        friend bool operator==(const Remove&, const Remove&) = default;
    };
    std::variant<Set, Instances, Remove> op;
    friend bool operator==(const DataOp&, const DataOp&) = default;
};

// The most `ensure` creates, `Instances` makes and `value_at` joins.
inline constexpr std::uint64_t kMaxEnsureIndex = 9'999;
inline constexpr std::uint64_t kMaxInstances = 10'000;
inline constexpr std::size_t kMaxJoinedValues = 1'000;

// One element of the data subtree: its local name, its text (child texts, comments and the
// first text of each child element, in order and untrimmed) and its element children.
struct DataNode {
    std::string name;
    std::string value;
    std::vector<DataNode> children;

    // Children named `name` of the node at `parent`; 0 when the path does not resolve.
    std::uint64_t count(const DataPath& parent, const std::string& name) const;
    // The stored value of the node at the path.
    std::optional<std::string> text_at(const DataPath& path) const;
    // The field value of the node at the path: a node whose children are all "value" is a
    // multiple selection, its non-empty trimmed values joined by line feeds.
    std::optional<std::string> value_at(const DataPath& path) const;
    // The node at the path, made where missing; none past index kMaxEnsureIndex (what earlier
    // steps made stays).
    DataNode* ensure(const DataPath& path);
    void apply(const DataOp& op);

    const DataNode* at(const DataPath& path) const;
    friend bool operator==(const DataNode&, const DataNode&) = default;
};

} // namespace quorvant_xfa::data
