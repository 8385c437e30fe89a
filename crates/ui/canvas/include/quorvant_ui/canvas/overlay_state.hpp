#pragma once
// The view state the page overlays and the floating layers read and write between frames (kept
// in DocView): the picked image, the find flash, the comparison's shading, the selected comment,
// the comment gesture in progress and the open comment composer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/comment_identity.hpp"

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

// An open comment composer: a comment's text being typed at a PDF point of a page, with what
// its kind needs besides.
struct Composer {
    enum class Kind : std::uint8_t {
        StickyNote,
        TextBox,
        Callout,
        InsertedText,
        ReplaceText,
        EditComment
    };
    Kind kind = Kind::StickyNote;
    std::string text;
    std::uint64_t page = 0;
    std::array<double, 2> point{};  // the anchor, user space
    // TextBox: the corner opposite the anchor when the user dragged a rectangle.
    std::optional<std::array<double, 2>> corner;
    std::array<double, 2> tip{};  // Callout: the point the callout points at
    double caret_size = 0;        // InsertedText
    std::uint64_t comment = 0;    // EditComment: the comment's index in its page's list
    CommentIdentity identity;     // EditComment: what finds it again when the text is posted
    // The text field asks for the keyboard when it is next shown: set when the composer opens
    // and again while its page or anchor is out of view.
    bool focus = true;
};

}  // namespace quorvant_ui::canvas
