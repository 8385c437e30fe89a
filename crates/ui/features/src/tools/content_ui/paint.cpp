// What the page overlays paint for added content and the tool boxes: the added items with the
// selected one's handles, the camera-page outline over its darkened surroundings, and the link
// tool's links.

#include "quorvant_ui/tools/content_ui/page.hpp"

#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_ui/canvas/overlays.hpp"

namespace quorvant_ui::tools::content_ui {

namespace tk = quorvant_toolkit;
namespace ov = canvas::overlays;
namespace ins = quorvant_render::inspect;

namespace {

// Premultiplied: the accent blue at 60 % for links, and the camera mask.
constexpr canvas::Rgba kLinkBlue{12, 69, 138, 153};
// Black at 70 of 255, about 27 % opaque; with black the premultiplied colour channels are 0 at any
// alpha.
constexpr std::uint8_t kMaskAlpha = 70;
// overlay_steps compares these with the frame's tool_kind, so they have to change together with
// the values used there; on a mismatch the overlay simply isn't painted.
constexpr std::uint8_t kCameraTool = 5, kLinkTool = 13;

// A drag can run in any direction, so the corners are sorted per axis: from (50, 80) to (20, 100)
// gives the box (20, 80) to (50, 100).
tk::Rect between(tk::Vec2 a, tk::Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

void corner_handles(ov::OverlayPainter& painter, const tk::Rect& r, float radius, float stroke) {
    for (const tk::Vec2 c : {r.min, tk::Vec2{r.max.x, r.min.y}, r.max, tk::Vec2{r.min.x, r.max.y}})
        painter.circle(c, radius, ov::kWhite, stroke, ov::kAccent);
}

}  // namespace

// Item numbers here count within the page, as on_page yields them, and are the same numbers that
// view.selected and the draft's editing field hold. Without a pointer no hover frame is drawn.
void paint_items(ov::OverlayPainter& painter, const ContentView& view, const canvas::xform::PageXform& xf,
                 std::span<const ins::PageInfo> pages, std::span<const Added> items,
                 std::optional<tk::Vec2> pointer) {
    const std::uint64_t page = xf.page_index;
    if (page >= pages.size()) return;
    for (const auto& [i, a] : on_page(items, page)) {
        // The box being typed stands where its item was.
        if (view.draft && view.draft->page == page && view.draft->editing == i) continue;
        tk::Rect r = screen_rect(xf, pages, page, a->content.rect());
        if (view.selected && *view.selected == std::pair(page, i)) {
            // A drag changes no item until its release, when page_input builds the edit, so until
            // then only this frame moves. The offset is the whole way from the press point, not a
            // step since the last frame, and must be applied to the item's stored rectangle.
            if (view.drag.h != kNoDrag && view.drag.page == page && pointer)
                r = dragged(r, view.drag.h, view.drag.v, a->content.is_image(), *pointer - view.drag.start);
            // Grown only after the drag is applied, so the outline and the centres of the handles
            // keep the same one-point gap at any size.
            const tk::Rect frame = r.expand(1);
            painter.rect(frame, 0, ov::kNone, 1.5f, ov::kAccent, ov::Place::Outside);
            corner_handles(painter, frame, 3.5f, 1.5f);
        } else if (pointer && r.expand(2).contains(*pointer)) {
            // Each item is tested by itself, so where unselected items overlap under the pointer,
            // all of them get this outline.
            painter.rect(r.expand(1), 0, ov::kNone, 1.0f, ov::kAccent70, ov::Place::Outside);
        }
    }
}

// The boxes arrive already in screen coordinates and are drawn as they are; selected is matched
// against a box's id, not its place in the span.
void paint_links(ov::OverlayPainter& painter, std::span<const PageLinkBox> links,
                 std::optional<std::uint64_t> selected, std::optional<tk::Vec2> drag_start,
                 std::optional<tk::Vec2> pointer) {
    for (const PageLinkBox& l : links) {
        const bool chosen = selected && *selected == l.id;
        painter.rect(l.screen, 0, ov::kNone, chosen ? 2.0f : 1.0f, chosen ? ov::kAccent : kLinkBlue,
                     ov::Place::Outside);
    }
    // Drawn after the links so that the box being dragged out lies over them.
    if (drag_start && pointer)
        painter.rect(between(*drag_start, *pointer), 0, ov::kAccent8, 1.0f, ov::kAccent, ov::Place::Inside);
}

// The mask goes first: painted later it would darken the parts of the outline and corner circles
// that lie outside the quad.
void paint_camera(ov::OverlayPainter& painter, const std::array<tk::Vec2, 4>& quad, tk::Rect page) {
    painter.mesh(camera_mask(quad, page, tk::Color::from_premultiplied(0, 0, 0, kMaskAlpha)));
    painter.path(quad, true, 1.5f, ov::kAccent);
    for (const tk::Vec2 q : quad) painter.circle(q, 6, ov::kWhite, 2.0f, ov::kAccent);
}

void overlay_steps(ov::OverlayPainter& painter, canvas::DocView& view, canvas::PaintCx& cx,
                   const canvas::xform::PageXform& xf) {
    const canvas::ColumnFrame& f = cx.frame;
    if (!f.info) return;
    const auto& pages = f.info->pages;
    const std::uint64_t page = xf.page_index;
    // A blocked pointer counts as none: hover frames disappear, and the frame of an item being
    // dragged falls back to the item's stored place.
    const std::optional<tk::Vec2> pointer = f.pointer_blocked ? std::nullopt : cx.pointer.hover;

    // Added content while it is editable.
    if (f.edit_tools_on && f.document && f.services) {
        if (const auto scan = f.document->markers(*f.services))
            paint_items(painter, view.content, xf, pages, scan->items, pointer);
    }

    // The camera-page outline.
    if (f.tool_kind == kCameraTool && view.camera_selection && view.camera_selection->page == page) {
        std::array<tk::Vec2, 4> q;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto [x, y] = view.camera_selection->corners[i];
            // The corners are stored in units of the page view, so dividing by its size gives the
            // 0 to 1 range unit_to_screen takes: x = 150 on a view 600 wide becomes 0.25. The
            // lower bound of 1 avoids dividing by zero for an empty view.
            q[i] = xf.unit_to_screen({x / std::max(xf.view_size.x, 1.0f), y / std::max(xf.view_size.y, 1.0f)});
        }
        paint_camera(painter, q, xf.screen);
    }

    // The link tool's links.
    if (f.tool_kind == kLinkTool && f.document && f.services && page < pages.size()) {
        std::vector<PageLinkBox> boxes;
        if (const auto links = f.document->links(*f.services)) {
            for (const auto& l : *links) {
                // The list covers the whole document, while this painter draws a single page.
                if (l.page != page) continue;
                const ins::Rect r{static_cast<float>(l.rect[0]), static_cast<float>(l.rect[1]),
                                  static_cast<float>(l.rect[2]), static_cast<float>(l.rect[3])};
                boxes.push_back({l.index, xf.user_rect(pages, page, r)});
            }
        }
        const auto& tool = view.link_tool;
        std::optional<std::uint64_t> selected;
        if (tool.selected && tool.selected->page == page) selected = tool.selected->link;
        std::optional<tk::Vec2> start;
        // Overlays are painted page by page, so without the page check one drag would draw its box
        // on other pages as well.
        if (tool.drag && tool.drag->page == page) start = tool.drag->start;
        paint_links(painter, boxes, selected, start, pointer);
    }
}

}  // namespace quorvant_ui::tools::content_ui
