// The field properties tabs' grid rows and combo boxes.

#include "panel_parts.hpp"

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace quorvant_ui::tools::prepare::parts {
namespace {

namespace qt = quorvant_toolkit;
using morvo_ui::combo::ComboBox;

// Draws the building blocks of the properties tabs: a labelled grid row, and a combo box whose
// list rows are painted here. A caller measures its labels with label_column and hands that one
// width to grid_row for each row, so that the boxes beside the labels line up. choice draws its
// list through entry and only reports the index clicked; storing it is left to the caller.
// Measuring and painting share the font set up here, so the measured widths hold for the drawn
// text.
qt::LabelFont body_font(const qt::Ui& ui) {
    qt::LabelFont font;
    font.size = ui.style().body_size;
    return font;
}

// One row of a combo's list: the label, the selected row in the selection wash.
bool entry(qt::Ui& ui, std::size_t index, std::string_view text, bool selected) {
    const qt::Style& st = ui.style();
    const qt::LabelFont font = body_font(ui);
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x;
    // The row fills the list, or grows past it when the label and its padding need more.
    const float width = std::max(ui.available_size().x, ts.x + 2 * pad);
    const qt::Vec2 size{width, std::max(ts.y + 2 * st.spacing.button_padding.y,
                                        st.spacing.interact_height)};
    // Keyed by position rather than text, so two rows with the same label stay apart.
    const qt::Id id = ui.make_id("entry").with(std::to_string(index));
    const qt::Response r = ui.allocate_with_id(id, size, qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    if (selected) p.rect_filled(r.rect, qt::CornerRadius::same(4), t.accent_wash.color());
    else if (r.hovered) p.rect_filled(r.rect, qt::CornerRadius::same(4), t.hover.color());
    ui.ctx().labels().paint(p, {r.rect.min.x + pad, r.rect.center().y - ts.y / 2}, text, font,
                            t.text.color(), 0);
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, text);
    node.selected = selected;
    return r.clicked();
}

}  // namespace

// Rounded up to a whole number, so that no label is wider than its column: 61.2 gives 62. An empty
// list gives 0.
float label_column(qt::Ui& ui, std::span<const std::string_view> labels) {
    float w = 0;
    for (const std::string_view l : labels) w = std::max(w, widgets::text_width(ui.ctx(), l, body_font(ui)));
    return std::ceil(w);
}

void grid_row(qt::Ui& ui, std::string_view label, float label_width, float gap,
              const std::function<void(qt::Ui&)>& contents) {
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({gap, row.spacing().y});
        const qt::Vec2 at = row.cursor();
        const float h = std::max(row.style().spacing.interact_height, 24.0f);
        row.put(qt::Rect::from_min_size(at, {label_width, h}), [&](qt::Ui& cell) {
            const qt::LabelFont font = body_font(cell);
            const qt::Vec2 ts = cell.ctx().labels().measure(label, font, 0);
            const qt::Rect r = cell.allocate_space({label_width, h});
            const theme::Tokens t = theme::Tokens::get(cell.ctx());
            cell.ctx().labels().paint(cell.painter(), {r.min.x, r.center().y - ts.y / 2}, label,
                                      font, t.text.color(), 0);
            // Hover only, so the label takes no clicks; the response is there to hang the
            // accessibility node on.
            qt::Response lr = cell.interact(r, cell.make_id("row-label"), qt::Sense::hover());
            cell.access_node(lr, qt::Role::Label, label);
        });
        // The cell was put at a fixed rectangle; this claims the same space in the row itself, so
        // that the contents start to the right of the label.
        row.allocate_space({label_width, h});
        contents(row);
    });
}

// Gives an index only in the frame of a click. An empty result means that nothing was clicked, not
// that nothing is selected, so the caller must keep its value then.
std::optional<std::size_t> choice(qt::Ui& ui, std::string_view salt, std::string_view shown,
                                  std::span<const std::string_view> rows,
                                  std::optional<std::size_t> selected, float width,
                                  std::string_view access_label) {
    std::optional<std::size_t> picked;
    const qt::Response r = ComboBox::with(salt, "")
                               .selected_text(shown)
                               .width(width)
                               .show_ui(ui,
                                        [&](qt::Ui& list) {
                                            for (std::size_t i = 0; i < rows.size(); ++i) {
                                                // An empty selected equals no index, so no row is
                                                // marked.
                                                if (entry(list, i, rows[i], selected == i)) picked = i;
                                            }
                                        })
                               .response;
    // The popup's id is rebuilt from this ui and the salt the box was made with; both must match
    // for the right list to close.
    if (picked) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), salt)));
    if (!access_label.empty()) {
        if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(access_label);
    }
    return picked;
}

}  // namespace quorvant_ui::tools::prepare::parts
