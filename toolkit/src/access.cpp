#include "quorvant_toolkit/access.hpp"
#include "quorvant_core/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace quorvant_toolkit {

std::string_view role_name(Role role) {
    switch (role) {
    case Role::Window: return "window";
    case Role::Group: return "group";
    case Role::Pane: return "pane";
    case Role::Label: return "label";
    case Role::Button: return "button";
    case Role::CheckBox: return "check box";
    case Role::RadioButton: return "radio button";
    case Role::Link: return "link";
    case Role::Image: return "image";
    case Role::TextField: return "text field";
    case Role::ComboBox: return "combo box";
    case Role::ListBox: return "list box";
    case Role::ListItem: return "list item";
    case Role::MenuBar: return "menu bar";
    case Role::Menu: return "menu";
    case Role::MenuItem: return "menu item";
    case Role::Splitter: return "splitter";
    case Role::Slider: return "slider";
    case Role::SpinButton: return "spin button";
    case Role::ProgressIndicator: return "progress indicator";
    case Role::ScrollArea: return "scroll area";
    case Role::ScrollBar: return "scroll bar";
    case Role::TabList: return "tab list";
    case Role::Tab: return "tab";
    case Role::Tooltip: return "tooltip";
    case Role::Dialog: return "dialog";
    case Role::Toolbar: return "toolbar";
    case Role::Separator: return "separator";
    case Role::Tree: return "tree";
    case Role::TreeItem: return "tree item";
    case Role::Table: return "table";
    case Role::Row: return "row";
    case Role::Cell: return "cell";
    case Role::Unknown: return "unknown";
    }
    return "unknown";
}

namespace {

std::string_view action_name(AccessAction a) {
    switch (a) {
    case AccessAction::Click: return "click";
    case AccessAction::Focus: return "focus";
    case AccessAction::Increase: return "increase";
    case AccessAction::Decrease: return "decrease";
    case AccessAction::SetValue: return "set value";
    case AccessAction::ScrollIntoView: return "scroll into view";
    }
    return "?";
}

void json_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) out += fmt::format("\\u{:04x}", c);
            else out += static_cast<char>(c);
        }
    }
    out += '"';
}

void json_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += fmt::format("{}", v);
}

}  // namespace

bool AccessNode::supports(AccessAction a) const {
    return std::find(actions.begin(), actions.end(), a) != actions.end();
}

const AccessNode* AccessTree::root() const { return count_ == 0 ? nullptr : &nodes_.front(); }

std::size_t AccessTree::slot_of(std::uint64_t id) const {
    // Ids are already hashes of their path, but a multiply spreads ids that differ only in
    // their high bits over the low ones the mask keeps.
    const std::size_t mask = index_.size() - 1;
    std::size_t i = static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (index_[i].pos != kNoPos && index_[i].id != id) i = (i + 1) & mask;
    return i;
}

void AccessTree::rehash(std::size_t slots) {
    index_.assign(slots, Slot{});
    for (std::size_t n = 0; n < count_; ++n) {
        const std::uint64_t id = nodes_[n].id.value();
        index_[slot_of(id)] = Slot{id, static_cast<std::uint32_t>(n)};
    }
}

const AccessNode* AccessTree::get(Id id) const {
    if (index_.empty()) return nullptr;
    const Slot& s = index_[slot_of(id.value())];
    return s.pos == kNoPos ? nullptr : &nodes_[s.pos];
}

AccessNode* AccessTree::get_mut(Id id) {
    if (index_.empty()) return nullptr;
    const Slot& s = index_[slot_of(id.value())];
    if (s.pos == kNoPos) return nullptr;
    copied_[s.pos] = {};
    return &nodes_[s.pos];
}

