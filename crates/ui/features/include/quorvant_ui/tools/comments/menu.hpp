#pragma once
// The comment half of the page context menu: the entries for the selected comment, or those
// that add a sticky note or open the comments panel, and "Flatten comments" whenever the
// document has annotations. Redrawn from the view and the inspection on every frame the popup
// is open.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::comments {

// The comment tool that makes annotations like `a` (a line with arrowheads gives the line
// tool); none for a kind no comment tool makes (a stamp, a typewriter text box, a widget…).
std::optional<CommentTool> tool_for(const quorvant_render::inspect::Annotation& a);

}  // namespace quorvant_ui::tools::comments

namespace quorvant_ui::tools::comments::menu {

// The comment tools' parts of the menu. Until those tools land both draw nothing.
struct MenuSeams {
    // The attached file's entries for a comment ("Save attachment…", "Open in a new tab") and
    // their separator; they set the view's attachment_request. None: menu::attachment_items.
    std::function<void(quorvant_toolkit::Ui&, canvas::DocView&,
                       std::span<const quorvant_render::inspect::Attachment>,
                       std::uint64_t page, std::uint64_t comment)>
        attachment_items;
    // The "Colour" and "Set status" submenus, enabled as a block; they may choose an action.
    // None: menu::style_block.
    std::function<void(quorvant_toolkit::Ui&, bool enabled, std::optional<CanvasAction>& action,
                       const quorvant_render::inspect::Annotation& comment,
                       const std::string& author)>
        style_block;
};

// The entries of the file a file-attachment comment carries, for the page menu and the
// comment card's menu: "Save attachment…" and, for a name ending in ".pdf" in any letter case,
// "Open in a new tab", then a separator. The first attachment whose source is the annotation
// (page, comment) is the one; with none nothing is drawn. A choice sets the view's
// attachment_request (0 save, 1 open) and closes the menu.
void attachment_items(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                      std::span<const quorvant_render::inspect::Attachment> attachments,
                      std::uint64_t page, std::uint64_t comment);

// Draws the entries for this frame and returns the action chosen in it, if any. `info` is the
// document's inspection; the permissions are the column's.
std::optional<CanvasAction> context_menu(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                                         const quorvant_render::inspect::DocInfo& info,
                                         bool may_annotate, bool may_modify,
                                         const std::string& comment_author,
                                         const MenuSeams& seams = {});

}  // namespace quorvant_ui::tools::comments::menu
