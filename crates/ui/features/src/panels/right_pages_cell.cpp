// One page's cell in the Inspector's Pages list: the white sheet with the page's thumbnail
// from the view's render cache, its border and caption, the clicks that change the page
// selection or go to the page, the start of a drag and the cell's context menu.

#include "quorvant_ui/panels/pages.hpp"

#include <algorithm>
#include <string>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::pages {
namespace {

namespace qt = quorvant_toolkit;

// Thumbnails are asked for this far around the visible area, so a slow scroll finds them ready.
constexpr float kPrefetch = 200.0f;

std::uint32_t page_u32(PageIndex p) {
    return static_cast<std::uint32_t>(std::min<PageIndex>(p, 0xFFFFFFFFu));
}

Rect grown(const Rect& r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

}  // namespace

void page_cell(qt::Ui& ui, const PaneInput& in, const CellInput& c, const CellOutput& out) {
    canvas::DocView& v = in.view;
    const PageIndex i = c.page;
    const auto [pw, ph] = i < in.info.pages.size() ? in.info.pages[i].size : std::pair{1.0f, 1.0f};
    const qt::Vec2 size = cell_size(c.width, pw, ph);
    const float row_w = std::max(ui.available_size().x, size.x);
    const Rect band = ui.allocate_space({row_w, size.y + 20});
    const float left = band.min.x + std::max(0.0f, (band.width() - size.x) / 2);
    const Rect cell = Rect::from_min_size({left, band.min.y}, size);
    if (out.cells) out.cells->push_back(cell);

    // The thumbnail: only cells near the visible area ask for one. Cells farther away are
    // only laid out (a long document costs a rectangle a page), unless they are being dragged:
    // the dragged cell must stay live to report the end of its drag.
    const bool on_screen = cell.intersects(c.visible);
    const bool near = cell.intersects(grown(c.visible, kPrefetch));
    if (near) v.render.need_thumbnail(page_u32(i), on_screen);
    const auto& dragged = in.pane.pane_dragging_pages;
    const bool in_drag = dragged && std::binary_search(dragged->begin(), dragged->end(), i);
    if (!near && !in_drag) {
        if (i == v.page && c.scroll_to_current) ui.scroll_to_rect(Rect{cell.min, {cell.max.x, cell.max.y + 20}});
        return;
    }

    const std::string label = i < in.info.pages.size() && !in.info.pages[i].label.empty()
                                  ? in.info.pages[i].label
                                  : std::to_string(i + 1);
    const std::string caption = i18n::fmt(i18n::t("Page {label}"), {{"label", label}});
    const qt::LabelFont font = widgets::kit::font("medium", 12);
    const qt::Id id = ui.id().with("pages-pane-cell").with(i);
    const qt::Sense sense = c.can_edit ? qt::Sense::click_and_drag() : qt::Sense::clicks();
    const qt::Response r = ui.interact(cell, id, sense);
    const bool selected = v.selected_pages.contains(i);
    ui.access_node(r, qt::Role::ListItem, caption).selected = selected;

    if (r.drag_started() && c.can_edit && ui.ctx().input().pointer.is_down(qt::PointerButton::Primary)) {
        if (!selected && i < c.page_count) {
            v.selected_pages = {i};
            v.selection_anchor = i;
        }
        in.pane.pane_dragging_pages =
            v.selected_pages.empty() ? std::vector<PageIndex>{v.page}
                                     : std::vector<PageIndex>(v.selected_pages.begin(), v.selected_pages.end());
        in.pane.drag_page_count = c.page_count;
    }
    if (r.drag_stopped() && in.pane.pane_dragging_pages && out.drag_ended) *out.drag_ended = true;

    if (r.clicked()) {
        const qt::Modifiers m = ui.ctx().input().modifiers;
        if (m.shift || m.command) {
            v.click_page(i, m.shift, m.command, true);
        } else {
            v.selected_pages.clear();
            v.selection_anchor = i < c.page_count ? std::optional<PageIndex>(i) : std::nullopt;
            in.pane.pane_scrolled_to = i;
            if (in.navigate) *in.navigate = side_panels::NavTarget{side_panels::NavTarget::Page{i}};
        }
    }
    qt::context_menu(ui, r, [&](qt::Ui& menu) { cell_menu(menu, v, i, c.page_count, c.can_edit); });
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);

    // Drawing: the wash, the selection outline, the sheet, its picture and border, the caption.
    const bool current = i == v.page;
    const theme::Press press = theme::Press::track(ui, r);
    theme::Press::wash(ui, cell, 8, current || selected, press.hover, press.press);
    const qt::Painter painter = ui.painter();
    if (selected)
        painter.rect_stroke(cell, qt::CornerRadius::same(8), {1.5f, in.tokens.accent.color()},
                            qt::StrokeKind::Inside);
    const Rect sheet{{cell.min.x + 8, cell.min.y + 8 + press.press}, {cell.max.x - 8, cell.max.y - 8 + press.press}};
    painter.rect_filled(sheet, qt::CornerRadius{}, qt::Color::white());
    if (const auto th = v.render.thumbs.find(page_u32(i)); th != v.render.thumbs.end() && th->second.tex.id != 0)
        painter.image(qt::TextureId{th->second.tex.id}, sheet);
    if (current) {
        painter.rect_stroke(sheet, qt::CornerRadius{}, {2, in.tokens.accent.color()}, qt::StrokeKind::Outside);
    } else {
        painter.rect_stroke(sheet, qt::CornerRadius{}, {1, in.tokens.border.color()}, qt::StrokeKind::Outside);
    }
    const qt::Color cap = (current || selected) ? in.tokens.accent_strong.color()
                                                : in.tokens.text_secondary.color();
    const float cap_w = std::min(widgets::text_width(ui.ctx(), caption, font), band.width());
    widgets::paint_left(ui, band.center().x - cap_w / 2, cell.max.y + 10, caption, font, cap, cap_w + 1);

    if (current && c.scroll_to_current)
        ui.scroll_to_rect(Rect{cell.min, {cell.max.x, cell.max.y + 20}});
}

}  // namespace quorvant_ui::panels::pages
