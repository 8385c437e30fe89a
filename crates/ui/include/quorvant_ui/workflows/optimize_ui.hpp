#pragma once
// The optimize workflow's shared pieces: the space-audit table the optimize screen and the
// Document Properties dialog both draw.

#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_optimize::audit {
struct SpaceRow;
}  // namespace quorvant_optimize::audit

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::optimize_ui {

// The sentence saying what the table shows, then a striped grid: "Description", "Bytes",
// "Percentage"; a line per row with bytes (plain digits, share with two decimals and "%"),
// and a last line in strong text with the total and "100.00%".
void audit_table(quorvant_toolkit::Ui& ui, const std::vector<quorvant_optimize::audit::SpaceRow>& rows,
                 const theme::Tokens& tokens);

}  // namespace quorvant_ui::workflows::optimize_ui
