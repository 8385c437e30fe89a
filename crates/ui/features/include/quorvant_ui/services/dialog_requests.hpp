#pragma once
// What a dialog body asks of the application while it draws: the steps that reach past the
// dialog's own state. Each runs at once, as the body asks.

namespace quorvant_ui::state {
struct ActiveTool;
}

namespace quorvant_ui::services {

class DialogRequests {
public:
    virtual ~DialogRequests() = default;
    // Asks for the picture the signature pad's draft is made from; the answer reaches the
    // draft on a later frame, only while the same dialog and tab still show.
    virtual void pick_signature_file() = 0;
    // Makes `tool` the active tool (a placing tool, say) and takes the toast showing down.
    virtual void arm_tool(const state::ActiveTool& tool) = 0;
};

}  // namespace quorvant_ui::services
