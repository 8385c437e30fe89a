// Typed signatures, page-image boxes in user space, and tables of text fields.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/page_tools.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace page_tools_test {

namespace {

using namespace quorvant_engine;
using quorvant_forms::table::FieldTable;
using quorvant_forms::table::TableError;

TEST(TypedSignature, JaneDoeSitsRightOfThePointAtEveryTurn) {
    const fill_sign::Point at{100, 200};
    const double h = 30;
    for (int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        const auto rotation = static_cast<std::uint16_t>(turn);
        auto shape = fill_sign::typed_signature_shape(at, "Jane Doe", rotation, h);
        ASSERT_TRUE(shape);
        const auto [x0, y0, x1, y1] = shape->rect;
        const bool turned = rotation == 90 || rotation == 270;
        const double along = turned ? y1 - y0 : x1 - x0;
        const double across = turned ? x1 - x0 : y1 - y0;
        EXPECT_NEAR(across, h, 1e-9);
        EXPECT_GT(along, 2 * h);  // a name is wider than tall
        // "Right of the point" as displayed, centred across it.
        switch (rotation) {
        case 0:
            EXPECT_DOUBLE_EQ(x0, at.first);
            EXPECT_NEAR((y0 + y1) / 2, at.second, 1e-9);
            break;
        case 90:
            EXPECT_DOUBLE_EQ(y0, at.second);
            EXPECT_NEAR((x0 + x1) / 2, at.first, 1e-9);
            break;
        case 180:
            EXPECT_DOUBLE_EQ(x1, at.first);
            EXPECT_NEAR((y0 + y1) / 2, at.second, 1e-9);
            break;
        default:
            EXPECT_DOUBLE_EQ(y1, at.second);
            EXPECT_NEAR((x0 + x1) / 2, at.first, 1e-9);
        }
        ASSERT_FALSE(shape->strokes.empty());
        for (const auto& stroke : shape->strokes) {
            EXPECT_EQ(stroke.front(), stroke.back());  // closed outlines stay closed
            for (const auto& [x, y] : stroke) {
                EXPECT_GE(x, x0 - 1e-9);
                EXPECT_LE(x, x1 + 1e-9);
                EXPECT_GE(y, y0 - 1e-9);
                EXPECT_LE(y, y1 + 1e-9);
            }
        }
    }
    // Upright on the displayed page: with no turn, the "J" (the first stroke) lies at the
    // start; turned by 180, at the far end in user space.
    auto upright = fill_sign::typed_signature_shape(at, "Jane Doe", 0, h);
    auto turned = fill_sign::typed_signature_shape(at, "Jane Doe", 180, h);
    double first_x0 = upright->strokes.front().front().first - at.first;
    double first_x180 = at.first - turned->strokes.front().front().first;
    EXPECT_NEAR(first_x0, first_x180, 1e-9);
}

TEST(TypedSignature, NothingToDraw) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(fill_sign::typed_signature_shape({0, 0}, "", 0, 20));
    EXPECT_FALSE(fill_sign::typed_signature_shape({0, 0}, "   ", 0, 20));
    EXPECT_FALSE(fill_sign::typed_signature_shape({nan, 0}, "Jane", 0, 20));
    EXPECT_FALSE(fill_sign::typed_signature_shape({0, 0}, "Jane", 0, INFINITY));
}

