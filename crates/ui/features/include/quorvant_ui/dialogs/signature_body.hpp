#pragma once
// The body of the dialog that creates or changes the saved signature or initials.

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::services {
class DialogRequests;
class Jobs;
}  // namespace quorvant_ui::services

namespace quorvant_ui::dialogs {

struct Pending;
struct SignatureDrafts;

// Shows the signature pad on `drafts.sig_draft` and acts on it: the file dialog it asks for;
// Apply saves the mark, arms its placing tool and closes; Cancel closes. `jobs` wakes the window
// for the pad's background work. Draws its own buttons (false: no common footer).
bool signature_body(quorvant_toolkit::Ui& ui, SignatureDrafts& drafts, services::Jobs& jobs,
                    services::DialogRequests& requests, Pending& pending);

}  // namespace quorvant_ui::dialogs
