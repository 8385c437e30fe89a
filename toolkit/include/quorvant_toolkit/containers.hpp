#pragma once
// Areas, modal areas, popups, menus, tooltips and scroll areas.

#include <functional>
#include <optional>
#include <string_view>

#include "quorvant_toolkit/ui.hpp"

namespace quorvant_toolkit {

struct AreaOptions {
    Id id;
    Order order = Order::Middle;
    Vec2 pos;                      // top-left, points
    std::optional<Vec2> size;      // none: as large as the contents
    bool interactable = true;
    bool frame = true;             // a window-coloured frame with a shadow
    // Moved left and up as far as needed to lie inside the window (a prompt placed at an
    // anchor near the window's right or bottom edge).
    bool keep_inside = false;
};
// A floating region on a layer of its own. Returns the area's rectangle as a response.
Response area(Context& ctx, const AreaOptions& options, const std::function<void(Ui&)>& contents);

// What the user did to a modal area in one pass.
struct ModalResponse {
    bool backdrop_clicked = false;  // a click outside the area
    bool escape = false;            // Escape while it was the top modal and no popup was open
    // Either of them: callers give the cautious answer (cancel, close, "Not now").
    bool should_close() const { return backdrop_clicked || escape; }
};

// A centred area on the foreground layer above a backdrop that takes every click outside it.
// Modals stack in the order they were first shown, the newest on top (of those first shown in
// one pass, the one drawn later); only the top one hears Escape, and only when no popup is
// open, which then closes the popup instead.
ModalResponse modal(Context& ctx, Id id, const std::function<void(Ui&)>& contents);

// Shows the popup `popup_id` below `anchor` while it is open, and closes it by `behavior`:
// a click counts only when it began while the popup was open (so the opening click never
// closes it) and the popup is the deepest one open; Escape always closes it. Returns the
// popup's rectangle when it was shown.
std::optional<Rect> popup_below(Ui& ui, Id popup_id, const Response& anchor,
                                PopupCloseBehavior behavior,
                                const std::function<void(Ui&)>& contents);

// A frameless button that toggles a menu popup under it; the popup's node has the menu role.
Response menu_button(Ui& ui, std::string_view text, const std::function<void(Ui&)>& contents);
// A row in a menu: a frameless, full-width button; a click closes the menu chain.
Response menu_item(Ui& ui, std::string_view text, std::string_view shortcut = {});
// The horizontal strip that holds menu titles, tagged as a menu bar in the tree.
void menu_bar(Ui& ui, const std::function<void(Ui&)>& contents);
// The state of a menu root (see MenuState), read and written in memory under `menu_id`.
MenuState& menu_state(Context& ctx, Id menu_id);
// A menu opened by a secondary click on `target`.
void context_menu(Ui& ui, const Response& target, const std::function<void(Ui&)>& contents);

// A tooltip after the pointer rested over `target` for the style's delay; works over
// disabled widgets too.
void tooltip(Ui& ui, const Response& target, std::string_view text);

struct ScrollOptions {
    Id id;
    float max_height = 1e30f;
    bool vertical = true;
    bool horizontal = false;
};
struct ScrollOutput {
    Vec2 offset;
    Vec2 content_size;
    Rect inner_rect;
};
// The offset is kept per id in memory; the wheel delta over the area is taken from the input.
ScrollOutput scroll_area(Ui& ui, const ScrollOptions& options,
                         const std::function<void(Ui&)>& contents);

}  // namespace quorvant_toolkit
