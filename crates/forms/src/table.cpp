/*
 * Lays out a grid of form fields inside an area and names its cells. FieldTable::cells checks the
 * input, computes column spans and row bands separately, then crosses them into cells whose names
 * come from cell_name. A refusal is a TableError, whose English template is translated first and
 * filled in by say afterwards. set_columns changes the number of columns beforehand and writes
 * name templates in the form that cell_name reads.
 */
#include "quorvant_forms/table.hpp"

#include "quorvant_forms/types.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace quorvant_forms::table {

// The placeholders stay in the text, so each kind has one fixed string that a translation can be
// looked up by.
std::string_view TableError::english() const {
    switch (kind) {
    case Kind::Rows: return "a table has 1 to {max} rows";
    case Kind::Columns: return "a table has 1 to {max} columns";
    case Kind::FirstRow: return "the first row number can be at most {max}";
    case Kind::Numbers:
        return "the area, the spacing and the column widths must be numbers, the spacing 0 or "
               "more and each width more than 0";
    case Kind::RowsTooShort:
        return "the rows are too short: make the area taller, or use fewer rows or less row "
               "spacing";
    case Kind::ColumnTooNarrow:
        return "a column is too narrow: make the area wider, give the column more of it, or use "
               "fewer columns or less column spacing";
    case Kind::NameHasPeriod: return "field names can't contain a period: {name}";
    case Kind::DuplicateName: return "two cells would both be named {name}";
    case Kind::FieldExists: return "a field named {name} already exists";
    }
    // Getting here is undefined behaviour, so a new Kind needs a case both in this switch and in
    // said.
    std::unreachable();
}

std::string TableError::said(const std::function<std::string(std::string_view)>& translate) const {
    // Translating before filling in lets a translation put {max} or {name} wherever its grammar
    // needs it.
    const std::string text = translate(english());
    switch (kind) {
    case Kind::Rows: return say(text, "max", std::to_string(kMaxRows));
    case Kind::Columns: return say(text, "max", std::to_string(kMaxColumns));
    case Kind::FirstRow: return say(text, "max", std::to_string(kMaxFirstRow));
    case Kind::NameHasPeriod:
    case Kind::DuplicateName:
    case Kind::FieldExists: return say(text, "name", quoted_name(name));
    case Kind::Numbers:
    case Kind::RowsTooShort:
    case Kind::ColumnTooNarrow: return text;
    }
    std::unreachable();
}

std::string TableError::message() const {
    return said([](std::string_view english) { return std::string(english); });
}

namespace {

bool usable_spacing(double s) { return std::isfinite(s) && s >= 0.0; }  // -0 >= 0 holds

}  // namespace

