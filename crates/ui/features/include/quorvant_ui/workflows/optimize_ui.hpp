#pragma once
// The optimize workflow's screens: the PDF Optimizer dialog with its draft, and the space-audit
// table the Space Audit dialog and the Document Properties dialog both draw. The job that makes
// the smaller copy is in optimize_run.hpp.

#include "quorvant_optimize/types.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_optimize::audit {
struct SpaceRow;
}  // namespace quorvant_optimize::audit

namespace quorvant_redact::sanitize {
enum class Hidden : std::uint8_t;
}  // namespace quorvant_redact::sanitize

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme


namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::workflows::optimize_ui {

using quorvant_redact::sanitize::Hidden;

// The sections of the optimizer dialog, in the order of its tabs.
inline constexpr std::uint8_t kImages = 0, kDiscardObjects = 1, kDiscardUserData = 2, kCleanUp = 3;
// How a job was started: from the dialog, or by "Reduce file size…".
inline constexpr std::uint8_t kReduced = 0, kOptimized = 1;

// The optimizer dialog's choices, made with the application and never reset: closing with
// Cancel keeps them, and the next opening shows them with the same section.
struct OptimizeDraft {
    std::vector<Hidden> hidden;  // hidden information to remove, in the order it was ticked
    quorvant_optimize::OptimizeOptions options;  // the Standard preset at first
    bool audit_requested = false;  // "Audit space usage…" this frame
    std::uint8_t section = kImages;
};

// The settings block of one image class; `key` ("color", "gray") keeps the two blocks'
// controls apart. Afterwards the threshold is at least the target (a threshold that is no
// number stays).
void image_row(quorvant_toolkit::Ui& ui, std::string_view key, std::string_view title,
               quorvant_optimize::ImageSettings& settings);

// A check box ticked while `kind` is in `list`: ticking appends it, unticking removes every
// occurrence and keeps the order of the others.
void discard_box(quorvant_toolkit::Ui& ui, std::vector<Hidden>& list, Hidden kind,
                 std::string_view label);

// The PDF Optimizer dialog on the application's draft. "OK" records the optimize and close
// requests, "Cancel" the close request; "Audit space usage…" refreshes the audit (with
// `refresh_audit`) and asks for the Space Audit dialog in its place. Asks for no footer.
bool body(quorvant_toolkit::Ui& ui, OptimizeDraft& draft, const std::function<void()>& refresh_audit,
          dialogs::Pending& pending);

struct AuditFrame;

// The Space Audit dialog: the rows measured for the state it was opened on (the measuring line
// until they come), and "OK", which brings the optimizer back. Asks for no footer.
bool audit_body(quorvant_toolkit::Ui& ui, const AuditFrame& frame, dialogs::Pending& pending);

// The name of the quality level nearest to `quality`, the lower one on a tie.
std::string_view quality_level(std::uint8_t quality);

// The sentence saying what the table shows, then a striped grid: "Description", "Bytes",
// "Percentage"; a line per row with bytes (plain digits, share with two decimals and "%"),
// and a last line in strong text with the total and "100.00%".
void audit_table(quorvant_toolkit::Ui& ui, const std::vector<quorvant_optimize::audit::SpaceRow>& rows,
                 const theme::Tokens& tokens);

}  // namespace quorvant_ui::workflows::optimize_ui
