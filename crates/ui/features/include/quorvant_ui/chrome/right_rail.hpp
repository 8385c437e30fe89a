#pragma once
// The right rail of a document tab: its item constructor, its colours, the view controls that
// fill its footer and the view menu that the Page display button opens. The side-panel host
// builds the item list each frame, shows the rail with `morvo_ui::panes::rail::Rail::show`,
// applies the request it returns and afterwards runs the view menu's command id; nothing here
// runs a registry command itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morvo_ui/panes/rail.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/state/workspace.hpp"

namespace quorvant_toolkit {
class Ui;
}

namespace quorvant_ui::canvas {
struct DocView;
}

namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::chrome::right_rail {

using Item = morvo_ui::panes::rail::RailItem<state::RightPanel>;
using Request = morvo_ui::panes::rail::RailRequest<state::RightPanel>;
using Output = morvo_ui::panes::rail::RailOutput<state::RightPanel>;

// One rail button for `value`: the named icon of the interface set ("square" for a name it
// lacks), the label translated, and the description translated with the dot exactly when one is
// given. Always enabled.
Item item(state::RightPanel value, std::string_view icon, std::string_view english_label,
          std::optional<std::string_view> english_description = std::nullopt);

// The rail's button colours from the theme's tokens.
morvo_ui::panes::rail::RailColors colors(const theme::Tokens& tokens);

// What the view controls draw with besides the view.
struct FooterColors {
    quorvant_toolkit::Color border;  // the page field's frame
    quorvant_toolkit::Color fill;    // inside the page field's frame
    quorvant_toolkit::Color text;    // the zoom field and the page-count label
};

// The view controls, built upwards from the bottom edge of `ui`'s region and centred in its
// width: zoom out and in, the Page display button with the view menu, rotate, the fit toggle,
// the zoom field, next and previous page, next and previous view, the page count and the page
// field. They act on `view` at once; a command id the view menu hands back this frame is put in
// `command` (left alone otherwise) for the caller to run after the rail. `labels` holds one page
// label per page in order (fewer is fine; an empty one means none). Main thread, once per frame
// inside the rail's footer.
void footer(quorvant_toolkit::Ui& ui, canvas::DocView& view, std::optional<std::string>& command,
            const FooterColors& colors, std::uint64_t page_count,
            std::span<const std::string> labels);

// The zoom field's widget id: one id for every tab.
quorvant_toolkit::Id zoom_field_id();

}  // namespace quorvant_ui::chrome::right_rail

namespace quorvant_ui::chrome::view_menu {

// The body of the Page display button's drop-down: fit modes, actual size and page level (which
// act on `view` directly), page layout, continuous scrolling, page gaps, the cover page, read
// mode and full screen. Returns the registry command id of the entry chosen this frame, if any;
// the caller closes the menu when an entry acted (see `acted`).
struct Result {
    std::optional<std::string_view> command;  // a static text
    bool acted = false;                       // an entry acted: close the menu
};
Result show(quorvant_toolkit::Ui& ui, canvas::DocView& view);

// The menu's least width, points.
inline constexpr float kMinWidth = 220;

}  // namespace quorvant_ui::chrome::view_menu
