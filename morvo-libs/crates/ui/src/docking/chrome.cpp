/*
 * Draws and handles the chrome of docked and floating panes: a title bar with a drag area,
 * optional menu and close buttons, and eight resize handles around a floating frame.
 * TitleBar::show takes its rectangles from title_geometry, shortens the title with truncated and
 * returns the responses for the caller to act on. FloatingFrame::handles turns drags and arrow
 * keys into a proposed rectangle and does not move the frame itself. A drag's starting point lives
 * in the context's temporary memory under the handle's id, from the frame in which it starts until
 * the button is released or the drag is cancelled.
 */
#include "morvo_ui/docking/chrome.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "morvo_ui/focus.hpp"
#include "morvo_ui/layout/resize.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace morvo_ui::docking::chrome {

namespace qt = quorvant_toolkit;
using resize::AnchoredResize;
using resize::Direction;

namespace {

constexpr std::string_view kEllipsis = "\u2026";
// The key of a handle's drag record, under the handle's id.
constexpr std::string_view kAnchorSalt = "morvo_ui::anchored_resize";
// Points a focused handle moves in one frame of arrow key presses.
constexpr float kNudge = 8;

bool finite(qt::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y);
}

// Reflects r about the bar's vertical centre line. In a bar from x 100 to 300, a button at 280 to
// 300 lands at 100 to 120.
qt::Rect mirrored(qt::Rect r, qt::Rect bar) {
    float s = bar.min.x + bar.max.x;
    return {{s - r.max.x, r.min.y}, {s - r.min.x, r.max.y}};
}

// The byte offsets where code points start, and the end.
std::vector<std::size_t> boundaries(std::string_view s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a cut does not split a
    // code point. For "aé", three bytes, the result is 0, 1, 3.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    }
    out.push_back(s.size());
    return out;
}

// Without the text engine: the longest leading part that fits beside the ellipsis, by the
// label painter's measure.
TruncatedText truncate_measured(qt::Context& ctx, std::string_view text, const qt::LabelFont& font,
                                float max_width) {
    TruncatedText out;
    qt::Vec2 whole = ctx.labels().measure(text, font, 0);
    // Text that fits whole is returned without an ellipsis, so the search below starts from text
    // known to be too wide.
    if (whole.x <= max_width) {
        out.text = std::string(text);
        out.size = whole;
        return out;
    }
    auto cuts = boundaries(text);
    // cuts[lo] always fits (checked below for the empty prefix), cuts[hi] never.
    std::size_t lo = 0, hi = cuts.size() - 1;
    auto fits = [&](std::size_t i) {
        std::string s(text.substr(0, cuts[i]));
        s += kEllipsis;
        return ctx.labels().measure(s, font, 0).x <= max_width;
    };
    // Not even the ellipsis fits, so the result stays empty and nothing is painted.
    if (!fits(0)) return out;
    // Halves the gap until lo is the last cut that fits. This relies on a longer prefix not
    // measuring narrower than a shorter one.
    while (hi - lo > 1) {
        std::size_t mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    out.text = std::string(text.substr(0, cuts[lo]));
    out.text += kEllipsis;
    out.size = ctx.labels().measure(out.text, font, 0);
    out.elided = true;
    return out;
}

// Opposite handles share a cursor. Equal signs, as in (1, 1) and (-1, -1), lie on the diagonal
// from top left to bottom right.
qt::CursorIcon cursor_for(Direction d) {
    if (d.x == 0) return qt::CursorIcon::ResizeSouth;
    if (d.y == 0) return qt::CursorIcon::ResizeEast;
    return d.x == d.y ? qt::CursorIcon::ResizeSouthEast : qt::CursorIcon::ResizeNorthEast;
}

// Small frames produce inverted handles: in a frame 20 points tall the left strip runs from y 12
// to 8, and its height of -4 excludes it here. NaN and infinite coordinates are refused first.
bool usable_handle(qt::Rect r) {
    if (!finite(r)) return false;
    float w = r.width(), h = r.height();
    return w > 0 && h > 0 && w <= 1'000'000 && h <= 1'000'000;
}

// Looks at the raw events without consuming them, so other code can still react to the same key
// press.
bool escape_pressed(const qt::InputState& input) {
    for (const auto& e : input.raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == qt::Key::Escape) return true;
    }
    return false;
}

}  // namespace