const AccessNode* AccessTree::find(Role role, std::string_view label) const {
    for (const auto& n : nodes()) {
        if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
}

std::vector<const AccessNode*> AccessTree::find_all(Role role) const {
    std::vector<const AccessNode*> out;
    for (const auto& n : nodes()) {
        if (n.role == role) out.push_back(&n);
    }
    return out;
}

std::vector<const AccessNode*> AccessTree::find_by_label(std::string_view label) const {
    std::vector<const AccessNode*> out;
    for (const auto& n : nodes()) {
        if (n.label == label) out.push_back(&n);
    }
    return out;
}

std::size_t AccessTree::slot_for_new(std::uint64_t id, bool& present) {
    std::size_t slot = index_.empty() ? 0 : slot_of(id);
    present = !index_.empty() && index_[slot].pos != kNoPos;
    if (!present && (count_ + 1) * 2 > index_.size()) {
        rehash(std::max<std::size_t>(64, index_.size() * 2));
        slot = slot_of(id);
    }
    return slot;
}

AccessNode& AccessTree::commit(std::size_t slot) {
    AccessNode& n = nodes_[count_];
    index_[slot] = Slot{n.id.value(), static_cast<std::uint32_t>(count_)};
    ++count_;
    // A parent's list of children is rebuilt as they come, so it is no part of what a kept
    // node must hold unchanged.
    if (!n.parent.is_null()) {
        if (const AccessNode* p = get(n.parent)) const_cast<AccessNode*>(p)->children.push_back(n.id);
    }
    return n;
}

AccessNode& AccessTree::add(AccessNode node) {
    if (behind_modal_) {
        node.disabled = true;
        node.focused = false;
        node.actions.clear();
    }
    bool present = false;
    const std::size_t slot = slot_for_new(node.id.value(), present);
    // A widget reporting twice in a pass updates its node instead of adding a second one.
    if (present) {
        const std::uint32_t pos = index_[slot].pos;
        AccessNode& existing = nodes_[pos];
        const Id kept_parent = existing.parent;
        auto children = std::move(existing.children);
        existing = std::move(node);
        existing.parent = kept_parent;
        existing.children = std::move(children);
        copied_[pos] = {};
        return existing;
    }
    if (count_ < nodes_.size()) {
        nodes_[count_] = std::move(node);
        copied_[count_] = {};
    } else {
        nodes_.push_back(std::move(node));
        copied_.emplace_back();
    }
    return commit(slot);
}

void AccessTree::add_copies(std::span<const AccessNode> nodes, std::uint64_t source) {
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const AccessNode& node = nodes[k];
        bool present = false;
        const std::size_t slot = behind_modal_ ? 0 : slot_for_new(node.id.value(), present);
        // A node behind a modal or one reported already: what add does to them.
        if (behind_modal_ || present) {
            AccessNode copy = blank_node();
            copy = node;
            add(std::move(copy));
            continue;
        }
        const Copied here = source == 0 ? Copied{} : Copied{source, k};
        if (count_ < nodes_.size()) {
            AccessNode& at = nodes_[count_];
            // The same node the same call put here in the last build, untouched since: only
            // its children, rebuilt each time, start again.
            if (source != 0 && copied_[count_] == here) {
                at.children.assign(node.children.begin(), node.children.end());
            } else {
                at = node;
                copied_[count_] = here;
            }
        } else {
            nodes_.push_back(node);
            copied_.push_back(here);
        }
        commit(slot);
    }
}

void AccessTree::reserve(std::size_t n) {
    nodes_.reserve(n);
    copied_.reserve(n);
    if (n * 2 > index_.size()) rehash(std::bit_ceil(std::max<std::size_t>(64, n * 2)));
}

void AccessTree::clear() {
    // The context clears a tree both once it is published and before it is rebuilt: the
    // second clear must not take the empty tree for a small one and give its nodes away.
    next_blank_ = 0;
    if (count_ == 0) return;
    // The nodes stay where they are: a build that adds the same widgets as the last one finds
    // each node's buffers (long labels, long child lists) at its own place, and a repeated
    // region's nodes themselves.
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(64, count_ * 2));
    count_ = 0;
    // A tree that once held many more nodes than now gives the memory back: each clear
    // touches every slot.
    if (index_.size() > 8 * wanted) index_.assign(wanted, Slot{});
    else std::fill(index_.begin(), index_.end(), Slot{});
    if (nodes_.size() > 2 * wanted) {
        nodes_.resize(wanted);
        copied_.resize(wanted);
    }
}

