#pragma once
// The application's side of the updater: its identity, the frame step that starts checks and
// polls them, the prompt's outcome for the dialog host, and the "updates" dialog that shows an
// interactive check's state. Main thread only.

#include "quorvant_ui/dialogs/dialog_parts.hpp"

#include <memory>
#include <optional>

namespace morvo_update {
struct AppIdentity;
}  // namespace morvo_update
namespace morvo_update::updater {
class Updater;
}  // namespace morvo_update::updater
namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit
namespace quorvant_ui::platform::updates {

// The updater with its prompt and the update dialog's notice (made with the application).
// Nothing in the program raises the three flags; only the frame step and the dialog host clear
// them.
struct UpdaterState {
    std::shared_ptr<morvo_update::updater::Updater> updater;
    bool update_dialog_open = false;
    bool auto_update_check = false;
    bool update_check_requested = false;
};

// Quorvant as the updater knows it, with the repository this build was configured with.
const morvo_update::AppIdentity& identity();
// The updater of a new application: this program's version, no stand-in check.
std::shared_ptr<morvo_update::updater::Updater> make_updater();

// Once per frame: a requested check (interactive), else the automatic one once per run; then
// the updater's poll.
void frame_step(UpdaterState& state, quorvant_toolkit::Context& ctx);
// The prompt for this frame and what the host is to do about it.
std::optional<dialogs::UpdaterOutcome> show_if(quorvant_toolkit::Context& ctx,
                                               UpdaterState& state, bool all_saved);
// The "updates" modal, while `update_dialog_open` asks for it; closing it forgets the notice
// and that the running check was asked for.
void dialog(quorvant_toolkit::Context& ctx, UpdaterState& state);

}  // namespace quorvant_ui::platform::updates
