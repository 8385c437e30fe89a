#pragma once
// The workspace choices the window keeps between frames: the mode, what the left panel shows,
// the open inspector pane and the page tool. Small value types: every panel reads them.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_ui::state {

// The workspace mode. An enum inside a struct, so that the parse function sits beside the
// values (`Mode::parse`) and a switch over `mode` still works.
struct Mode {
    enum Value : std::uint8_t { AllTools, Read, Edit, Convert, Sign };
    Value value = AllTools;

    constexpr Mode() = default;
    constexpr Mode(Value v) : value(v) {}  // NOLINT: a Mode is its value
    constexpr operator Value() const { return value; }

    // The JSON names "all", "read", "edit", "convert", "sign", exactly (case matters); none
    // for any other text.
    static std::optional<Mode> parse(std::string_view text);
    std::string_view json_name() const;
    std::string_view debug_name() const;  // the variant name
};

// A saved mode or right panel: a JSON string holding its name, or an object whose single key
// is the name and whose value is null. Anything else is refused with a reader's error that
// lists the expected names in order.
quorvant_core::Result<Mode, std::string> read_saved_mode(const nlohmann::json& j);

// What the left panel shows.
struct LeftPanel {
    enum class Kind : std::uint8_t { AllTools, Tool, CalculationOrder };
    Kind kind = Kind::AllTools;
    // For Tool: a static id of the tools catalogue ("form", "organize", …).
    std::string_view tool;

    static LeftPanel all_tools() { return {}; }
    static LeftPanel of_tool(std::string_view id) { return {Kind::Tool, id}; }
    static LeftPanel calculation_order() { return {Kind::CalculationOrder, {}}; }
    // "AllTools", "Tool(\"form\")", "CalculationOrder".
    std::string debug_name() const;
    friend bool operator==(const LeftPanel& a, const LeftPanel& b) {
        return a.kind == b.kind && (a.kind != Kind::Tool || a.tool == b.tool);
    }
};

// The open inspector pane of the right panel. JSON and debug names are the variant names.
struct RightPanel {
    enum Value : std::uint8_t {
        Comments, Bookmarks, Pages, Fields, Layers, Attachments, Signatures, Accessibility, Tags,
        Search, Compare,
    };
    Value value = Comments;

    constexpr RightPanel() = default;
    constexpr RightPanel(Value v) : value(v) {}  // NOLINT
    constexpr operator Value() const { return value; }

    static std::optional<RightPanel> parse(std::string_view text);
    std::string_view json_name() const;
    std::string_view debug_name() const { return json_name(); }
};

quorvant_core::Result<RightPanel, std::string> read_saved_right_panel(const nlohmann::json& j);

// The page tool. The payload of the tools that carry one (which comment, measuring, fill or
// field tool, which stamp, certify or sign) belongs to the tool's own subsystem; until those
// land it is a small number the owner gives meaning to.
struct ActiveTool {
    enum class Kind : std::uint8_t {
        Select, Hand, Comment, Measure, Crop, EnhanceCamera, Fill, Field, Redact, AddText,
        EditText, Stamp, CustomStamp, Link, Sign, MarqueeZoom, Snapshot, ColumnSelect,
    };
    Kind kind = Kind::Select;
    std::uint32_t payload = 0;

    friend bool operator==(const ActiveTool&, const ActiveTool&) = default;
};

// One recent file, stored under the preference key "recent".
struct RecentFile {
    std::string name;  // the name shown
    std::string path;
    std::uint64_t pages = 0;
    std::uint64_t size = 0;  // bytes

    // {"name":…,"path":…,"pages":…,"size":…}, in that order.
    std::string to_json() const;
    friend bool operator==(const RecentFile&, const RecentFile&) = default;
};

}  // namespace quorvant_ui::state
