#pragma once
// The comment menu's "Set status" and "Colour" sub-menus for one comment.

#include <optional>
#include <string>

#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/page_out.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::comments::menu {

// Both sub-menus, enabled together by `enabled`. A status posts a review-state reply by
// `author`; a colour changes only the comment's colour (a locked comment is refused by the
// library later). Any choice sets `action` and closes the whole menu chain.
void style_block(quorvant_toolkit::Ui& ui, bool enabled, std::optional<CanvasAction>& action,
                 const quorvant_render::inspect::Annotation& comment, const std::string& author);

}  // namespace quorvant_ui::tools::comments::menu
