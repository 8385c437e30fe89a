/*
 * Holds freshly drawn shapes until the page's own rendering can replace them. settle adds a shape
 * as not submitted, edit_applied marks the shapes as submitted, and page_rendered then removes the
 * marked ones of that page. edit_failed removes those still unmarked, so a refused edit leaves no
 * ghost behind.
 */
#include "quorvant_ui/canvas/tool_views/comment_view.hpp"

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/tool_views/comment_tool.hpp"

#include <algorithm>
#include <variant>

namespace quorvant_ui::tools::comments::state {

namespace {

bool kept_as_drawn(std::uint8_t tool) {
    switch (tool) {
    case CommentTool::Ink:
    case CommentTool::Line:
    case CommentTool::Arrow:
    case CommentTool::Square:
    case CommentTool::Circle:
        return true;
    default:
        return false;
    }
}

} // namespace

void CommentView::settle(std::uint64_t page, std::uint8_t tool,
                         std::vector<std::array<double, 2>> points, double now) {
    if (!kept_as_drawn(tool)) return;
    // The negated test drops a shape exactly kDrawnSeconds old, and also one whose age is NaN,
    // which a plain >= would keep for good.
    std::erase_if(drawn, [&](const DrawnShape& d) { return !(now - d.time < kDrawnSeconds); });
    // The list is in drawing order: the oldest is the first.
    while (drawn.size() >= kMaxDrawn)
        drawn.erase(drawn.begin());
    drawn.push_back(DrawnShape{std::move(points), page, now, false, tool});
}

void CommentView::page_rendered(std::uint64_t page) {
    std::erase_if(drawn, [&](const DrawnShape& d) { return d.submitted && d.page == page; });
}

void CommentView::edit_applied(const quorvant_engine::edit::Edit& edit) {
    if (std::holds_alternative<quorvant_engine::edit::AddAnnotation>(edit.value)) {
        for (DrawnShape& d : drawn)
            d.submitted = true;
    } else {
        // Any other kind of edit drops the whole list, including shapes not yet submitted and
        // those on other pages.
        drawn.clear();
    }
}

void CommentView::edit_failed() {
    std::erase_if(drawn, [](const DrawnShape& d) { return !d.submitted; });
}

} // namespace quorvant_ui::tools::comments::state
