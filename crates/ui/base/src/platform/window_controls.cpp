/*
 * Draws the window's minimize, maximize and close buttons, and lets the desktop resize the window
 * from strips along its border. Where the window supports hit testing, the border strips and move
 * areas offered during a frame gather in the context's temporary memory, and `send_hit_areas`
 * passes them on as one list, so it has to run after the last offer. A resize drag seen by the
 * toolkit goes through `desktop_grab`, which sends the command and leaves a marker.
 * `release_after_desktop_grab` later finds that marker and makes sure the raw input holds a button
 * release, so it must run before the toolkit handles that input.
 */
#include "quorvant_ui/platform/window_controls.hpp"

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <SDL.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>

namespace quorvant_ui::platform::window_controls {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kButton = 24, kGap = 6;
// kCorner is how far a corner's grip reaches along each edge, kThick how deep the strips reach
// into the window.
constexpr float kCorner = 16, kThick = 5;

qt::Id grab_marker() { return qt::Id::root().with("window_controls").with("desktop_grab"); }
// The list being gathered and the list last sent have separate ids, so the first can be emptied
// each time while the second stays for comparison.
qt::Id areas_now() { return qt::Id::root().with("window_controls").with("hit_areas"); }
qt::Id areas_sent() { return qt::Id::root().with("window_controls").with("hit_areas_sent"); }

void offer(qt::Context& ctx, qt::HitArea area) {
    if (!ctx.window().hit_test) return;
    auto areas = ctx.memory().get_temp_or<std::vector<qt::HitArea>>(areas_now(), {});
    areas.push_back(area);
    ctx.memory().insert_temp(areas_now(), std::move(areas));
}

// Scales all four channels, alpha included, and rounds to the nearest whole value: 201 at 0.16 is
// 32.16 and becomes 32.
qt::Color scaled(theme::Rgba c, float f) {
    auto s = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(std::floor(v * f + 0.5f), 0.0f, 255.0f));
    };
    return theme::Rgba{s(c.r), s(c.g), s(c.b), s(c.a)}.color();
}

// A glyph point: the centre plus the offset, rounded to a whole point, then half a point on,
// so that 1.25-point lines stay sharp.
qt::Vec2 snap(qt::Vec2 centre, float dx, float dy) {
    // With a centre at 20.3 and an offset of -4, the result is round(16.3) + 0.5 = 16.5.
    return {std::round(centre.x + dx) + 0.5f, std::round(centre.y + dy) + 0.5f};
}

// The offsets run from -4 to 3 because `snap` adds half a point: around a whole-numbered centre
// the lines end up at -3.5 and 3.5, which is symmetrical.
void glyph(const qt::Painter& p, qt::Vec2 c, Button kind, bool maximized, qt::Color colour) {
    const qt::Stroke s{1.25f, colour};
    auto line = [&](float ax, float ay, float bx, float by) {
        p.line(snap(c, ax, ay), snap(c, bx, by), s);
    };
    auto square = [&](float ax, float ay, float bx, float by) {
        line(ax, ay, bx, ay);
        line(bx, ay, bx, by);
        line(bx, by, ax, by);
        line(ax, by, ax, ay);
    };
    switch (kind) {
    case Button::Minimize: line(-4, 3, 3, 3); return;
    case Button::Maximize:
        if (!maximized) {
            square(-4, -4, 3, 3);
            return;
        }
        // Restore: the front square whole, of the back one only what lies outside it.
        square(-4, -2, 2, 4);
        // This open path starts on the front square's top edge and ends on its right edge.
        line(-2, -2, -2, -4);
        line(-2, -4, 4, -4);
        line(4, -4, 4, 2);
        line(4, 2, 2, 2);
        return;
    case Button::Close:
        line(-4, -4, 3, 3);
        line(3, -4, -4, 3);
        return;
    }
}

std::string_view english_label(Button kind, bool maximized) {
    switch (kind) {
    case Button::Minimize: return "Minimize";
    case Button::Maximize: return maximized ? "Restore" : "Maximize";
    case Button::Close: return "Close";
    }
    return "Close";
}

// Ids use this fixed text instead of the label, so a button keeps its identity when "Maximize"
// turns into "Restore" or the language changes.
std::string_view salt(Button kind) {
    switch (kind) {
    case Button::Minimize: return "minimize";
    case Button::Maximize: return "maximize";
    case Button::Close: return "close";
    }
    return "close";
}

qt::CursorIcon cursor_of(qt::ResizeDirection d) {
    using D = qt::ResizeDirection;
    switch (d) {
    case D::North: return qt::CursorIcon::ResizeNorth;
    case D::NorthEast: return qt::CursorIcon::ResizeNorthEast;
    case D::East: return qt::CursorIcon::ResizeEast;
    case D::SouthEast: return qt::CursorIcon::ResizeSouthEast;
    case D::South: return qt::CursorIcon::ResizeSouth;
    case D::SouthWest: return qt::CursorIcon::ResizeSouthWest;
    case D::West: return qt::CursorIcon::ResizeWest;
    case D::NorthWest: return qt::CursorIcon::ResizeNorthWest;
    }
    return qt::CursorIcon::Default;
}

