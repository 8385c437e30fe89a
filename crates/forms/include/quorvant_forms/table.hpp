#pragma once
// A table of text fields laid over a rectangle: rows of equal height, columns of relative
// widths, spacing between them, and a name for every cell from a per-column template and the
// row number. Pure computation; nothing here touches a document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_forms::table {

inline constexpr std::size_t kMaxRows = 100;
inline constexpr std::size_t kMaxColumns = 50;
inline constexpr std::size_t kMaxFirstRow = 99'999;
// The least height of a row and width of a column, in the units of the area.
inline constexpr double kMinCell = 4.0;

// Why a table cannot become fields. The first six come from `FieldTable::cells`, the last
// three (each holding the cell name) from the edit that adds the fields.
struct TableError {
    enum class Kind : std::uint8_t {
        Rows, Columns, FirstRow, Numbers, RowsTooShort, ColumnTooNarrow, NameHasPeriod,
        DuplicateName, FieldExists,
    };
    Kind kind = Kind::Numbers;
    std::string name;  // NameHasPeriod, DuplicateName, FieldExists

    // The English text with its "{max}" or "{name}" placeholder.
    std::string_view english() const;
    // The refusal as shown: `translate` maps the English text to the text to show, whose
    // placeholder is then filled (the name in its quoted form).
    std::string said(const std::function<std::string(std::string_view)>& translate) const;
    // `said` without translation.
    std::string message() const;
    friend bool operator==(const TableError&, const TableError&) = default;
};

struct TableColumn {
    std::string name;    // the template of the column's cell names
    double width = 1.0;  // the column's share of the width, relative to the others; above 0
    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// One cell: its field name and rectangle (left, bottom, right, top: the smaller y first, which
// in a view whose y runs down is the top edge).
struct Cell {
    std::string name;
    std::array<double, 4> rect{};
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct FieldTable {
    std::vector<TableColumn> columns;  // left to right
    std::array<double, 4> area{};      // two opposite corners x1, y1, x2, y2, in any order
    std::size_t rows = 4;              // 1 to kMaxRows
    double row_spacing = 0.0;          // 0 or more
    double column_spacing = 0.0;       // 0 or more
    std::size_t first_row = 1;         // the number of the row at the smaller y

    // Every cell, row by row from the smaller y, left to right within a row; or the first
    // check that fails: the counts, then the numbers, then the row height and column widths.
    quorvant_core::Result<std::vector<Cell>, TableError> cells() const;

    // The column list resized to `count` (held to 1..kMaxColumns): extra columns dropped from
    // the end, new ones appended with the mean width of the columns there were (1 when that is
    // not a number above 0) and the templates base + "_N", base + "_c2_N", … by position.
    void set_columns(std::size_t count, std::string_view base);

    friend bool operator==(const FieldTable&, const FieldTable&) = default;
};

// `text` with every "{key}" group replaced by `value`; other groups, and a "{" without a
// closing "}", are copied unchanged.
std::string say(std::string_view text, std::string_view key, std::string_view value);

// A cell's name from its column's template (trimmed of white space): "#" is the row number;
// "[c]"/"{c}" ("col") the column number, "[n]"/"{n}" ("r", "row") the row number, "[seq]"/
// "{seq}" the cell number, case ignored, kept in brackets after "[" and bare after "{". When
// the row number was not placed that way, a name that is just "N" becomes it, else every "N"
// standing alone after a separator (- / : _) does, else it is appended.
std::string cell_name(std::string_view name_template, std::uint64_t row, std::uint64_t column,
                      std::uint64_t cell);

}  // namespace quorvant_forms::table
