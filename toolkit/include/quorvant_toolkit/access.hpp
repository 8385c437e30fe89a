#pragma once
// The accessibility tree: rebuilt every pass, one node per widget that reports itself, node id
// = widget id. Tests and the control channel find widgets here; a platform bridge reads it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"

namespace quorvant_toolkit {

enum class Role : std::uint8_t {
    Window, Group, Pane, Label, Button, CheckBox, RadioButton, Link, Image, TextField,
    ComboBox, ListBox, ListItem, MenuBar, Menu, MenuItem, Splitter, Slider, SpinButton,
    ProgressIndicator, ScrollArea, ScrollBar, TabList, Tab, Tooltip, Dialog, Toolbar,
    Separator, Tree, TreeItem, Table, Row, Cell, Unknown,
};
std::string_view role_name(Role role);

enum class Orientation : std::uint8_t { None, Horizontal, Vertical };

struct AccessNode {
    Id id;
    Id parent;  // null for the root
    Role role = Role::Unknown;
    std::string label;
    std::string description;
    // The value: text, or a number with its range and step.
    std::string value_text;
    std::optional<double> value;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::optional<bool> toggled;
    bool selected = false;
    bool disabled = false;
    bool focused = false;
    std::optional<bool> expanded;
    bool has_popup = false;
    std::optional<char32_t> access_key;
    std::string shortcut;
    Orientation orientation = Orientation::None;
    Rect bounds;
    std::vector<AccessAction> actions;
    std::vector<Id> children;

    bool supports(AccessAction a) const;
};

// The tree of one finished pass. Nodes keep the order widgets reported them.
class AccessTree {
public:
    const AccessNode* root() const;
    const AccessNode* get(Id id) const;
    // The first node in pass order with this role and exact label; none when absent.
    const AccessNode* find(Role role, std::string_view label) const;
    std::vector<const AccessNode*> find_all(Role role) const;
    std::vector<const AccessNode*> find_by_label(std::string_view label) const;
    std::span<const AccessNode> nodes() const { return {nodes_.data(), count_}; }
    // Every node as a JSON array, one object per node with only the facts that are set.
    std::string to_json() const;

    // Building (the context does this during a pass).
    AccessNode& add(AccessNode node);
    // Adds a copy of each node, in order, as add would. A nonzero `source` names what `nodes`
    // hold: a later call with the same source gives the same nodes. A node that a call with
    // this source put at the same place in an earlier build of this tree, untouched since,
    // stays where it is instead of being copied again (a repeated region's, pass after pass).
    void add_copies(std::span<const AccessNode> nodes, std::uint64_t source = 0);
    // The node, to change: it is copied afresh the next time its source gives it.
    AccessNode* get_mut(Id id);
    // Empties the tree. Its nodes stay in place past the end for blank_node and add_copies, so
    // a tree rebuilt each pass allocates nothing once it has reached its size. Clearing an
    // empty tree changes nothing.
    void clear();
    void reserve(std::size_t n);
    // A node with every fact at its default, possibly holding the buffers of a node cleared
    // earlier: fill it in and hand it to add.
    AccessNode blank_node();
    // While set, every node added is one behind a modal: disabled, focused never, and with no
    // actions, so no tool reaches past the modal on top.
    void set_behind_modal(bool behind) { behind_modal_ = behind; }

private:
    struct Slot {
        std::uint64_t id = 0;
        std::uint32_t pos = kNoPos;
    };
    // Which copied node a place holds unchanged: the add_copies source (0 for none) and the
    // node's index in what that call was given.
    struct Copied {
        std::uint64_t source = 0;
        std::size_t index = 0;
        friend bool operator==(const Copied&, const Copied&) = default;
    };
    static constexpr std::uint32_t kNoPos = 0xFFFFFFFFu;
    // The slot holding `id`, or the empty slot where it would go; the index is never empty.
    std::size_t slot_of(std::uint64_t id) const;
    void rehash(std::size_t slots);
    // The slot where a new node `id` goes, the index grown for it when needed; when a node of
    // that id is in the tree already, `present` is set and the slot is the one holding it.
    std::size_t slot_for_new(std::uint64_t id, bool& present);
    // Makes the node at place count_ the newest: indexed under `slot` and listed in its
    // parent's children.
    AccessNode& commit(std::size_t slot);

    // The first count_ are this build's nodes, in the order they came; those after it are
    // the nodes of earlier builds, whose buffers the next ones reuse in place.
    std::vector<AccessNode> nodes_;
    std::vector<Copied> copied_;  // beside nodes_
    std::size_t count_ = 0;
    // The place blank_node hands out next when it is past count_: each place's buffers go
    // out once per build.
    std::size_t next_blank_ = 0;
    // id → position in nodes_: open addressing with linear probing, a power-of-two number of
    // slots at most half full (empty while the tree has never held a node).
    std::vector<Slot> index_;
    bool behind_modal_ = false;
};

// The seam for a platform accessibility bridge (AT-SPI later): it receives the finished tree
// after each pass and queues the actions it is asked for as input of the next pass.
class AccessBridge {
public:
    virtual ~AccessBridge() = default;
    virtual void publish(const AccessTree& tree) = 0;
};

}  // namespace quorvant_toolkit