TEST(FrameUserBox, TurnsAndDegenerateImages) {
    using scan_fields::Frame;
    // A 200 × 100 page on a 400 × 200 image at (10, 20).
    Frame frame{{10, 20}, {410, 220}, {200, 100}, 0};
    // The image's top-left quarter is the page's top-left quarter.
    std::array<scan_fields::PointF, 4> quad{{{10, 20}, {210, 20}, {10, 120}, {210, 120}}};
    auto box = frame.user_box(quad);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (scan_fields::BoxF{0, 50, 100, 100}));
    struct Row {
        std::uint16_t rotation;
        scan_fields::BoxF box;
    };
    // The same image quarter, with the page turned on the image.
    const Row rows[] = {
        {90, {100, 50, 200, 100}},
        {180, {100, 0, 200, 50}},
        {270, {0, 0, 100, 50}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rotation);
        frame.rotation = row.rotation;
        EXPECT_EQ(*frame.user_box(quad), row.box);
    }
    // An image rectangle of zero width divides by 0.001, not 0.
    Frame flat{{10, 20}, {10, 220}, {200, 100}, 0};
    auto finite = flat.user_box({{{10, 20}, {10.001f, 20}, {10, 120}, {10.001f, 120}}});
    ASSERT_TRUE(finite);
    EXPECT_TRUE(std::isfinite((*finite)[2]));
    // A NaN beside numbers is ignored; only NaN is none.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    frame.rotation = 0;
    EXPECT_TRUE(frame.user_box({{{nan, 20}, {210, 20}, {10, 120}, {210, 120}}}));
    EXPECT_FALSE(frame.user_box({{{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}}}));
}

quorvant_forms::Field field(std::string name) {
    quorvant_forms::Field f;
    f.name = std::move(name);
    return f;
}

// One row of columns with these templates over `area` (page-view units, y down).
FieldTable table(std::vector<std::string> templates, std::array<double, 4> area,
                 std::size_t rows = 1) {
    FieldTable t;
    for (auto& name : templates) t.columns.push_back({std::move(name), 1.0});
    t.area = area;
    t.rows = rows;
    return t;
}

// The page box (0, 0)–(612, 792) laid out in a view of the same size.
const scan_fields::Frame kPage{{0, 0}, {612, 792}, {612, 792}, 0};

TEST(FieldTable, NamesAreCheckedBeforeAnythingIsBuilt) {
    const std::vector<quorvant_forms::Field> fields{field("form1.name"), field("total1")};
    struct Row {
        std::vector<std::string> templates;
        std::string error;  // empty: accepted
    };
    const Row rows[] = {
        {{"name#", "Row#"}, ""},
        {{"form#"}, "a field named \"form1\" already exists"},  // a prefix of a field's name
        {{"total#"}, "a field named \"total1\" already exists"},
        {{"Row#", "Row#"}, "two cells would both be named \"Row1\""},
        {{"a.b"}, "field names can't contain a period: \"a.b1\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.templates.front());
        auto made = field_table::edit(table(row.templates, {100, 100, 300, 120}), 2, kPage, fields);
        if (row.error.empty()) {
            ASSERT_TRUE(made) << made.error().message();
            EXPECT_EQ(made->label().text, "Add text field table");
            const auto& batch = std::get<edit::Batch>(made->value);
            ASSERT_EQ(batch.edits.size(), row.templates.size());
            const auto& add = std::get<edit::AddField>(batch.edits[0].value);
            EXPECT_EQ(add.name, "name1");
            EXPECT_EQ(add.page, 2u);
            EXPECT_EQ(add.field, quorvant_forms::NewField(quorvant_forms::NewField::Text{}));
            // y runs down in the view and up on the page.
            EXPECT_EQ(add.rect, (edit::Rect{100, 672, 200, 692}));
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().message(), row.error);
        }
    }
    // The table's own refusal comes first, before the names clash.
    auto zero = table({"Row#", "Row#"}, {100, 100, 300, 120}, 0);
    auto refused = field_table::edit(zero, 0, kPage, fields);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "a table has 1 to 100 rows");
}

