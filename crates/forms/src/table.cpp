#include "quorvant_forms/table.hpp"

#include <utility>

namespace quorvant_forms::table {

std::string TableError::message() const {
    const std::string m = std::to_string(max);
    switch (kind) {
    case Kind::Rows: return "a table has 1 to " + m + " rows";
    case Kind::Columns: return "a table has 1 to " + m + " columns";
    case Kind::FirstRow: return "the first row number can be at most " + m;
    case Kind::Numbers:
        return "the area, the spacing and the column widths must be numbers, the spacing 0 or "
               "more and each width more than 0";
    case Kind::RowsTooShort:
        return "the rows are too short: make the area taller, or use fewer rows or less row "
               "spacing";
    case Kind::ColumnTooNarrow:
        return "a column is too narrow: make the area wider, give the column more of it, or use "
               "fewer columns or less column spacing";
    case Kind::Period: return "field names can't contain a period: " + name;
    case Kind::Duplicate: return "two cells would both be named " + name;
    case Kind::Exists: return "a field named " + name + " already exists";
    }
    std::unreachable();
}

}  // namespace quorvant_forms::table
