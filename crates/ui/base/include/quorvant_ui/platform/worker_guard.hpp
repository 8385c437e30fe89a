#pragma once
// What the window's background workers share about failing: the text an unexpected failure
// shows, and the seam through which a test makes a worker throw.

#include <string_view>

namespace quorvant_ui::app {

// The reason shown ("Couldn't copy the image: …") when a background job failed unexpectedly.
inline constexpr std::string_view kWorkerFailed = "it failed unexpectedly in the background";

// Called at the start of each background job of the window with the job's name; tests set it
// to throw. Null in the program. Set it only while no job runs.
inline void (*worker_fault_hook)(std::string_view job) = nullptr;

}  // namespace quorvant_ui::app
