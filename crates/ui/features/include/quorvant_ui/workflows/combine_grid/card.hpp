#pragma once
// One card of the Combine grid (a whole staged file or one page of an expanded file) and the
// page preview's contents. A card draws its page on a sheet with its name, count, status and
// warning marks, asks the thumbnail cache for the image at the size it shows, and turns a click,
// a drag start, a hover-toolbar button or a context-menu item into one row action.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit

namespace quorvant_ui::theme {
struct Tokens;
} // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::combine_grid::thumbs {
class Thumbs;
} // namespace quorvant_ui::workflows::combine_grid::thumbs

namespace quorvant_ui::workflows::combine_grid::card {

namespace files = combine_ui::files;

// What replaces the thumbnail when something keeps it from showing.
struct Status {
    std::string_view icon;
    quorvant_toolkit::Color colour;
    std::string message;
};

// One entry of the hover toolbar and the context menu.
struct Entry {
    std::string label;
    std::string_view icon;
    files::RowAction action;
};

struct Card {
    bool page_card = false;
    std::size_t pos = 0;  // page cards: place among the pages the file takes
    std::size_t page = 0; // page cards: 0-based page of the file
    std::size_t of = 0;   // page cards: pages the file takes
    files::RangeResult checked = std::pair<std::uint64_t, std::uint64_t>{0, 0};
    std::size_t file = 0; // index in the staged list
    quorvant_toolkit::Rect rect;
    std::uint64_t revision = 0;
    quorvant_toolkit::Vec2 thumb_box;
    float pixels_per_point = 1;
    bool selected = false;
    bool duplicate = false;

    // Draws the card for this frame in `ui` (the grid's region); the action it produced.
    static std::optional<files::RowAction> show(const Card& card, quorvant_toolkit::Ui& ui,
                                                const theme::Tokens& tokens,
                                                const files::CombineFile& file,
                                                thumbs::Thumbs& thumbs);
};

// The card's widget id under the grid's id.
quorvant_toolkit::Id card_id(quorvant_toolkit::Id grid, const Card& card, std::uint64_t file_id);

// The page a card shows: its page, or for a file card the first page its range takes.
std::optional<std::size_t> shown_page(const Card& card);
// The pages taken: the checked count, or the page count when the range has an error.
std::uint64_t taken_count(const Card& card, const files::CombineFile& file);
// The status, cache aside: lock, restriction, problem, range error, no usable page size.
std::optional<Status> status_before_image(const Card& card, const files::CombineFile& file);
// The page size in points and whether it is usable (612 × 792 stands in when it is not) for the
// page `page` in a box of `box` points.
std::pair<quorvant_toolkit::Vec2, bool> page_size(const files::CombineFile& file,
                                                  std::optional<std::size_t> page,
                                                  quorvant_toolkit::Vec2 box);
// The page fitted into the box: the box's size itself when the fit is not a number.
quorvant_toolkit::Vec2 fitted(quorvant_toolkit::Vec2 page, quorvant_toolkit::Vec2 box);
// Pixel size for an image of `page` points at `scale` pixels per point: each side at least 1,
// rounded up to a whole pixel, then to a multiple of 16.
std::pair<std::uint32_t, std::uint32_t> pixel_size(quorvant_toolkit::Vec2 page, float scale);
// The hover toolbar's entries, left to right; the context menu lists them the other way round.
std::vector<Entry> menu(const Card& card, const files::CombineFile& file, bool has_status);
// Whether a file card shows its warnings' badge: with warnings or a duplicate, and no status
// but "No preview".
bool warning_badge(const Card& card, const files::CombineFile& file,
                   const std::optional<Status>& status);
// "Page {p} of {n}" or the file's "{n} pages".
std::string pages_text(const Card& card, const files::CombineFile& file);

// ---- the page preview ----

struct PreviewIn {
    float width = 320;
    float page_height = 200;
    const files::CombineFile* file = nullptr;
    std::size_t position = 0;
    std::size_t count = 0;
    std::size_t page = 0;
    float pixels_per_point = 1;
    std::uint32_t largest_side = 2048;
};
struct PreviewOut {
    int step = 0; // −1, 0 or +1; the driver's keys may set it before
    bool close = false;
};
// The page rectangle's size in an area and whether the page can be previewed.
std::pair<quorvant_toolkit::Vec2, bool>
preview_page_size(const files::CombineFile& file, std::size_t page, quorvant_toolkit::Vec2 area);
// Pixels per point for the preview image of `page` points shown at `shown` points.
float preview_scale(quorvant_toolkit::Vec2 page, quorvant_toolkit::Vec2 shown,
                    float pixels_per_point, std::uint32_t largest_side);
// The contents of the preview's modal: header, the page large, and the two step buttons.
void preview(quorvant_toolkit::Ui& ui, const PreviewIn& in, PreviewOut& out,
             thumbs::Thumbs& thumbs);

} // namespace quorvant_ui::workflows::combine_grid::card
