#pragma once
// The comment tools by their stable values, as the view's comment state and the tools both read
// them: the value a tool travels as in `ActiveTool`, its command id and its tool-strip group.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvant_ui::tools::comments {

// One comment tool. The values are stable: they index tables and travel in `ActiveTool`.
struct CommentTool {
    enum Value : std::uint8_t {
        Note,
        FreeText,
        Highlight,
        Underline,
        Strikeout,
        Squiggly,
        Ink,
        Line,
        Arrow,
        Square,
        Circle,
        Polygon,
        Polyline,
        Cloud,
        Callout,
        Caret,
        Replace,
        Attach,
        Eraser,
    };
    static constexpr std::size_t kCount = 19;

    Value value = Note;

    constexpr CommentTool() = default;
    constexpr CommentTool(Value v) : value(v) {}  // NOLINT: a tool is its value
    constexpr operator Value() const { return value; }  // NOLINT: switch over the tool

    // The tool whose command id is exactly `id` ("comment.ink"); none for any other text,
    // letter case and white space included.
    static std::optional<CommentTool> from_command(std::string_view id);
    // The tool of a stored value; none past the last tool.
    static std::optional<CommentTool> from_index(std::uint8_t v);
    // "comment.note" … "comment.eraser".
    std::string_view command_id() const;
    // The tool-strip group whose last_tools slot remembers the tool: 0 notes and text boxes,
    // 1 text markup, 2 drawing.
    std::size_t group() const;
};

}  // namespace quorvant_ui::tools::comments
