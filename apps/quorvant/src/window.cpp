#include "quorvant/window.hpp"

#include "quorvant/native_options.hpp"

namespace quorvant {

quorvant_core::Result<void, RunError> run_window(
    bool gpu, const Launch& launch, const std::optional<std::filesystem::path>& settings,
    apple_events::AppleEvents& events, bool& started, const CreatorDeps& deps) {
    std::optional<std::string> failure;
    auto result = quorvant_toolkit::run(native_options(gpu, settings),
                                        app_creator(launch, started, events, deps, failure));
    events.disconnect();
    if (!result) {
        bool gpu_start = result.error().kind == quorvant_toolkit::RunError::Kind::Gl3Context;
        return std::unexpected(RunError{gpu_start ? RunError::Kind::GpuStart : RunError::Kind::Other,
                                        result.error().message()});
    }
    if (failure) return std::unexpected(RunError{RunError::Kind::Other, *failure});
    return {};
}

}  // namespace quorvant
