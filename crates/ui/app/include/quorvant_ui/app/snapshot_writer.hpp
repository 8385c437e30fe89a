#pragma once
// The recovery snapshots' writes run on one background thread, in the order they were asked
// for, so the frame never waits for a disk; a snapshot's removal runs on the same thread after
// every write asked for before it, so a late write cannot bring back a snapshot that a save or
// a close has just removed.

#include <functional>

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::persist::recovery {

// Hands the snapshots of the changed documents to the writer and returns at once; the
// bookkeeping (keys, metas, the engine's snapshot counts) is done before it returns.
void autosave_in_background(app::QuorvantApp& app);
// Runs `job` on the writer after everything handed to it before, and waits for it.
void run_after_writes(const std::function<void()>& job);
// Waits until everything handed to the writer has run.
void settle_writes();

}  // namespace quorvant_ui::persist::recovery
