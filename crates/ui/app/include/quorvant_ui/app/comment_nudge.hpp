#pragma once
// The shortcut step's view of the selected comment and its arrow-key nudge.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/app/keys.hpp"

#include <optional>

namespace quorvant_ui::app::comment_nudge {

// The active tab's selected comment, if it still exists.
std::optional<keys::SelectedComment> selected(const QuorvantApp& app);
// Queues "Move comment" for it by `delta` screen points at its page's current transform.
void move(QuorvantApp& app, quorvant_toolkit::Vec2 delta);

} // namespace quorvant_ui::app::comment_nudge
