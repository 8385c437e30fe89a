// The side panels' two pane bodies by default: the Inspector's body and the Tools pane, each
// over the services it is handed.

#include "quorvant_ui/panels/panel_services.hpp"

#include <utility>

#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/panels/tools.hpp"
#include "quorvant_ui/services/workbench.hpp"

namespace quorvant_ui::panels::side_panels {

PanelServices PanelServices::defaults() {
    PanelServices s;
    s.inspector_body = [](quorvant_toolkit::Ui& ui, services::Workbench& bench,
                          InspectorInput& input, InspectorRequests& out) {
        right::inspector_body(ui, bench, input, out);
    };
    s.tools_body = [](quorvant_toolkit::Ui& ui, services::Workbench& bench) {
        tools::left_panel(ui, bench);
    };
    return s;
}

void PanelServices::fill_defaults() {
    PanelServices d = defaults();
    if (!inspector_body) inspector_body = std::move(d.inspector_body);
    if (!tools_body) tools_body = std::move(d.tools_body);
}

}  // namespace quorvant_ui::panels::side_panels
