// The right rail's strip. The kinds' buttons and the view controls are drawn by the rail
// widget; until it is in place the strip is drawn empty and asks for nothing.

#include "side_panels_rail.hpp"

#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_ui::panels::side_panels {

namespace qt = quorvant_toolkit;

RailOutcome show_rail(qt::Ui& ui, app::QuorvantApp&, std::size_t, qt::Rect strip) {
    const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
    ui.painter().rect_filled(strip, {}, tokens.panel.color());
    return {};
}

}  // namespace quorvant_ui::panels::side_panels
