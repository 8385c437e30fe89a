#pragma once
// The Combine tab's grid view: every staged file as a card, an expanded file as one card per
// page it takes, in rows that follow the area's width and the page size. Cards drag to reorder
// files and pages, and a zoom keeps the card under the pointer where it was. The grid changes
// nothing in the list itself: what the user did comes back as one row action.

#include "quorvant_ui/workflows/combine_ui/files.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit

namespace quorvant_ui::workflows::combine_ui {
struct CombineTab;
} // namespace quorvant_ui::workflows::combine_ui

namespace quorvant_ui::workflows::combine_grid {

namespace thumbs {
class Thumbs;
} // namespace thumbs

// Bounds and ladder of the page-size factor.
inline constexpr float kMinZoom = 0.6f;
inline constexpr float kMaxZoom = 5.0f;
inline constexpr float kGridTop = 12.0f;
inline constexpr float kGridReserve = 16.0f;

// The next ladder step up (`up`) or down from z; a value within 0.001 of a step counts as it.
float zoom_step(bool up, float z);
// The factor the grid shows: z within the bounds, 1 when it is not a number.
float shown_zoom(float z);

// Thumbnail box and cell size at a factor.
inline float box_width(float z) {
    return 132.0f * z;
}
inline float box_height(float z) {
    return 172.0f * z;
}
inline float cell_width(float z) {
    return 132.0f * z + 52.0f;
}
inline float cell_height(float z) {
    return 172.0f * z + 90.0f;
}

// One place in the grid, in visual order.
struct FileCell {
    std::size_t file = 0; // index in the staged list
};
struct PageCell {
    std::size_t pos = 0;  // place among the pages the file takes
    std::size_t page = 0; // 0-based page of the file
    std::size_t of = 0;   // pages the file takes
    std::size_t file = 0;
};
using Cell = std::variant<FileCell, PageCell>;
std::size_t file_of(const Cell& cell);

// The cells of one frame and the flat item list they stand for: a page cell is one item, a file
// cell as many as the pages its file takes when it is ready with a good range, else one.
struct Cells {
    std::vector<Cell> cells;
    std::vector<std::size_t> first;  // first cell of each file (its own index past the end: none)
    std::vector<std::size_t> items;  // items of each file
    std::vector<std::size_t> starts; // item start of each cell; saturates
    std::size_t total = 0;
};
// Expanded files take their page lists from the tab's cache. `ranges` may be shorter than the
// list (a missing entry counts as the file's page count).
Cells build_cells(std::vector<combine_ui::files::CombineFile>& files, combine_ui::CombineTab& tab,
                  const std::vector<combine_ui::files::RangeResult>* ranges);

// What a card puts into the drag-and-drop slot when a drag starts on it: the file, or the page
// (file id and page position), and the list's revision then.
struct DraggedFile {
    std::uint64_t id = 0;
};
struct DraggedPage {
    std::uint64_t id = 0;
    std::size_t pos = 0;
};
struct GridDrag {
    std::variant<DraggedFile, DraggedPage> kind;
    std::uint64_t revision = 0;
};

// The longest shortened form of `name` for which `fits` holds: the stem is cut by characters and
// "…" put before the extension (at most 6 bytes, dot included, not at the start), found with one
// binary search.
std::string fit_name(std::string_view name, const std::function<bool(std::string_view)>& fits);

// The grid of one frame in the region it is given (the page's content area). `zoom` is the
// application's page-size factor, changed by gestures and the tab's `zoom_to`; the tab's
// `grid_cells`, `grid_columns`, `focused_card`, `focused_page` and `zoom_anchor` are written,
// `scroll_to` and `zoom_to` taken. A card's or a drop's action goes into `action` (the last
// written wins). Draws nothing but an empty area when no file is staged.
void grid(quorvant_toolkit::Ui& ui, std::vector<combine_ui::files::CombineFile>& files,
          combine_ui::CombineTab& tab, float& zoom, thumbs::Thumbs& thumbs,
          const combine_ui::table::PerFile& per_file,
          std::optional<combine_ui::files::RowAction>& action);

} // namespace quorvant_ui::workflows::combine_grid
