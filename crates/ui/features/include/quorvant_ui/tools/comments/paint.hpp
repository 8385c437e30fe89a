#pragma once
// What a finished drawing gesture becomes (its annotation shape and the edit that adds it), and
// the previews painted over the page while a comment is drawn and until the page's new image
// shows it: the gesture, the shapes drawn lately, and the outline and handles of a selected line
// or polygon.

#include "quorvant_annot/types.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/page/overlays.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvant_engine::edit {
struct Edit;
} // namespace quorvant_engine::edit

namespace quorvant_ui::canvas {
struct DocView;
} // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::comments::paint {

using canvas::Rgba;
using canvas::overlays::OverlayPainter;
using state::UserPoint;

// The frames, vertex handles and closing marker.
inline constexpr Rgba kGuide{20, 115, 230, 255};
inline constexpr Rgba kEraserInk{45, 45, 45, 89};

// The shape a tool's points make; none below the tool's minimum size (2 user units for lines
// and boxes, 3 points for polygons and clouds, 2 for connected lines) and for tools that do
// not draw.
std::optional<quorvant_annot::Shape> drawn_shape(std::uint8_t tool,
                                                 std::span<const UserPoint> points);
// The edit that adds `shape` on `page` with the tool's style and the preferences' author.
quorvant_engine::edit::Edit new_comment(std::uint64_t page, const state::CommentPrefs& prefs,
                                        std::uint8_t tool, quorvant_annot::Shape shape,
                                        std::string text);

// Screen points per user unit of the page as shown (1 when it cannot be told).
double zoom_of(const state::PageCx& cx);
// A style colour as preview bytes: channels clamped and rounded, full alpha.
Rgba preview_color(const std::array<double, 3>& rgb);

// The preview of one tool's points; `pointer` continues a polygon's open path.
void paint_draw(OverlayPainter& p, const state::PageCx& cx, std::uint8_t tool,
                std::span<const UserPoint> points, std::optional<quorvant_toolkit::Vec2> pointer);
// The shapes of this page drawn less than 20 seconds before `now`, then the gesture running
// on this page.
void paint_gesture(OverlayPainter& p, const state::PageCx& cx, const canvas::DocView& view,
                   double now);
// The outline and vertex handles of the selected line, polygon or connected lines `a` as it is
// moved, reshaped or waits for its edit; then paint_gesture.
void paint_points(OverlayPainter& p, const state::PageCx& cx, const canvas::DocView& view,
                  const state::Annotation& a, std::optional<quorvant_toolkit::Vec2> pointer,
                  bool shift, double now);

// The page overlays' parts for one view and frame.
class Seams final : public canvas::overlays::OverlaySeams {
  public:
    Seams(canvas::DocView& view, double now) : view_(view), now_(now) {}
    void paint_points(OverlayPainter& p, const state::PageCx& cx, const state::Annotation& a,
                      std::optional<quorvant_toolkit::Vec2> hover, bool shift) override;
    void paint_gesture(OverlayPainter& p, canvas::DocView& view, const state::PageCx& cx) override;

  private:
    canvas::DocView& view_;
    double now_;
};

} // namespace quorvant_ui::tools::comments::paint
