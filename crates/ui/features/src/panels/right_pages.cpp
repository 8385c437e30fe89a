// The Inspector's Pages list, top to bottom in one frame: the keys, the thumbnail width, the
// cells, the feedback of a drag inside the list and its drop, then the target for files
// dragged in from outside. The drop arithmetic is the organize grid's (plan_drop); only the
// gap differs, since the list is one column and only the height counts.

#include "quorvant_ui/panels/pages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/organize/grid_model.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::pages {
namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;

// pending_edit holds a single edit, so a second call before the host takes the first one replaces
// it.
void set_edit(canvas::DocView& v, ed::Variant value) {
    auto e = std::make_shared<ed::Edit>();
    e->value = std::move(value);
    v.pending_edit = std::move(e);
}

// Shift is not looked at, so Shift+Delete still deletes.
bool no_command(const qt::Modifiers& m) { return !m.command && !m.ctrl; }

// Escape and Delete/Backspace, taken only when the list owns the keyboard this frame.
void keys(qt::Ui& ui, const PaneInput& in, bool pointer_inside) {
    qt::Context& ctx = ui.ctx();
    // The pointer has to be over the list, so that Delete pressed elsewhere does not remove pages.
    if (in.modal || ctx.wants_keyboard_input() || !pointer_inside) return;
    canvas::DocView& v = in.view;
    qt::InputState& input = ctx.input();
    const qt::Modifiers m = input.modifiers;
    // Escape is consumed only when there is a selection to clear; otherwise it stays available to
    // other handlers. It works in a document that cannot be edited, which is why the can_edit test
    // comes later.
    if (input.key_pressed(qt::Key::Escape) && no_command(m) && !v.selected_pages.empty()) {
        (void)input.consume_key(m, qt::Key::Escape);
        v.selected_pages.clear();
        v.selection_anchor = v.page < v.page_count ? std::optional<PageIndex>(v.page) : std::nullopt;
    }
    if (!in.can_edit || !no_command(m)) return;
    for (const qt::Key k : {qt::Key::Delete, qt::Key::Backspace}) {
        if (!input.key_pressed(k)) continue;
        (void)input.consume_key(m, k);
        delete_pages(v, in.info.pages.size());
        // Returning after the first key means that Delete and Backspace in the same frame delete
        // once.
        return;
    }
}

// The insertion line of a gap: at the top of the cell at `gap` less 3, or `below_last` points
// under the last cell.
void gap_line(qt::Ui& ui, const PaneInput& in, std::span<const Rect> cells, std::uint64_t gap,
              float below_last) {
    // front() and back() below need at least one cell.
    if (cells.empty()) return;
    const float y = gap < cells.size() ? cells[gap].min.y - 3 : cells.back().max.y + below_last;
    const Rect line{{cells.front().min.x, y - 1.5f}, {cells.front().max.x, y + 1.5f}};
    ui.painter().rect_filled(line, qt::CornerRadius{}, in.tokens.accent.color());
}

// Expects pane_dragging_pages to be set, as the page count label reads through it; pages() checks
// this before the call.
void drag_feedback(qt::Ui& ui, const PaneInput& in, std::span<const Rect> cells, bool drag_ended,
                   const Rect& visible) {
    canvas::DocView& v = in.view;
    qt::Context& ctx = ui.ctx();
    const qt::PointerState& pointer = ctx.input().pointer;
    // The button is up but no cell reported the end of the drag, so the drag is dropped without
    // moving anything.
    if (!drag_ended && !pointer.is_down(qt::PointerButton::Primary)) {
        in.pane.pane_dragging_pages.reset();
        return;
    }
    const std::optional<qt::Vec2> at = pointer.pos;
    if (drag_ended) {
        // Without a pointer position there is no gap, and the drag ends with the order unchanged.
        const std::optional<std::uint64_t> gap = at ? gap_at(cells, at->y) : std::nullopt;
        if (gap) {
            drop_pages(v, in.pane, *gap);
        } else {
            in.pane.pane_dragging_pages.reset();
        }
        return;
    }
    if (!at) return;
    if (const auto gap = gap_at(cells, at->y)) gap_line(ui, in, cells, *gap, 20);
    const std::size_t n = in.pane.pane_dragging_pages->size();
    const std::string count = n == 1 ? std::string(i18n::t("1 page"))
                                     : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
    const qt::LabelFont font = widgets::kit::font("medium", 12);
    widgets::paint_left(ui, at->x + 14, at->y + 14 + 8, count, font, in.tokens.accent_strong.color(),
                        std::max(1.0f, widgets::text_width(ctx, count, font) + 4));
    // Within 40 points of an edge, the list is asked to show a strip 10 points beyond it, which
    // scrolls a little each frame.
    if (at->y < visible.min.y + 40) {
        ui.scroll_to_rect(Rect{{visible.min.x, visible.min.y - 10}, {visible.max.x, visible.min.y}});
    } else if (at->y > visible.max.y - 40) {
        ui.scroll_to_rect(Rect{{visible.min.x, visible.max.y}, {visible.max.x, visible.max.y + 10}});
    }
    // A pointer held still produces no input, so the repaint request is what keeps the scrolling
    // going.
    ctx.request_repaint();
}

