/*
 * Draws the parts of a dialog as nested layouts: a container hands its callback a child Ui to
 * fill. A card or a column takes its height from what the callback used, so it claims its space
 * only after the contents are laid out. A section stacks a title over a card, and a header sets a
 * title beside an icon; both titles, like plain wrapped text, end in widgets::wrapped_text. No
 * state is kept between calls.
 */
#include "quorvant_ui/widgets/prompt_parts.hpp"

#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/rounded_fill.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>

namespace quorvant_ui::dialogs::parts {

namespace qt = quorvant_toolkit;

namespace {
constexpr float kCardRadius = 6;
constexpr int kCornerSteps = 4;
// Both counts must come from the same step count that card passes to rounded_fill: 4 steps make 21
// vertices and 60 indices.
constexpr int kRoundedVertices = widgets::rounded_fill_vertices(kCornerSteps);
constexpr int kRoundedIndices = widgets::rounded_fill_indices(kCornerSteps);
}  // namespace

void card(qt::Ui& ui, float margin, const std::function<void(qt::Ui&)>& contents) {
    // The slot is taken before the contents paint, so the fill lies beneath them although its
    // height is known only afterwards.
    const qt::ShapeSlot slot = ui.painter().reserve_slot(qt::kWhiteTexture, kRoundedVertices, kRoundedIndices);
    qt::Rect used;
    ui.vertical([&](qt::Ui& outer) {
        const qt::Vec2 start = outer.cursor();
        // Never narrower than its two margins, so `room` can't turn inside out: margin 12 with 10
        // available gives width 24 and a room 0 wide.
        const float width = std::max(outer.available_size().x, 2 * margin);
        const qt::Rect room{{start.x + margin, start.y + margin},
                            {start.x + width - margin, outer.max_rect().max.y}};
        qt::Rect inner_used;
        outer.put(room, [&](qt::Ui& inner) {
            contents(inner);
            inner_used = inner.min_rect();
        });
        // Empty contents still leave a card two margins high.
        used = qt::Rect{start, {start.x + width, std::max(inner_used.max.y, start.y + margin) + margin}};
        outer.allocate_space(used.size());
    });
    (void)ui.painter().fill_slot(
        slot, widgets::rounded_fill(used, kCardRadius, theme::Tokens::get(ui.ctx()).sunken.color(), kCornerSteps));
}

void section(qt::Ui& ui, std::string_view title, float margin,
             const std::function<void(qt::Ui&)>& contents) {
    // Qualified because the parameter `title` hides the function here.
    parts::title(ui, title, 13);
    card(ui, margin, contents);
    ui.add_space(8);
}

void column(qt::Ui& ui, float width, const std::function<void(qt::Ui&)>& contents) {
    const qt::Vec2 at = ui.cursor();
    // The huge height leaves the contents unbounded downwards; the parent then advances only to
    // their real bottom, but by the full `width`.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {width, 1e6f}), qt::Flow::TopDown,
                             ui.make_id("column"));
    contents(col);
    const float bottom = std::max(at.y, col.min_rect().max.y);
    ui.advance(qt::Rect{at, {at.x + width, bottom}});
}

void header(qt::Ui& ui, std::string_view icon, std::string_view text, float size) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    ui.horizontal([&](qt::Ui& row) {
        const qt::Rect r = row.allocate_space({22, 22});
        widgets::icons::paint(row, r, icon, t.accent.color(), 22);
        row.add_space(4);
        // The nested layout makes a long title wrap beside the icon, not under it.
        row.vertical([&](qt::Ui& rest) { title(rest, text, size); });
    });
}

void title(qt::Ui& ui, std::string_view text, float size) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    qt::LabelFont font;
    font.size = size;
    font.family = "semibold";
    widgets::wrapped_text(ui, text, font, t.text.color(), false);
}

void wrapped(qt::Ui& ui, std::string_view text, qt::Color colour) {
    qt::LabelFont font;
    font.size = ui.style().body_size;
    widgets::wrapped_text(ui, text, font, colour, false);
}

void buttons(qt::Ui& ui, const std::function<void(qt::Ui&)>& row) {
    // The row fills from the right, so the first button added stands rightmost.
    ui.horizontal_rtl([&](qt::Ui& r) {
        r.set_spacing({8, 0});
        row(r);
    });
}

}  // namespace quorvant_ui::dialogs::parts
