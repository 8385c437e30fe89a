#pragma once
// The bodies of the revert, overwrite and recovery dialogs. Each records its answer in the
// frame's `Pending`; the revert and overwrite bodies draw their own buttons, the recovery
// body leaves "Recover" and "Discard" to the host's footer.

#include "quorvant_ui/dialogs/dialogs.hpp"

#include <cstdint>
#include <string>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs {

// How long ago a snapshot was written (seconds since the epoch for both): "just now" under a
// minute (also for a time in the future), then whole minutes, then whole hours.
std::string snapshot_age(std::uint64_t now, std::uint64_t saved_at);
// The system clock in whole seconds since the epoch (0 before it).
std::uint64_t wall_secs();

void revert_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
// Before a Clear form or an Import data replaces values the user filled in.
void replace_values_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
void overwrite_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
// `now`: the clock the ages are measured against, read once for the frame.
void recovery_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, std::uint64_t now);

}  // namespace quorvant_ui::dialogs
