#pragma once
// The page column's scroll area. Its offset and content size are doubles kept by the caller's
// view: at high zoom a long column is tens of millions of points tall, where a float steps by
// whole points. The area draws and drags its own scroll bars; the toolkit and the content are
// handed only viewport-relative floats. The toolkit's wheel scrolling is not used: the page
// drawing applies the view's own wheel distances.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Ui;
}

namespace quorvant_ui::canvas {

// Who may move the area with the pointer.
enum class PointerScrolling : std::uint8_t {
    None = 0,    // middle-button auto-scroll is active: the bars only show
    Bars = 1,    // the scroll bars are dragged and clicked
    Content = 2  // the bars, and the Hand tool drags the content (the view does that drag)
};

// One axis of the column's offset, in content points.
struct ScrollOffset {
    double x = 0;
    double y = 0;
    friend bool operator==(const ScrollOffset&, const ScrollOffset&) = default;
};

// What the content callback is given: the child region clipped to the visible rectangle, the
// visible rectangle on screen, and the offset of the content's top-left corner above and left
// of it. A content point (cx, cy) is on screen at visible.min + (cx - offset.x, cy - offset.y),
// computed in double and narrowed afterwards.
struct PageViewport {
    quorvant_toolkit::Rect visible;
    ScrollOffset offset;
    ScrollOffset max;  // the largest offset of each axis
    quorvant_toolkit::Vec2 to_screen(double cx, double cy) const {
        return {static_cast<float>(static_cast<double>(visible.min.x) + (cx - offset.x)),
                static_cast<float>(static_cast<double>(visible.min.y) + (cy - offset.y))};
    }
    // Scrolls at once by (dx, dy), positive toward the top and left of the content (as wheel
    // deltas are); clamped to [0, max]. A non-finite distance does nothing.
    void scroll_by(double dx, double dy);
};

namespace area {

struct PageScrollOptions {
    quorvant_toolkit::Id id;
    double content_width = 0;
    double content_height = 0;
    // Explicit offsets for this frame; an absent axis keeps the area's own offset (clamped).
    std::optional<double> offset_x;
    std::optional<double> offset_y;
    PointerScrolling pointer = PointerScrolling::Bars;
    // The frame's fill; the background colour of the toolkit's style when absent.
    std::optional<quorvant_toolkit::Color> fill;
};

// The area's three parts that the user scrolls with by hand.
enum class Part : std::uint8_t { VerticalBar = 0, HorizontalBar = 1, Content = 2 };

struct PageScrollOutput {
    quorvant_toolkit::Id id;
    quorvant_toolkit::Rect rect;     // the whole area
    quorvant_toolkit::Rect visible;  // where content shows (the bars float above its edges)
    ScrollOffset offset;             // after this frame
    double content_width = 0;
    double content_height = 0;
    // The responses of the three parts, read by their ids (see track_scroll).
    std::array<quorvant_toolkit::Response, 3> parts;
    // How far the Hand tool dragged the content this frame (pointer travel, points).
    quorvant_toolkit::Vec2 hand_delta;
};

// The id of a part of the area `area_id`.
quorvant_toolkit::Id part_id(quorvant_toolkit::Id area_id, Part part);

// The largest offset of each axis for a content of this size in a view of this size.
ScrollOffset max_offset(double content_width, double content_height,
                        quorvant_toolkit::Vec2 view);

// Runs the area over all the space `ui` has left, calls `content` once inside it, and returns
// the output with the callback's result. The area keeps its offset in the toolkit's memory
// under its id (a double pair). Order within the frame: the area's own offset, moved by a bar
// or a Hand drag; then the explicit offsets replace their axes; then the content may scroll
// through its viewport before it draws.
PageScrollOutput page_scroll_run(quorvant_toolkit::Ui& ui, const PageScrollOptions& options,
                                 const std::function<void(quorvant_toolkit::Ui&,
                                                          PageViewport&)>& content);

template <class F>
auto page_scroll(quorvant_toolkit::Ui& ui, const PageScrollOptions& options, F&& content) {
    using R = decltype(content(std::declval<quorvant_toolkit::Ui&>(),
                               std::declval<PageViewport&>()));
    std::optional<R> result;
    PageScrollOutput out =
        page_scroll_run(ui, options, [&](quorvant_toolkit::Ui& inner, PageViewport& vp) {
            result.emplace(content(inner, vp));
        });
    return std::pair<PageScrollOutput, R>{out, result ? std::move(*result) : R{}};
}

}  // namespace area

// Whether a part of the page scroll area is in use this frame, from its response: clicked with
// the primary button, being dragged, or held down.
bool track_scroll(const quorvant_toolkit::Response& part);
// Whether any of the three parts is in use.
bool track_scroll_any(const area::PageScrollOutput& out);

}  // namespace quorvant_ui::canvas