// Works from the right end leftwards: close, then menu, then the drag area in what remains. For a
// bar 200 wide and 20 high with both buttons and no given placement, close covers 180 to 200, menu
// 158 to 178 and drag 0 to 158.
TitleGeometry title_geometry(qt::Rect bar, bool menu, bool close,
                             const std::optional<ClosePlacement>& placement, bool right_to_left) {
    TitleGeometry g;
    const float h = bar.height();
    const float cy = (bar.min.y + bar.max.y) / 2;
    float end = bar.max.x - 3;
    if (close) {
        // A given placement is used as it stands and is still mirrored below, so callers pass it
        // in left-to-right coordinates.
        if (placement) {
            g.close = placement->button;
            g.cross = placement->cross;
        } else {
            g.close = qt::Rect{{bar.max.x - 10 - h / 2, bar.min.y}, {bar.max.x - 10 + h / 2, bar.max.y}};
            const float s = std::max(h / 2, 4.0f);
            const qt::Vec2 c{bar.max.x - 10, cy};
            g.cross = qt::Rect{{c.x - s / 2, c.y - s / 2}, {c.x + s / 2, c.y + s / 2}};
        }
        end = g.close->min.x - 2;
    }
    if (menu) g.menu = qt::Rect{{end - h, bar.min.y}, {end, bar.max.y}};
    float limit = g.menu ? g.menu->min.x : g.close ? g.close->min.x : bar.max.x;
    // In a bar too narrow for its buttons the limit can fall left of the bar; the clamp then
    // leaves an empty drag area instead of an inverted one.
    g.drag = qt::Rect{bar.min, {std::max(limit, bar.min.x), bar.max.y}};
    // Everything above is laid out left to right and reflected once here, so a new rectangle in
    // the geometry needs its own line in this block.
    if (right_to_left) {
        g.drag = mirrored(g.drag, bar);
        if (g.menu) g.menu = mirrored(*g.menu, bar);
        if (g.close) g.close = mirrored(*g.close, bar);
        if (g.cross) g.cross = mirrored(*g.cross, bar);
    }
    return g;
}

TruncatedText truncated(qt::Ui& ui, std::string_view text, const qt::LabelFont& font,
                        float max_width) {
    TruncatedText out;
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (text.empty() || !(max_width > 0)) return out;
    qt::TextPainting* tp = qt::text_painting(ui.ctx());
    if (!tp) return truncate_measured(ui.ctx(), text, font, max_width);
    tp->sync();
    qt::text::FontId id;
    id.size = font.size;
    // An explicit family takes precedence over the strong flag.
    if (!font.family.empty()) id.family = font.family;
    else if (font.strong) id.family = "semibold";
    auto job = qt::text::LayoutJob::simple(std::string(text), id, qt::text::kPlaceholderColor,
                                           max_width);
    // One row that may break inside a word, so the title is cut at the last character that fits
    // rather than at the last space.
    job.wrap.max_rows = 1;
    job.wrap.break_anywhere = true;
    job.wrap.overflow_character = std::string(kEllipsis);
    auto galley = tp->fonts().layout(job);
    // Half a point of excess is tolerated; a layout wider than that, such as when even the
    // ellipsis is too wide, yields an empty result.
    if (galley->rows.empty() || galley->rect.x1 > max_width + 0.5f) return out;
    const qt::text::Row& row = galley->rows.front();
    // The row's byte range gives the part of the source that was kept. The ellipsis is added by
    // hand so that text agrees with what the galley shows.
    out.text = std::string(text.substr(row.begin, row.end - row.begin));
    if (galley->elided) out.text += kEllipsis;
    out.size = {galley->rect.x1, galley->rect.y1};
    out.elided = galley->elided;
    // Keeps the layout so that paint_truncated need not repeat it. It is moved last because the
    // lines above still read from it.
    out.galley = std::move(galley);
    return out;
}

void paint_truncated(qt::Ui& ui, const qt::Painter& painter, qt::Vec2 pos, const TruncatedText& t,
                     const qt::LabelFont& font, qt::Color color) {
    if (t.text.empty()) return;
    // The galley needs the text engine to paint it. Without either, the label painter draws the
    // already shortened text, with 0 for no wrapping.
    if (t.galley) {
        if (qt::TextPainting* tp = qt::text_painting(ui.ctx())) {
            tp->paint(painter, pos, *t.galley, color);
            return;
        }
    }
    ui.ctx().labels().paint(painter, pos, t.text, font, color, 0);
}