bool is_primary_release(const qt::Event& e) {
    const auto* b = std::get_if<qt::event::PointerButtonChanged>(&e);
    return b && b->button == qt::PointerButton::Primary && !b->pressed;
}
bool is_primary_press(const qt::Event& e) {
    const auto* b = std::get_if<qt::event::PointerButtonChanged>(&e);
    return b && b->button == qt::PointerButton::Primary && b->pressed;
}

}  // namespace

// SDL reports no driver while its video part isn't running; that case counts as true. Any driver
// other than x11 depends on the window's hit testing.
bool hands_over_moves(const qt::Context& ctx) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::string_view(driver) == "x11" || ctx.window().hit_test;
}

void set_decorations(qt::Context& ctx, bool on) {
    const qt::Id id = qt::Id::root().with("window_controls").with("decorated");
    // Callers may ask on every frame: the last request is remembered, and a command goes out only
    // for the first request or a changed one.
    if (const bool* asked = ctx.memory().get_temp<bool>(id); asked && *asked == on) return;
    ctx.memory().insert_temp(id, on);
    ctx.send_command(qt::WindowCommand::decorations(on));
}

void buttons(qt::Ui& ui, std::span<const Button> kinds) {
    qt::Context& ctx = ui.ctx();
    // Read once, so the label, the glyph and the command of the maximize button agree within a
    // frame.
    const bool maximized = ctx.window().mode == qt::WindowMode::Maximized;
    // Exactly 6 points apart, whatever the surrounding row's spacing.
    const qt::Vec2 spacing = ui.spacing();
    ui.set_spacing({kGap, spacing.y});
    for (Button kind : kinds) {
        const std::string_view label = i18n::t(english_label(kind, maximized));
        const qt::Id id = ui.id().with("window_button").with(salt(kind));
        qt::Response r = ui.allocate_with_id(id, {kButton, kButton}, qt::Sense::clicks());
        ui.access_node(r, qt::Role::Button, label);
        qt::tooltip(ui, r, label);
        const theme::Tokens t = theme::Tokens::get(ctx);
        // Only the painting is skipped for a clipped button; its space, access node and click
        // handling stay.
        if (ui.clip_rect().intersects(r.rect)) {
            const qt::Painter p = ui.painter();
            const qt::Vec2 c = r.rect.center();
            const float amount = r.is_pressed ? 0.28f : r.hovered ? 0.16f : 0.10f;
            p.circle_filled(c, 12, scaled(t.text_secondary, amount));
            if (r.has_focus) p.circle_stroke(c, 11.5f, {1, t.accent.color()});
            glyph(p, c, kind, maximized, t.text_secondary.color());
        }
        if (!r.clicked()) continue;
        switch (kind) {
        case Button::Minimize: ctx.send_command(qt::WindowCommand::minimize()); break;
        case Button::Maximize: ctx.send_command(qt::WindowCommand::maximize(!maximized)); break;
        case Button::Close: ctx.send_command(qt::WindowCommand::close()); break;
        }
    }
    // The caller's spacing goes back, so widgets that follow in the row are not affected.
    ui.set_spacing(spacing);
}

// Splits the border into strips, with each corner an L made of two. For a window 100 wide and 80
// high at the origin, zone 1 spans x 0 to 16 and y 0 to 5, zone 2 continues below it at x 0 to 5
// and y 5 to 16, and the north edge takes x 16 to 84.
std::vector<Zone> zones(qt::Rect c) {
    using D = qt::ResizeDirection;
    const float x0 = c.min.x, y0 = c.min.y, x1 = c.max.x, y1 = c.max.y;
    auto r = [](float ax, float bx, float ay, float by) { return qt::Rect{{ax, ay}, {bx, by}}; };
    const Zone all[] = {
        {1, D::NorthWest, r(x0, x0 + kCorner, y0, y0 + kThick)},
        {2, D::NorthWest, r(x0, x0 + kThick, y0 + kThick, y0 + kCorner)},
        {3, D::NorthEast, r(x1 - kCorner, x1, y0, y0 + kThick)},
        {4, D::NorthEast, r(x1 - kThick, x1, y0 + kThick, y0 + kCorner)},
        {5, D::SouthWest, r(x0, x0 + kCorner, y1 - kThick, y1)},
        {6, D::SouthWest, r(x0, x0 + kThick, y1 - kCorner, y1 - kThick)},
        {7, D::SouthEast, r(x1 - kCorner, x1, y1 - kThick, y1)},
        {8, D::SouthEast, r(x1 - kThick, x1, y1 - kCorner, y1 - kThick)},
        {9, D::North, r(x0 + kCorner, x1 - kCorner, y0, y0 + kThick)},
        {10, D::South, r(x0 + kCorner, x1 - kCorner, y1 - kThick, y1)},
        {11, D::West, r(x0, x0 + kThick, y0 + kCorner, y1 - kCorner)},
        {12, D::East, r(x1 - kThick, x1, y0 + kCorner, y1 - kCorner)},
    };
    std::vector<Zone> out;
    for (const Zone& z : all) {
        // In a very small window the edges between the corners vanish: at a width of 30 the north
        // strip would run from 16 to 14 and is dropped.
        if (z.rect.max.x > z.rect.min.x && z.rect.max.y > z.rect.min.y) out.push_back(z);
    }
    return out;
}

