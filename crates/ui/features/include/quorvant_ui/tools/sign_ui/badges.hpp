#pragma once
// The status badge on each signed signature widget of a page: a frame in the verdict's colour,
// the verdict's icon over it, and its hover label (a page overlay step).

namespace quorvant_ui::canvas {
struct PaintCx;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::canvas::overlays {
class OverlayPainter;
}  // namespace quorvant_ui::canvas::overlays
namespace quorvant_ui::canvas::xform {
struct PageXform;
}  // namespace quorvant_ui::canvas::xform

namespace quorvant_ui::tools::sign_ui::badges {

// The badges of the page `xf` shows, from the engine document of `cx`; a badge under the
// pointer writes `cx.page_hover_label`.
void paint(canvas::overlays::OverlayPainter& painter, canvas::PaintCx& cx,
           const canvas::xform::PageXform& xf);

}  // namespace quorvant_ui::tools::sign_ui::badges
