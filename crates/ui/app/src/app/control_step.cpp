// The shell's side of the UI control channel: attaching it, and its steps in each frame.

#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {
control::Host& QuorvantApp::control_host() { return *this; }

control::ControlClient QuorvantApp::attach_control(quorvant_toolkit::Context& window) {
    auto attached = control::attach(window);
    control = std::move(attached.control);
    return std::move(attached.client);
}

void QuorvantApp::control_tick(quorvant_toolkit::Context& c) {
    if (!control) return;
    std::optional<control::Control> taken = std::move(control);
    control.reset();
    // Held requests run once a drawn frame has ended: the pass whose logic first finds the
    // fonts ready draws the window only after this tick, so a request answered in it would
    // read the widgets of the pass before, which drew nothing (a dialog reported open, and no
    // button of it to find or focus).
    if (control_drawn) taken->set_ready();
    taken->tick(c, control_host());
    if (!control) control = std::move(taken);
}

void QuorvantApp::control_finish_frame(quorvant_toolkit::Context& c) {
    if (!control) return;
    control_drawn = true;
    std::optional<control::Control> taken = std::move(control);
    control.reset();
    taken->finish_frame(c, control_host());
    if (!control) control = std::move(taken);
}

void QuorvantApp::control_prepare_raw_input() {
    if (control) control->set_epoch(control_host().input_epoch());
}

void QuorvantApp::on_exit() {
    // The connections waiting on this window hear at once that no answer comes.
    control.reset();
}

}  // namespace quorvant_ui::app
