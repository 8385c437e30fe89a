#include "quorvant_ui/state/workspace.hpp"

#include "quorvant_core/json.hpp"

#include <array>

namespace quorvant_ui::state {
namespace {

struct ModeName {
    Mode::Value value;
    std::string_view json;
    std::string_view debug;
};
constexpr std::array<ModeName, 5> kModes{{
    {Mode::AllTools, "all", "AllTools"},
    {Mode::Read, "read", "Read"},
    {Mode::Edit, "edit", "Edit"},
    {Mode::Convert, "convert", "Convert"},
    {Mode::Sign, "sign", "Sign"},
}};

constexpr std::array<std::string_view, 11> kRightPanels{
    "Comments", "Bookmarks", "Pages",         "Fields", "Layers",  "Attachments",
    "Signatures", "Accessibility", "Tags", "Search", "Compare",
};

// The name a saved variant carries, or the reader's error.
quorvant_core::Result<std::string, std::string> saved_name(const nlohmann::json& j) {
    auto invalid = [](const nlohmann::json& v, std::string_view expected) {
        std::string what;
        switch (v.type()) {
        case nlohmann::json::value_t::boolean: what = "boolean `" + v.dump() + "`"; break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: what = "integer `" + v.dump() + "`"; break;
        case nlohmann::json::value_t::number_float: what = "floating point `" + v.dump() + "`"; break;
        case nlohmann::json::value_t::string: what = "string " + v.dump(); break;
        case nlohmann::json::value_t::array: what = "sequence"; break;
        case nlohmann::json::value_t::object: what = "map"; break;
        default: what = "null"; break;
        }
        return std::unexpected("invalid type: " + what + ", expected " + std::string(expected));
    };
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object()) {
        if (j.size() != 1) return invalid(j, "map with a single key");
        const auto only = j.begin();
        if (!only.value().is_null()) return invalid(only.value(), "unit variant");
        return only.key();
    }
    return invalid(j, "a string or a map with a single key");
}

template <class Names>
std::string unknown_variant(std::string_view name, const Names& names) {
    std::string out = "unknown variant `" + std::string(name) + "`, expected one of ";
    bool first = true;
    for (std::string_view n : names) {
        if (!first) out += ", ";
        out += "`" + std::string(n) + "`";
        first = false;
    }
    return out;
}

}  // namespace

quorvant_core::Result<Mode, std::string> read_saved_mode(const nlohmann::json& j) {
    auto name = saved_name(j);
    if (!name) return std::unexpected(name.error());
    if (auto m = Mode::parse(*name)) return *m;
    std::array<std::string_view, kModes.size()> names{};
    for (std::size_t i = 0; i < kModes.size(); ++i) names[i] = kModes[i].json;
    return std::unexpected(unknown_variant(*name, names));
}

quorvant_core::Result<RightPanel, std::string> read_saved_right_panel(const nlohmann::json& j) {
    auto name = saved_name(j);
    if (!name) return std::unexpected(name.error());
    if (auto p = RightPanel::parse(*name)) return *p;
    return std::unexpected(unknown_variant(*name, kRightPanels));
}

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