TitleResponse TitleBar::show(qt::Ui& ui, qt::Rect bar, const TitleStyle& style) const {
    qt::Context& ctx = ui.ctx();
    // Clipped to the bar, so nothing painted through p spills out when the bar is small or a given
    // close placement reaches beyond it.
    const qt::Painter p = ui.painter().with_clip(bar);
    p.rect_filled(bar, {}, style.fill);
    const TitleGeometry g = title_geometry(bar, menu_label.has_value(), close_label.has_value(),
                                           close_placement, style.right_to_left);
    const float cy = (bar.min.y + bar.max.y) / 2;

    TitleResponse out;
    out.drag = ui.interact(g.drag, id, qt::Sense::click_and_drag());
    ui.access_node(out.drag, qt::Role::Button, drag_label);
    if (grab_cursor && out.drag.hovered) ctx.set_cursor(qt::CursorIcon::Grab);

    if (title) {
        // Leaves 6 points free at each end of the drag area, the same inset used for x below.
        const float w = std::max(0.0f, g.drag.width() - 12);
        TruncatedText t = truncated(ui, *title, style.font, w);
        if (!t.text.empty()) {
            float x = style.right_to_left ? g.drag.max.x - 6 - t.size.x : g.drag.min.x + 6;
            paint_truncated(ui, p, {x, cy - t.size.y / 2}, t, style.font, style.text_color);
        }
    }
    if (out.drag.has_focus) {
        p.rect_stroke(g.drag.expand(-1), {}, {1, style.focus_color}, qt::StrokeKind::Middle);
    }

    // The buttons come after the drag area, so they win under the pointer.
    auto button = [&](qt::Rect r, std::string_view salt, std::string_view label) {
        qt::Response b = ui.interact(r, id.with(salt), qt::Sense::clicks());
        ui.access_node(b, qt::Role::Button, label);
        return b;
    };
    // Keyboard focus brightens an icon just as hovering does.
    auto icon_color = [&](const qt::Response& b) {
        return b.hovered || b.has_focus ? style.text_color : style.weak_color;
    };
    if (g.menu) {
        qt::Response b = button(*g.menu, "menu", *menu_label);
        const qt::Vec2 c = g.menu->center();
        const qt::Vec2 tri[] = {c + qt::Vec2{-3.5f, -1.5f}, c + qt::Vec2{3.5f, -1.5f},
                                c + qt::Vec2{0, 2.5f}};
        p.path(tri, true, icon_color(b), {});
        out.menu = b;
    }
    if (g.close) {
        qt::Response b = button(*g.close, "close", *close_label);
        const qt::Stroke s{1.2f, icon_color(b)};
        // title_geometry assigns cross wherever it assigns close, so the two are read together
        // here.
        const qt::Rect x = *g.cross;
        p.line(x.min, x.max, s);
        p.line({x.max.x, x.min.y}, {x.min.x, x.max.y}, s);
        out.close = b;
    }
    return out;
}

// ---- floating frames ----

std::array<FrameHandle, kFrameHandleCount> frame_handles(qt::Rect f) {
    // The direction names the edges a handle moves: -1 for left or top, 1 for right or bottom, 0
    // for an axis left alone. For a 100 by 80 frame at the origin, "resize" covers x 88 to 100 and
    // y 68 to 80, and "resize-left" covers x 0 to 4 and y 12 to 68. Clamps keep the short sides
    // within a small frame; strips that still turn out inverted are dropped by handles.
    const float x0 = f.min.x, y0 = f.min.y, x1 = f.max.x, y1 = f.max.y;
    using std::max;
    using std::min;
    return {{
        {"resize", {{max(x1 - 12, x0), max(y1 - 12, y0)}, {x1, y1}}, {1, 1}},
        {"resize-left", {{x0, y0 + 12}, {min(x0 + 4, x1), y1 - 12}}, {-1, 0}},
        {"resize-right", {{max(x1 - 4, x0), y0 + 12}, {x1, y1 - 12}}, {1, 0}},
        {"resize-bottom", {{x0 + 12, max(y1 - 4, y0)}, {x1 - 12, y1}}, {0, 1}},
        {"resize-bottom-left", {{x0, max(y1 - 12, y0)}, {min(x0 + 12, x1), y1}}, {-1, 1}},
        {"resize-top", {{min(x0 + 12, x1), y0}, {max(x1 - 12, x0), min(y0 + 4, y1)}}, {0, -1}},
        {"resize-top-left", {{x0, y0}, {min(x0 + 12, x1), min(y0 + 4, y1)}}, {-1, -1}},
        {"resize-top-right", {{max(x1 - 12, x0), y0}, {x1, min(y0 + 4, y1)}}, {1, -1}},
    }};
}

// The maximum is applied last and so wins over both the requested minimum and the floor of 40 by
// 38: a minimum width of 10 with a maximum of 30 gives 30.
qt::Vec2 FloatingFrame::effective_min_size() const {
    return {std::min(std::max(min_size.x, 40.0f), max_size.x),
            std::min(std::max(min_size.y, 38.0f), max_size.y)};
}

