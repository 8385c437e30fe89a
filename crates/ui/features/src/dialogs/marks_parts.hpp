#pragma once
// The marks dialog's preview row, drawn by the body under the page range row.

#include "quorvant_ui/dialogs/marks_ui.hpp"

#include <cstdint>
#include <string_view>

namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_render::inspect {
struct DocInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_ui::dialogs::marks_ui {

// The picture of one page of the range with the mark on it, the arrows that move through the
// range, the number of pages the mark goes on and, in Update mode, the note that it replaces
// the existing one. Changes nothing but `preview_page`.
// Whether the text is empty or only white space.
bool blank(std::string_view s);

// `today`: the day the date tokens show.
void preview_row(quorvant_toolkit::Ui& ui, MarksDraft& draft, MarkKind kind,
                 const quorvant_render::inspect::DocInfo& info, canvas::DocView& view,
                 const quorvant_edit::marks::MarkDate& today);

}  // namespace quorvant_ui::dialogs::marks_ui
