#pragma once
// A table: a fixed heading row over a body of equal-height rows that scrolls vertically, with
// columns that clip their cells and that the user resizes by dragging their right edges. The
// widths the user leaves are kept in memory under the table's id, so a table shown under a new
// id starts again from the columns' initial widths.

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_toolkit::table {

struct Column {
    float initial = 100;  // points; a width that is not finite counts as the minimum
    float min = 0;
    float max = std::numeric_limits<float>::infinity();
    bool resizable = true;
    bool clip = true;  // the cells' drawing stays inside the column
    // A column of exactly `width` points that cannot be resized.
    static Column exact(float width) { return {width, width, width, false, true}; }
};

struct Options {
    Id id;                     // the widths are remembered under it
    std::vector<Column> columns;
    float heading_height = 0;  // 0: no heading row
    float row_height = 20;
    bool striped = false;
    // Rows take clicks: the hovered row is highlighted and selected rows take the selection
    // colour.
    bool sense_rows = false;
    // The body grows to the height left in the region, at most this much.
    float max_body_height = std::numeric_limits<float>::infinity();
    std::string label;  // the table's accessible name
};

// One row while it is built: its cells are taken left to right, one per column.
class Row {
public:
    std::size_t index() const { return index_; }  // the body row's index; 0 for the heading
    bool is_heading() const { return heading_; }
    Rect rect() const { return rect_; }
    // Inside the body's viewport. A row outside it is still built each pass, so callers may keep
    // its cells to rectangles and accessibility nodes.
    bool visible() const { return visible_; }
    // Drawn in the selection colour (rows that sense clicks only); set it before the cells.
    void set_selected(bool selected);
    bool selected() const { return selected_; }
    // The next column's cell: `contents` gets a region laid out left to right over the cell,
    // clipped to it when the column clips. A row takes as many cells as the table has columns;
    // further calls draw nothing.
    void cell(const std::function<void(Ui&)>& contents);
    // The row's own interaction (clicks, when rows sense them), made on first call. Called after
    // the cells, it leaves presses to what they hold (fields, links, drag handles).
    const Response& response();
    // The region of the whole row, for popups and painting over it.
    Ui& ui() { return *ui_; }
    Id id() const { return id_; }

private:
    friend struct Builder;
    Row() = default;
    Ui* ui_ = nullptr;
    const std::vector<float>* widths_ = nullptr;
    const std::vector<Column>* columns_ = nullptr;
    float gap_ = 0;
    Id id_;
    Id access_id_;
    std::size_t index_ = 0;
    std::size_t next_cell_ = 0;
    float next_x_ = 0;
    Rect rect_;
    bool heading_ = false;
    bool visible_ = true;
    bool selected_ = false;
    bool sense_ = false;
    bool painted_ = false;
    bool striped_ = false;
    std::optional<Response> response_;
    void paint_background();
};

struct Output {
    // The column widths in force after this pass; none in the table's first pass under its id
    // (its sizing pass), when they are only the initial ones.
    std::optional<std::vector<float>> widths;
    Rect rect;            // what the table took in the region
    Rect body_viewport;   // the body's visible part
    float body_scroll = 0;
};

// Takes the next `size.x` points of a cell (left to right, the cell's full height) and returns
// the rectangle of `size` centred vertically in them, where the caller draws its content.
Rect allocate_centered(Ui& cell, Vec2 size);

// Shows the table at the region's cursor: the heading row filled by `heading` (when the options
// ask for one), then `rows` body rows filled by `row` in order. Every row is built each pass.
Output show(Ui& ui, const Options& options, const std::function<void(Row&)>& heading,
            std::size_t rows, const std::function<void(Row&)>& row);

}  // namespace quorvant_toolkit::table
