/*
 * Runs the toolkit's window with the native options and turns its outcome into a RunError result.
 * The size callback passes the chosen window to early_open, so the first page can be prepared
 * while the application is still being created.
 */
#include "quorvant/window.hpp"

#include "quorvant/native_options.hpp"
#include "quorvant_ui/app/early_open.hpp"
#include "quorvant_ui/app/first_page.hpp"

namespace quorvant {

quorvant_core::Result<void, RunError> run_window(
    bool gpu, const Launch& launch, const std::optional<std::filesystem::path>& settings,
    apple_events::AppleEvents& events, bool& started, const CreatorDeps& deps) {
    std::optional<std::string> failure;
    auto options = native_options(gpu, settings);
    // The launch file's first page starts to render once the window's size is known.
    options.on_size_chosen = [in_title_bar = launch.content_under_title_bar](quorvant_toolkit::Vec2 inner,
                                                                   bool maximized) {
        std::optional<quorvant_ui::app::FirstWindow> window;
        // A maximized window is reported as an empty optional instead of the size given here.
        if (!maximized) window = quorvant_ui::app::FirstWindow{inner.x, inner.y, 1, in_title_bar};
        quorvant_ui::app::early_open::window_chosen(window);
    };
    auto result = quorvant_toolkit::run(std::move(options),
                                        app_creator(launch, started, events, deps, failure));
    // Done before the result is examined, so that failed runs disconnect too.
    events.disconnect();
    if (!result) {
        // GpuStart is the only kind for which run_with_retry considers OpenGL, so other errors
        // must not be mapped to it.
        bool gpu_start = result.error().kind == quorvant_toolkit::RunError::Kind::Gl3Context;
        return std::unexpected(RunError{gpu_start ? RunError::Kind::GpuStart : RunError::Kind::Other,
                                        result.error().message()});
    }
    // The toolkit's run can succeed and still leave a failure text here, which must reach the
    // caller as an error.
    if (failure) return std::unexpected(RunError{RunError::Kind::Other, *failure});
    return {};
}

}  // namespace quorvant
