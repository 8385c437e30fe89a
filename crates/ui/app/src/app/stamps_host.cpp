// The custom stamps' steps over the application: the host each is handed is the application's
// own state and services.

#include "quorvant_ui/app/stamps_host.hpp"

#include <utility>

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/tools/section_seams.hpp"

namespace quorvant_ui::tools::stamps_ui {

// The braces fill StampsHost by position, so these five arguments must stay in the order
// StampsHost expects. Each wrapper below calls this anew, so no host is kept between steps.
StampsHost stamps_host(app::QuorvantApp& app) {
    services::Workbench& bench = app.workbench();
    return StampsHost{app, app.tool, app.dialog, bench.notices, bench.file_dialogs};
}

// The inner call passes a StampsHost, so it resolves to the overload that takes one and does not
// call itself again.
void pick_stamp_file(app::QuorvantApp& app) { pick_stamp_file(stamps_host(app)); }

void read_picked(app::QuorvantApp& app, const std::string& path) { read_picked(stamps_host(app), path); }

// The file name and the bytes arrive by value and are moved on, so this layer adds no second copy
// of the data.
void start_custom_stamp(app::QuorvantApp& app, std::string file, std::vector<std::uint8_t> data) {
    start_custom_stamp(stamps_host(app), std::move(file), std::move(data));
}

void create_from_draft(app::QuorvantApp& app) { create_from_draft(stamps_host(app)); }

void select_stamp(app::QuorvantApp& app, std::size_t index) { select_stamp(stamps_host(app), index); }

void delete_stamp(app::QuorvantApp& app, std::size_t index) { delete_stamp(stamps_host(app), index); }

void palette_section(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens& tokens) {
    palette_section(ui, stamps_host(app), tokens);
}

// The step's result is returned unchanged, and it works on the caller's own pending dialog.
bool create_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending) {
    return create_body(ui, stamps_host(app), pending);
}

}  // namespace quorvant_ui::tools::stamps_ui
