#pragma once
// Where every selected page lands on which output sheet: one page per sheet at a scale, n-up
// grids, folded booklets, posters tiled over many sheets and labels turned upright. Pure
// geometry over page sizes and settings; the print PDF and the preview are both drawn from it.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_print/error.hpp"
#include "quorvant_print/settings.hpp"

namespace quorvant_print::sheets {

// x0, y0, x1, y1: a rectangle, or a segment from (x0, y0) to (x1, y1).
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
using Segment = Rect;

// x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// One page drawn on a sheet: the part `clip` of its display space, mapped by `matrix`.
struct Placement {
    Rect clip;
    Matrix matrix;
    std::uint64_t page = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// One output sheet. Without placements it is a blank side (booklets).
struct Sheet {
    std::vector<Placement> placements;  // in drawing order
    std::vector<Rect> borders;          // frames stroked around placed pages
    std::vector<Segment> lines;         // cut marks
    double width = 0;
    double height = 0;
};

// One page's display size: width and height of what is visible after /Rotate and UserUnit.
using PageSize = std::pair<double, double>;

// The sheets, in print order, of the settings' pages on a document whose page i has size
// sizes[i]; pages past the list are left out. NoPages when none is left; Impose errors for a
// paper, scale, grid, page or poster that cannot be laid out. Nothing partial is returned.
quorvant_core::Result<std::vector<Sheet>, PrintError> layout(std::span<const PageSize> sizes,
                                                             const settings::Settings& settings);

// The first row of the paper table within half a point of the size in either orientation.
std::optional<std::size_t> matching_paper(double width, double height);

// Whether more text runs upwards than downwards on page `page` as displayed (after /Rotate and
// UserUnit). False past the last page and for a page without countable text. Bounded by a
// fresh decode allowance; unreadable parts just stop counting.
bool text_reads_up(const quorvant_cos::document::Document& doc, std::uint64_t page);

// Walks one content stream drawn with `initial` as its matrix and adds to `score` one for each
// text-showing operator whose baseline climbs the page, minus one for each that descends. Forms
// are followed from `depth` 0 to 3 while `budget` allows.
void text_direction(const quorvant_cos::document::Document& doc,
                    std::span<const std::uint8_t> content, const quorvant_cos::Dict& resources,
                    const quorvant_content::Matrix& initial, unsigned depth, std::int64_t& score,
                    quorvant_cos::budget::DecodeBudget& budget);

}  // namespace quorvant_print::sheets
