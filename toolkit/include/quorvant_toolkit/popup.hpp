#pragma once
// A popup placed by its caller: where it goes and how wide it is at least, with the close rules
// of popup_below (containers.hpp).

#include <functional>
#include <optional>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {

class Ui;

struct PopupOptions {
    PopupCloseBehavior behavior = PopupCloseBehavior::CloseOnClick;
    // The popup's top-left corner; none: below the anchor, as popup_below places it.
    std::optional<Vec2> pos;
    float min_width = 0;  // frame included
    // A list that Tab and Shift+Tab leave: either key closes it (choosing nothing) and moves the
    // focus from the anchor to the control after or before it, the popup's own rows skipped.
    bool tab_leaves = false;
};

// Shows the popup `popup_id` while it is open and closes it by the options' behaviour (a click
// counts only when it began while the popup was open and the popup is the deepest one open;
// Escape always closes it). Returns the popup's rectangle when it was shown.
std::optional<Rect> popup(Ui& ui, Id popup_id, const Response& anchor, const PopupOptions& options,
                          const std::function<void(Ui&)>& contents);

}  // namespace quorvant_toolkit
