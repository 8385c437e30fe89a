#pragma once
// The bodies of the revert, overwrite and recovery dialogs. Each records its answer in the
// frame's `Pending`; the revert and overwrite bodies draw their own buttons, the recovery
// body leaves "Recover" and "Discard" to the host's footer. The host hands each body what it
// shows (a document's name, a count, the offered snapshots), read for the frame.

#include "quorvant_ui/dialogs/dialog_parts.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::persist::recovery {
struct RecoveryMeta;
}  // namespace quorvant_ui::persist::recovery

namespace quorvant_ui::dialogs {

// How long ago a snapshot was written (seconds since the epoch for both): "just now" under a
// minute (also for a time in the future), then whole minutes, then whole hours.
std::string snapshot_age(std::uint64_t now, std::uint64_t saved_at);
// The system clock in whole seconds since the epoch (0 before it).
std::uint64_t wall_secs();

// `name`: the active document's name (empty without one).
void revert_body(quorvant_toolkit::Ui& ui, std::string_view name, Pending& pending);
// Before a Clear form or an Import data replaces values the user filled in: `count` fields,
// none when nothing waits to be replaced (the dialog then closes).
void replace_values_body(quorvant_toolkit::Ui& ui, std::optional<std::size_t> count,
                         Pending& pending);
// `name`: the name of the document whose save waits (empty without one).
void overwrite_body(quorvant_toolkit::Ui& ui, std::string_view name, Pending& pending);
// `offers`: the snapshots offered, in their order; `now`: the clock the ages are measured
// against, read once for the frame.
void recovery_body(quorvant_toolkit::Ui& ui,
                   std::span<const persist::recovery::RecoveryMeta> offers, std::uint64_t now);

}  // namespace quorvant_ui::dialogs
