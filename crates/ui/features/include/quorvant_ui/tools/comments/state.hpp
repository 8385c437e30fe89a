#pragma once
// One page as the comment code sees it in one frame: which page, where it sits on screen, the
// inspected annotations and the comment preferences; conversions between screen points and PDF
// user space, the annotations' screen rectangles and the hit test every comment gesture and
// overlay shares.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::tools::comments::state {

using quorvant_render::inspect::Annotation;
using quorvant_render::inspect::DocInfo;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;
using UserPoint = std::array<double, 2>;
using UserRect = std::array<double, 4>;  // x0, y0, x1, y1

// The comment preferences the page overlays and the composer read: the run's one set.
using comments::CommentPrefs;
using comments::ToolStyle;

// CommentTool values the overlays tell apart, as the bytes ActiveTool's payload carries.
namespace tool {
using V = comments::CommentTool::Value;
inline constexpr std::uint8_t kNote = V::Note, kFreeText = V::FreeText, kHighlight = V::Highlight,
                              kUnderline = V::Underline, kStrikeout = V::Strikeout,
                              kSquiggly = V::Squiggly, kInk = V::Ink, kLastDrawing = V::Cloud,
                              kCallout = V::Callout, kCaret = V::Caret, kReplace = V::Replace,
                              kEraser = V::Eraser;
}  // namespace tool

// Highlight, Underline, StrikeOut or Squiggly, byte for byte.
bool is_text_markup(const Annotation& a);
// Every coordinate of the annotation's rectangle, quadrilaterals and vertices is finite.
bool finite(const Annotation& a);

struct PageCx {
    std::uint8_t tool_kind = 0;     // ActiveTool kind
    std::uint8_t tool_payload = 0;  // for the comment tool the CommentTool
    std::uint64_t page = 0;
    canvas::xform::PageXform xf;
    std::optional<Vec2> hover;
    std::optional<Vec2> press_origin;
    const DocInfo* info = nullptr;          // outlives the PageCx
    const CommentPrefs* prefs = nullptr;    // outlives the PageCx; may be null
    bool may_annotate = false;
    bool comments_hidden = false;

    // Screen point to user space and back (exact inverses, sizes floored at 0.001). Without
    // the page in the inspection the page reads as an unrotated 612 × 792 box.
    UserPoint to_user(Vec2 p) const;
    Vec2 to_screen(UserPoint u) const;
    // Both corners through to_user, normalised.
    UserRect rect_to_user(Rect r) const;
    // A user-space rectangle on screen (normalised).
    Rect user_to_screen(const quorvant_render::inspect::Rect& r) const;
    // One rectangle per quadrilateral for a text markup that has some, else the shown
    // rectangle; none when a coordinate is not finite.
    std::vector<Rect> screen_rects(const Annotation& a) const;
    // Whether `p` lies in one of screen_rects(a) grown by `grow` on each side (edges
    // included), without building the list.
    bool under(const Annotation& a, Vec2 p, float grow = 0) const;
    // The topmost annotation of this page within 3 points of `p` (replies, status markers and
    // pop-ups left out); none while comments are hidden.
    const Annotation* hit(Vec2 p) const;
    // Where a comment is drawn this frame while it is moved or resized, or while its move or
    // resize waits in `pending`.
    Rect adjusted_rect(const Annotation& a, const canvas::CommentGrab& grab,
                       std::optional<Vec2> pointer, bool shift,
                       const quorvant_engine::edit::Edit* pending) const;

    const quorvant_render::inspect::PageInfo* page_info() const;
};

}  // namespace quorvant_ui::tools::comments::state
