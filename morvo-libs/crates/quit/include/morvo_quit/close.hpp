#pragma once
// One path for the two ways of ending the program, choosing Quit and closing the main window:
// both become a close request of the window, the application gets one frame to object (unsaved
// work), and when it does not, the window's close is cancelled and the run is ended after the
// frame, with the toolkit's save and exit hooks, instead of the window closing by itself.

#include <string_view>

namespace quorvant_toolkit {
class Context;
}

namespace morvo_quit {

inline constexpr std::string_view kQuitCommand = "morvo-quit.quit";

namespace close {

// For "morvo-quit.quit": sends a close request to the window and returns true. Any other id
// returns false and sends nothing.
bool on_menu_event(quorvant_toolkit::Context& ctx, std::string_view command_id);

// Called once per frame after the application's own unsaved-work check. When the window's
// input of this frame carries a close request that the application has not cancelled, cancels
// the close, asks for the end of the run after this frame and returns true.
bool on_close_request(quorvant_toolkit::Context& ctx);

}  // namespace close

// Ends the run after the current frame returns (save hook, exit hook, exit status 0); never
// inside the frame.
void terminate_later(quorvant_toolkit::Context& ctx);

}  // namespace morvo_quit
