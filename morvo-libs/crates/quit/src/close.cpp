#include "morvo_quit/close.hpp"

#include "quorvant_toolkit/context.hpp"

namespace morvo_quit {

namespace close {

bool on_menu_event(quorvant_toolkit::Context& ctx, std::string_view command_id) {
    if (command_id != kQuitCommand) return false;
    ctx.send_command(quorvant_toolkit::WindowCommand::close());
    return true;
}

bool on_close_request(quorvant_toolkit::Context& ctx) {
    using Kind = quorvant_toolkit::WindowCommand::Kind;
    if (!ctx.window().close_requested) return false;
    // The application kept the window open this frame (it asks about unsaved work).
    if (ctx.command_sent(Kind::CancelClose)) return false;
    terminate_later(ctx);
    ctx.send_command(quorvant_toolkit::WindowCommand::cancel_close());
    return true;
}

}  // namespace close

void terminate_later(quorvant_toolkit::Context& ctx) {
    // The shell carries out window commands after the pass that sent them has returned.
    ctx.send_command(quorvant_toolkit::WindowCommand::exit());
}

}  // namespace morvo_quit
