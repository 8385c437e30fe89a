#pragma once
// The chrome of a dockable pane: its title bar (title, menu button, close button and a focusable
// drag area) and the eight resize handles of a floating frame. Both only draw and report; the
// caller decides what a press, a drag, a click or a new rectangle means.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvo_ui/docking/resize.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Painter;
class Ui;
namespace text {
struct Galley;
}
}  // namespace quorvant_toolkit

namespace morvo_ui::docking::chrome {

// Shared by title bars, pane outlines and frame grips; its values come from the toolkit theme.
struct TitleStyle {
    quorvant_toolkit::LabelFont font;
    quorvant_toolkit::Color fill;
    quorvant_toolkit::Color text_color;   // the title; icons while hovered or focused
    quorvant_toolkit::Color weak_color;   // icons otherwise
    quorvant_toolkit::Color focus_color;  // focus outlines and the frame grip
    bool right_to_left = false;           // mirrors the whole layout horizontally
};

// Explicit rectangles for the close button and its cross.
struct ClosePlacement {
    quorvant_toolkit::Rect button;
    quorvant_toolkit::Rect cross;
};

// Where the parts of a title bar go.
struct TitleGeometry {
    quorvant_toolkit::Rect drag;
    std::optional<quorvant_toolkit::Rect> menu;
    std::optional<quorvant_toolkit::Rect> close;
    std::optional<quorvant_toolkit::Rect> cross;  // the close button's glyph
};

// The close square of side h centred on x1 − 10 (or the given one), the menu square ending
// 2 points before it (3 before x1 without a close button), the drag area from x0 up to the
// first button; mirrored about the bar when `right_to_left`.
TitleGeometry title_geometry(quorvant_toolkit::Rect bar, bool menu, bool close,
                             const std::optional<ClosePlacement>& placement, bool right_to_left);

// A title cut to one row: the text shown (ending in "…" when cut), its size, and the text
// engine's layout when one is installed.
struct TruncatedText {
    std::string text;
    quorvant_toolkit::Vec2 size;
    bool elided = false;
    std::shared_ptr<const quorvant_toolkit::text::Galley> galley;
};

// Lays `text` out on a single row of at most `max_width` points, breaking anywhere, with "…"
// marking the cut. Empty when not even that fits.
TruncatedText truncated(quorvant_toolkit::Ui& ui, std::string_view text,
                        const quorvant_toolkit::LabelFont& font, float max_width);
void paint_truncated(quorvant_toolkit::Ui& ui, const quorvant_toolkit::Painter& painter,
                     quorvant_toolkit::Vec2 pos, const TruncatedText& text,
                     const quorvant_toolkit::LabelFont& font, quorvant_toolkit::Color color);

struct TitleResponse {
    quorvant_toolkit::Response drag;
    std::optional<quorvant_toolkit::Response> menu;
    std::optional<quorvant_toolkit::Response> close;
};

// Built by the caller every frame; the texts are borrowed for the call.
struct TitleBar {
    std::optional<std::string_view> title;
    quorvant_toolkit::Id id;  // the drag area's; the buttons add "menu" and "close"
    std::string_view drag_label;
    std::optional<std::string_view> menu_label;   // present: a menu button is shown
    std::optional<std::string_view> close_label;  // present: a close button is shown
    std::optional<ClosePlacement> close_placement;
    bool grab_cursor = false;  // the open hand while the drag area is hovered

    TitleResponse show(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect bar,
                       const TitleStyle& style) const;
};

// ---- floating frames ----

inline constexpr std::size_t kFrameHandleCount = 8;

struct FrameHandle {
    std::string_view name;  // "resize", "resize-left", …
    quorvant_toolkit::Rect rect;
    resize::Direction direction;
};

// The eight handles of `frame` in the order they are created: the bottom-right corner, the
// left, right and bottom edges, the bottom-left corner, the top edge and the two top corners.
// Edges are 4 points thick and leave 12 free at each end; the top corners are 12 × 4.
std::array<FrameHandle, kFrameHandleCount> frame_handles(quorvant_toolkit::Rect frame);

struct FrameResponse {
    std::optional<quorvant_toolkit::Id> started;  // the handle a drag started on this frame
    std::optional<quorvant_toolkit::Rect> rect;   // the frame the user asked for this frame
    std::vector<quorvant_toolkit::Response> responses;  // of the handles created, in order
};

struct FloatingFrame {
    quorvant_toolkit::Vec2 min_size;
    quorvant_toolkit::Vec2 max_size;
    std::string_view label;  // accessible name of every handle
    quorvant_toolkit::Id id;

    // `min_size` raised to at least 40 × 38, then lowered to at most `max_size`.
    quorvant_toolkit::Vec2 effective_min_size() const;

    // Creates the handles of `frame` once in this frame: drags and arrow-key nudges (8 points)
    // give a new rectangle within `bounds`. Escape or the window losing focus ends a resize at
    // once, keeping the size reached.
    FrameResponse handles(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect frame,
                          quorvant_toolkit::Rect bounds, const TitleStyle& style) const;
};

}  // namespace morvo_ui::docking::chrome
