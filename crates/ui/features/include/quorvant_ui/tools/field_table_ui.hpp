#pragma once
// Laying out a grid of text fields in one go: the one table draft of the application, the
// cells and the edit computed from its settings (kept while the settings stay the same), the
// "Text Field Table" window's body and the preview of the cells on the page.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_tools.hpp"
#include "quorvant_forms/table.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/tool_views/field_table_draft.hpp"

namespace quorvant_forms {
struct Field;
}
namespace quorvant_render::inspect {
struct PageInfo;
}
namespace quorvant_toolkit {
class Memory;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas::overlays {
class OverlayPainter;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::tools::field_table_ui {

enum class TableChoice : std::uint8_t { None, Add, Cancel };

// The window's body for this frame, and the result it last computed.
std::pair<TableChoice, std::shared_ptr<const Laid>> show(
    quorvant_toolkit::Ui& ui, FieldTableDraft& draft, const quorvant_engine::scan_fields::Frame& page,
    const std::vector<quorvant_forms::Field>& fields, const theme::Tokens& tokens);

// "-", a drag value and "+": step 1 within [lo, hi]; true when the value changed. The count
// form computes in doubles and never goes below 0.
bool stepper(quorvant_toolkit::Ui& ui, std::string_view id, double& value, double lo, double hi);
bool stepper(quorvant_toolkit::Ui& ui, std::string_view id, std::size_t& value, double lo,
             double hi);

// "Column {n}", n = index + 1.
std::string column_label(std::size_t index);

// One divider of the column strip moved by `d` (a fraction of the strip): the two columns
// beside it share their widths anew, each keeping at least min(pair / 4, 0.04) of the whole;
// nothing moves when the widths do not have a finite positive sum.
void move_divider(std::vector<quorvant_forms::table::TableColumn>& columns, std::size_t divider,
                  double d);
// Each column's share of the whole width: width / sum, or equal shares when the sum is not a
// finite number above 0.
std::vector<double> shares(const std::vector<quorvant_forms::table::TableColumn>& columns);

// The label size of the preview at a zoom (screen points per page point).
float label_size(float zoom);

// The cells (or the reason they cannot be laid out) over the page at `page_screen`, whose size
// as displayed is `page_size` and which the view turns by `rotation`.
void paint_preview(canvas::overlays::OverlayPainter& painter, quorvant_toolkit::Rect page_screen,
                   quorvant_toolkit::Vec2 page_size, std::uint16_t rotation, const Laid& laid);

}  // namespace quorvant_ui::tools::field_table_ui
