// The quick bar over the application: the host it is handed is the application's own state and
// services.

#include "quorvant_ui/app/quick_bar_host.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/workbench.hpp"

namespace quorvant_ui::canvas::bars {

QuickBarHost quick_bar_host(app::QuorvantApp& app) {
    services::Workbench& bench = app.workbench();
    return QuickBarHost{app.tool,           app.mode,       app.full_screen, app.comment_prefs,
                        app.fill_text_size, bench.commands, bench.tabs,      bench.tool_pane};
}

void quick_bar(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Vec2 corner,
               const QuickBarSeams& seams) {
    quick_bar(ui, quick_bar_host(app), corner, seams);
}

}  // namespace quorvant_ui::canvas::bars
