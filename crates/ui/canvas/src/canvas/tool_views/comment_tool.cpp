// The comment tools' command ids and groups.

#include "quorvant_ui/canvas/tool_views/comment_tool.hpp"

#include <array>

namespace quorvant_ui::tools::comments {

namespace {

// The position in this table is the tool's Value: from_command casts the index it finds and
// command_id indexes with the value. The entries must therefore keep the order of the enumerators.
constexpr std::array<std::string_view, CommentTool::kCount> kIds{
    "comment.note",      "comment.freetext", "comment.highlight", "comment.underline",
    "comment.strikeout", "comment.squiggly", "comment.ink",       "comment.line",
    "comment.arrow",     "comment.square",   "comment.circle",    "comment.polygon",
    "comment.polyline",  "comment.cloud",    "comment.callout",   "comment.caret",
    "comment.replace",   "comment.attach",   "comment.eraser"};

}  // namespace

std::optional<CommentTool> CommentTool::from_command(std::string_view id) {
    for (std::size_t i = 0; i < kIds.size(); ++i)
        if (kIds[i] == id) return CommentTool(static_cast<Value>(i));
    return std::nullopt;
}

std::optional<CommentTool> CommentTool::from_index(std::uint8_t v) {
    // The cast itself checks nothing, so kCount and everything above it must be turned away here.
    if (v >= kCount) return std::nullopt;
    return CommentTool(static_cast<Value>(v));
}

std::string_view CommentTool::command_id() const { return kIds[value]; }

// There is no default case, and a value outside the listed ones would reach std::unreachable,
// which is undefined behaviour. A new tool needs a case here as well as an id in kIds.
std::size_t CommentTool::group() const {
    switch (value) {
    case Note:
    case FreeText:
    case Callout:
    case Attach: return 0;
    case Highlight:
    case Underline:
    case Strikeout:
    case Squiggly:
    case Caret:
    case Replace: return 1;
    case Ink:
    case Line:
    case Arrow:
    case Square:
    case Circle:
    case Polygon:
    case Polyline:
    case Cloud:
    case Eraser: return 2;
    }
    std::unreachable();
}

}  // namespace quorvant_ui::tools::comments
