#pragma once
// What the placing and rectangle tools keep between frames of one tab: the drag each tool is
// running (it reacts only on the page it started on), the finished signature rectangle the
// shell takes after the frame, the camera corner being dragged, the fill-and-sign text box's
// focus and last page, and the dragged stamp's move preview.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::canvas::signature_drag {
struct Preview;
}  // namespace quorvant_ui::canvas::signature_drag

namespace quorvant_ui::canvas::place {

// A rectangle drag: the page it started on and the press point on screen.
struct DragStart {
    std::uint64_t page = 0;
    quorvant_toolkit::Vec2 start;
};

// A finished signature rectangle in PDF user space, ordered (x0 ≤ x1, y0 ≤ y1).
struct SignRect {
    std::uint64_t page = 0;
    std::array<double, 4> rect{};
    friend bool operator==(const SignRect&, const SignRect&) = default;
};

struct PlaceState {
    std::optional<DragStart> crop_drag;
    std::optional<DragStart> sign_drag;
    std::optional<DragStart> marquee_drag;
    std::optional<SignRect> sign_rect;
    // The camera quad's corner being dragged (0 top-left … 3 bottom-left); the quad itself is
    // the view's camera_selection.
    std::optional<std::uint8_t> camera_corner;
    // The fill-and-sign text box (the view's fill_text) has the keyboard.
    bool fill_text_focus = false;
    std::optional<std::uint64_t> last_fill_page;
    // The move preview of the selected stamp; null while there is none.
    std::shared_ptr<signature_drag::Preview> preview;
    // Keep painting the preview after its move was applied, until the page's new picture
    // arrives.
    bool hold_preview = false;
};

}  // namespace quorvant_ui::canvas::place
