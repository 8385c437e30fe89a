/*
 * Saves the side panels' widths, side and open state as JSON, reads them back, and changes them on
 * command. Reading takes the current "side_panels" form if that key exists and otherwise converts
 * the older docking tree, from which the position and width of two panes are worked out. Both ways
 * end in a RestoredPanels value, which touches nothing until apply_restored copies it into the
 * live layout and tool pane. Widths that are read or commanded are checked for being finite and
 * then clamped. The tools' open flag lives in the tool pane and not in the layout, so it is passed
 * alongside.
 */
#include "quorvant_ui/panels/side_panels_layout.hpp"

#include "quorvant_ui/services/inspector.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::panels::side_panels {
namespace {

using Json = nlohmann::json;

// Used where no finite width was saved. The two defaults are returned without clamping, so they
// have to lie within the panes' bounds themselves.
constexpr float kToolsDefault = 272;
constexpr float kSideDefault = 330;
// Older layouts nest splits; deeper than this is not searched.
constexpr int kMaxDepth = 32;

// Null means that j is no object or lacks the key. A key that holds JSON null still gives a
// pointer, and callers must tell the two apart. The pointer leads into j and lives no longer than
// it.
const Json* member(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::optional<double> layout_number(const Json* j) {
    if (!j || !j->is_number()) return std::nullopt;
    return j->get<double>();
}

// Narrowed to 32 bits, raised to the lower bound, then lowered to the upper one.
float clamped(double v, float low) {
    // Callers rule out NaN beforehand: comparisons with it are false, so both std::max and
    // std::min would hand it through as the width.
    return std::min(std::max(static_cast<float>(v), low), kPaneMaxWidth);
}

float width_or(const Json* j, float low, float fallback) {
    auto v = layout_number(j);
    if (!v || !std::isfinite(*v)) return fallback;
    return clamped(*v, low);
}

// JSON has no form for infinity or NaN, so such a width is written as null, which width_or later
// reads as the default.
Json width_json(float w) {
    return std::isfinite(w) ? Json(static_cast<double>(w)) : Json(nullptr);
}

const char* side_name(ToolsSide side) { return side == ToolsSide::Right ? "right" : "left"; }

// Whatever is not recognised as right counts as left, so a damaged value still gives a usable
// side. The match is exact: "Right" gives left.
ToolsSide read_side(const Json* j) {
    if (!j) return ToolsSide::Left;
    if (j->is_string()) return *j == "right" ? ToolsSide::Right : ToolsSide::Left;
    // The older writer's form of a unit variant: {"right": null}.
    if (j->is_object() && j->size() == 1 && j->begin().value().is_null()) {
        return j->begin().key() == "right" ? ToolsSide::Right : ToolsSide::Left;
    }
    return ToolsSide::Left;
}

// ---- the older form ----

struct FoundPane {
    // Leaf means that the pane was found but no split has settled its side. Split means that the
    // fields below were filled from one.
    enum class Kind { Leaf, Split } kind = Kind::Leaf;
    // True when the leaf lists no other id. Only then does the split above it describe this pane.
    bool alone = false;
    bool second = false;
    bool horizontal = false;
    // Empty when the split gave its fixed size to the other child or had none.
    std::optional<double> width;
};

// Side and width keep these defaults unless the old layout states them. A pane can be open with no
// known width.
struct OldPlacement {
    ToolsSide side = ToolsSide::Left;
    bool open = false;
    std::optional<double> width;
};

bool lists(const Json& ids, const std::string& id) {
    return std::any_of(ids.begin(), ids.end(), [&](const Json& e) { return e.is_string() && e == id; });
}

// Searches the tree depth first, the first child before the second, and returns nothing if the id
// is absent. The result is a bare leaf, or the facts of the split directly above it.
std::optional<FoundPane> find(const Json& node, const std::string& id, int depth) {
    if (depth > kMaxDepth || !node.is_object()) return std::nullopt;
    // A leaf: a tab group or a stack. A "Tabs" member of another shape is no leaf.
    std::optional<std::vector<std::string>> leaf;
    // The mere presence of "Tabs" rules out "Stack", even if its shape is wrong. The node can then
    // still be read as a split.
    const Json* tabs = member(node, "Tabs");
    if (tabs) {
        const Json* panels = member(*tabs, "panels");
        if (panels && panels->is_array()) {
            leaf.emplace();
            for (const Json& e : *panels) {
                if (e.is_string()) leaf->push_back(e.get<std::string>());
            }
        }
    } else if (const Json* stack = member(node, "Stack")) {
        const Json* entries = member(*stack, "entries");
        if (entries && entries->is_array()) {
            leaf.emplace();
            for (const Json& e : *entries) {
                const Json* panel = member(e, "panel");
                if (panel && panel->is_string()) leaf->push_back(panel->get<std::string>());
            }
        }
    }
    // A leaf whose list is empty is still a leaf: the search ends here and does not go on to
    // "Split".
    if (leaf) {
        if (std::find(leaf->begin(), leaf->end(), id) == leaf->end()) return std::nullopt;
        FoundPane found;
        // Repeats of the same id do not count as company: ["tools", "tools"] is alone, ["tools",
        // "canvas"] is not.
        found.alone = std::all_of(leaf->begin(), leaf->end(), [&](const auto& s) { return s == id; });
        return found;
    }
    const Json* split = member(node, "Split");
    if (!split || !split->is_object()) return std::nullopt;
    // Stands in for a missing child. It is no object, so the search in it ends at once.
    static const Json kNone;
    const Json* first = member(*split, "first");
    const Json* second = member(*split, "second");
    bool in_second = false;
    auto found = find(first ? *first : kNone, id, depth + 1);
    if (!found) {
        found = find(second ? *second : kNone, id, depth + 1);
        in_second = true;
    }
    if (!found) return std::nullopt;
    // The innermost split directly above the pane's own leaf decides its side and width.
    if (found->kind == FoundPane::Kind::Leaf && found->alone) {
        FoundPane result;
        result.kind = FoundPane::Kind::Split;
        result.second = in_second;
        const Json* axis = member(*split, "axis");
        result.horizontal = axis && axis->is_string() && *axis == "Horizontal";
        const Json* size = member(*split, "size");
        result.width = size ? layout_number(member(*size, in_second ? "FixedSecond" : "FixedFirst"))
                            : std::nullopt;
        return result;
    }
    return found;
}

// Looks in the tree, then in the floating windows, then among the hidden panes, and the first hit
// decides. Only the first two count as open.
OldPlacement old_panel(const Json& docking, const std::string& id) {
    OldPlacement placed;
    const Json* layout = member(docking, "layout");
    if (const Json* root = layout ? member(*layout, "root") : nullptr) {
        if (auto found = find(*root, id, 0)) {
            placed.open = true;
            // A vertical split says nothing about left or right, and its size is a height, so the
            // pane is only marked open.
            if (found->kind == FoundPane::Kind::Split && found->horizontal) {
                placed.side = found->second ? ToolsSide::Right : ToolsSide::Left;
                placed.width = found->width;
            }
            return placed;
        }
    }
    if (const Json* floating = layout ? member(*layout, "floating") : nullptr;
        floating && floating->is_array()) {
        for (const Json& window : *floating) {
            const Json* panels = member(window, "panels");
            if (panels && panels->is_array() && lists(*panels, id)) {
                placed.open = true;
                return placed;
            }
        }
    }
    // Entries are pairs of id and details. ["tools", {"placement": {"Split": "Right"}, "size":
    // {"FixedSecond": 290}}] gives right and 290, with open left false.
    if (const Json* hidden = member(docking, "hidden"); hidden && hidden->is_array()) {
        for (const Json& entry : *hidden) {
            if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || entry[0] != id)
                continue;
            const Json* placement = member(entry[1], "placement");
            const Json* split = placement ? member(*placement, "Split") : nullptr;
            const Json* size = member(entry[1], "size");
            if (split && *split == "Right") {
                placed.side = ToolsSide::Right;
                placed.width = size ? layout_number(member(*size, "FixedSecond")) : std::nullopt;
            } else if (split && *split == "Left") {
                placed.width = size ? layout_number(member(*size, "FixedFirst")) : std::nullopt;
            }
            return placed;
        }
    }
    return placed;
}

float placed_width(const std::optional<double>& w, float low, float fallback) {
    if (!w || !std::isfinite(*w)) return fallback;
    return clamped(*w, low);
}

// Converts the older form, using defaults for what it does not state. The side found for the
// Inspector is not carried over, only its width and whether it was open.
RestoredPanels migrate(const Json& prefs) {
    RestoredPanels out;
    const Json* docking = member(prefs, "docking");
    const Json* layout = docking ? member(*docking, "layout") : nullptr;
    const Json* root = layout ? member(*layout, "root") : nullptr;
    // A tree without the canvas is not taken as a usable layout, and nothing in it is converted.
    if (!root || !find(*root, "canvas", 0)) return out;
    const OldPlacement tools = old_panel(*docking, "tools");
    const OldPlacement inspector = old_panel(*docking, "inspector");
    out.tools_width = placed_width(tools.width, kToolsMinWidth, kToolsDefault);
    out.side_width = placed_width(inspector.width, kInspectorMinWidth, kSideDefault);
    out.tools_side = tools.side;
    out.tools_open = tools.open;
    out.inspector_hidden = !inspector.open;
    // A boolean here overrides what the tree said: with the tools found in the tree and false in
    // this key, they come back closed.
    if (const Json* left = member(prefs, "docking_left_open"); left && left->is_boolean())
        out.tools_open = left->get<bool>();
    return out;
}

}  // namespace

