#pragma once
// The nineteen comment tools, their command ids and groups, the per-tool default styles, the
// author name and the other comment preferences kept for the whole run, and the JSON forms in
// which those preferences are stored.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorvant_ui/canvas/tool_views/comment_tool.hpp"

namespace quorvant_ui::tools::comments {

// The look a tool gives a new comment. Colours are RGB, each component nominally 0–1.
struct ToolStyle {
    CommentTool tool;
    std::optional<std::array<double, 3>> fill;
    std::array<double, 3> colour{1, 0.82, 0};
    double opacity = 1;
    double width = 1;
};

// Reads one environment variable; none when it is not set.
using EnvReader = std::function<std::optional<std::string>(const char*)>;

// The name written into new comments: the first of USER, USERNAME and LOGNAME that is valid
// UTF-8 and not blank once trimmed, as it stands (untrimmed); else "Guest".
std::string default_author(const EnvReader& env);
// A stored author as it is restored: trimmed and cut to at most 200 characters, never inside a
// UTF-8 sequence. Invalid UTF-8 is cut before its first bad byte.
std::string restored_author(std::string_view stored);

struct CommentPrefs {
    std::string author = "Guest";
    std::vector<ToolStyle> styles;  // at most one entry per tool; lookup takes the first
    bool comment_tool_pinned = false;  // "Keep tool selected"
    bool hide_empty_highlight_hover = false;
    // The last chosen tool of each group (CommentTool::group).
    std::array<CommentTool, 3> last_tools{CommentTool::Note, CommentTool::Highlight,
                                          CommentTool::Ink};

    // The defaults: every tool's default style, the author from the process's environment.
    static CommentPrefs defaults();
    static CommentPrefs defaults(const EnvReader& env);

    // The first style entry of `tool`, else the fallback (no fill, (1, 0.82, 0), opacity 1,
    // width 1).
    ToolStyle style(CommentTool tool) const;
    // The entry of `tool`, added at the end when there is none.
    ToolStyle& style_mut(CommentTool tool);
    // Records `tool` as the last one chosen in its group.
    void remember(CommentTool tool);
};

// The default style list, in its stored order.
std::vector<ToolStyle> default_styles();

// The "comment_styles" value: one record per entry in list order, each naming its tool by
// command id ("tool", "color", "opacity", "width", "fill"; fill null when there is none).
nlohmann::json styles_to_json(const std::vector<ToolStyle>& styles);
// Merges a stored "comment_styles" value into `styles`, tool by tool and member by member:
// elements that are not objects or name no tool exactly are skipped; "color" and "fill" take a
// triple of three finite numbers (clamped to 0–1, a null fill removes it), "opacity" a finite
// number clamped to 0.1–1 and "width" one clamped to 0.5–12 (0, no border, is kept); anything
// else leaves the member.
// A tool that has no entry yet gets one from the fallback style. A value that is not an array
// changes nothing.
void styles_from_json(std::vector<ToolStyle>& styles, const nlohmann::json& v);

// The four stored keys of the comment preferences, written into / read from a preferences
// object ("author", "comment_styles", "comment_tool_pinned", "hide_empty_highlight_hover").
// Reading keeps every field whose key is missing or of the wrong type.
void to_json(nlohmann::json& out, const CommentPrefs& prefs);
void from_json(const nlohmann::json& in, CommentPrefs& prefs);

}  // namespace quorvant_ui::tools::comments
