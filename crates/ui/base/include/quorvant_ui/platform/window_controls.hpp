#pragma once
// The window's own controls while the system title bar is off: the minimize, maximize/restore
// and close buttons, the invisible resize zones along the edges with the window outline, the
// hand-over of a drag or resize to the window manager and the repair of the pointer state after
// such a hand-over. Main thread only.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant_toolkit {
class Context;
class Ui;
struct RawInput;
}  // namespace quorvant_toolkit

namespace quorvant_ui::platform::window_controls {

enum class Button : std::uint8_t { Minimize, Maximize, Close };
// The buttons the caller wants, in its order.
using Layout = std::vector<Button>;

// Whether the window system takes the program's drags and resizes: handed over after the press
// (an X11 session), or taken through the hit areas (where the window reports a hit test). Only
// then does the program draw its own title bar. True when no window system was started (the
// headless harness).
bool hands_over_moves(const quorvant_toolkit::Context& ctx);

// Asks the window manager for decorations when `on` differs from what it was last asked in this
// context (always the first time).
void set_decorations(quorvant_toolkit::Context& ctx, bool on);

// Draws the buttons in a row, 24 × 24 points each and 6 apart, and sends their window commands
// (minimize, maximize or restore, close).
void buttons(quorvant_toolkit::Ui& ui, std::span<const Button> kinds);

// One resize zone: the direction it resizes in and where it lies.
struct Zone {
    int number = 0;  // 1…12
    quorvant_toolkit::ResizeDirection direction = quorvant_toolkit::ResizeDirection::SouthEast;
    quorvant_toolkit::Rect rect;
};
// The twelve zones of a content rectangle in their order, empty ones left out.
std::vector<Zone> zones(quorvant_toolkit::Rect content);

// Registers the resize zones over the window's edges and paints the 1-point outline; nothing
// while the window is maximized or full screen. Called early in the frame, so that the zones
// take presses before the widgets below them.
void resize_edges(quorvant_toolkit::Context& ctx);

// Sends a window drag or resize command to the window manager, marks the hand-over and asks for
// a repaint so that a frame follows.
void desktop_grab(quorvant_toolkit::Context& ctx, quorvant_toolkit::WindowCommand command);
// Whether a hand-over is marked and not yet repaired.
bool grab_pending(quorvant_toolkit::Context& ctx);

// Where the window takes drags and resizes through hit areas: `offer_move_area` marks a part of
// this frame's title bar that moves the window (resize_edges marks its zones itself), and
// `send_hit_areas`, at the end of the frame, sends the frame's areas when they differ from the
// last ones sent; the window system then answers presses there in the frames that follow.
// Nothing happens where the window hands drags over.
void offer_move_area(quorvant_toolkit::Context& ctx, quorvant_toolkit::Rect area);
void send_hit_areas(quorvant_toolkit::Context& ctx);

// Before a frame: when a hand-over is marked, clears the mark and makes sure the input releases
// the primary button (the window manager consumed the real release).
void release_after_desktop_grab(quorvant_toolkit::Context& ctx, quorvant_toolkit::RawInput& input);

}  // namespace quorvant_ui::platform::window_controls
