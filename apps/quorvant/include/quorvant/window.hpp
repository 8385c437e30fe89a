#pragma once
// One run of the program's window.

#include "quorvant/app_creator.hpp"
#include "quorvant/apple_events.hpp"
#include "quorvant/command_line.hpp"
#include "quorvant/startup.hpp"

#include <filesystem>
#include <optional>

namespace quorvant {

// Opens the window with the GPU back end or the OpenGL painter and runs it until it closes.
// The application creator sets `started` as its first step. The GL 3.3 context's failure to
// start is RunError::Kind::GpuStart; a creator that refused to start gives its text.
quorvant_core::Result<void, RunError> run_window(
    bool gpu, const Launch& launch, const std::optional<std::filesystem::path>& settings,
    apple_events::AppleEvents& events, bool& started, const CreatorDeps& deps = {});

}  // namespace quorvant