// Stops at the first failed check, so the caller gets a single reason. The counts come first
// because later steps divide by the number of rows and by the summed widths.
quorvant_core::Result<std::vector<Cell>, TableError> FieldTable::cells() const {
    using Kind = TableError::Kind;
    auto refuse = [](Kind kind) { return std::unexpected(TableError{kind, {}}); };
    if (rows < 1 || rows > kMaxRows) return refuse(Kind::Rows);
    if (columns.empty() || columns.size() > kMaxColumns) return refuse(Kind::Columns);
    if (first_row > kMaxFirstRow) return refuse(Kind::FirstRow);
    for (const double v : area)
        if (!std::isfinite(v)) return refuse(Kind::Numbers);
    if (!usable_spacing(row_spacing) || !usable_spacing(column_spacing))
        return refuse(Kind::Numbers);
    // Widths above 0 also keep total above 0, which the column edges are divided by.
    for (const auto& c : columns)
        if (!std::isfinite(c.width) || !(c.width > 0.0)) return refuse(Kind::Numbers);

    // The area may be given by either pair of opposite corners; from here on the minimum and
    // maximum are sorted out.
    const double xmin = std::fmin(area[0], area[2]), xmax = std::fmax(area[0], area[2]);
    const double ymin = std::fmin(area[1], area[3]), ymax = std::fmax(area[1], area[3]);
    const auto ncols = static_cast<double>(columns.size());
    const auto nrows = static_cast<double>(rows);
    // Gaps lie only between columns: 3 columns with a spacing of 5 in a width of 310 leave 300 to
    // share out.
    const double free_width = (xmax - xmin) - (ncols - 1.0) * column_spacing;
    const double row_height = ((ymax - ymin) - (nrows - 1.0) * row_spacing) / nrows;
    double total = 0.0;
    for (const auto& c : columns) total += c.width;
    // Finite input can still overflow when subtracted or added up, so the derived numbers are
    // checked again.
    if (!std::isfinite(free_width) || !std::isfinite(row_height) || !std::isfinite(total))
        return refuse(Kind::Numbers);
    if (row_height < kMinCell) return refuse(Kind::RowsTooShort);

    std::vector<std::pair<double, double>> spans;  // left, right of each column
    spans.reserve(columns.size());
    double before = 0.0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const double gap = static_cast<double>(k) * column_spacing;
        // Widths are shares, not lengths. With xmin 0, spacing 5, free_width 300 and widths 1, 2,
        // 1, the columns run from 0 to 75, 80 to 230 and 235 to 310. The last one takes xmax
        // itself, so rounding can't move the outer edge.
        const double left = xmin + before * free_width / total + gap;
        before += columns[k].width;
        const double right =
            k + 1 == columns.size() ? xmax : xmin + before * free_width / total + gap;
        if (right - left < kMinCell) return refuse(Kind::ColumnTooNarrow);
        spans.emplace_back(left, right);
    }
    std::vector<std::pair<double, double>> bands;  // bottom, top of each row
    bands.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const double bottom = ymin + static_cast<double>(r) * (row_height + row_spacing);
        const double top = r + 1 == rows ? ymax : bottom + row_height;
        // Checked again for each band, since the last one ends at ymax and rounding can make it
        // differ from row_height.
        if (top - bottom < kMinCell) return refuse(Kind::RowsTooShort);
        bands.emplace_back(bottom, top);
    }

    std::vector<Cell> out;
    out.reserve(rows * columns.size());
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const std::uint64_t row_number = first_row + r;
            // Counts on across columns and rows, while row_number changes once per row. With
            // first_row 5 and 3 columns, the second cell of the second row has row 6 and cell 5 +
            // 3 + 1 = 9. Column numbers start at 1 whatever first_row is.
            const std::uint64_t cell_number = first_row + r * columns.size() + k;
            out.push_back({cell_name(columns[k].name, row_number, k + 1, cell_number),
                           {spans[k].first, bands[r].first, spans[k].second, bands[r].second}});
        }
    }
    return out;
}

// Adds and removes columns only at the end, so the names and widths of the remaining ones survive.
// New columns get the mean width: existing widths 1 and 3 give 2.
void FieldTable::set_columns(std::size_t count, std::string_view base) {
    count = std::clamp<std::size_t>(count, 1, kMaxColumns);
    double sum = 0.0;
    for (const auto& c : columns) sum += c.width;
    const double mean = sum / static_cast<double>(columns.size());  // NaN without columns
    const double width = std::isfinite(mean) && mean > 0.0 ? mean : 1.0;
    if (columns.size() > count) columns.resize(count);
    for (std::size_t i = columns.size(); i < count; ++i) {
        // The base "item" gives item_N for the first column and item_c2_N for the second;
        // cell_name later replaces the closing N with the row number.
        std::string name(base);
        if (i > 0) name += "_c" + std::to_string(i + 1);
        name += "_N";
        columns.push_back({std::move(name), width});
    }
}

