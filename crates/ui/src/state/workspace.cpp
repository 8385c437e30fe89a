/*
 * Turns workspace choices into the text stored for them and back. Modes and right panels each have
 * a constant table that serves both directions: parsing searches it for an exact, case-sensitive
 * match and gives nothing for unknown text, while naming indexes it by the enum value.
 */
#include "quorvant_ui/state/workspace.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace quorvant_ui::state {
namespace {

struct ModeName {
    Mode::Value value;
    std::string_view json;
    std::string_view debug;
};
// Rows must follow the order of Mode::Value, since the name functions index by value. A swapped
// pair would still parse correctly but be written out under the other's name.
constexpr std::array<ModeName, 5> kModes{{
    {Mode::AllTools, "all", "AllTools"},
    {Mode::Read, "read", "Read"},
    {Mode::Edit, "edit", "Edit"},
    {Mode::Convert, "convert", "Convert"},
    {Mode::Sign, "sign", "Sign"},
}};

// Position is the value here: "Pages" at index 2 parses to value 2. Reordering changes what each
// value means.
constexpr std::array<std::string_view, 11> kRightPanels{
    "Comments", "Bookmarks", "Pages",         "Fields", "Layers",  "Attachments",
    "Signatures", "Accessibility", "Tags", "Search", "Compare",
};

}  // namespace

std::optional<Mode> Mode::parse(std::string_view text) {
    for (const auto& m : kModes) {
        if (m.json == text) return Mode(m.value);
    }
    return std::nullopt;
}

std::string_view Mode::json_name() const { return kModes[value].json; }
std::string_view Mode::debug_name() const { return kModes[value].debug; }

std::string LeftPanel::debug_name() const {
    switch (kind) {
        case Kind::AllTools: return "AllTools";
        case Kind::Tool: return "Tool(\"" + std::string(tool) + "\")";
        case Kind::CalculationOrder: return "CalculationOrder";
    }
    std::unreachable();
}

std::optional<RightPanel> RightPanel::parse(std::string_view text) {
    for (std::size_t i = 0; i < kRightPanels.size(); ++i) {
        if (kRightPanels[i] == text) return RightPanel(static_cast<Value>(i));
    }
    return std::nullopt;
}

std::string_view RightPanel::json_name() const { return kRightPanels[value]; }

// The ordered JSON type keeps the keys in the order they are assigned.
std::string RecentFile::to_json() const {
    nlohmann::ordered_json j;
    j["name"] = name;
    j["path"] = path;
    j["pages"] = pages;
    j["size"] = size;
    // Names and paths that are not UTF-8 keep their bytes as replacement characters rather
    // than failing the whole preferences file.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quorvant_ui::state
