// The Prepare-a-form tool's page input, its drag between frames, the nudge and arrangement
// edits and the reconciling of the selection with the document.

#include "quorvant_ui/tools/prepare/page.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/page/page_menu.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/prepare/arrange.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::tools::prepare {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
using quorvant_forms::Field;

namespace {

// The first field with the name decides: if it has too few widgets the result is null, and a later
// field of the same name is not tried. The optional field pointer is written only on success.
const quorvant_forms::Widget* find_widget(std::span<const Field> fields, const WidgetRef& w,
                                          const Field** field = nullptr) {
    for (const Field& f : fields) {
        if (f.name != w.first) continue;
        if (w.second >= f.widgets.size()) return nullptr;
        if (field) *field = &f;
        return &f.widgets[w.second];
    }
    return nullptr;
}

const Field* find_field(std::span<const Field> fields, const std::string& name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// std::clamp needs its lower bound not to exceed the upper one, so r must have ordered corners.
Vec2 clamp_to(Rect r, Vec2 p) {
    return {std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
}

Rect page_spanning(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Only the rectangle is set in the change, so the field's other properties are left as they are.
ed::Edit rect_edit(const std::string& field, std::uint64_t widget, const UserRect& r) {
    quorvant_forms::FieldProps props;
    props.rect = std::pair{widget, r};
    return ed::Edit{ed::ChangeFieldProperties{field, std::move(props)}};
}

// The current widget's screen rectangle when it lies on the page `xf` shows.
std::optional<Rect> current_rect(const canvas::PrepareView& view, std::span<const Field> fields,
                                 const canvas::xform::PageXform& xf, Pages pages) {
    if (!view.current) return std::nullopt;
    const auto* w = find_widget(fields, *view.current);
    if (!w || w->page != xf.page_index || xf.page_index >= pages.size()) return std::nullopt;
    return screen_rect(xf, pages, xf.page_index, w->rect);
}

tk::CursorIcon handle_cursor(Grip g) {
    // Top-left and bottom-right share the diagonal running from top-left to bottom-right.
    return g.left == g.top ? tk::CursorIcon::ResizeNorthWest : tk::CursorIcon::ResizeNorthEast;
}

// There is a single slot for a pending edit, so posting again before it is taken replaces the
// earlier edit.
void post(canvas::DocView& view, ed::Edit e) {
    view.pending_edit = std::make_shared<const ed::Edit>(std::move(e));
}

// A drag that began on this page ends: the field placed, the marquee's widgets added or the
// current widget moved or resized.
void release(canvas::PageCall& call, DragState& d, Vec2 at, bool keep_aspect,
             std::span<const Field> fields) {
    canvas::DocView& view = *call.view;
    canvas::PaintCx& cx = *call.cx;
    const auto& xf = *call.xf;
    const Pages pages = cx.frame.info->pages;
    const std::uint64_t page = xf.page_index;
    const DragKind kind = d.drag_kind;
    // The kind is remembered and cleared first, so the drag is over on every path below, including
    // the ones that return without an edit.
    d.drag_kind = DragKind::None;
    // Placement and marquee use this clamped end, while a move or resize works from the raw
    // pointer position so that its offset is not cut short at the page's border.
    const Vec2 end = clamp_to(xf.screen, at);
    switch (kind) {
    case DragKind::Place: {
        const auto tool = FieldTool::from_index(cx.frame.tool_payload);
        if (!tool) return;
        if (tool->value == FieldTool::Value::TextTable) {
            const Rect r = table_rect(xf, page_spanning(clamp_to(xf.screen, d.press), end), d.press);
            // A text table is only requested here with its ordered corners; no edit is posted and
            // pending_new stays unset.
            cx.out.request_field_table({page, {r.min.x, r.min.y, r.max.x, r.max.y}});
            return;
        }
        const Field* current = view.prepare.current ? find_field(fields, view.prepare.current->first)
                                                    : nullptr;
        if (auto e = placement(xf, pages, page, *tool, d.press, end, current)) {
            post(view, std::move(*e));
            // The number of fields before the edit is applied lets reconcile() tell later whether
            // the edit added a field or only a widget to an existing one.
            d.pending_new = fields.size();
            cx.out.field_placed = true;
        }
        return;
    }
    case DragKind::Marquee: {
        // A finished marquee can no longer be cancelled, so the selection saved for that purpose
        // is dropped.
        d.marquee_saved.reset();
        const Rect m = page_spanning(clamp_to(xf.screen, d.press), end);
        add_marquee(view.prepare, widgets_in(xf, pages, page, fields, m));
        return;
    }
    case DragKind::Move:
    case DragKind::Resize: {
        const Vec2 offset{at.x - d.press.x, at.y - d.press.y};
        // A movement shorter than one screen pixel posts no edit, so a trembling press doesn't
        // change the document. The negated test rejects a NaN offset as well.
        if (!(std::hypot(offset.x, offset.y) >= 1) || !view.prepare.current) return;
        const auto* w = find_widget(fields, *view.prepare.current);
        // The widget is looked up afresh, as the fields may have changed since the press; one that
        // is gone or now on another page is left alone.
        if (!w || w->page != page) return;
        const Rect moved =
            dragged(screen_rect(xf, pages, page, w->rect), kind, d.grip, keep_aspect, offset);
        const auto user = user_rect(xf, pages, page, moved);
        if (!user) return;
        post(view, rect_edit(view.prepare.current->first, view.prepare.current->second, *user));
        return;
    }
    case DragKind::None:
        return;
    }
}

}  // namespace

// The key depends on the document alone, so all its pages, and both the input and the painting,
// share one drag state.
tk::Id drag_key(quorvant_engine::doc_state::DocId doc) {
    return tk::Id::root().with("prepare-drag").with(doc.value);
}

// Returns a reference into the toolkit's memory and inserts an idle state at the first call, so
// changes made through it are seen by the next frame.
DragState& drag_state(tk::Memory& memory, quorvant_engine::doc_state::DocId doc) {
    return memory.get_temp_mut_or_insert<DragState>(drag_key(doc), DragState{});
}

void cancel_marquee(canvas::PrepareView& view, DragState& d) {
    d.drag_kind = DragKind::None;
    // The button is still down after Escape. Without this flag the rest of the same press could
    // begin a new drag.
    d.wait_release = true;
    if (!d.marquee_saved) return;
    std::vector<WidgetRef> saved = std::move(*d.marquee_saved);
    d.marquee_saved.reset();
    view.current.reset();
    view.selection.clear();
    if (saved.empty()) return;
    // page_input saves the current widget, when there is one, ahead of the selection, so the front
    // of the list goes back as current and the rest as the selection.
    view.current = saved.front();
    view.selection.assign(saved.begin() + 1, saved.end());
}

// Handles one page for one frame, in a fixed order: the rest of a cancelled press, a running drag,
// placing, a new drag, then hover and clicks. Each stage returns before the next, so one event is
// not handled twice.
bool page_input(canvas::PageCall& call, bool placing) {
    if (!call.ui || !call.view || !call.cx || !call.xf || !call.facts || !call.cx->frame.info)
        return false;
    canvas::DocView& view = *call.view;
    canvas::PaintCx& cx = *call.cx;
    const auto& xf = *call.xf;
    const Pages pages = cx.frame.info->pages;
    const std::uint64_t page = xf.page_index;
    if (page >= pages.size()) return false;
    // Static so that the reference below stays valid when the frame has no field list.
    static const std::vector<Field> no_fields;
    const std::vector<Field>& fields = cx.frame.form_fields ? *cx.frame.form_fields : no_fields;
    tk::InputState& input = call.ui->ctx().input();
    DragState& d = drag_state(call.ui->ctx().memory(), view.doc);
    const tk::Response* r = cx.response;
    const bool down = cx.pointer.primary_down;
    const bool here = cx.pointer_pos && canvas::page_map::holds(xf, *cx.pointer_pos);
    const tk::Modifiers m = input.modifiers;
    const bool additive = m.shift || m.command || m.ctrl;
    const bool may_modify = call.facts->may_modify;

    // The rest of a cancelled press does nothing.
    if (d.wait_release) {
        if (down) return here;
        // Once the button is up the flag is cleared and the same frame goes on as usual.
        d.wait_release = false;
    }

    // A drag in progress belongs to the page where it began, wherever the pointer is now.
    if (d.dragging()) {
        // Other pages leave here before they look at the button, so a release cannot be handled by
        // the wrong page.
        if (d.drag_page != page) return false;
        // Escape is consumed only during a marquee; in the other drags the key is left for whoever
        // handles it next.
        if (d.drag_kind == DragKind::Marquee && input.consume_key({}, tk::Key::Escape) > 0) {
            cancel_marquee(view.prepare, d);
            return true;
        }
        // Either sign ends the drag, so it also finishes when there is no response to report the
        // stop.
        if ((r && r->drag_stopped()) || !down) {
            // If the pointer has no position, the press point stands in for it. A move or resize
            // then has an offset of zero and posts nothing.
            release(call, d, cx.pointer_pos.value_or(d.press), m.shift, fields);
            return true;
        }
        if (placing || d.drag_kind == DragKind::Marquee) call.set_cursor(tk::CursorIcon::Crosshair);
        else if (d.drag_kind == DragKind::Resize) call.set_cursor(handle_cursor(d.grip));
        else call.set_cursor(tk::CursorIcon::Move);
        return true;
    }

    // Where the button went down, when that was on this page; else the pointer now.
    const std::optional<Vec2> press = cx.pointer.press_origin && canvas::page_map::holds(xf, *cx.pointer.press_origin)
                                          ? cx.pointer.press_origin
                                          : (here ? cx.pointer_pos : std::nullopt);
    const bool drag_started = r && r->drag_started() && press;
    const bool clicked = r && r->clicked() && input.pointer.primary_clicked() && here;

    if (placing) {
        if (!may_modify) {
            call.set_cursor(tk::CursorIcon::NotAllowed);
            return false;
        }
        call.set_cursor(tk::CursorIcon::Crosshair);
        // Starting a placement only records the page and the press; the field itself is made by
        // release() when the drag ends.
        if (drag_started) {
            d.drag_page = page;
            d.drag_kind = DragKind::Place;
            d.press = *press;
            return true;
        }
        if (clicked && press) {
            // release() reads the kind and the press from the drag state, so a click has to fill
            // them in before calling it.
            d.drag_page = page;
            d.drag_kind = DragKind::Place;
            d.press = *press;
            // A click is a drag of no size: the default size at the press point.
            release(call, d, *press, false, fields);
            return true;
        }
        return here;
    }

    const std::optional<Rect> cur = current_rect(view.prepare, fields, xf, pages);
    auto grip_at = [&](Vec2 p) -> std::optional<Grip> {
        if (!cur || !may_modify) return std::nullopt;
        return handle_at(*cur, p);
    };

    if (drag_started) {
        d.drag_page = page;
        d.press = *press;
        // Handles are tried before widgets because they lie on the corners of the current widget,
        // where another widget may also be found. A press that hits neither starts a marquee.
        if (const auto g = grip_at(*press)) {
            d.drag_kind = DragKind::Resize;
            d.grip = *g;
        } else if (const auto w = widget_at(xf, pages, page, fields, *press)) {
            // The pressed widget becomes current at once, since release() moves whatever is
            // current by then.
            view.prepare.current = *w;
            // Without permission to modify, the press still picks the widget but no drag starts.
            d.drag_kind = may_modify ? DragKind::Move : DragKind::None;
        } else {
            std::vector<WidgetRef> saved;
            if (view.prepare.current) saved.push_back(*view.prepare.current);
            saved.insert(saved.end(), view.prepare.selection.begin(), view.prepare.selection.end());
            // Saved before anything is cleared, so that cancel_marquee() can bring back the state
            // from before the press.
            d.marquee_saved = std::move(saved);
            if (!additive) {
                view.prepare.current.reset();
                view.prepare.selection.clear();
            }
            d.drag_kind = DragKind::Marquee;
        }
        return true;
    }

    if (!here) return false;
    const Vec2 p = *cx.pointer_pos;
    const std::optional<Grip> hover_grip = grip_at(p);
    const std::optional<WidgetRef> hover = widget_at(xf, pages, page, fields, p);
    if (hover_grip) call.set_cursor(handle_cursor(*hover_grip));
    else if (hover) call.set_cursor(tk::CursorIcon::Move);

    // The secondary click settles what the menu acts on; the menu itself is the column's.
    if (r && r->secondary_clicked() && hover) {
        select_for_menu(view.prepare, *hover);
        return false;
    }
    // Tested ahead of the plain click, so the properties are requested without the selection being
    // changed in this call.
    if (r && r->double_clicked() && hover && !additive) {
        cx.out.show_field_props = true;
        return true;
    }
    if (clicked) {
        // A click on a handle changes nothing, even with a widget beneath it; a click on empty
        // page area clears both the current widget and the selection.
        if (hover && !hover_grip) {
            select(view.prepare, *hover, additive);
        } else if (!hover_grip) {
            view.prepare.current.reset();
            view.prepare.selection.clear();
        }
        return true;
    }
    return hover.has_value() || hover_grip.has_value();
}

// Brings the current widget and the selection back in line with a changed list of fields: widgets
// that are gone are dropped, and a newly placed one becomes current.
void reconcile(canvas::PrepareView& view, DragState& d, std::span<const Field> fields,
               bool preparing) {
    if (!preparing) {
        view.current.reset();
        return;
    }
    std::erase_if(view.selection, [&](const WidgetRef& w) { return !find_widget(fields, w); });
    if (d.pending_new) {
        const std::uint64_t before = *d.pending_new;
        // Cleared whatever the outcome, so an edit that added nothing cannot claim a field that
        // appears later.
        d.pending_new.reset();
        // A longer list means that the new field was appended: with 5 fields before and 6 now, the
        // last one is it. Otherwise the placement is taken to have added a widget to the current
        // field, and that field's last widget becomes current.
        if (fields.size() > before && !fields.back().widgets.empty()) {
            view.current = WidgetRef{fields.back().name, 0};
        } else if (view.current) {
            if (const Field* f = find_field(fields, view.current->first); f && !f->widgets.empty())
                view.current->second = f->widgets.size() - 1;
        }
    }
    // Comes last so that it also checks the index chosen just above.
    if (view.current && !find_widget(fields, *view.current)) view.current.reset();
}

// Measures at the page's centre which way screen right and screen down point in the view, then
// combines the two directions by the step. Only directions are taken from the transform, so a step
// of {1, 0} has length 1 at every zoom.
std::pair<double, double> screen_to_page_offset(const canvas::xform::PageXform& xf, Vec2 step) {
    const Vec2 c = xf.screen.center();
    const Vec2 o = xf.screen_to_view(c);
    auto unit = [&](Vec2 dir) -> std::pair<double, double> {
        const Vec2 q = xf.screen_to_view({c.x + dir.x, c.y + dir.y});
        const double x = q.x - o.x, y = q.y - o.y, n = std::hypot(x, y);
        // A transform that collapses a direction, or gives no finite length, yields zero, so that
        // part of the step is dropped instead of being divided by nothing.
        if (!(n > 1e-9) || !std::isfinite(n)) return {0, 0};
        return {x / n, y / n};
    };
    const auto right = unit({1, 0}), downward = unit({0, 1});
    const double dx = step.x, dy = step.y;
    return {right.first * dx + downward.first * dy, right.second * dx + downward.second * dy};
}

// Gives no edit when the widget is gone, lies on no page, or its offset cannot be converted to
// finite numbers.
std::optional<ed::Edit> nudge(const quorvant_engine::document::Document& doc,
                              std::span<const Field> fields, const WidgetRef& current,
                              std::pair<double, double> offset) {
    const auto* w = find_widget(fields, current);
    if (!w || !w->page) return std::nullopt;
    const auto user = quorvant_engine::queries::object_move_offset(doc, *w->page, offset);
    if (!user || !std::isfinite(user->first) || !std::isfinite(user->second)) return std::nullopt;
    const auto [dx, dy] = *user;
    // The same offset is added to both corners, so the size stays as it was.
    return rect_edit(current.first, current.second,
                     {w->rect[0] + dx, w->rect[1] + dy, w->rect[2] + dx, w->rect[3] + dy});
}

std::shared_ptr<const ed::Edit> arrange(const std::vector<Field>& fields, const WidgetRef& current,
                                        const std::vector<WidgetRef>& selection,
                                        canvas::ArrangeKind kind) {
    // The kind is converted by its number alone, so the two enumerations must keep the same
    // operations at the same values; reordering one of them would run the wrong operation.
    const auto op = static_cast<ArrangeOp>(static_cast<std::uint8_t>(kind));
    const std::vector<Arranged> moves = arranged(fields, current, selection, op);
    // Null stands for nothing to do, so no empty batch is created when everything is already in
    // place.
    if (moves.empty()) return nullptr;
    // All the moves travel in one batch under one label, so the arrangement is handed on as a
    // single edit.
    ed::Batch batch;
    batch.label = std::string(arrange_label(op));
    for (const Arranged& a : moves) batch.edits.push_back(rect_edit(a.field, a.widget, a.rect));
    return std::make_shared<const ed::Edit>(std::move(batch));
}

}  // namespace quorvant_ui::tools::prepare