// The version must match the one restore accepts. Whether the Inspector is open is not written.
Json SidePanels::to_json(bool tools_open) const {
    Json j = Json::object();
    j["version"] = 1;
    j["tools_side"] = side_name(tools_side);
    j["tools_open"] = tools_open;
    j["tools_width"] = width_json(tools_width);
    j["side_width"] = width_json(side_width);
    return j;
}

RestoredPanels restore(const Json& prefs) {
    RestoredPanels out;
    if (!prefs.is_object()) return out;
    const Json* saved = member(prefs, "side_panels");
    // The key's presence alone rules out the older form. Even a null or damaged value gives the
    // defaults and not an old layout.
    if (!saved) return migrate(prefs);
    const Json* version = member(*saved, "version");
    // Another version, or one not stored as an integer, drops the saved state as a whole instead
    // of reading it in part.
    if (!version || !version->is_number_integer() || *version != 1) return out;
    out.tools_side = read_side(member(*saved, "tools_side"));
    out.tools_width = width_or(member(*saved, "tools_width"), kToolsMinWidth, kToolsDefault);
    out.side_width = width_or(member(*saved, "side_width"), kInspectorMinWidth, kSideDefault);
    if (const Json* open = member(*saved, "tools_open"); open && open->is_boolean())
        out.tools_open = open->get<bool>();
    return out;
}

