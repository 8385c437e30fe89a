#pragma once
// A table of text fields as the form library lays it out: named cells in the page view, or the
// reason the table's settings cannot be laid out.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_forms::table {

// Why a table cannot become fields. `max` fills {max}, `name` fills {name}.
struct TableError {
    enum class Kind : std::uint8_t {
        Rows, Columns, FirstRow, Numbers, RowsTooShort, ColumnTooNarrow, Period, Duplicate,
        Exists,
    };
    Kind kind = Kind::Numbers;
    std::uint64_t max = 0;
    std::string name;

    std::string message() const;
    friend bool operator==(const TableError&, const TableError&) = default;
};

// One cell: the field name and its rectangle in page-view coordinates (x0, y0 top left,
// x1, y1 bottom right; y down).
struct Cell {
    std::string name;
    std::array<float, 4> rect{};
};

// A laid-out table. The form library's table settings implement it; tests give fakes.
class FieldTable {
public:
    virtual ~FieldTable() = default;
    // The cells in row order, or the refusal of the settings.
    virtual quorvant_core::Result<std::vector<Cell>, TableError> cells() const = 0;
};

}  // namespace quorvant_forms::table
