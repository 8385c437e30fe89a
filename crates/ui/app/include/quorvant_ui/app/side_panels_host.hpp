#pragma once
// The side panels as the application drives them: the side panels' steps taking the application
// itself (for the frame, the handlers and the tests), each building the panels' host over it
// and calling the step of the same name in panels/side_panels.hpp, and the binding of the hub's
// entries to the application.

#include "quorvant_ui/panels/side_panels.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::panels::side_panels {

// Fills every empty member of `services` with the application's own entry, bound to `app`
// (which outlives them: they live in its frame services).
void bind_to_app(app::QuorvantApp& app, PanelServices& services);

void open_inspector(app::QuorvantApp& app, state::RightPanel kind);
void close_inspector(app::QuorvantApp& app);
std::vector<RailEntry> rail_entries(app::QuorvantApp& app, std::size_t tab);
std::optional<InspectorInput> inspector_input(app::QuorvantApp& app, std::size_t tab);
void carry_out(app::QuorvantApp& app, InspectorInput& input, InspectorRequests& requests);
quorvant_toolkit::Rect show(quorvant_toolkit::Ui& ui, app::QuorvantApp& app,
                            quorvant_toolkit::Rect area);

}  // namespace quorvant_ui::panels::side_panels
