/*
 * Tracks which submenu is open and which row is selected on each menu level, for steps by row and
 * for pointer movement. A menu's open submenu sits in the toolkit's temp memory beside the pass it
 * was last refreshed in, so it lapses once the menu stops being refreshed. Nav keeps one slot per
 * level, counted from 0: step and after_row move the selection, open_sub goes one level deeper,
 * and hold keeps a submenu open while the pointer travels towards it.
 */
#include "morvo_menu/nav.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace morvo_menu::bar::nav {

namespace {

const tk::Id kOpenMark = tk::Id::root().with("morvo-menu.bar.open-mark");
constexpr double kHoldSeconds = 0.3;
constexpr float kTriangleSlack = 24;

// State stamped in pass 10 still counts in pass 11; by pass 12 the menu has missed a pass and its
// open submenu is forgotten. The check has to come before the new stamp, which would hide the gap.
tk::MenuState& fresh_state(tk::Context& ctx, tk::Id menu_id) {
    tk::MenuState& ms = tk::menu_state(ctx, menu_id);
    std::uint64_t pass = ctx.pass_number();
    if (ms.shown_pass + 1 < pass) ms.open_submenu = tk::Id();
    ms.shown_pass = pass;
    return ms;
}

float cross(tk::Vec2 a, tk::Vec2 b, tk::Vec2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace

tk::Id submenu_id(tk::Id row_id) { return row_id.with("morvo-menu.sub"); }

// Applies the same one-pass limit as fresh_state but leaves the stamp alone, so asking does not
// keep a submenu alive.
tk::Id open_submenu(tk::Context& ctx, tk::Id menu_id) {
    const tk::MenuState* ms = ctx.memory().get_temp<tk::MenuState>(menu_id);
    if (!ms || ms->shown_pass + 1 < ctx.pass_number()) return tk::Id();
    return ms->open_submenu;
}

void open_submenu_state(tk::Context& ctx, tk::Id menu_id, tk::Id submenu) {
    fresh_state(ctx, menu_id).open_submenu = submenu;
}

void close_submenu_state(tk::Context& ctx, tk::Id menu_id) {
    fresh_state(ctx, menu_id).open_submenu = tk::Id();
}

std::optional<std::size_t> Nav::selection(std::size_t l) const {
    return l < selected.size() ? selected[l] : std::nullopt;
}

void Nav::select(std::size_t l, std::size_t row) {
    if (selected.size() <= l) selected.resize(l + 1);
    selected[l] = row;
}

void Nav::step(std::size_t l, bool down) {
    if (l >= rows.size()) return;
    std::vector<std::size_t> ok;
    for (std::size_t i = 0; i < rows[l].size(); ++i) {
        if (rows[l][i].selectable) ok.push_back(i);
    }
    if (ok.empty()) return;
    std::size_t pick;
    if (auto s = selection(l)) {
        if (down) {
            // ok is ascending, so the search works even if the selected row is itself not
            // selectable. With ok = 0, 1, 4, down from 1 gives 4, and down from 4 wraps to 0.
            auto it = std::upper_bound(ok.begin(), ok.end(), *s);
            pick = it == ok.end() ? ok.front() : *it;
        } else {
            auto it = std::lower_bound(ok.begin(), ok.end(), *s);
            pick = it == ok.begin() ? ok.back() : *(it - 1);
        }
    } else {
        pick = down ? ok.front() : ok.back();
    }
    select(l, pick);
    // Selections on deeper levels belonged to a submenu of the row just left.
    selected.resize(l + 1);
    level = l;
    scroll = true;
    if (l < holds.size()) holds[l].state = Hold::None;
}

void Nav::open_sub(tk::Context& ctx, std::size_t l, tk::Id row_id) {
    if (l >= menu_ids.size()) return;
    open_submenu_state(ctx, menu_ids[l], submenu_id(row_id));
    level = l + 1;
    if (selected.size() > l + 1) selected.resize(l + 1);
    pending_first = l + 1;
}

void Nav::after_row(tk::Ui& ui, std::size_t l, std::size_t row, bool is_selected,
                    const tk::Response& r, bool selectable) {
    const bool moved = ui.ctx().input().pointer.is_moving();
    bool pick = false;
    // While settle_level is set, a hovered row on that level is picked even under a resting
    // pointer; rows on other levels still need movement.
    if (settle_level) {
        bool skip = (!moved && *settle_level != l) || !r.hovered || is_selected;
        if (!skip) {
            if (*settle_level == l) settle_level.reset();
            pick = true;
        }
    } else {
        pick = moved && r.hovered && !is_selected;
    }
    // Disabled rows are never selected.
    if (pick && selectable) {
        select(l, row);
        level = l;
        ui.ctx().request_repaint();
    }
    if (is_selected && scroll && level == l) {
        ui.scroll_to_rect(r.rect);
        scroll = false;
    }
}

bool Nav::hold(tk::Context& ctx, tk::Vec2 pointer, std::size_t l, std::size_t row, tk::Id menu_id,
               tk::Id open_sub_id, const tk::Response& r, bool over_sibling) {
    if (l >= holds.size()) return false;
    Hold& h = holds[l];
    const tk::Id sub = submenu_id(r.id);
    if (open_sub_id != sub) {
        if (h.row == r.id) h.state = Hold::None;
        return false;
    }
    if (r.rect.contains(pointer)) {
        h = Hold{r.id, row, pointer, Hold::InRow};
        return false;
    }
    if (h.state == Hold::None || h.row != r.id) return false;
    if (!over_sibling) {
        // Outside the row but over no other row of the menu (in the submenu, in a gap): nothing
        // would close the submenu.
        h.state = Hold::Held;
        open_submenu_state(ctx, menu_id, sub);
        return true;
    }
    // Crossing a sibling: the submenu stays while the pointer keeps moving towards it.
    const tk::PointerState& p = ctx.input().pointer;
    bool pressed = p.any_pressed() || p.primary_clicked();
    double rested = ctx.input().time - p.last_move_time;
    // h.pointer is the last position inside the row, so the triangle starts where the pointer left
    // it.
    bool towards = l + 1 < last_rects.size() && heading(last_rects[l + 1], h.pointer, pointer);
    if (!pressed && rested < kHoldSeconds && towards) {
        open_submenu_state(ctx, menu_id, sub);
        h.state = Hold::Held;
        double left = kHoldSeconds - rested;
        // Without further input no frame would come to end the hold. After a rest of 0.1 s this
        // asks for one in about 0.2 s; the extra nanosecond makes up for the truncation.
        ctx.request_repaint_after(std::chrono::nanoseconds(static_cast<long long>(left * 1e9) + 1));
        return true;
    }
    h.state = Hold::None;
    return false;
}

// Tests whether to lies in the triangle from from to the rect's nearer vertical edge, lengthened
// by the slack at both ends. For a rect of x 200 to 300 and y 40 to 140 and a start at (100, 50),
// the far corners are (200, 16) and (200, 164): (150, 60) is inside, (90, 60) is not. Points on an
// edge count as inside, and an empty rect gives false.
bool heading(tk::Rect rect, tk::Vec2 from, tk::Vec2 to) {
    if (!(rect.min.x < rect.max.x) || !(rect.min.y < rect.max.y)) return false;
    float near = from.x > rect.center().x ? rect.max.x : rect.min.x;
    tk::Vec2 a = from;
    tk::Vec2 b{near, rect.min.y - kTriangleSlack};
    tk::Vec2 c{near, rect.max.y + kTriangleSlack};
    float d1 = cross(a, b, to);
    float d2 = cross(b, c, to);
    float d3 = cross(c, a, to);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0;
    bool pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool pointer_on(tk::Context& ctx, tk::LayerId layer, tk::Rect rect) {
    const auto& pos = ctx.input().pointer.pos;
    if (!pos || !rect.contains(*pos)) return false;
    auto top = ctx.layer_at(*pos);
    return top && *top == layer;
}

bool is_open(tk::Context& ctx) {
    const std::uint64_t* mark = ctx.memory().get_temp<std::uint64_t>(kOpenMark);
    // A mark written in pass 10 counts through pass 12, one pass longer than the submenu state
    // lasts.
    return mark && *mark + 2 >= ctx.pass_number();
}

void write_open_mark(tk::Context& ctx, bool open) {
    if (open) {
        ctx.memory().insert_temp<std::uint64_t>(kOpenMark, ctx.pass_number());
    } else {
        ctx.memory().remove(kOpenMark);
    }
}

}  // namespace morvo_menu::bar::nav