// Works in one pass over text and never rescans an inserted value, so braces in a field name are
// left alone. A placeholder with another key is copied with its braces.
std::string say(std::string_view text, std::string_view key, std::string_view value) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const std::string_view inner = text.substr(open + 1, close - open - 1);
        if (inner == key) out.append(value);
        else out.append(text.substr(open, close - open + 1));
        at = close + 1;
    }
    out.append(text.substr(at));
    return out;
}

namespace {

// The template without Unicode white space at either end.
std::string_view trimmed(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(s.size(), INT32_MAX));
    std::size_t first = s.size(), last = 0;  // the kept bytes: [first, last)
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, n, c);
        // A malformed byte sequence gives a negative c and counts as text, so it is kept.
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        first = std::min(first, static_cast<std::size_t>(start));
        last = static_cast<std::size_t>(i);
    }
    if (first >= last) return {};
    return s.substr(first, last - first);
}

enum class Group : std::uint8_t { Column, Row, Sequence };

std::optional<Group> group_of(std::string_view inner) {
    const auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(inner.data(), static_cast<std::int32_t>(inner.size())));
    // Case is ignored, so COL and Row match, but spaces inside the brackets are not trimmed: "{
    // row }" is no group.
    auto is = [&](const char* word) {
        return text.caseCompare(icu::UnicodeString(word, -1, icu::UnicodeString::kInvariant),
                                U_FOLD_CASE_DEFAULT) == 0;
    };
    if (is("c") || is("col")) return Group::Column;
    if (is("n") || is("r") || is("row")) return Group::Row;
    if (is("seq")) return Group::Sequence;
    return std::nullopt;
}

bool separator(char c) { return c == '-' || c == '/' || c == ':' || c == '_'; }

}  // namespace

// Explicit placeholders are tried first, then an N standing alone, and if neither placed a number
// the row is appended. For row 4, qty_N gives qty_4 and qty gives qty4; for column 2, qty[col]
// gives qty[2]4.
std::string cell_name(std::string_view name_template, std::uint64_t row, std::uint64_t column,
                      std::uint64_t cell) {
    const std::string_view t = trimmed(name_template);
    const std::string r = std::to_string(row);
    std::string out;
    bool row_placed = false;
    std::size_t i = 0;
    while (i < t.size()) {
        const char ch = t[i];
        if (ch == '#') {
            out += r;
            row_placed = true;
            ++i;
            continue;
        }
        if (ch == '[' || ch == '{') {
            const char closing = ch == '[' ? ']' : '}';
            const std::size_t end = t.find(closing, i + 1);
            const auto group =
                end == std::string_view::npos ? std::nullopt : group_of(t.substr(i + 1, end - i - 1));
            // Without a known group only the opening bracket is copied, so one nested further in
            // can still match: {a[row]} gives {a[4]} for row 4.
            if (group) {
                std::string number;
                switch (*group) {
                case Group::Column: number = std::to_string(column); break;
                case Group::Row: number = r; break;
                case Group::Sequence: number = std::to_string(cell); break;
                }
                // A column number repeats in each row, so it doesn't count as placing the row; a
                // sequence number does.
                row_placed = row_placed || *group != Group::Column;
                if (ch == '[') out += '[' + number + ']';
                else out += number;
                i = end + 1;
                continue;
            }
        }
        out += ch;
        ++i;
    }
    if (row_placed) return out;
    // The loop below wants a separator before the N, so a template that is nothing but N is
    // handled here.
    if (out == "N" || out == "n") return r;
    std::string placed;
    bool any = false;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const char c = out[k];
        // For row 4, item_N/No becomes item_4/No: the second N is followed by a letter and so
        // belongs to a word.
        const bool alone = (c == 'N' || c == 'n') && k > 0 && separator(out[k - 1]) &&
                           (k + 1 == out.size() || separator(out[k + 1]));
        if (alone) {
            placed += r;
            any = true;
        } else {
            placed += c;
        }
    }
    return any ? placed : out + r;
}

}  // namespace quorvant_forms::table