AccessNode AccessTree::blank_node() {
    // Each place's buffers go out once per build, from the one the next node added takes.
    const std::size_t at = std::max(count_, next_blank_);
    if (at >= nodes_.size()) return AccessNode{};
    next_blank_ = at + 1;
    copied_[at] = {};
    // Reset field by field in place: a node is a few hundred bytes, and building a default one
    // to move the buffers into cost more than the allocations it saves. Every fact is listed;
    // the tests compare a recycled node with a default one through to_json.
    AccessNode n = std::move(nodes_[at]);
    n.id = Id{};
    n.parent = Id{};
    n.role = Role::Unknown;
    n.label.clear();
    n.description.clear();
    n.value_text.clear();
    n.value.reset();
    n.min.reset();
    n.max.reset();
    n.step.reset();
    n.toggled.reset();
    n.selected = false;
    n.disabled = false;
    n.focused = false;
    n.expanded.reset();
    n.has_popup = false;
    n.access_key.reset();
    n.shortcut.clear();
    n.orientation = Orientation::None;
    n.bounds = Rect{};
    n.actions.clear();
    n.children.clear();
    return n;
}

std::string AccessTree::to_json() const {
    std::string out = "[";
    bool first = true;
    for (const auto& n : nodes()) {
        if (!first) out += ',';
        first = false;
        out += fmt::format("{{\"id\":\"{:016x}\"", n.id.value());
        if (!n.parent.is_null()) out += fmt::format(",\"parent\":\"{:016x}\"", n.parent.value());
        out += ",\"role\":";
        json_string(out, role_name(n.role));
        if (!n.label.empty()) { out += ",\"label\":"; json_string(out, n.label); }
        if (!n.description.empty()) { out += ",\"description\":"; json_string(out, n.description); }
        if (!n.value_text.empty()) { out += ",\"value_text\":"; json_string(out, n.value_text); }
        if (n.value) { out += ",\"value\":"; json_number(out, *n.value); }
        if (n.min) { out += ",\"min\":"; json_number(out, *n.min); }
        if (n.max) { out += ",\"max\":"; json_number(out, *n.max); }
        if (n.step) { out += ",\"step\":"; json_number(out, *n.step); }
        if (n.toggled) out += fmt::format(",\"toggled\":{}", *n.toggled);
        if (n.selected) out += ",\"selected\":true";
        if (n.disabled) out += ",\"disabled\":true";
        if (n.focused) out += ",\"focused\":true";
        if (n.expanded) out += fmt::format(",\"expanded\":{}", *n.expanded);
        if (n.has_popup) out += ",\"has_popup\":true";
        if (n.access_key) {
            std::string k;
            quorvant_core::utf8::append(k, *n.access_key);
            out += ",\"access_key\":";
            json_string(out, k);
        }
        if (!n.shortcut.empty()) { out += ",\"shortcut\":"; json_string(out, n.shortcut); }
        if (n.orientation != Orientation::None) {
            out += n.orientation == Orientation::Horizontal ? ",\"orientation\":\"horizontal\""
                                                            : ",\"orientation\":\"vertical\"";
        }
        out += ",\"bounds\":[";
        json_number(out, n.bounds.min.x); out += ',';
        json_number(out, n.bounds.min.y); out += ',';
        json_number(out, n.bounds.max.x); out += ',';
        json_number(out, n.bounds.max.y); out += ']';
        if (!n.actions.empty()) {
            out += ",\"actions\":[";
            for (std::size_t i = 0; i < n.actions.size(); ++i) {
                if (i) out += ',';
                json_string(out, action_name(n.actions[i]));
            }
            out += ']';
        }
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace quorvant_toolkit
