// The shell's side of the UI control channel: attaching it, and its steps in each frame.

#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app {
namespace {

// The host the channel asks while the application answers none of its operations itself:
// the epochs never change and there is no gesture to cancel. The methods that would need the
// rest are answered as unknown before they reach it.
class QuietHost final : public control::Host {
public:
    std::uint64_t input_epoch() const override { return 0; }
    std::uint64_t capture_epoch() const override { return 0; }
    void cancel_pointer_gestures() override {}
    control::Answer set(std::string_view, std::string_view) override { return unavailable(); }
    control::Answer open(std::string_view) override { return unavailable(); }
    bool quit(quorvant_toolkit::Context&) override { return false; }
    nlohmann::json state() const override { return nlohmann::json::object(); }
    control::Answer command(std::string_view) override { return unavailable(); }
    nlohmann::json commands() const override { return nlohmann::json::array(); }

private:
    static control::Answer unavailable() { return std::unexpected(std::string("not available")); }
};

}  // namespace

control::Host& QuorvantApp::control_host() {
    if (!control_host_) control_host_ = std::make_unique<QuietHost>();
    return *control_host_;
}

control::ControlClient QuorvantApp::attach_control(quorvant_toolkit::Context& window) {
    auto attached = control::attach(window);
    control = std::move(attached.control);
    return std::move(attached.client);
}

void QuorvantApp::control_tick(quorvant_toolkit::Context& c) {
    if (!control) return;
    std::optional<control::Control> taken = std::move(control);
    control.reset();
    if (fonts_ready) taken->set_ready();
    taken->tick(c, control_host());
    if (!control) control = std::move(taken);
}

void QuorvantApp::control_finish_frame(quorvant_toolkit::Context& c) {
    if (!control) return;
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
