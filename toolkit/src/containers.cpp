#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/area_backdrop.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "context_impl.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/popup.hpp"

namespace quorvant_toolkit {

namespace {

struct AreaMemory {
    Vec2 size;
};

// A popup taller than the window scrolls: its offset, the height its contents took when last
// drawn, the pass it was last shown in (a popup opened again starts at its top) and the focused
// widget it last saw (a widget newly focused inside it is brought into view).
struct PopupScroll {
    float offset = 0;
    float content = 0;
    std::uint64_t shown_pass = 0;
    std::optional<Id> seen_focus;
};

// The offset that brings `target` (in the rows' coordinates as drawn) into a view of `height`
// starting at `top`: the least movement, or the asked alignment.
float offset_for(const Ui::ScrollTarget& target, float top, float height, float offset, float content) {
    const float first = target.rect.min.y - top + offset;
    const float last = target.rect.max.y - top + offset;
    float want = offset;
    if (target.align == Align::Min) want = first;
    else if (target.align == Align::Center) want = (first + last) / 2 - height / 2;
    else if (target.align == Align::Max) want = last - height;
    else if (first < offset) want = first;
    else if (last > offset + height) want = last - height;
    return std::clamp(want, 0.0f, std::max(0.0f, content - height));
}

bool escape_pressed(Context& ctx) {
    return ctx.input().consume_key(Modifiers::none(), Key::Escape) > 0;
}

// `min_width` (frame included) applies to areas sized by their contents. A popup's frame has the
// menu corners and the popup shadow, any other area's the window's.
Response area_at_least(Context& ctx, const AreaOptions& given, float min_width,
                       const std::function<void(Ui&)>& contents, bool popup = false,
                       const std::function<void(const Painter&, Rect)>& backdrop = {}) {
    Context::Impl& im = ctx.impl();
    AreaOptions o = given;
    LayerId layer{o.order, o.id.value()};
    LayerState& ls = im.layer(layer);
    ls.interactable = o.interactable;
    const Style& st = ctx.style();
    Vec2 known = o.size ? *o.size : ctx.memory().get_temp_or<AreaMemory>(o.id.with("area"), {}).size;
    if (o.keep_inside) {
        // Moved in by the size of the pass before, so that no part runs past the window.
        const Rect screen = im.input.screen_rect;
        if (screen.width() > 0 && screen.height() > 0) {
            o.pos.x = std::max(screen.min.x, std::min(o.pos.x, screen.max.x - known.x));
            o.pos.y = std::max(screen.min.y, std::min(o.pos.y, screen.max.y - known.y));
        }
    }
    float margin = o.frame ? st.spacing.menu_margin : 0;

    // The frame goes under the contents, but its size is known only after them: draw the
    // contents in the second channel of the layer's list and the frame in the first.
    ImDrawList* dl = ls.list.get();
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    Rect inner = Rect::from_min_size(o.pos + Vec2{margin, margin},
                                     o.size ? *o.size - Vec2{2 * margin, 2 * margin}
                                            : Vec2{std::max(std::max(known.x, min_width) - 2 * margin, 1.0f), 1e6f});
    Ui ui(ctx, o.id, layer, inner, Flow::TopDown);
    ui.set_clip_rect(o.size ? inner : Rect{inner.min, {inner.max.x + 1e6f, inner.max.y}});
    if (!o.size) ui.set_clip_rect(Rect::everything());
    contents(ui);
    Vec2 content = ui.min_rect().size();
    Vec2 size = o.size ? *o.size : content + Vec2{2 * margin, 2 * margin};
    if (!o.size) size.x = std::max(size.x, min_width);
    Rect rect = Rect::from_min_size(o.pos, size);
    dl->ChannelsSetCurrent(0);
    if (o.frame) {
        Painter p(ctx, layer, Rect::everything());
        const CornerRadius corners = popup ? st.visuals.menu_rounding : st.visuals.window_rounding;
        p.shadow(rect, corners, popup ? st.visuals.popup_shadow : st.visuals.window_shadow);
        p.rect(rect, corners, st.visuals.window_fill, st.visuals.window_stroke, StrokeKind::Inside);
    }
    if (backdrop) backdrop(Painter(ctx, layer, Rect::everything()), rect);
    dl->ChannelsMerge();
    ls.rect = rect;
    ctx.memory().insert_temp(o.id.with("area"), AreaMemory{size});
    if (!(known == size) && !o.size) ctx.request_repaint();  // settle the size in the next pass

    Response r = interact_impl(ctx, rect, Rect::everything(), layer, o.id,
                               o.interactable ? Sense::clicks_unfocusable() : Sense::hover(), true);
    if (o.interactable && r.is_pressed && im.input.pointer.pressed(PointerButton::Primary)) {
        ctx.move_to_top(layer);
    }
    return r;
}

}  // namespace

Response area(Context& ctx, const AreaOptions& o, const std::function<void(Ui&)>& contents) {
    return area_at_least(ctx, o, 0, contents);
}

Response area(Context& ctx, const AreaOptions& o,
              const std::function<void(const Painter&, Rect)>& backdrop,
              const std::function<void(Ui&)>& contents) {
    return area_at_least(ctx, o, 0, contents, false, backdrop);
}

ModalResponse modal(Context& ctx, Id id, const std::function<void(Ui&)>& contents) {
    Context::Impl& im = ctx.impl();
    auto entry = std::find_if(im.modals.begin(), im.modals.end(),
                              [&](const Context::Impl::ModalEntry& m) { return m.id == id; });
    const bool opening = entry == im.modals.end();
    if (opening) entry = im.modals.insert(im.modals.end(), {id, im.pass});
    entry->shown_pass = im.pass;
    const bool saved_opening = std::exchange(im.modal_opening, opening);
    const auto index = static_cast<std::uint64_t>(entry - im.modals.begin());
    const bool top = index + 1 == im.modals.size();
    const bool popup_before = ctx.any_popup_open();
    const std::uint64_t saved_base = im.raise_base;
    im.raise_base = (index + 1) << 48;
    im.sync_behind_modal();
    // The top modal's contents get the wheel the pass held back from what lies under it.
    if (top) {
        im.input.wheel_delta += std::exchange(im.held_wheel, Vec2{});
        im.input.zoom_delta *= std::exchange(im.held_zoom, 1.0f);
    }

    const Style& st = ctx.style();
    Rect screen = ctx.input().screen_rect;
    LayerId backdrop{Order::Foreground, id.with("backdrop").value()};
    Painter bp = ctx.layer_painter(backdrop);
    bp.rect_filled(screen, {}, st.visuals.backdrop);
    ctx.impl().layer(backdrop).rect = screen;
    // The modal itself is raised above its backdrop every pass, before anything hit-tests.
    ctx.move_to_top(backdrop);
    ctx.move_to_top(LayerId{Order::Foreground, id.value()});
    Response back = interact_impl(ctx, screen, screen, backdrop, id.with("backdrop"),
                                  Sense::clicks_unfocusable(), true);
    Vec2 size = ctx.memory().get_temp_or<AreaMemory>(id.with("area"), {}).size;
    AreaOptions o;
    o.id = id;
    o.order = Order::Foreground;
    o.pos = screen.center() - size * 0.5f;
    area(ctx, o, [&](Ui& ui) {
        AccessNode n;
        n.id = id;
        n.parent = Id::root();
        n.role = Role::Dialog;
        n.bounds = Rect::from_min_size(o.pos, size);
        ctx.access().add(std::move(n));
        ui.set_parent_access(id);
        contents(ui);
    });
    im.raise_base = saved_base;
    im.modal_opening = saved_opening;
    im.sync_behind_modal();
    if (top) {
        // What the contents left of the wheel is not for what lies under the modal.
        im.input.wheel_delta = {};
        im.input.zoom_delta = 1;
    }
    ModalResponse r;
    // A click while a popup of the dialog was open closes the popup (or chooses in it), as
    // Escape does; it never also dismisses the dialog.
    r.backdrop_clicked = back.clicked() && !popup_before;
    r.escape = top && !popup_before && !ctx.any_popup_open() && escape_pressed(ctx);
    return r;
}

std::optional<Rect> popup_below(Ui& ui, Id popup_id, const Response& anchor,
                                PopupCloseBehavior behavior,
                                const std::function<void(Ui&)>& contents) {
    return popup(ui, popup_id, anchor, PopupOptions{behavior, std::nullopt, 0}, contents);
}

std::optional<Rect> popup(Ui& ui, Id popup_id, const Response& anchor, const PopupOptions& options,
                          const std::function<void(Ui&)>& contents) {
    const PopupCloseBehavior behavior = options.behavior;
    Context& ctx = ui.ctx();
    Context::Impl& im = ctx.impl();
    if (!ctx.is_popup_open(popup_id)) return std::nullopt;
    bool deepest = !im.popups.empty() && im.popups.back() == popup_id;
    if (options.tab_leaves) im.tab_leaves[popup_id.value()] = anchor.id;

    Rect last = ctx.memory().get_temp_or<AreaMemory>(popup_id.with("rect"), {}).size.x > 0
                    ? Rect::from_min_size(anchor.rect.min + Vec2{0, anchor.rect.height()},
                                          ctx.memory().get_temp_or<AreaMemory>(popup_id.with("rect"), {}).size)
                    : Rect::nothing();
    AreaOptions o;
    o.id = popup_id;
    o.order = Order::Foreground;
    o.pos = {anchor.rect.min.x, anchor.rect.max.y};
    if (ui.right_to_left()) {
        o.pos.x = anchor.rect.max.x - std::max(last.width(), anchor.rect.width());
    }
    if (options.pos) o.pos = *options.pos;
    // A popup that would run past the window's bottom or right edge (its size known from the
    // pass before) opens above its anchor, or is moved in, so that every entry can be reached.
    const Vec2 size = ctx.memory().get_temp_or<AreaMemory>(popup_id.with("rect"), {}).size;
    const Rect screen = ctx.input().screen_rect;
    if (size.x > 0 && size.y > 0 && screen.width() > 0 && screen.height() > 0) {
        if (o.pos.y + size.y > screen.max.y) {
            const float above = anchor.rect.min.y - size.y;
            o.pos.y = above >= screen.min.y ? above : std::max(screen.min.y, screen.max.y - size.y);
        }
        if (o.pos.x + size.x > screen.max.x) o.pos.x = std::max(screen.min.x, screen.max.x - size.x);
    }
    // Contents taller than the window are shown in a window-high view that the wheel scrolls;
    // every row is still drawn (clipped), so the access tree holds them all.
    const LayerId layer{Order::Foreground, popup_id.value()};
    const Id scroll_id = popup_id.with("tall-popup-scroll");
    PopupScroll scroll = ctx.memory().get_temp_or<PopupScroll>(scroll_id, {});
    const std::uint64_t pass = ctx.pass_number();
    if (scroll.shown_pass + 1 < pass) scroll.offset = 0;
    scroll.shown_pass = pass;
    const float room = screen.height() - 2 * ctx.style().spacing.menu_margin;
    const bool scrolling = screen.height() > 0 && room > 0 && scroll.content > room + 0.5f;
    if (scrolling && size.y > 0) {
        const Rect shown = Rect::from_min_size(o.pos, size);
        Vec2& wheel = im.input.wheel_delta;
        const std::optional<Vec2> at = im.input.pointer.pos;
        if (wheel.y != 0 && at && shown.contains(*at) && im.layer_on_top_at(layer, *at)) {
            scroll.offset -= wheel.y;
            wheel.y = 0;
        }
    }
    scroll.offset = scrolling ? std::clamp(scroll.offset, 0.0f, scroll.content - room) : 0;
    im.popup_drawing.push_back(popup_id);
    ctx.move_to_top(layer);
    Response r = area_at_least(
        ctx, o, options.min_width,
        [&](Ui& inner) {
            inner.set_parent_access(anchor.id);
            if (!scrolling) {
                contents(inner);
                scroll.content = inner.min_rect().height();
                return;
            }
            const Rect view = Rect::from_min_size(inner.max_rect().min, {inner.max_rect().width(), room});
            std::optional<Ui::ScrollTarget> request;
            Ui rows = inner.child_ui(Rect::from_min_size(view.min - Vec2{0, scroll.offset}, {view.width(), 1e6f}),
                                     Flow::TopDown, popup_id.with("tall-popup-rows"));
            rows.set_clip_rect(inner.clip_rect().intersect(view));
            rows.set_scroll_request_slot(&request);
            contents(rows);
            const Rect used = rows.min_rect();
            scroll.content = used.height();
            // A row the keyboard moved to comes into view.
            if (im.focused && im.focused != scroll.seen_focus) {
                for (std::size_t i = 0; i < im.focus_order.size(); ++i) {
                    if (im.focus_order[i] == *im.focused && im.focus_places[i].layer == layer) {
                        request = Ui::ScrollTarget{im.focus_places[i].rect, std::nullopt};
                        break;
                    }
                }
            }
            if (request) {
                const float want = offset_for(*request, view.min.y, room, scroll.offset, scroll.content);
                if (want != scroll.offset) {
                    scroll.offset = want;
                    ctx.request_repaint();
                }
            }
            inner.advance(Rect{view.min, {std::max(used.max.x, view.min.x + 1), view.max.y}});
            // The thumb along the right edge.
            const float frac = room / std::max(scroll.content, 1.0f);
            const float h = std::max(room * frac, 12.0f);
            const float y = view.min.y + (room - h) * (scroll.offset / std::max(1.0f, scroll.content - room));
            const float right = std::max(used.max.x, view.min.x + 1);
            const float bar = std::min(ctx.style().spacing.scroll_bar_width, 6.0f);
            inner.painter().rect_filled(Rect{{right - bar, y}, {right - 1, y + h}}, CornerRadius::same(3),
                                        ctx.style().visuals.inactive.bg_fill);
        },
        true);
    im.popup_drawing.pop_back();
    scroll.seen_focus = im.focused;
    ctx.memory().insert_temp(scroll_id, scroll);
    ctx.memory().insert_temp(popup_id.with("rect"), AreaMemory{r.rect.size()});

    if (!ctx.is_popup_open(popup_id)) return r.rect;  // the contents closed it
    if (deepest && escape_pressed(ctx)) {
        ctx.close_popup(popup_id);
        return r.rect;
    }
    // Clicks close it only when their press began while it was open, and only when it is still
    // the deepest popup after its contents ran: a click that opened a sub-menu inside it is the
    // sub-menu's, and a choice that closed the sub-menu closes this one too.
    bool began_open = std::find(im.popups_at_press.begin(), im.popups_at_press.end(), popup_id) !=
                      im.popups_at_press.end();
    const bool deepest_now = !im.popups.empty() && im.popups.back() == popup_id;
    if (deepest_now && began_open && behavior != PopupCloseBehavior::IgnoreClicks) {
        for (const auto& c : im.input.pointer.changes) {
            if (c.pressed || c.click_count == 0) continue;
            bool outside = !r.rect.contains(c.pos) && !anchor.rect.contains(c.pos);
            // Inside, only the primary button chooses: another button's click there is no
            // choice and leaves the popup open.
            const bool choice = c.button == PointerButton::Primary;
            if ((behavior == PopupCloseBehavior::CloseOnClick && choice) || outside) {
                ctx.close_popup(popup_id);
                break;
            }
        }
    }
    return r.rect;
}

MenuState& menu_state(Context& ctx, Id menu_id) {
    return ctx.memory().get_temp_mut_or_insert<MenuState>(menu_id, MenuState{});
}

Response menu_button(Ui& ui, std::string_view text, const std::function<void(Ui&)>& contents) {
    Id id = ui.next_auto_id();
    Id popup = id.with("menu");
    bool open = ui.ctx().is_popup_open(popup);
    Response r = ui.button_id(id, text, open ? ButtonClass::ComboBoxOpen : ButtonClass::Frameless);
    if (r.clicked()) ui.ctx().toggle_popup(popup);
    // With a menu of the bar open, hovering another title moves the open menu there.
    Context::Impl& im = ui.ctx().impl();
    if (!open && r.hovered && !im.popups.empty() &&
        ui.ctx().memory().get_temp_or<bool>(im.popups.front().with("bar-menu"), false)) {
        ui.ctx().open_popup(popup);
    }
    ui.ctx().memory().insert_temp(popup.with("bar-menu"), true);
    bool shown = false;
    popup_below(ui, popup, r, PopupCloseBehavior::CloseOnClick, [&](Ui& inner) {
        shown = true;
        MenuState& ms = menu_state(ui.ctx(), popup);
        ms.shown_pass = ui.ctx().pass_number();
        AccessNode n;
        n.id = popup;
        n.parent = id;
        n.role = Role::Menu;
        n.label = std::string(text);
        ui.ctx().access().add(std::move(n));
        inner.set_parent_access(popup);
        contents(inner);
        menu_state(ui.ctx(), popup).rect = inner.min_rect();
    });
    if (AccessNode* n = ui.ctx().access().get_mut(id)) {
        n->role = Role::MenuItem;
        n->has_popup = true;
        n->expanded = shown;
    }
    return r;
}

Response menu_item(Ui& ui, std::string_view text, std::string_view shortcut) {
    Response r = ui.button(text, ButtonClass::Frameless);
    if (AccessNode* n = ui.ctx().access().get_mut(r.id)) {
        n->role = Role::MenuItem;
        n->shortcut = std::string(shortcut);
    }
    if (r.clicked()) ui.ctx().close_all_popups();
    return r;
}

void menu_bar(Ui& ui, const std::function<void(Ui&)>& contents) {
    ui.horizontal([&](Ui& row) {
        Id id = row.id();
        AccessNode n;
        n.id = id;
        n.parent = ui.access_parent().is_null() ? Id::root() : ui.access_parent();
        n.role = Role::MenuBar;
        n.orientation = Orientation::Horizontal;
        n.bounds = row.max_rect();
        ui.ctx().access().add(std::move(n));
        row.set_parent_access(id);
        row.set_spacing({0, row.spacing().y});
        contents(row);
    });
}

void context_menu(Ui& ui, const Response& target, const std::function<void(Ui&)>& contents) {
    Context& ctx = ui.ctx();
    Id popup = target.id.with("context");
    struct At {
        Vec2 pos;
    };
    // A secondary click while the menu is open moves it to the new point: the click that
    // (re)opens it never closes it in the same pass.
    const bool opening = target.secondary_clicked() && ctx.input().pointer.pos;
    if (opening) {
        ctx.open_popup(popup);
        ctx.memory().insert_temp(popup.with("at"), At{*ctx.input().pointer.pos});
    }
    if (!ctx.is_popup_open(popup)) return;
    // The menu hangs at the pointer position of the secondary click: a zero-size anchor there.
    Response anchor = target;
    Vec2 at = ctx.memory().get_temp_or<At>(popup.with("at"), At{target.rect.max}).pos;
    anchor.rect = Rect{at, at};
    const auto closing =
        opening ? PopupCloseBehavior::IgnoreClicks : PopupCloseBehavior::CloseOnClick;
    // A target without a node of its own (a canvas that draws its own content) would leave the
    // menu out of the tree: it hangs under the region the target is in instead.
    const Id parent = ctx.access().get(target.id) ? target.id : ui.access_parent();
    popup_below(ui, popup, anchor, closing, [&](Ui& inner) {
        AccessNode n;
        n.id = popup;
        n.parent = parent;
        n.role = Role::Menu;
        ctx.access().add(std::move(n));
        inner.set_parent_access(popup);
        contents(inner);
    });
}

void tooltip(Ui& ui, const Response& target, std::string_view text) {
    Context& ctx = ui.ctx();
    Context::Impl& im = ctx.impl();
    if (!target.hovered || im.input.pointer.any_pressed() || im.input.pointer.is_down(PointerButton::Primary)) {
        return;
    }
    double delay = static_cast<double>(ctx.style().spacing.tooltip_delay);
    double rested = im.hovered_last == target.id ? im.input.time - im.hover_since : 0;
    if (rested < delay) {
        ctx.request_repaint_after(std::chrono::nanoseconds(static_cast<long long>((delay - rested) * 1e9)));
        return;
    }
    // Below and right of the pointer; where that runs past the window's right or bottom edge it
    // flips to the pointer's left or above it, so that the whole text stays readable.
    const Vec2 pointer = im.input.pointer.pos.value_or(target.rect.max);
    Vec2 at = pointer + Vec2{12, 16};
    LabelFont font;
    font.size = ctx.style().body_size;
    const Vec2 size =
        ctx.labels().measure(text, font, 0) + Vec2{2, 2} * ctx.style().spacing.menu_margin;
    const Rect screen = ctx.input().screen_rect;
    if (screen.width() > 0 && screen.height() > 0) {
        if (at.x + size.x > screen.max.x) at.x = std::max(screen.min.x, pointer.x - 4 - size.x);
        if (at.y + size.y > screen.max.y) at.y = std::max(screen.min.y, pointer.y - 4 - size.y);
    }
    AreaOptions o;
    o.id = target.id.with("tooltip");
    o.order = Order::Tooltip;
    o.pos = at;
    o.interactable = false;
    area(ctx, o, [&](Ui& inner) {
        Response l = inner.label(text);
        if (AccessNode* n = ctx.access().get_mut(l.id)) {
            n->role = Role::Tooltip;
            n->parent = target.id;
        }
    });
}

ScrollOutput scroll_area(Ui& ui, const ScrollOptions& o, const std::function<void(Ui&)>& contents) {
    Context& ctx = ui.ctx();
    struct ScrollMemory {
        Vec2 offset;
        Vec2 content;
    };
    ScrollMemory mem = ctx.memory().get_temp_or<ScrollMemory>(o.id, {});
    Vec2 avail = ui.available_size();
    float bar = ctx.style().spacing.scroll_bar_width;
    float view_h = std::min(o.max_height, std::min(avail.y, mem.content.y > 0 ? mem.content.y : avail.y));
    if (!o.vertical) view_h = std::min(avail.y, mem.content.y);
    view_h = std::max(view_h, 0.0f);
    Rect outer = Rect::from_min_size(ui.cursor() + Vec2{0, ui.min_rect().height() > 0 ? ui.spacing().y : 0},
                                     {avail.x, view_h});
    Rect inner{outer.min, {outer.max.x - (o.vertical ? bar : 0), outer.max.y}};

    // The wheel over the area scrolls it; the taken delta is zeroed for outer areas.
    Response hover = interact_impl(ctx, outer, ui.clip_rect(), ui.layer(), o.id, Sense::hover(), true);
    Vec2 max_off{std::max(0.0f, mem.content.x - inner.width()), std::max(0.0f, mem.content.y - inner.height())};
    if (hover.contains_pointer) {
        Vec2& wheel = ctx.input().wheel_delta;
        if (o.vertical && wheel.y != 0 && max_off.y > 0) {
            mem.offset.y -= wheel.y;
            wheel.y = 0;
        }
        if (o.horizontal && wheel.x != 0 && max_off.x > 0) {
            mem.offset.x -= wheel.x;
            wheel.x = 0;
        }
    }
    mem.offset.x = std::clamp(mem.offset.x, 0.0f, max_off.x);
    mem.offset.y = std::clamp(mem.offset.y, 0.0f, max_off.y);

    std::optional<Ui::ScrollTarget> request;
    Rect content_rect = Rect::from_min_size(inner.min - mem.offset, {o.horizontal ? 1e6f : inner.width(), 1e6f});
    Ui child = ui.child_ui(content_rect, Flow::TopDown, o.id.with("content"));
    child.set_clip_rect(ui.clip_rect().intersect(inner));
    child.set_scroll_request_slot(&request);
    AccessNode n = ctx.access().blank_node();
    n.id = o.id;
    n.parent = ui.access_parent().is_null() ? Id::root() : ui.access_parent();
    n.role = Role::ScrollArea;
    n.bounds = outer;
    n.value = mem.offset.y;
    ctx.access().add(std::move(n));
    child.set_parent_access(o.id);
    contents(child);
    Vec2 content = child.min_rect().size();

    if (request) {
        // Bring the rectangle into view: the least movement, or the asked alignment.
        Rect t = request->rect;
        float top = t.min.y - inner.min.y + mem.offset.y;
        float bottom = t.max.y - inner.min.y + mem.offset.y;
        float want = mem.offset.y;
        if (request->align == Align::Min) want = top;
        else if (request->align == Align::Center) want = (top + bottom) / 2 - inner.height() / 2;
        else if (request->align == Align::Max) want = bottom - inner.height();
        else if (top < mem.offset.y) want = top;
        else if (bottom > mem.offset.y + inner.height()) want = bottom - inner.height();
        float maxy = std::max(0.0f, content.y - inner.height());
        want = std::clamp(want, 0.0f, maxy);
        if (want != mem.offset.y) {
            mem.offset.y = want;
            ctx.request_repaint();
        }
    }
    if (!(content == mem.content)) ctx.request_repaint();
    mem.content = content;
    ctx.memory().insert_temp(o.id, mem);

    if (o.vertical && content.y > inner.height() && inner.height() > 0) {
        Rect track{{inner.max.x, inner.min.y}, {outer.max.x, inner.max.y}};
        float frac = inner.height() / content.y;
        float h = std::max(track.height() * frac, 12.0f);
        float y = track.min.y + (track.height() - h) * (mem.offset.y / std::max(1.0f, content.y - inner.height()));
        ui.painter().rect_filled(Rect{{track.min.x + 2, y}, {track.max.x - 1, y + h}},
                                 CornerRadius::same(3), ctx.style().visuals.inactive.bg_fill);
    }
    ui.advance(outer);
    return {mem.offset, content, inner};
}

}  // namespace quorvant_toolkit
