/*
 * Lays out, draws and drives a table in one immediate-mode pass. show() takes the column widths
 * and scroll offset remembered under the table's id, reserves the space, handles column drags,
 * then runs the heading callback and the row callback for every row. Builder::make prepares each
 * Row, the callback fills it through cell(), and Builder::finish completes what the callback left
 * undone. Rows read the remembered widths through a pointer, so drags are applied before any row
 * is built. Wheel input moves the offset before the rows are placed, while a scroll request made
 * inside them can only be answered afterwards.
 */
#include "quorvant_toolkit/table.hpp"

#include <algorithm>
#include <cmath>

#include "context_impl.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_toolkit::table {

namespace {

// What the table keeps between passes under its id.
struct TableMemory {
    std::vector<float> widths;
    float scroll = 0;
    float drag_start_width = 0;  // the resized column's width when its edge drag began
};

constexpr float kGripHalfWidth = 4;

// Limits that make no sense are repaired first, so that std::clamp gets lo <= hi: a minimum that
// is not finite becomes 0, a NaN maximum means no limit, and a maximum below the minimum yields to
// it. With min 40 and max 20 every width becomes 40.
float clamp_width(const Column& c, float w) {
    const float lo = std::isfinite(c.min) ? std::max(c.min, 0.0f) : 0.0f;
    const float hi = std::isnan(c.max) ? std::numeric_limits<float>::infinity() : std::max(c.max, lo);
    // An infinite width gives the minimum too, not the maximum.
    if (!std::isfinite(w)) return lo;
    return std::clamp(w, lo, hi);
}

// Tests position and layering without registering an interaction, so it can be asked before the
// row's own response exists.
bool pointer_over(Context& ctx, Rect visible, LayerId layer) {
    Context::Impl& im = ctx.impl();
    const auto& pos = im.input.pointer.pos;
    return pos && !im.behind_modal() && visible.contains(*pos) && im.layer_on_top_at(layer, *pos);
}

}  // namespace

// Builds the rows of one pass; friend of Row.
struct Builder {
    // The row keeps pointers to the Ui, the widths and the options' columns, so all three must
    // outlive it. The heading shares index 0 with the first body row; the heading flag tells them
    // apart.
    static Row make(Ui& ui, const std::vector<float>& widths, const Options& o, Id id, Rect rect,
                    std::size_t index, bool heading, bool visible) {
        Row r;
        r.ui_ = &ui;
        r.widths_ = &widths;
        r.columns_ = &o.columns;
        r.gap_ = ui.spacing().x;
        r.id_ = id;
        r.index_ = index;
        r.next_x_ = rect.min.x;
        r.rect_ = rect;
        r.heading_ = heading;
        r.visible_ = visible;
        r.sense_ = !heading && o.sense_rows;
        return r;
    }
    static void stripe(Row& r, bool on) { r.striped_ = on; }
    static bool senses(const Row& r) { return r.sense_; }
    // Covers callbacks that drew no cell or never asked for the response: the background still
    // appears and a sensing row is still registered. Both calls do nothing new if they already
    // ran.
    static void finish(Row& r) {
        if (r.visible_) r.paint_background();
        if (r.sense_) (void)r.response();
    }
};

void Row::set_selected(bool selected) { selected_ = selected; }

// Runs once per row, before the first cell's contents so that the fill lies beneath them. A
// set_selected() after the first cell therefore no longer changes the fill. Selection wins over
// hover, and hover over the stripe; a selected row that does not sense gets no selection fill.
void Row::paint_background() {
    if (painted_ || heading_) return;
    painted_ = true;
    const Visuals& v = ui_->style().visuals;
    Painter p = ui_->painter();
    Rect visible = rect_.intersect(ui_->clip_rect());
    if (selected_ && sense_) {
        p.rect_filled(rect_, {}, v.selection_bg);
    } else if (sense_ && pointer_over(ui_->ctx(), visible, ui_->layer())) {
        p.rect_filled(rect_, {}, v.hovered.weak_bg_fill);
    } else if (striped_) {
        p.rect_filled(rect_, {}, v.faint_bg);
    }
}