void file_drop_target(qt::Ui& ui, const PaneInput& in, std::span<const Rect> cells,
                      const Rect& visible) {
    // Both results are cleared first, so every early return below leaves no target from an earlier
    // frame.
    in.pane.pane_drop_rect.reset();
    in.pane.pane_file_drop_gap.reset();
    if (in.modal || !in.can_edit) return;
    in.pane.pane_drop_rect = visible;
    const qt::InputState& input = ui.ctx().input();
    const std::optional<qt::Vec2> at = input.pointer.pos;
    if (!at || !visible.contains(*at)) return;
    // Computed even when no files are reported as hovering, so drop_target can give a gap whenever
    // the pointer is inside. Pages dragged within the list must not look like a file drop.
    if (!in.pane.pane_dragging_pages) in.pane.pane_file_drop_gap = gap_at(cells, at->y);
    if (input.hovered_files.empty()) return;
    const Rect outline{{visible.min.x + 2, visible.min.y + 2}, {visible.max.x - 2, visible.max.y - 2}};
    ui.painter().rect_stroke(outline, qt::CornerRadius::same(6), {2, in.tokens.accent.color()},
                             qt::StrokeKind::Inside);
    if (in.pane.pane_file_drop_gap) gap_line(ui, in, cells, *in.pane.pane_file_drop_gap, 2);
}

}  // namespace

// The base width is the pane less 40, between 1 and 150, and is then scaled. The cap of pane less
// 16 leaves room for the margin cell_size adds: 240 available at scale 2 gives 300, cut to 224,
// and the cell is 240 wide.
float thumb_width(float available, float scale) {
    const float a = std::isfinite(available) ? available : 1.0f;
    const float s = std::isfinite(scale) ? scale : 1.0f;
    return std::min(std::min(150.0f, std::max(1.0f, a - 40)) * s, std::max(1.0f, a - 16));
}

// Keeps the page's proportions and adds 8 points on each side. A 612 by 792 page at width 150
// gives a height of about 194, so the cell is 166 by 210. Sides below 1 or not finite count as 1,
// which keeps the division valid.
qt::Vec2 cell_size(float width, float page_width, float page_height) {
    auto side = [](float x) { return std::isfinite(x) ? std::max(x, 1.0f) : 1.0f; };
    const float h = side(page_height) * width / side(page_width);
    // A hostile page of 1 × 10^9 points must not make a cell taller than a scroll area can hold.
    return {width + 16, std::min(h, 100000.0f) + 16};
}

// Gap k lies before cell k, and cells.size() lies after the last. The cell with the nearest centre
// decides: with centres at 100 and 300, y = 150 is below the first and y = 250 above the second,
// so both give gap 1, while y = 300 gives 2.
std::optional<std::uint64_t> gap_at(std::span<const Rect> cells, float y) {
    if (cells.empty() || !std::isfinite(y)) return std::nullopt;
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const float d = std::abs(cells[k].center().y - y);
        if (d < best_d) {
            best = k;
            best_d = d;
        }
    }
    return y >= cells[best].center().y ? best + 1 : best;
}

void drop_pages(canvas::DocView& v, PaneFields& pane, std::uint64_t gap) {
    if (!pane.pane_dragging_pages) return;
    const std::vector<PageIndex> dragged = std::move(*pane.pane_dragging_pages);
    // Cleared before planning, so the drag is over even when plan_drop finds nothing to do.
    pane.pane_dragging_pages.reset();
    const auto plan = canvas::organize::plan_drop(dragged, gap, false);
    if (!plan) return;
    const std::uint64_t n = plan->pages.size();
    const std::uint64_t target = plan->to;
    const auto& p = plan->pages;
    // Keeps the viewed page in view at its new index. The search needs plan->pages in ascending
    // order.
    if (const auto it = std::lower_bound(p.begin(), p.end(), v.page); it != p.end() && *it == v.page) {
        v.page = target + static_cast<std::uint64_t>(it - p.begin());
    } else {
        // The target counts positions with the moved pages taken out, so the viewed page is
        // converted the same way first. Moving {1, 2} to target 3 takes page 4 to 2, which stays,
        // and page 5 to 3, which becomes 5.
        const auto below = static_cast<std::uint64_t>(it - p.begin());
        const std::uint64_t c = v.page >= below ? v.page - below : 0;
        v.page = c >= target ? c + n : c;
    }
    v.selected_pages = std::set<PageIndex>(plan->select.begin(), plan->select.end());
    set_edit(v, ed::MovePages{ed::Pages(p.begin(), p.end()), target});
}

