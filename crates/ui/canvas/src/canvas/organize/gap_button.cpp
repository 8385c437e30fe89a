/*
 * Draws a small round plus button at a given point and reports whether it was clicked in this
 * frame. The pointer is tested first, because hovering decides the colours and adds a vertical
 * line through the circle. Nothing is stored here between calls; the widget id comes from the
 * index.
 */
#include "quorvant_ui/canvas/organize/gap_button.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <cmath>

namespace quorvant_ui::canvas::organize {

namespace qt = quorvant_toolkit;

bool gap_button(qt::Ui& ui, std::uint64_t index, std::string_view hover_text,
                const theme::Tokens& t, float x, float y, float height) {
    // Without a usable position nothing is drawn or registered.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // A bad or negative height only shrinks the hover line to nothing; the button still works.
    const float h = std::isfinite(height) ? std::max(height, 0.0f) : 0.0f;
    const qt::Id id = ui.id().with("org-gap").with(index);
    const qt::Vec2 centre{x, y};
    const qt::Rect hit = qt::Rect::from_min_size(centre - qt::Vec2{11, 11}, {22, 22});
    // A partly scrolled-out button reacts only where it is visible.
    const qt::Response r = ui.interact(hit.intersect(ui.clip_rect()), id, qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, hover_text);
    const qt::Painter p = ui.painter();
    qt::Color plus = t.text_secondary.color();
    if (r.hovered) {
        // The line first, so the circle stays on top of it.
        p.line({x, y - h / 2}, {x, y + h / 2}, {3, t.accent.color()});
        p.circle_filled(centre, 9, t.accent.color());
        p.circle_stroke(centre, 9, {1, t.accent.color()});
        plus = qt::Color::white();
    } else {
        p.circle_filled(centre, 9, t.surface.color());
        p.circle_stroke(centre, 9, {1, t.border.color()});
    }
    p.line({x - 4, y}, {x + 4, y}, {1.5f, plus});
    p.line({x, y - 4}, {x, y + 4}, {1.5f, plus});
    qt::tooltip(ui, r, hover_text);
    return r.clicked();
}

}  // namespace quorvant_ui::canvas::organize
