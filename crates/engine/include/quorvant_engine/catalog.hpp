#pragma once
// The tools catalogue: the program's tool groups with their sections and items, including the
// commands announced for later milestones and the optional AI tools. Static and immutable.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_engine::catalog {

struct Availability {
    enum class Kind : std::uint8_t { Available, Planned, NeedsAi };
    Kind kind = Kind::Available;
    std::string_view milestone;  // "M4" … "M13" when planned, else empty
};

struct ToolItem {
    Availability availability;
    std::string_view label;    // English
    std::string_view icon;     // a file name (without ".svg") of the program's icon set
    std::string_view command;  // a registry id when the item is available
    // The commands one item stands for together (add, update, remove of a page mark).
    std::span<const std::string_view> variants;
};

struct ToolSection {
    std::string_view title;
    std::span<const ToolItem> items;
};

struct ToolGroup {
    Availability availability;  // the group's own mark, not derived from its items
    std::string_view id;
    std::string_view title;
    std::string_view icon;
    std::span<const ToolSection> sections;
    std::optional<std::string_view> note;
    std::array<std::uint8_t, 3> accent;  // red, green, blue
};

// The 23 groups in display order.
std::span<const ToolGroup> groups();

// The group with exactly this id, or null.
const ToolGroup* group(std::string_view id);

// The first item, over all groups in order, that runs this command; null when none does.
const ToolItem* first_item(std::string_view command);

}  // namespace quorvant_engine::catalog
