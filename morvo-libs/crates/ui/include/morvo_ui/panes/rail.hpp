#pragma once
// The button of one rail item: a square icon button with a highlighted background, a focus
// outline, a tinted icon and an optional badge dot. The rail's list logic (ids, tooltips, moving
// between items, turning clicks into requests) runs it once per item and frame.

#include <optional>
#include <string_view>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Ui;
}

namespace morvo_ui::panes::rail {

// What the button shows of one item; the texts are borrowed for the call.
struct RailItem {
    quorvant_toolkit::ImageSource icon;
    std::string_view label;  // the accessible name
    bool badge = false;      // a small dot on the item
    std::optional<std::string_view> badge_text;  // the description while the dot is shown
    bool enabled = true;
};

struct RailColors {
    quorvant_toolkit::Color active_icon_color;  // icon of a highlighted item
    quorvant_toolkit::Color icon_color;         // icon otherwise
    quorvant_toolkit::Color accent;             // focus outline and dot
    quorvant_toolkit::Color highlight;          // background of a highlighted item
};

struct Rail {
    float item_size = 32;        // side of the square button, points
    bool badge_at_left = false;  // the dot 6 points inside the left edge instead of the right

    // Claims an `item_size` square and draws the item's button there, disabled and faded when
    // the item is not enabled. Highlighted when selected or hovered while enabled; the dot is
    // never shown on the selected item.
    quorvant_toolkit::Response item_button(quorvant_toolkit::Ui& ui, const RailColors& colors,
                                           const RailItem& item, quorvant_toolkit::Id id,
                                           bool selected) const;
};

}  // namespace morvo_ui::panes::rail