TEST(FieldTable, ShortRowsAndNarrowColumnsFollowTheTurn) {
    // The page box (0, 0)–(306, 396) laid out in a view twice its size: cells 6 view units
    // high are 3 units high on the page.
    const scan_fields::Frame half{{0, 0}, {306, 396}, {612, 792}, 0};
    const auto low = table({"a"}, {100, 100, 150, 106});
    ASSERT_TRUE(low.cells()) << "the table itself lays the cell out";
    EXPECT_EQ(field_table::edit(low, 0, half, {}).error().kind, TableError::Kind::RowsTooShort);
    EXPECT_TRUE(field_table::edit(low, 0, kPage, {}));
    // In a view turned by 90 the same cell is judged by its user-space width, 3.
    const scan_fields::Frame turned{{0, 0}, {306, 396}, {792, 612}, 90};
    EXPECT_EQ(field_table::edit(low, 0, turned, {}).error().kind, TableError::Kind::RowsTooShort);
    // Tall but narrow.
    const auto narrow = table({"a"}, {100, 100, 106, 150});
    EXPECT_EQ(field_table::edit(narrow, 0, half, {}).error().kind,
              TableError::Kind::ColumnTooNarrow);
    EXPECT_EQ(field_table::edit(narrow, 0, turned, {}).error().kind,
              TableError::Kind::ColumnTooNarrow);
    // A placement that is not finite gives cells that are not.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const scan_fields::Frame broken{{0, 0}, {nan, nan}, {612, 792}, 0};
    EXPECT_EQ(field_table::edit(low, 0, broken, {}).error().message(),
              "the area, the spacing and the column widths must be numbers, the spacing 0 or "
              "more and each width more than 0");
    // A cell in the top-left corner of a view turned by 90 lies at the page's bottom left.
    const scan_fields::Frame upright_turned{{0, 0}, {612, 792}, {792, 612}, 90};
    auto corner = field_table::edit(table({"c"}, {0, 0, 100, 50}), 0, upright_turned, {});
    ASSERT_TRUE(corner);
    const auto& add =
        std::get<edit::AddField>(std::get<edit::Batch>(corner->value).edits[0].value);
    EXPECT_NEAR(add.rect[0], 0, 1e-3);
    EXPECT_NEAR(add.rect[1], 0, 1e-3);
    EXPECT_NEAR(add.rect[2], 50 * 612.0 / 612.0, 1e-3);
    EXPECT_NEAR(add.rect[3], 100 * 792.0 / 792.0, 1e-3);
}

TEST(FieldTable, ThreeByTwoOnARealFormPage) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/fields_order.pdf";
    const std::string text = quorvant_testkit::read_file(path.string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = quorvant_cos::document::Document::open_as(
        bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    ASSERT_TRUE(doc);
    const auto fields = quorvant_forms::read::fields_with_adopted(*doc).fields;
    ASSERT_EQ(fields.size(), 6u);  // Text1 … Text6

    // Three rows of two columns, named as a new table's columns are.
    FieldTable t;
    t.set_columns(2, "Table1");
    t.area = {300, 160, 100, 100};
    t.rows = 3;
    t.first_row = 1;
    auto made = field_table::edit(t, 0, kPage, fields);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->label().text, "Add text field table");
    const auto& batch = std::get<edit::Batch>(made->value);
    struct Want {
        const char* name;
        edit::Rect rect;
    };
    // Row 1 is the top band of the view, so the highest on the page.
    const Want want[] = {
        {"Table1_1", {100, 672, 200, 692}}, {"Table1_c2_1", {200, 672, 300, 692}},
        {"Table1_2", {100, 652, 200, 672}}, {"Table1_c2_2", {200, 652, 300, 672}},
        {"Table1_3", {100, 632, 200, 652}}, {"Table1_c2_3", {200, 632, 300, 652}},
    };
    ASSERT_EQ(batch.edits.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        const auto& add = std::get<edit::AddField>(batch.edits[i].value);
        EXPECT_EQ(add.name, want[i].name);
        EXPECT_EQ(add.page, 0u);
        EXPECT_TRUE(std::holds_alternative<quorvant_forms::NewField::Text>(add.field.base()));
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(add.rect[k], want[i].rect[k], 1e-3);
    }

    // The three refusals of names, quoted.
    struct Refusal {
        std::vector<std::string> templates;
        const char* text;
    };
    const Refusal refusals[] = {
        {{"Text#"}, "a field named \"Text1\" already exists"},
        {{"Cell#", "Cell#"}, "two cells would both be named \"Cell1\""},
        {{"Table.#"}, "field names can't contain a period: \"Table.1\""},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        auto refused = field_table::edit(table(r.templates, {100, 100, 300, 160}, 3), 0, kPage, fields);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), r.text);
    }
}

}  // namespace

}  // namespace page_tools_test