// Calls beyond the last column are ignored and their contents never run. For a row out of view the
// contents do run, without the background. With widths 100 and 60, gap 8 and a row starting at x
// 10, the cells start at 10 and 118.
void Row::cell(const std::function<void(Ui&)>& contents) {
    if (!widths_ || next_cell_ >= widths_->size()) return;
    if (visible_) paint_background();
    const std::size_t k = next_cell_++;
    const float w = (*widths_)[k];
    const Rect r = Rect::from_min_size({next_x_, rect_.min.y}, {w, rect_.height()});
    next_x_ += w + gap_;
    Ui c = ui_->child_ui(r, Flow::LeftToRight, id_.with("cell").with(static_cast<std::uint64_t>(k)));
    if ((*columns_)[k].clip) c.set_clip_rect(ui_->clip_rect().intersect(r));
    contents(c);
}

// Registers the row on first use and returns the same stored result afterwards, so one id is not
// interacted with twice in a pass.
const Response& Row::response() {
    if (!response_) {
        const Sense s = sense_ ? Sense{true, false, false} : Sense::hover();
        response_ = ui_->interact(rect_, id_, s);
    }
    return *response_;
}

// Takes the full height of the cell and centres the size in it: 16 high in a slot of 24 starts 4
// down. Anything taller than the slot starts at its top.
Rect allocate_centered(Ui& cell, Vec2 size) {
    const Rect slot = cell.allocate_space({size.x, cell.max_rect().height()});
    const float top = slot.min.y + std::max(0.0f, (slot.height() - size.y) / 2);
    return Rect::from_min_size({slot.min.x, top}, size);
}