FrameResponse FloatingFrame::handles(qt::Ui& ui, qt::Rect frame, qt::Rect bounds,
                                     const TitleStyle& style) const {
    qt::Context& ctx = ui.ctx();
    // Worked out once, before the loop, so Escape or lost focus cancels for whichever handle is
    // being dragged.
    const bool cancel = escape_pressed(ctx.input()) || focus::lost(ctx);
    const bool usable = finite(frame) && frame.width() > 0 && frame.height() > 0;
    const qt::Vec2 min_sz = effective_min_size();
    const std::optional<qt::Vec2> pointer = ctx.input().pointer.pos;
    FrameResponse out;
    for (const FrameHandle& h : frame_handles(frame)) {
        if (!usable_handle(h.rect)) continue;
        // Ids come from the frame's id and the handle's name, so renaming a handle also changes
        // the key of its drag record.
        const qt::Id hid = id.with(h.name);
        const qt::Id key = hid.with(kAnchorSalt);
        qt::Response r = ui.interact(h.rect, hid, qt::Sense::drags());
        ui.access_node(r, qt::Role::Button, label);
        if (r.enabled && (r.hovered || r.dragged())) ctx.set_cursor(cursor_for(h.direction));
        layout::resize::drag_focus(ctx, r);

        if (r.drag_started() && pointer && usable) {
            // A drag is decided some points after the press: anchor where the press was, so the
            // frame follows the whole movement.
            const qt::Vec2 from = ctx.input().pointer.press_origin.value_or(*pointer);
            // Stores the frame as it was when the drag began. Later frames resize from this record
            // and the current pointer instead of adding up small steps, so the limits do not build
            // up an offset.
            ctx.memory().insert_temp(
                key, AnchoredResize{frame, from - resize::grabbed_corner(frame, h.direction),
                                    h.direction});
            out.started = hid;
        }
        float dx = 0, dy = 0;
        if (r.has_focus) {
            ctx.set_focus_filter(hid, qt::FocusFilter{true, true, false, false});
            bool left = false, right = false, up = false, down = false;
            // Flags rather than counts: several presses of one key in a frame nudge once, and
            // opposite keys cancel out. Presses with Command or Ctrl are ignored.
            for (const auto& k : ctx.reserved_keys(hid)) {
                if (!k.pressed || k.modifiers.command || k.modifiers.ctrl) continue;
                left |= k.key == qt::Key::ArrowLeft;
                right |= k.key == qt::Key::ArrowRight;
                up |= k.key == qt::Key::ArrowUp;
                down |= k.key == qt::Key::ArrowDown;
            }
            // Left and Down together give dx = -8 and dy = 8. An axis the handle does not move may
            // still be non-zero here; the direction is passed along with it.
            dx = (left ? -kNudge : 0.0f) + (right ? kNudge : 0.0f);
            dy = (up ? -kNudge : 0.0f) + (down ? kNudge : 0.0f);
        }

        std::optional<qt::Rect> next;
        // The frame in which the drag stops is included so that the pointer's final position
        // counts. The record is therefore removed after this block, not before it.
        if (r.dragged() || r.drag_stopped()) {
            const auto* a = ctx.memory().get_temp<AnchoredResize>(key);
            if (a && pointer) next = a->rect(bounds, min_sz, max_size, *pointer);
        } else if ((dx != 0 || dy != 0) && usable) {
            // The handle's edges moved by the nudge: a drag from the far corner by (dx, dy).
            AnchoredResize fresh{frame, frame.max - resize::grabbed_corner(frame, h.direction),
                                 h.direction};
            next = fresh.rect(bounds, min_sz, max_size, frame.max + qt::Vec2{dx, dy});
        }
        // Set only for a real change, so the caller can treat a value as a request to move the
        // frame.
        if (r.enabled && !cancel && next && !(*next == frame)) out.rect = next;
        // True when the button is up or the drag is cancelled. After a cancel with the button
        // still held, the drag goes on without a record and proposes nothing until a new one
        // starts.
        if (!(ctx.input().pointer.is_down(qt::PointerButton::Primary) && !cancel)) {
            ctx.memory().remove(key);
        }

        // The bottom right corner is the one handle with a painted grip, a diagonal line; the
        // others show themselves through the cursor.
        if (h.name == "resize" && r.enabled && (r.hovered || r.dragged() || r.has_focus)) {
            ui.painter().line({h.rect.min.x, h.rect.max.y}, {h.rect.max.x, h.rect.min.y},
                              {2, style.focus_color});
        }
        // Unusable handles were skipped above, so an index here need not match the one in
        // frame_handles.
        out.responses.push_back(r);
    }
    return out;
}

}  // namespace morvo_ui::docking::chrome