void delete_pages(canvas::DocView& v, std::uint64_t page_count) {
    const std::vector<PageIndex> chosen =
        v.selected_pages.empty() ? std::vector<PageIndex>{v.page}
                                 : std::vector<PageIndex>(v.selected_pages.begin(), v.selected_pages.end());
    const std::uint64_t m = chosen.size();
    // A document must keep at least one page. This also keeps page_count - m - 1 below from
    // wrapping around.
    if (chosen.empty() || m >= page_count) return;
    const auto below = static_cast<std::uint64_t>(
        std::lower_bound(chosen.begin(), chosen.end(), v.page) - chosen.begin());
    const std::uint64_t shifted = v.page >= below ? v.page - below : 0;
    // The view goes to the page that takes the deleted one's place, or to the last one left.
    // Deleting {1, 3} of 5 while on 3 gives 2, the former page 4; deleting {4} while on 4 gives 3.
    v.page = std::min(page_count - m - 1, shifted);
    v.selected_pages.clear();
    v.selection_anchor.reset();
    set_edit(v, ed::DeletePages{ed::Pages(chosen.begin(), chosen.end())});
}

// The state is kept per document in the context's temporary memory and is created on first use.
PaneFields& pane_fields(qt::Context& ctx, side_panels::DocId doc) {
    return ctx.memory().get_temp_mut_or_insert<PaneFields>(
        qt::Id::root().with("pages-pane-fields").with(doc.value), PaneFields{});
}

std::optional<DropTarget> drop_target(qt::Context& ctx, side_panels::DocId doc) {
    const PaneFields& f = pane_fields(ctx, doc);
    const std::uint64_t now = ctx.pass_number();
    // Accepts a target from this pass or the one before: drawn in pass 10, it holds in 10 and 11
    // and is gone in 12. A list that is no longer drawn thus stops taking files.
    if (!f.pane_drop_rect || f.drawn_in_pass + 1 < now) return std::nullopt;
    return DropTarget{*f.pane_drop_rect, f.pane_file_drop_gap};
}

void pages(qt::Ui& ui, const PaneInput& in) {
    canvas::DocView& v = in.view;
    in.pane.drawn_in_pass = ui.ctx().pass_number();
    // An edit that changed the page count since the drag began leaves its indices meaningless.
    if (in.pane.pane_dragging_pages && in.pane.drag_page_count != in.info.pages.size())
        in.pane.pane_dragging_pages.reset();
    const Rect visible = ui.clip_rect();
    const std::optional<qt::Vec2> at = ui.ctx().input().pointer.pos;
    // 1. Keys.
    keys(ui, in, at && visible.contains(*at));
    // 2. Thumbnail width and the wish to show the current page once after it changed.
    const float width = thumb_width(ui.available_size().x, in.thumb_scale);
    // Has to be computed before pane_scrolled_to is updated, or the change would never be seen.
    // During a drag both wait, so the list does not jump under the pointer.
    const bool scroll_wanted =
        !in.pane.pane_dragging_pages && (!in.pane.pane_scrolled_to || *in.pane.pane_scrolled_to != v.page);
    if (!in.pane.pane_dragging_pages) in.pane.pane_scrolled_to = v.page;
    // 3. The cells.
    std::vector<Rect> cells;
    bool drag_ended = false;
    const std::uint64_t count = in.info.pages.size();
    // Only the reservation is capped, at 1,048,576 cells; the vector still grows past that if
    // needed.
    cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 20)));
    for (PageIndex i = 0; i < count; ++i) {
        CellInput c{width, i, count, in.can_edit, scroll_wanted, visible};
        // Each call appends its rectangle, so the index in `cells` equals the page index, which
        // gap_at and gap_line rely on. A drag may start or end in here, so its feedback comes
        // after the loop.
        page_cell(ui, in, c, {&cells, &drag_ended});
        ui.add_space(kCellGap);
    }
    // 4. A drag inside the list: its feedback, or its end.
    if (in.pane.pane_dragging_pages) drag_feedback(ui, in, cells, drag_ended, visible);
    // 5. Files from outside.
    file_drop_target(ui, in, cells, visible);
}

}  // namespace quorvant_ui::panels::pages
