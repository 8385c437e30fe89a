#include "quorvant_forms/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace table_test {

namespace {

using quorvant_forms::table::Cell;
using quorvant_forms::table::FieldTable;
using quorvant_forms::table::TableColumn;
using quorvant_forms::table::TableError;
using Kind = TableError::Kind;

// Two columns over (0, 0)–(100, 40), two rows, numbered from 1.
FieldTable two_by_two() {
    FieldTable t;
    t.columns = {{"A_N", 1.0}, {"B_N", 1.0}};
    t.area = {100, 40, 0, 0};  // corners in any order
    t.rows = 2;
    return t;
}

TEST(FieldTableCells, RefusalsComeInTheirOrder) {
    struct Row {
        const char* what;
        void (*change)(FieldTable&);
        std::optional<Kind> error;  // none: laid out
    };
    const Row rows[] = {
        {"plain", [](FieldTable&) {}, std::nullopt},
        {"no rows", [](FieldTable& t) { t.rows = 0; }, Kind::Rows},
        {"101 rows", [](FieldTable& t) { t.rows = 101; }, Kind::Rows},
        // The count is checked before everything else that is wrong as well.
        {"no rows and no numbers",
         [](FieldTable& t) {
             t.rows = 0;
             t.columns.clear();
             t.first_row = 1'000'000;
             t.area[0] = std::numeric_limits<double>::quiet_NaN();
         },
         Kind::Rows},
        {"one row", [](FieldTable& t) { t.rows = 1; }, std::nullopt},
        {"100 rows in a tall area",
         [](FieldTable& t) {
             t.rows = 100;
             t.area = {0, 0, 100, 400};
         },
         std::nullopt},
        {"no columns", [](FieldTable& t) { t.columns.clear(); }, Kind::Columns},
        {"51 columns",
         [](FieldTable& t) { t.columns.assign(51, TableColumn{"c", 1.0}); },
         Kind::Columns},
        {"first row 99999", [](FieldTable& t) { t.first_row = 99'999; }, std::nullopt},
        {"first row 100000", [](FieldTable& t) { t.first_row = 100'000; }, Kind::FirstRow},
        {"area not a number", [](FieldTable& t) { t.area[2] = std::numeric_limits<double>::quiet_NaN(); },
         Kind::Numbers},
        {"row spacing -0", [](FieldTable& t) { t.row_spacing = -0.0; }, std::nullopt},
        {"row spacing -0.5", [](FieldTable& t) { t.row_spacing = -0.5; }, Kind::Numbers},
        {"column spacing infinite",
         [](FieldTable& t) { t.column_spacing = std::numeric_limits<double>::infinity(); },
         Kind::Numbers},
        {"width 0", [](FieldTable& t) { t.columns[1].width = 0.0; }, Kind::Numbers},
        {"width NaN",
         [](FieldTable& t) { t.columns[1].width = std::numeric_limits<double>::quiet_NaN(); },
         Kind::Numbers},
        // Finite parts whose sums are not.
        {"widths overflow",
         [](FieldTable& t) { t.columns = {{"a", 1e308}, {"b", 1e308}}; },
         Kind::Numbers},
        {"area overflows",
         [](FieldTable& t) { t.area = {-1e308, 0, 1e308, 40}; },
         Kind::Numbers},
        // Rows of exactly 4 pass, 3.99 do not.
        {"rows 4 high", [](FieldTable& t) { t.area[1] = 8; }, std::nullopt},
        {"rows 3.99 high", [](FieldTable& t) { t.area[1] = 7.98; }, Kind::RowsTooShort},
        {"row spacing eats the height",
         [](FieldTable& t) { t.row_spacing = 33; },
         Kind::RowsTooShort},
        {"one narrow column",
         [](FieldTable& t) { t.columns = {{"a", 1.0}, {"b", 30.0}}; },
         Kind::ColumnTooNarrow},
        {"column spacing eats the width",
         [](FieldTable& t) { t.column_spacing = 93; },
         Kind::ColumnTooNarrow},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FieldTable t = two_by_two();
        row.change(t);
        const auto cells = t.cells();
        if (row.error) {
            ASSERT_FALSE(cells);
            EXPECT_EQ(cells.error().kind, *row.error);
        } else {
            ASSERT_TRUE(cells) << cells.error().message();
            EXPECT_EQ(cells->size(), t.rows * t.columns.size());
        }
    }
}

TEST(FieldTableCells, GridSpansTheAreaExactly) {
    // An area 100 wide with columns of widths 1 and 3 and column spacing 4: 96 units shared,
    // 24 and 72.
    FieldTable t;
    t.columns = {{"Name_N", 1.0}, {"Sum{c}", 3.0}};
    t.area = {10, 20, 110, 50};
    t.rows = 3;
    t.row_spacing = 0.5;
    t.column_spacing = 4;
    t.first_row = 7;
    const auto cells = t.cells();
    ASSERT_TRUE(cells) << cells.error().message();
    ASSERT_EQ(cells->size(), 6u);
    const double h = (30 - 2 * 0.5) / 3;
    // Row by row from the smaller y, left to right.
    const std::vector<Cell> expected = {
        {"Name_7", {10, 20, 34, 20 + h}},
        {"Sum27", {38, 20, 110, 20 + h}},
        {"Name_8", {10, 20 + h + 0.5, 34, 20 + 2 * h + 0.5}},
        {"Sum28", {38, 20 + h + 0.5, 110, 20 + 2 * h + 0.5}},
        {"Name_9", {10, 20 + 2 * (h + 0.5), 34, 50}},
        {"Sum29", {38, 20 + 2 * (h + 0.5), 110, 50}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*cells)[i].name, expected[i].name);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR((*cells)[i].rect[k], expected[i].rect[k], 1e-9);
    }
    // The last column and the last row end exactly at the area's edges, whatever rounding.
    t.columns = {{"a", 0.1}, {"b", 0.2}, {"c", 0.3}};
    t.area = {0, 0, 100.3, 33.3};
    t.column_spacing = 0.7;
    t.row_spacing = 0.1;
    const auto odd = t.cells();
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->back().rect[2], 100.3);
    EXPECT_EQ(odd->back().rect[3], 33.3);
    // The cell numbers run on across rows: row 7 starts at 7, row 8 at 7 + 3.
    t.columns = {{"c[seq]", 1}, {"c[seq]", 1}, {"c[seq]", 1}};
    const auto seq = t.cells();
    ASSERT_TRUE(seq);
    EXPECT_EQ((*seq)[0].name, "c[7]");
    EXPECT_EQ((*seq)[2].name, "c[9]");
    EXPECT_EQ((*seq)[3].name, "c[10]");
}

TEST(FieldTableNames, TemplatesForRowSevenColumnTwoCellThirteen) {
    const std::pair<const char*, const char*> rows[] = {
        {"Item_N", "Item_7"},
        {"Item", "Item7"},
        {"N", "7"},
        {"n", "7"},
        {"Name_N", "Name_7"},
        {"RowN", "RowN7"},
        {"#-{c}", "7-2"},
        {"Cell[seq]", "Cell[13]"},
        {"x{col}", "x27"},
        {"x{q}", "x{q}7"},
        {"N_x", "N_x7"},  // a first character is never the row
        {"  A_n  ", "A_7"},
        {"\u3000A_n\u00a0", "A_7"},  // Unicode white space trimmed as well
        {"a-N/N:n_N", "a-7/7:7_7"},
        {"a_Nb", "a_Nb7"},
        {"[ROW]{Col}", "[7]2"},   // case ignored; a row group places the row
        {"{SEQ}", "13"},
        {"a[c", "a[c7"},          // no closing character
        {"a{c]", "a{c]7"},        // "{" closes only with "}"
        {"{c}{c}", "227"},        // a column group does not place the row
        {"A#B#", "A7B7"},
        {"Über_N", "Über_7"},
    };
    for (const auto& [tmpl, name] : rows) {
        SCOPED_TRACE(tmpl);
        EXPECT_EQ(quorvant_forms::table::cell_name(tmpl, 7, 2, 13), name);
    }
}

TEST(FieldTableColumns, ResizedWithTheMeanWidth) {
    FieldTable t;
    t.set_columns(3, "Row");
    ASSERT_EQ(t.columns.size(), 3u);
    EXPECT_EQ(t.columns[0], (TableColumn{"Row_N", 1.0}));
    EXPECT_EQ(t.columns[1], (TableColumn{"Row_c2_N", 1.0}));
    EXPECT_EQ(t.columns[2], (TableColumn{"Row_c3_N", 1.0}));
    t.rows = 1;
    t.first_row = 5;
    t.area = {0, 0, 300, 20};
    const auto cells = t.cells();
    ASSERT_TRUE(cells);
    EXPECT_EQ((*cells)[0].name, "Row_5");
    EXPECT_EQ((*cells)[1].name, "Row_c2_5");
    EXPECT_EQ((*cells)[2].name, "Row_c3_5");

    // Growing from widths 1 and 2 adds columns of width 1.5; existing ones stay.
    t.columns = {{"a", 1.0}, {"b", 2.0}};
    t.set_columns(4, "T");
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[1], (TableColumn{"b", 2.0}));
    EXPECT_EQ(t.columns[2], (TableColumn{"T_c3_N", 1.5}));
    EXPECT_EQ(t.columns[3], (TableColumn{"T_c4_N", 1.5}));
    // Held to 1..50.
    t.set_columns(0, "T");
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_EQ(t.columns[0].name, "a");
    t.set_columns(80, "T");
    EXPECT_EQ(t.columns.size(), 50u);
    // A mean that is no number above 0 gives 1.
    t.columns = {{"z", -3.0}};
    t.set_columns(2, "Z");
    EXPECT_EQ(t.columns[1].width, 1.0);
}

TEST(FieldTableRefusals, SaidThroughTheTranslation) {
    const auto identity = [](std::string_view s) { return std::string(s); };
    EXPECT_EQ((TableError{Kind::Rows, {}}).said(identity), "a table has 1 to 100 rows");
    EXPECT_EQ((TableError{Kind::Columns, {}}).said(identity), "a table has 1 to 50 columns");
    EXPECT_EQ((TableError{Kind::FirstRow, {}}).said(identity),
              "the first row number can be at most 99999");
    EXPECT_EQ((TableError{Kind::NameHasPeriod, "a.b"}).said(identity),
              "field names can't contain a period: \"a.b\"");
    EXPECT_EQ((TableError{Kind::FieldExists, "t"}).message(), "a field named \"t\" already exists");
    // The name in its quoted form, an inner double quote behind a backslash.
    EXPECT_EQ((TableError{Kind::DuplicateName, "say \"hi\""}).said(identity),
              "two cells would both be named \"say \\\"hi\\\"\"");
    // Translated first, then filled: the translation moves the placeholder.
    const auto german = [](std::string_view s) -> std::string {
        if (s == "a table has 1 to {max} rows") return "höchstens {max} Zeilen";
        if (s == "two cells would both be named {name}") return "{name} doppelt";
        return std::string(s);
    };
    EXPECT_EQ((TableError{Kind::Rows, {}}).said(german), "höchstens 100 Zeilen");
    EXPECT_EQ((TableError{Kind::DuplicateName, "x"}).said(german), "\"x\" doppelt");
    // A name holding "{max}" is not filled again.
    EXPECT_EQ((TableError{Kind::FieldExists, "{max}"}).message(),
              "a field named \"{max}\" already exists");
}

TEST(FieldTableRefusals, SayFillsOnlyWholeGroups) {
    using quorvant_forms::table::say;
    EXPECT_EQ(say("{max} and {max}", "max", "5"), "5 and 5");
    EXPECT_EQ(say("{other} {max}", "max", "5"), "{other} 5");
    EXPECT_EQ(say("{a{max}", "max", "5"), "{a{max}");  // the group runs to the first "}"
    EXPECT_EQ(say("open {max", "max", "5"), "open {max");
    EXPECT_EQ(say("}{max}{", "max", "5"), "}5{");
}

}  // namespace

}  // namespace table_test
