#pragma once
// The Inspector's Pages list: one cell per page with its thumbnail, the selection keys, pages
// dragged to a new place inside the list, and files dropped onto it from outside. It changes no
// document itself: a move or a deletion goes into the view's pending edit, a click on a cell
// into the `navigate` slot.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/panels/side_panels.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::panels::pages {

using PageIndex = std::uint64_t;
using quorvant_toolkit::Rect;

// Space between two cells.
inline constexpr float kCellGap = 4.0f;

// What the list keeps for a document between frames: the pages being dragged in the list
// (ascending) with the page count when the drag began (an edit that changes the count ends
// the drag), the current page as the list last saw it (a change scrolls its cell into view
// once), and, refreshed every frame, the list's visible rectangle while it takes dropped
// files and the index where dropped files would be inserted.
struct PaneFields {
    std::optional<std::vector<PageIndex>> pane_dragging_pages;
    std::uint64_t drag_page_count = 0;
    std::optional<PageIndex> pane_scrolled_to;
    std::optional<Rect> pane_drop_rect;
    std::optional<std::uint64_t> pane_file_drop_gap;
    std::uint64_t drawn_in_pass = 0;  // the toolkit pass that last drew the list
};
// The fields of document `doc`, kept for the run.
PaneFields& pane_fields(quorvant_toolkit::Context& ctx, side_panels::DocId doc);
// Where files dropped now would go in document `doc`'s list: its rectangle and insertion index
// when the list was drawn in this pass or the one before (a closed list takes no drops).
struct DropTarget {
    Rect rect;
    std::optional<std::uint64_t> gap;
};
std::optional<DropTarget> drop_target(quorvant_toolkit::Context& ctx, side_panels::DocId doc);

// The sheet width for a list `available` points wide at thumbnail size factor `scale`.
float thumb_width(float available, float scale);

// The cell of a page `page_width` × `page_height` points shown `width` points wide: the sheet
// plus 8 points on every side; a side below 1 point or not finite counts as 1.
quorvant_toolkit::Vec2 cell_size(float width, float page_width, float page_height);

// The insertion index for a pointer at height `y` among the cells laid out in page order: the
// cell whose vertical centre is nearest (the earlier one on a tie), plus 1 when the pointer is
// at or below that centre. None without cells.
std::optional<std::uint64_t> gap_at(std::span<const Rect> cells, float y);

// Drops the pages being dragged in the list at insertion index `gap`: the pages move as one
// block, the selection and the current page follow them and the move goes into the view's
// pending edit. A drop that leaves every page in place changes nothing. Ends the drag.
void drop_pages(canvas::DocView& view, PaneFields& pane, std::uint64_t gap);

// Asks to delete the chosen pages (the selection, or the current page when nothing is
// selected) of a document of `page_count` pages through the view's pending edit, moving the
// current page to the page that followed it. A document always keeps one page: a request
// for every page does nothing.
void delete_pages(canvas::DocView& view, std::uint64_t page_count);

// What the list is drawn from in one frame.
struct PaneInput {
    const theme::Tokens& tokens;
    const quorvant_render::inspect::DocInfo& info;
    canvas::DocView& view;
    PaneFields& pane;
    float thumb_scale = 1.0f;  // the header's thumbnail size factor
    bool can_edit = false;  // pages may be moved, deleted and inserted
    bool modal = false;     // a dialog or the palette is open
    std::optional<side_panels::NavTarget>* navigate = nullptr;
};

// What the list hands each cell, and what a cell hands back.
struct CellInput {
    float width = 0;  // sheet width
    PageIndex page = 0;
    std::uint64_t page_count = 0;
    bool can_edit = false;
    bool scroll_to_current = false;
    Rect visible;  // the list's visible area
};
struct CellOutput {
    std::vector<Rect>* cells = nullptr;  // the cell appends its rectangle
    bool* drag_ended = nullptr;          // set when the cell's drag ended this frame
};

// One page's cell: the sheet with its thumbnail, the caption "Page {label}", the click and
// drag handling and the cell's context menu.
void page_cell(quorvant_toolkit::Ui& ui, const PaneInput& in, const CellInput& cell,
               const CellOutput& out);

// The context menu of page `i`'s cell, drawn while it is open: a page outside the chosen pages
// becomes the selection alone, then the page requests (extract, split, replace, cut, copy,
// paste) go into the view's page action and "Delete pages" through delete_pages.
void cell_menu(quorvant_toolkit::Ui& menu, canvas::DocView& view, PageIndex i,
               std::uint64_t page_count, bool can_edit);

// The header's "Page tools" button and its menu of (command id, text) entries, each shown with
// its command's icon; entries the command registry lacks are left out. The command chosen this
// frame, if any.
std::optional<std::string> page_tools(
    quorvant_toolkit::Ui& ui, bool enabled,
    std::span<const std::pair<std::string_view, std::string>> entries);

// The two thumbnail-size rows: "Thumbnail size" with the percentage, then Smaller, the slider
// and Larger (the second row only when `enabled`). They edit `scale`; the caller stores it.
void thumbnail_size(quorvant_toolkit::Ui& ui, float& scale, bool enabled);

// The whole list for one frame, drawn into the Inspector's scroll area.
void pages(quorvant_toolkit::Ui& ui, const PaneInput& in);

}  // namespace quorvant_ui::panels::pages