Output show(Ui& ui, const Options& o, const std::function<void(Row&)>& heading, std::size_t rows,
            const std::function<void(Row&)>& row) {
    Context& ctx = ui.ctx();
    const std::size_t n = o.columns.size();
    TableMemory* mem = ctx.memory().get_temp<TableMemory>(o.id);
    // A changed column count discards the whole memory, so the scroll offset returns to 0 along
    // with the initial widths.
    const bool sizing = !mem || mem->widths.size() != n;
    if (sizing) {
        TableMemory fresh;
        fresh.widths.reserve(n);
        for (const Column& c : o.columns) fresh.widths.push_back(clamp_width(c, c.initial));
        ctx.memory().insert_temp(o.id, std::move(fresh));
        // The fresh value was moved into the store, so the pointer is fetched again to reach the
        // stored one.
        mem = ctx.memory().get_temp<TableMemory>(o.id);
    }
    std::vector<float>& widths = mem->widths;
    // Limits may change between passes (a narrower minimum); remembered widths follow them.
    for (std::size_t k = 0; k < n; ++k) widths[k] = clamp_width(o.columns[k], widths[k]);

    const float gap = ui.spacing().x;
    const float row_h = std::isfinite(o.row_height) ? std::max(o.row_height, 1.0f) : 20.0f;
    const float head_h = std::isfinite(o.heading_height) ? std::max(o.heading_height, 0.0f) : 0.0f;
    const float content_h = row_h * static_cast<float>(rows);
    const Vec2 avail = ui.available_size();
    // 100 rows of 20 under a limit of 300, with 250 available and a heading of 24, give a body of
    // 226. If less than a row remains, the next line restores one row even though it overflows; no
    // rows give 0.
    float body_h = std::min({content_h, o.max_body_height, std::max(avail.y - head_h, 0.0f)});
    body_h = std::max(body_h, std::min(content_h, row_h));  // at least one row shows
    // Summed before the drags below, so a drag moves the cells in this pass but the table's
    // rectangle follows in the next. The gap after the last column is counted as well, which
    // leaves room for that column's edge.
    float total_w = 0;
    for (float w : widths) total_w += w + gap;

    const Rect rect = ui.allocate_space({total_w, head_h + body_h});
    const Rect head_rect = Rect::from_min_size(rect.min, {total_w, head_h});
    const Rect viewport{{rect.min.x, head_rect.max.y}, rect.max};

    AccessNode table_node = ctx.access().blank_node();
    table_node.id = o.id;
    table_node.parent = ui.access_parent().is_null() ? Id::root() : ui.access_parent();
    table_node.role = Role::Table;
    table_node.label = o.label;
    table_node.bounds = rect;
    ctx.access().add(std::move(table_node));

    // Column edges first, so they take presses before the cells they border.
    {
        const Painter p = ui.painter();
        const Visuals& v = ui.style().visuals;
        float x = rect.min.x;
        const PointerState& pointer = ctx.input().pointer;
        for (std::size_t k = 0; k < n; ++k) {
            x += widths[k] + gap;
            if (!o.columns[k].resizable) continue;
            const float edge = x - gap / 2;
            const Rect grip{{edge - kGripHalfWidth, rect.min.y}, {edge + kGripHalfWidth, rect.max.y}};
            const Response r = ui.interact(grip, o.id.with("resize").with(static_cast<std::uint64_t>(k)),
                                           Sense{false, true, false});
            // The width is computed from the start width plus the whole pointer travel, not from
            // steps, so the edge stays with the pointer after passing a limit. From 100 with a
            // minimum of 60, travel of -70 gives 60, and coming back to -30 gives 70.
            if (r.drag_started()) mem->drag_start_width = widths[k];
            if (r.dragged() && pointer.pos && pointer.press_origin) {
                const float before = widths[k];
                widths[k] = clamp_width(o.columns[k],
                                        mem->drag_start_width + (pointer.pos->x - pointer.press_origin->x));
                // Carries the change on, so this line and the edges to its right are placed by the
                // new width in the same pass.
                x += widths[k] - before;
            }
            const float line_x = x - gap / 2;
            if (r.hovered || r.dragged()) {
                ctx.set_cursor(CursorIcon::ResizeEast);
                p.line({line_x, rect.min.y}, {line_x, rect.max.y},
                       Stroke{1, r.dragged() ? v.active.fg_stroke.color : v.hovered.bg_stroke.color});
            } else if (head_h > 0) {
                p.line({line_x, head_rect.min.y + 4}, {line_x, head_rect.max.y - 4},
                       Stroke{1, v.noninteractive.bg_stroke.color});
            }
        }
    }

    // The heading row, fixed above the body.
    if (head_h > 0) {
        Ui hu = ui.child_ui(head_rect, Flow::LeftToRight, o.id.with("heading"));
        hu.set_clip_rect(ui.clip_rect().intersect(head_rect));
        const Id hid = o.id.with("heading");
        AccessNode hn = ctx.access().blank_node();
        hn.id = hid;
        hn.parent = o.id;
        hn.role = Role::Row;
        hn.bounds = head_rect;
        ctx.access().add(std::move(hn));
        hu.set_parent_access(hid);
        Row h = Builder::make(hu, widths, o, hid, head_rect, 0, true, true);
        if (heading) heading(h);
        Builder::finish(h);
        ui.painter().line({head_rect.min.x, head_rect.max.y - 0.5f}, {head_rect.max.x, head_rect.max.y - 0.5f},
                          Stroke{1, ui.style().visuals.noninteractive.bg_stroke.color});
    }

    // The body: the wheel over it scrolls it, and it keeps its offset under the table's id.
    const float max_scroll = std::max(0.0f, content_h - body_h);
    if (pointer_over(ctx, viewport.intersect(ui.clip_rect()), ui.layer())) {
        Vec2& wheel = ctx.input().wheel_delta;
        // The wheel is taken whenever the body can scroll, even at the end of its range. A body
        // that fits leaves the delta for later readers.
        if (wheel.y != 0 && max_scroll > 0) {
            mem->scroll -= wheel.y;
            wheel.y = 0;
        }
    }
    // NaN would pass through the clamp, so it is removed first. The clamp runs every pass because
    // rows may have gone or the body may have grown.
    if (!std::isfinite(mem->scroll)) mem->scroll = 0;
    mem->scroll = std::clamp(mem->scroll, 0.0f, max_scroll);

    std::optional<Ui::ScrollTarget> request;
    Ui body = ui.child_ui(viewport, Flow::TopDown, o.id.with("body"));
    body.set_clip_rect(ui.clip_rect().intersect(viewport));
    body.set_scroll_request_slot(&request);
    body.set_parent_access(o.id);
    const Rect body_clip = body.clip_rect();
    // Rows out of view also get their access node, callback and interaction, so a pass costs time
    // in proportion to the row count.
    for (std::size_t i = 0; i < rows; ++i) {
        const float y = viewport.min.y + static_cast<float>(i) * row_h - mem->scroll;
        const Rect rr = Rect::from_min_size({rect.min.x, y}, {total_w, row_h});
        const bool visible = rr.max.y > body_clip.min.y && rr.min.y < body_clip.max.y &&
                             body_clip.width() > 0;
        const Id rid = o.id.with("row").with(static_cast<std::uint64_t>(i));
        AccessNode rn = ctx.access().blank_node();
        rn.id = rid;
        rn.parent = o.id;
        rn.role = Role::Row;
        rn.bounds = rr;
        ctx.access().add(std::move(rn));
        Ui ru = body.child_ui(rr, Flow::LeftToRight, rid);
        ru.set_parent_access(rid);
        Row r = Builder::make(ru, widths, o, rid, rr, i, false, visible);
        Builder::stripe(r, o.striped && i % 2 == 1);
        if (row) row(r);
        Builder::finish(r);
        // The node was moved into the tree before the callback ran, so it is looked up again to
        // record the selection the callback chose.
        if (AccessNode* an = ctx.access().get_mut(rid)) {
            an->selected = r.selected();
            if (Builder::senses(r) && std::ranges::find(an->actions, AccessAction::Click) == an->actions.end()) {
                an->actions.push_back(AccessAction::Click);
            }
        }
    }
    if (request) {
        // Turns screen positions into content positions: with the viewport at 100 and an offset of
        // 40, a target at 160 lies at 100. Without an alignment the offset moves just far enough:
        // a target from 100 to 120 in a body of 60 changes 40 to 60.
        const float top = request->rect.min.y - viewport.min.y + mem->scroll;
        const float bottom = request->rect.max.y - viewport.min.y + mem->scroll;
        float want = mem->scroll;
        if (request->align == Align::Min) want = top;
        else if (request->align == Align::Center) want = (top + bottom) / 2 - body_h / 2;
        else if (request->align == Align::Max) want = bottom - body_h;
        else if (top < mem->scroll) want = top;
        else if (bottom > mem->scroll + body_h) want = bottom - body_h;
        want = std::clamp(want, 0.0f, max_scroll);
        // The rows of this pass were already placed by the old offset, so another pass must show
        // the new one.
        if (want != mem->scroll) {
            mem->scroll = want;
            ctx.request_repaint();
        }
    }
    if (max_scroll > 0 && body_h > 0) {
        const float bar = ui.style().spacing.scroll_bar_width;
        const Rect track{{viewport.max.x - bar, viewport.min.y}, viewport.max};
        // A body of 200 over 2000 of content gives a thumb of 20; over 10000 it would be 4 and is
        // raised to 12. The travel below leaves out the thumb's height, so it reaches the track's
        // end exactly at max_scroll.
        const float h = std::max(track.height() * body_h / content_h, 12.0f);
        const float top = track.min.y + (track.height() - h) * (mem->scroll / max_scroll);
        ui.painter().rect_filled(Rect{{track.min.x + 2, top}, {track.max.x - 1, top + h}},
                                 CornerRadius::same(3), ui.style().visuals.inactive.bg_fill);
    }

    Output out;
    // In a pass that set up the widths the output's field keeps its default, so a caller can tell
    // initial widths from remembered ones.
    if (!sizing) out.widths = widths;
    out.rect = rect;
    out.body_viewport = viewport;
    out.body_scroll = mem->scroll;
    return out;
}

}  // namespace quorvant_toolkit::table
