#pragma once
// The comment tools' pointer input on one page: the drawing gestures (drags that draw, clicks
// that place vertices, notes, text boxes, callouts, carets and attachments), the eraser,
// selecting, moving, resizing and reshaping a comment with its grips and vertices, marking an
// area off text, and nudging the selected comment with the arrow keys. Everything here reads a
// `Gestures` record of one frame and one page, so tests drive it without a window; the page
// families build the record from the toolkit.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace quorvant_render::text {
class PageText;
} // namespace quorvant_render::text

namespace quorvant_engine::edit {
struct Edit;
} // namespace quorvant_engine::edit

namespace quorvant_ui::canvas {
struct DocView;
} // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::comments::input {

using quorvant_toolkit::CursorIcon;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

inline constexpr float kGripReach = 7;   // screen points
inline constexpr float kMinTravel = 2;   // a move or reshape below it posts nothing
inline constexpr float kMinResize = 4;   // the smallest resized side on screen
inline constexpr float kInkStep = 1.5f;  // screen points between recorded ink points
inline constexpr float kCloseReach = 6;  // a click this near the first vertex closes
inline constexpr float kSameVertex = 2;  // a click this near the last vertex is ignored
inline constexpr float kMinFrame = 6;    // a text box dragged smaller opens at its point
inline constexpr double kMinCallout = 8; // user units between tip and box
inline constexpr float kMinArea = 3;     // screen points per side of a marked area

// One frame of input for one page.
struct Gestures {
    Rect rect;                 // the page on screen
    state::PageCx cx;          // its page context (hover and press origin included)
    bool hovered = false;      // the pointer is over the page
    bool primary_drag = false; // a primary drag is under way
    bool primary_down = false; // the primary button is held
    bool drag_started = false, drag_stopped = false;
    // A completed primary click (or a keyboard click while hovered) at cx.hover; with
    // double_click it was the second of a sequence.
    bool click = false, double_click = false;
    bool enter = false;      // Enter was pressed this frame
    int backspaces = 0;      // unmodified Backspace or Delete presses this frame
    int escapes = 0;         // unmodified Escape presses this frame
    bool text_focus = false; // a text field has the keyboard
    bool shift = false;
    double now = 0;                                        // the toolkit's input time, seconds
    const quorvant_render::text::PageText* text = nullptr; // the page's text when loaded
};

// What a handler did besides its answer.
struct Out {
    bool taken = false;
    std::optional<CursorIcon> cursor;
    bool used_backspace = false; // the frame's Backspace/Delete presses are consumed
    bool used_escape = false;    // the frame's Escape presses are consumed
};

// The drawing gestures (each answers `may_annotate`).
bool draw_shape(const Gestures& g, canvas::DocView& view, std::uint8_t tool, Out& out);
bool click_points(const Gestures& g, canvas::DocView& view, std::uint8_t tool, Out& out);
bool note_or_box(const Gestures& g, canvas::DocView& view, std::uint8_t tool, Out& out);
bool callout(const Gestures& g, canvas::DocView& view, Out& out);
bool caret(const Gestures& g, canvas::DocView& view, Out& out);
bool attach(const Gestures& g, canvas::DocView& view, Out& out);

// The eraser's edit for a path on the page of `cx`: one "Erase" per unlocked ink comment the
// path's grown box overlaps, highest index first, in one "Erase" batch; none without candidates.
std::shared_ptr<const quorvant_engine::edit::Edit>
erase_batch(const state::PageCx& cx, std::span<const state::UserPoint> path, double width);

// A resize grip: its horizontal and vertical side (−1, 0 or 1).
struct Grip {
    std::int8_t x = 0, y = 0;
    friend bool operator==(const Grip&, const Grip&) = default;
};
// The first grip of `a`'s shown rectangle within 7 points of `p`, in the order top-left, top,
// top-right, right, bottom-right, bottom, bottom-left, left; none without rights, for comments
// that cannot be resized and for coordinates that are not finite.
std::optional<Grip> select_input(const state::Annotation* a, const state::PageCx& cx, Vec2 p);
// The first vertex of a reshapable `a` within 7 points of `p`.
std::optional<std::size_t> vertex_at(const state::Annotation& a, const state::PageCx& cx, Vec2 p);
CursorIcon grip_cursor(Grip g);
// The selected comment of the view when it is on the page of `cx` and still exists.
const state::Annotation* selected(const canvas::DocView& view, const state::PageCx& cx);

// Whether the fill-and-sign tool leaves the pointer to an existing mark (a grab on this page,
// or a grip or vertex of the selected mark, or a mark under `pointer`).
bool fill_grabs(const state::PageCx& cx, const canvas::DocView& view, std::optional<Vec2> pointer);

// Whether the select tool's form filling gives way to a comment at the pointer: a grab on this
// page, a grip of the selected comment (with `grips`), or a comment other than a text markup.
bool comment_claims(const Gestures& g, const canvas::DocView& view, bool grips);

// Selecting, moving, resizing and reshaping with the select tool (and the drawing tools over a
// grip of the selected comment). `drawing` is true for the drawing comment tools.
bool select_handling(const Gestures& g, canvas::DocView& view, bool drawing, Out& out);

// The comment step of the page input: a running grab's Escape, the drawing tools' grip
// precedence, the gesture of the comment tool by payload, else the select handling.
bool comment_step(const Gestures& g, canvas::DocView& view, Out& out);

// Area marking with the redaction and highlight tools, off text only.
bool area_marking(const Gestures& g, canvas::DocView& view,
                  std::span<const quorvant_render::inspect::PageInfo> pages, Out& out);

// The "Move comment" edit for the selected comment nudged by `delta` screen points on the page
// as it is shown; none for text markups, locked or missing comments and while a gesture, a grab,
// a composer or a pending edit exists.
std::shared_ptr<const quorvant_engine::edit::Edit>
nudge_edit(const canvas::DocView& view, const state::DocInfo& info, Vec2 delta);
// Whether the selected comment is being drawn, dragged or waits for an edit.
bool busy(const canvas::DocView& view);

} // namespace quorvant_ui::tools::comments::input
