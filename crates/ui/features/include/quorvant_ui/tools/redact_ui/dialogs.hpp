#pragma once
// The bodies of the redaction dialogs the host draws, and their shared footer. A body only
// edits the redaction tool's state and records the pending action; the host carries it out
// after the frame. Each body draws its own footer, so each returns false (no host footer). The
// application's forms of the bodies are in app/redact_host.hpp.

#include <string_view>
#include <utility>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::dialogs {
struct Pending;
}
namespace quorvant_ui::services {
class Notices;
class Tabs;
}  // namespace quorvant_ui::services

namespace quorvant_ui::tools::redact_ui {

struct RedactState;

// What the redaction dialogs and steps read and change, handed in per call: the tool's state,
// the tabs, the toasts, and whether a search of the current tab's document runs now (the
// application's jobs).
struct RedactHost {
    RedactState& redact;
    services::Tabs& tabs;
    services::Notices& notices;
    bool search_running = false;
};

// The footer, laid out from the right: the marked primary button with the translated `label`,
// then "Cancel". Whether each was pressed (primary, cancel).
std::pair<bool, bool> buttons(quorvant_toolkit::Ui& ui, std::string_view label);

// "Mark Page Range": the page choice.
bool pages_body(quorvant_toolkit::Ui& ui, RedactHost host, dialogs::Pending& pending);
// "Apply redactions": the number of marks and what applying removes.
bool apply_body(quorvant_toolkit::Ui& ui, RedactHost host, dialogs::Pending& pending);
// "Find text and redact": the find settings; "Mark all" (or Enter leaving "Text to find")
// asks for a search and the dialog stays open.
bool search_body(quorvant_toolkit::Ui& ui, RedactHost host, dialogs::Pending& pending);
// "Remove hidden information": one row per category the scan found, and its own footer.
bool hidden_body(quorvant_toolkit::Ui& ui, RedactHost host, dialogs::Pending& pending);
// "Redaction Tool Properties": edits the working properties live; "OK" keeps them (and makes
// them the stored defaults with "Make properties default"), "Cancel" puts back the backup.
bool props_body(quorvant_toolkit::Ui& ui, RedactHost host, dialogs::Pending& pending);
// "Sanitize document": what sanitizing removes.
bool sanitize_body(quorvant_toolkit::Ui& ui, RedactHost host, dialogs::Pending& pending);

inline constexpr float kApplyWidth = 420;
inline constexpr float kSearchWidth = 420;
inline constexpr float kSanitizeWidth = 440;
inline constexpr float kHiddenWidth = 440;
inline constexpr float kPropsWidth = 780;

}  // namespace quorvant_ui::tools::redact_ui
