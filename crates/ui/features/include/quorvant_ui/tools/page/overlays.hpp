#pragma once
// The page overlays in their fixed order: the view's own steps (links, comparison shading, the
// find flash) among the tools' (comment outlines and frames, added items, form marks, the
// preparation and calculation-order views, signature badges). The page column reaches them
// through the page hooks the tools register.

#include <array>
#include <cstdint>
#include <optional>

#include "quorvant_ui/canvas/overlays.hpp"

namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments
namespace quorvant_ui::tools::comments::state {
struct PageCx;
using comments::CommentPrefs;
}  // namespace quorvant_ui::tools::comments::state

namespace quorvant_ui::canvas::overlays {

// The parts other subsystems paint into the order; every default paints nothing.
class OverlaySeams {
  public:
    virtual ~OverlaySeams() = default;
    // The image under a user point of a page, with its rectangle (user space).
    struct FoundImage {
        std::uint64_t index = 0;
        std::array<double, 4> rect{};
    };
    virtual std::optional<FoundImage> image_at(const PaintCx&, std::uint64_t /*page*/,
                                               std::array<double, 2> /*user point*/) {
        return std::nullopt;
    }
    // Vertex handles of a selected line or polygon, and the comment gesture being drawn.
    virtual void paint_points(OverlayPainter&, const tools::comments::state::PageCx&,
                              const quorvant_render::inspect::Annotation&,
                              std::optional<quorvant_toolkit::Vec2> /*hover*/, bool /*shift*/) {}
    virtual void paint_gesture(OverlayPainter&, DocView&, const tools::comments::state::PageCx&) {}
    // Steps 8–13 and 18, by step number.
    virtual void later_step(int /*step*/, OverlayPainter&, DocView&, PaintCx&,
                            const xform::PageXform&) {}
};
OverlaySeams& default_seams();

// The overlays of one page (the 18 steps in order).
// `comment_prefs` (may be null: the defaults with the frame's comment author) outlives the call.
void page_overlays(OverlayPainter& painter, DocView& view, PaintCx& cx,
                   const xform::PageXform& xf, bool input_taken, bool area_drag_shown,
                   const Clicks& clicks, OverlaySeams& seams, OverlayOut& out,
                   const tools::comments::state::CommentPrefs* comment_prefs = nullptr);

}  // namespace quorvant_ui::canvas::overlays

namespace quorvant_ui::canvas {

// The page overlays as the page pass calls them: the toolkit's painter and pointer.
void page_overlays(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx,
                   const xform::PageXform& xf, bool input_taken, bool area_drag_shown);

}  // namespace quorvant_ui::canvas