// Leaves the tools' open flag alone when none was restored. The Inspector is not touched here: the
// result tells the caller whether it was hidden.
bool apply_restored(SidePanels& layout, services::ToolPane& pane, const RestoredPanels& restored) {
    layout.tools_width = restored.tools_width;
    layout.side_width = restored.side_width;
    layout.tools_side = restored.tools_side;
    if (restored.tools_open) pane.left_panel_open() = *restored.tools_open;
    return restored.inspector_hidden;
}

Json state(const SidePanels& layout, const std::optional<state::RightPanel>& inspector, bool tools_open) {
    Json j = Json::object();
    j["side_open"] = inspector.has_value();
    j["side_panel"] = inspector ? Json(std::string(inspector->json_name())) : Json(nullptr);
    j["side_width"] = width_json(layout.side_width);
    j["tools_open"] = tools_open;
    j["tools_side"] = side_name(layout.tools_side);
    j["tools_width"] = width_json(layout.tools_width);
    return j;
}

// Either resets the layout or changes one pane, and answers with the state after the change. A
// refused command changes nothing.
quorvant_core::Result<Json, std::string> command(SidePanels& layout, services::Workbench& bench,
                                                 bool reset, const Json& params) {
    bool& tools_open = bench.tool_pane.left_panel_open();
    services::Inspector& inspector = bench.inspector;
    // Captures by reference and is called last, so it reports the new values.
    auto answer = [&] {
        return Json::object({{"side_panels", state(layout, inspector.shown(), tools_open)}});
    };
    if (reset) {
        // Restores the widths and side and opens the tools. The Inspector stays as it is, and
        // params are not read.
        layout = SidePanels{};
        tools_open = true;
        return answer();
    }
    // Everything is checked before anything changes.
    const Json* panel = member(params, "panel");
    if (!panel || !panel->is_string() || (*panel != "tools" && *panel != "side"))
        return std::unexpected(std::string("panel must be \"tools\" or \"side\""));
    const bool tools = *panel == "tools";
    std::optional<bool> open;
    // Null counts as not given here and for the width, so a caller may send every key and change
    // only some.
    if (const Json* o = member(params, "open"); o && !o->is_null()) {
        if (!o->is_boolean()) return std::unexpected(std::string("open must be a boolean"));
        open = o->get<bool>();
    }
    std::optional<float> width;
    if (const Json* w = member(params, "width"); w && !w->is_null()) {
        auto v = layout_number(w);
        if (!v || !std::isfinite(*v))
            return std::unexpected(std::string("width must be a finite number"));
        // A finite width outside the bounds is no error: it is moved to the nearest bound, and the
        // answer shows the width really used.
        width = clamped(*v, tools ? kToolsMinWidth : kInspectorMinWidth);
    }
    if (tools) {
        if (width) layout.tools_width = *width;
        if (open) tools_open = *open;
    } else {
        if (width) layout.side_width = *width;
        // Acts only when the wish differs from what is shown. Without the check on the next line,
        // asking to open an Inspector already shown would toggle it.
        if (open && !*open && inspector.shown()) inspector.close();
        if (open && *open && !inspector.shown()) inspector.toggle();
    }
    return answer();
}

}  // namespace quorvant_ui::panels::side_panels
