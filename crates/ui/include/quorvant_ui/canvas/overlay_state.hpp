#pragma once
// The view state the page overlays read and write between frames: the picked image, the find
// flash, the comparison's shading, the selected comment and the comment gesture in progress.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_ui::canvas {

// An image the select tool picked on a page: its index in the page's image list, its rectangle
// in PDF user space and the document's change counter when it was picked.
struct PickedImage {
    std::uint64_t page = 0;
    std::uint64_t image = 0;
    std::array<double, 4> rect{};  // x0, y0, x1, y1
    std::uint64_t changes = 0;
    friend bool operator==(const PickedImage&, const PickedImage&) = default;
};

// The short outline that shows where a find match landed; `start` is 0 until the first frame
// that paints it.
struct FindFlash {
    bool on = false;
    std::uint64_t page = 0;
    std::array<float, 4> rect{};  // PDF user space
    double start = 0;             // the toolkit's clock, seconds
    // The rectangle is still in displayed page points (the find knows only the text layer);
    // the first painted frame takes it into user space.
    bool view_space = false;
};

// One shaded area of a document comparison.
struct CompareShade {
    std::array<float, 4> rect{};  // PDF user space
    std::uint64_t page = 0;
    std::array<std::uint8_t, 4> color{};  // premultiplied
};

// The selected comment: its page and its position in that page's annotation list.
struct SelectedComment {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    friend bool operator==(const SelectedComment&, const SelectedComment&) = default;
};

// What the comment tools are doing with the selected comment.
struct CommentGrab {
    enum class Kind : std::uint8_t { None, Move, Resize, Vertex, EditText };
    Kind kind = Kind::None;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    quorvant_toolkit::Vec2 start;   // screen point where the gesture began
    std::int8_t grip_x = 0;         // Resize: −1, 0 or 1 per axis
    std::int8_t grip_y = 0;
    std::optional<float> ratio;     // Resize: the kept proportions, when stored
    std::uint64_t vertex = 0;       // Vertex: which one
    bool none() const { return kind == Kind::None; }
};

// An area being marked with the redaction or highlight tool: its page and the screen point the
// drag began at.
struct AreaDrag {
    std::uint64_t page = 0;
    quorvant_toolkit::Vec2 start;
};

// What the overlays keep for one document between frames.
struct OverlayState {
    std::optional<PickedImage> picked_image;
    FindFlash find_flash;
    std::vector<CompareShade> compare_shading;
    std::optional<SelectedComment> selected_comment;
    CommentGrab comment_grab;
    std::optional<AreaDrag> area_drag;
    bool comment_created = false;  // a composer made a comment (the comment tools read it)
};

// The overlay state of a document (by its id's value), made empty on first use; main thread
// only. forget_overlay_state drops it when the document's tab closes.
OverlayState& overlay_state(std::uint64_t doc);
void forget_overlay_state(std::uint64_t doc);

}  // namespace quorvant_ui::canvas
