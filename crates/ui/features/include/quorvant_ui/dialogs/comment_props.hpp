#pragma once
// The comment properties dialog: one comment's look, author, subject, icon and lock in three
// tabs, edited in a draft that reaches the document only on OK, as one undo step; and the rule
// that makes a comment's look the default of the tool that makes such comments.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_engine/edit.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_render::inspect {
struct Annotation;
}  // namespace quorvant_render::inspect
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs
namespace quorvant_ui::tools::comments {
struct ToolStyle;
}  // namespace quorvant_ui::tools::comments

namespace quorvant_ui::dialogs::comment_props {

using quorvant_annot::info::Props;

// The longest author or subject the dialog's fields show and edit, in bytes. A longer value is
// cut to this (on a character boundary) in both `initial` and `props`, so an untouched field is
// never written back shortened.
inline constexpr std::size_t kFieldBytes = 1024;

enum class Tab : std::uint8_t { Appearance, General, ReviewHistory };

// The dialog's state while it is open.
struct PropsDraft {
    Props initial;  // as read when the dialog opened
    Props props;    // as edited
    std::uint64_t page = 0;
    std::uint64_t id = 0;  // position in the page's /Annots
    bool make_default = false;
    Tab tab = Tab::Appearance;
};

// A draft of the comment's properties as read: both copies equal, long texts cut.
PropsDraft draft_of(Props props, std::uint64_t page, std::uint64_t id);

// The edits OK makes, in order: unlock, style, fill, font size, information, lock. Only what
// changed; the appearance edits only when the comment's look can be redrawn.
std::vector<quorvant_engine::edit::Edit> changes(const PropsDraft& draft);
// The one edit to apply: a single change by itself, several as the batch "Change comment
// properties", none when nothing changed.
std::optional<quorvant_engine::edit::Edit> combined(std::vector<quorvant_engine::edit::Edit> edits);

// The translated label of a line ending ("Open arrow").
std::string ending_label(quorvant_annot::LineEnding ending);
// The English label of a /Subtype as the comment list names it ("Rectangle" for Square).
std::string_view subtype_label(std::string_view subtype);

// The listed top-level comment (page, id) of `annotations`; none when there is none.
const quorvant_render::inspect::Annotation* listed_comment(
    std::span<const quorvant_render::inspect::Annotation> annotations, std::uint64_t page,
    std::uint64_t id);
// The comment tool (a CommentTool value) whose defaults the comment's look becomes: `tool_for`
// of the comment, a line counting as the arrow tool when `endings` hold an arrow. None without
// a listed comment or a tool.
std::optional<std::uint8_t> default_tool(
    std::span<const quorvant_render::inspect::Annotation> annotations, std::uint64_t page,
    std::uint64_t id, const std::optional<std::vector<quorvant_annot::LineEnding>>& endings);
// Writes the look `props` describe into the tool's style entry: colour when given; fill for the
// tools that fill, when the kind takes one (absent: no fill); opacity clamped to 0.1–1 (1 when
// it is no number); width, when given, clamped to 0 (text box, callout) or 0.5 … 12.
void apply_default(tools::comments::ToolStyle& style, std::uint8_t tool, const Props& props);
// The toast after making a default: "New {tool} comments will look like this one".
std::string default_toast(std::uint8_t tool);

// One review state answering the comment: (state, author or empty, date or empty).
struct ReviewEntry {
    std::string state, author, date;
    friend bool operator==(const ReviewEntry&, const ReviewEntry&) = default;
};
// The replies to (page, id) that carry a review state, in list order.
std::vector<ReviewEntry> review_history(
    std::span<const quorvant_render::inspect::Annotation> annotations, std::uint64_t page,
    std::uint64_t id);

// The dialog's body over the application's draft, for `doc`, the active tab's document; the host
// draws the footer below it when it returns true. Without a draft or a document it asks the host
// to close.
bool body(quorvant_toolkit::Ui& ui, PropsDraft* draft,
          const quorvant_engine::document::Document* doc, Pending& pending);
// The host's finish after OK is the application's (app/dialog_forms.hpp).

}  // namespace quorvant_ui::dialogs::comment_props
