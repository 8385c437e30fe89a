#pragma once
// "Detect form fields" on the active tab's document: the fields are found on a worker from a
// copy of the document, and the frame adds them as one undo step with a counted notice.

namespace quorvant_ui::app {

class QuorvantApp;

// Does nothing without an active tab. While the worker runs, a progress line shows after a
// moment; an edit made meanwhile drops what was found, with a notice.
void detect_fields(QuorvantApp& app);

}  // namespace quorvant_ui::app