void resize_edges(qt::Context& ctx) {
    const qt::WindowMode mode = ctx.window().mode;
    // A maximized or fullscreen window offers no strips and gets no outline.
    if (mode == qt::WindowMode::Maximized || mode == qt::WindowMode::Fullscreen) return;
    const qt::Rect content = ctx.input().screen_rect;
    qt::Ui& root = ctx.root_ui();
    const qt::Id layer_id = qt::Id::root().with("window_edges");
    for (const Zone& z : zones(content)) {
        // The id uses the zone's own number, not its place in the list, so it doesn't shift when
        // empty zones are dropped.
        const qt::Id id = layer_id.with("edge").with(static_cast<std::uint64_t>(z.number));
        offer(ctx, qt::HitArea{z.rect, false, z.direction});
        const qt::Response r = root.interact(z.rect, id, qt::Sense{false, true, false});
        // The drag test keeps the resize cursor while the pointer is outside the strip during a
        // drag.
        if (r.hovered || r.dragged()) ctx.set_cursor(cursor_of(z.direction));
        if (r.drag_started()) desktop_grab(ctx, qt::WindowCommand::begin_resize(z.direction));
    }
    // The outline lies above everything drawn later in the frame; a layer that covers nothing
    // takes no presses.
    const theme::Tokens t = theme::Tokens::get(ctx);
    const qt::Painter p = ctx.layer_painter(qt::LayerId{qt::Order::Foreground, layer_id.value()});
    p.rect_stroke(content, {}, {1, qt::Color{0, 0, 0, static_cast<std::uint8_t>(t.dark ? 160 : 60)}},
                  qt::StrokeKind::Inside);
}

void offer_move_area(qt::Context& ctx, qt::Rect area) {
    // An area for moving carries true and no direction, while the border strips pass false with
    // one. Empty rectangles are left out.
    if (area.width() > 0 && area.height() > 0) offer(ctx, qt::HitArea{area, true, {}});
}

void send_hit_areas(qt::Context& ctx) {
    if (!ctx.window().hit_test) return;
    auto now = ctx.memory().get_temp_or<std::vector<qt::HitArea>>(areas_now(), {});
    // Emptying the list makes the next frame gather from nothing, so areas that are no longer
    // offered disappear.
    ctx.memory().remove(areas_now());
    const auto* sent = ctx.memory().get_temp<std::vector<qt::HitArea>>(areas_sent());
    // An empty list counts as a change too: when the last area goes away, the empty list is sent
    // and replaces the old one.
    if (sent && *sent == now) return;
    ctx.memory().insert_temp(areas_sent(), now);
    ctx.send_command(qt::WindowCommand::hit_areas(std::move(now)));
}

// Once the desktop runs the drag, the button release may never reach this window. The marker
// records that one is owed, and the repaint request brings another frame.
void desktop_grab(qt::Context& ctx, qt::WindowCommand command) {
    ctx.send_command(std::move(command));
    ctx.memory().insert_temp(grab_marker(), true);
    ctx.request_repaint();
}

bool grab_pending(qt::Context& ctx) { return ctx.memory().contains(grab_marker()); }

void release_after_desktop_grab(qt::Context& ctx, qt::RawInput& input) {
    if (!grab_pending(ctx)) return;
    // The marker is removed first, so each grab is settled once.
    ctx.memory().remove(grab_marker());
    auto& events = input.events;
    std::optional<std::size_t> gone;
    // Looks for the first primary release and notes whether the pointer left before it. Move,
    // gone, release becomes move, release, gone; a release that already comes before the pointer
    // left stays where it is.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!gone && std::holds_alternative<qt::event::PointerGone>(events[i])) gone = i;
        if (!is_primary_release(events[i])) continue;
        if (gone) {
            // The release belongs before the pointer left, where the toolkit still sees it.
            qt::Event release = events[i];
            // Erasing first is fine for `*gone`, since it lies before `i` and doesn't shift.
            events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
            events.insert(events.begin() + static_cast<std::ptrdiff_t>(*gone), std::move(release));
        }
        return;
    }
    // No release came, so one is made up at the last known pointer position, or at the origin if
    // there is none.
    const qt::Vec2 pos = ctx.input().pointer.pos.value_or(qt::Vec2{0, 0});
    qt::event::PointerButtonChanged release{pos, qt::PointerButton::Primary, false,
                                            input.modifiers};
    // It goes before the pointer leaves, else before the first new primary press, else at the end.
    // A lone press thus becomes release, press, and the new press isn't cancelled by the release
    // that belongs to the old drag.
    std::size_t at = events.size();
    if (gone) {
        at = *gone;
    } else {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (is_primary_press(events[i])) {
                at = i;
                break;
            }
        }
    }
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), qt::Event{release});
}

}  // namespace quorvant_ui::platform::window_controls
