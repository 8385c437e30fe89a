#pragma once
// The Print dialog's body in the dialog host.

#include <cstdint>

namespace quorvant_toolkit {
class Context;
class Ui;
}
namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::dialogs {

struct Pending;

// One frame of the Print dialog over the active tab's document: measures the label areas when
// they are needed, plans the preview's page pictures and draws the panel; records in `pending`
// whether to print and whether to close. The panel has its own buttons: the host's footer is
// never shown (always false).
bool dialog_print(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);

// Whether label areas are being measured on a worker for the dialog.
bool measuring_labels(quorvant_toolkit::Context& ctx);
// Whether the preview pictures of document `doc`'s view were last asked for in grey.
bool previews_gray(quorvant_toolkit::Context& ctx, std::uint64_t doc);

} // namespace quorvant_ui::dialogs
