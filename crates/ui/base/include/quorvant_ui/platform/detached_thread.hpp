#pragma once
// A worker thread that nobody joins, for work that reads pages through the rasteriser.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::platform {

// Starts `work` on a detached thread named `name` (at most 15 bytes, the kernel's limit) with
// the platform's default stack. The process waits a bounded time at exit for a thread still
// running, so that the rasteriser's process-wide state outlives it. `work` must not throw.
// Gives the system's error text when no thread could start (`work` is then dropped unrun).
std::optional<std::string> start_detached(std::string_view name, std::function<void()> work);

// The thread name of a document job's worker.
inline constexpr std::string_view kDocJobThreadName = "quorvant-doc-job";

// Starts `work` on a detached thread named kDocJobThreadName (the kernel's name cut to its
// limit), which the process waits for at exit like start_detached's; throws std::system_error
// when no thread could start.
void run_on_thread(std::function<void()> work);

}  // namespace quorvant_ui::platform
