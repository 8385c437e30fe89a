#pragma once
// The line a dialog shows in place of its results while a job of its own runs.

#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::widgets {

// A turning arc and `english` translated, in the muted text colour; asks for the next frame so
// the arc keeps turning.
void busy_line(quorvant_toolkit::Ui& ui, std::string_view english);

}  // namespace quorvant_ui::widgets
