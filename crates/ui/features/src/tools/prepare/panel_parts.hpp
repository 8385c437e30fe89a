#pragma once
// What the field properties tabs are built of: a labelled grid row with a fixed label
// column, and a combo box whose rows the caller names by label.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::prepare::parts {

// The width of the widest of `labels` in the body font, for a grid's label column.
float label_column(quorvant_toolkit::Ui& ui, std::span<const std::string_view> labels);

// One grid row: `label` in a column `label_width` wide, `gap` points, then `contents` in a row.
void grid_row(quorvant_toolkit::Ui& ui, std::string_view label, float label_width, float gap,
              const std::function<void(quorvant_toolkit::Ui&)>& contents);

// A combo box `width` points wide showing `shown`, listing `rows` (already translated) with
// `selected` marked; the index picked in this frame (the popup then closes). The button is
// announced as `access_label` when one is given.
std::optional<std::size_t> choice(quorvant_toolkit::Ui& ui, std::string_view salt,
                                  std::string_view shown, std::span<const std::string_view> rows,
                                  std::optional<std::size_t> selected, float width,
                                  std::string_view access_label = {});

}  // namespace quorvant_ui::tools::prepare::parts
