#pragma once
// The organize grid's arithmetic, apart from drawing: where cells and thumbnails sit, which rows
// a frame lays out, where a pointer drops, what a drop, a key or a size change asks for, and how
// a click changes the page selection. Everything here is a plain function of its arguments, so
// the grid, the Pages pane and the Combine tab share one rule and tests need no window.

#include "quorvant_toolkit/geometry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::canvas::organize {

using PageIndex = std::uint64_t;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

// Bounds of the thumbnail size factor.
inline constexpr float kMinThumbScale = 0.5f;
inline constexpr float kMaxThumbScale = 3.0f;
// Space above the first row and the margin the columns leave beside the block.
inline constexpr float kGridTop = 20.0f;
inline constexpr float kGridSideMargin = 40.0f;
// Labels longer than this are cut before they are measured, so a hostile label of megabytes
// costs no more than a short one.
inline constexpr std::size_t kCaptionMaxChars = 160;

// One cell's size at a thumbnail size factor (190 × 282 points at 1.0).
Vec2 cell_size(float thumb_scale);

// A size factor kept within its bounds; a non-finite request leaves `fallback`.
float clamp_thumb_scale(float requested, float fallback);

// Which cells a frame lays out. Rows are counted from the top of the scroll area's content.
struct GridLayout {
    std::uint64_t columns = 1;
    std::uint64_t rows = 0;
    Vec2 cell;
    float left = 0;            // left edge of column 0, relative to the content's left edge
    float content_height = 0;  // the space above the first row plus every row
    std::uint64_t first_row = 0;
    std::uint64_t last_row = 0;  // exclusive

    // The pages laid out this frame: [first, end).
    std::uint64_t first_page() const;
    std::uint64_t end_page(std::uint64_t page_count) const;
    // Cell of page `i`, with the content's top-left corner at `origin`.
    Rect cell_rect(Vec2 origin, PageIndex i) const;
};

// Lays the grid out for `page_count` pages in `available_width` points, for the visible content
// range [viewport_top, viewport_bottom) plus one row above and one below.
GridLayout layout_grid(std::uint64_t page_count, float available_width, float thumb_scale,
                       float viewport_top, float viewport_bottom);

// The content offset that centres page `i`'s cell in a viewport of `viewport_height` points.
float scroll_to_centre(const GridLayout& g, PageIndex i, float viewport_height);

// The page sheet inside a cell: the page's displayed size (a side below 1 point or non-finite
// counts as 1) fitted into the cell's thumbnail box, narrowed when it would reach under the
// checkbox.
Rect thumb_rect(const Rect& cell, float page_width, float page_height);

// The caption shown under a thumbnail: at most 160 characters of the label, shortened from the
// end with "…" until `measure` (the width of a text in points) fits `width`; empty when not even
// "…" fits. Characters are UTF-8 code points, never cut in the middle.
std::string fit_caption(std::string_view label, float width,
                        const std::function<float(std::string_view)>& measure);

// The insertion index for a pointer among this frame's cells (key, rectangle) in layout order:
// the nearest cell by squared distance (the earlier one on ties), before it when the pointer is
// left of its horizontal centre, after it otherwise. None without cells.
std::optional<std::uint64_t> drop_gap(std::span<const std::pair<std::uint64_t, Rect>> cells,
                                      Vec2 pointer);

// What dropping dragged pages at an insertion index asks for.
struct DropPlan {
    enum class Kind : std::uint8_t { Move, Duplicate };
    Kind kind = Kind::Move;
    std::vector<std::uint64_t> pages;  // the dragged pages, ascending
    std::uint64_t to = 0;              // Move: first moved page's new index; Duplicate: insertion
    std::vector<PageIndex> select;     // the pages the block occupies after the edit
};

// A drop of `dragged` at insertion index `gap`, copying when `copy` is held. None when a move
// would leave the order as it is (a consecutive block dropped onto itself) or nothing is dragged.
std::optional<DropPlan> plan_drop(std::span<const PageIndex> dragged, std::uint64_t gap, bool copy);

// The modifier that turns a drop into a copy: Option on macOS, Ctrl elsewhere.
bool copy_modifier(bool alt, bool ctrl, bool is_mac);

// The tab's page selection as the grid and the Pages pane change it.
struct SelectionRef {
    std::set<PageIndex>& selected;
    std::optional<PageIndex>& anchor;
    PageIndex current = 0;
    std::uint64_t page_count = 0;
};

struct ClickMods {
    bool shift = false;
    bool command = false;  // Ctrl here, ⌘ on macOS
};

// A click on page `page`: shift selects the range from the anchor (or the current page), command
// toggles the page and moves the anchor, a plain click selects the page alone. Pages past the
// end are ignored. The current page is left to the caller.
void click_page(SelectionRef s, PageIndex page, ClickMods mods, bool include_current);

// The pages a selection list names: below `page_count`, ascending, without duplicates.
std::set<PageIndex> valid_pages(std::span<const PageIndex> pages, std::uint64_t page_count);

// The pages the toolbar, keys and menu act on: the selection, or the current page alone.
std::vector<PageIndex> effective_selection(const std::set<PageIndex>& selected, PageIndex current,
                                           std::uint64_t page_count);

// What the organize keys of one frame ask for.
struct KeyInput {
    bool delete_key = false;  // Delete or Backspace
    bool escape = false;
    bool copy = false;
    bool cut = false;
    bool paste = false;
};
struct KeyOutcome {
    std::optional<std::vector<std::uint64_t>> delete_pages;
    bool clear_selection = false;
    enum class Clip : std::uint8_t { None, Copy, Cut, Paste };
    Clip clip = Clip::None;
};
// The delete request takes the selection as it was before Escape clears it; the last page is
// never deleted; Paste wins over Cut, Cut over Copy.
KeyOutcome organize_keys(const KeyInput& in, const std::set<PageIndex>& selected,
                         PageIndex current, std::uint64_t page_count);

// The thumbnail size after the grid: a zoom gesture (ignored within 0.001 of 1 and during
// auto-scroll) wins over a pending request; the result is kept within the bounds.
float settle_thumb_scale(float current, float gesture_factor, bool autoscroll,
                         std::optional<float> pending);

// The cell that keeps its place when the size changes, and its distance below the grid's top:
// the cell under the pointer when the pointer is in the grid area, else the first cell whose
// bottom lies below the top of the area.
std::optional<std::pair<PageIndex, float>> reveal_anchor(
    std::span<const std::pair<std::uint64_t, Rect>> cells, std::optional<Vec2> pointer,
    const Rect& grid_area);

// The toolbar's move buttons, from the first and last chosen pages.
struct MoveTargets {
    std::optional<std::uint64_t> earlier;
    std::optional<std::uint64_t> later;
};
MoveTargets move_targets(std::span<const PageIndex> chosen, std::uint64_t page_count);

// The size percentage the toolbar shows ("125 %" is written "125%").
std::string size_percent(float thumb_scale);

}  // namespace quorvant_ui::canvas::organize
