// The Inspector's Layers kind: one row per optional-content group with an eye that tells
// whether it is shown; a click asks the host to show or hide it.

#include "quorvant_ui/panels/right_panes.hpp"

#include <algorithm>
#include <string>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::right {

namespace qt = quorvant_toolkit;
using Rect = qt::Rect;

void layers(qt::Ui& ui, const theme::Tokens& tokens, const DocInfo& info,
            side_panels::InspectorRequests& out) {
    if (info.layers.empty()) {
        empty(ui, tokens, "layers", "This document has no layers.");
        return;
    }
    for (std::size_t i = 0; i < info.layers.size(); ++i) {
        const auto& layer = info.layers[i];
        const Rect row = ui.allocate_space({ui.available_size().x, 32});
        const qt::Response r = ui.interact(row, ui.id().with("layer-row").with(i), qt::Sense::clicks());
        ui.access_node(r, qt::Role::ListItem, layer.name).selected = layer.visible;
        const theme::Press press = theme::Press::track(ui, r);
        theme::Press::wash(ui, row, 6, false, press.hover, press.press);
        const float y = row.min.y + press.press;
        widgets::icons::paint(ui, Rect::from_min_size({row.min.x + 4, y + 7}, {18, 18}),
                              layer.visible ? "eye" : "eye-off", tokens.icon.color(), 16);
        const qt::Color colour = layer.visible ? tokens.text.color() : tokens.text_muted.color();
        widgets::paint_left(ui, row.min.x + 32, row.center().y + press.press, layer.name,
                            qt::LabelFont{13}, colour, std::max(0.0f, row.width() - 40));
        if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
        qt::tooltip(ui, r, i18n::t(layer.visible ? "Hide layer" : "Show layer"));
        // One request a frame: a later row replaces an earlier one.
        if (r.clicked()) out.layer = {i, !layer.visible};
    }
}

}  // namespace quorvant_ui::panels::right
