#pragma once
// The custom stamps' steps over the application: each builds the stamps' host from it (its
// stamps and draft, the active tool, the open dialog, its toasts and file picker) and hands it
// to the tool's own step of the same name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvant_ui/tools/stamps_ui.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::tools::stamps_ui {

StampsHost stamps_host(app::QuorvantApp& app);

void pick_stamp_file(app::QuorvantApp& app);
void read_picked(app::QuorvantApp& app, const std::string& path);
void start_custom_stamp(app::QuorvantApp& app, std::string file, std::vector<std::uint8_t> data);
void create_from_draft(app::QuorvantApp& app);
void select_stamp(app::QuorvantApp& app, std::size_t index);
void delete_stamp(app::QuorvantApp& app, std::size_t index);
void palette_section(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens& tokens);
bool create_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending);

}  // namespace quorvant_ui::tools::stamps_ui
