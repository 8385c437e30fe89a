// Align, distribute and size: the Part's worked examples, the skipped entries, the reference
// that never moves when aligning, and the operations that move nothing.

#include "quorvant_forms/types.hpp"
#include "quorvant_ui/tools/prepare/arrange.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace arrange_test {

namespace {

namespace pr = quorvant_ui::tools::prepare;
using pr::ArrangeOp;
using pr::Arranged;
using Refs = std::vector<quorvant_ui::canvas::WidgetRef>;
using Rect4 = std::array<double, 4>;

quorvant_forms::Field field(const char* name, std::vector<Rect4> rects) {
    quorvant_forms::Field f;
    f.name = name;
    for (const auto& r : rects) {
        quorvant_forms::Widget w;
        w.page = 0;
        w.rect = r;
        f.widgets.push_back(w);
    }
    return f;
}

TEST(Arrange, AlignAndSizeAgainstTheCurrentWidget) {
    const std::vector<quorvant_forms::Field> fields{
        field("ref", {{100, 700, 200, 720}}),
        field("other", {{300, 640, 350, 690}}),
    };
    const std::optional<quorvant_ui::canvas::WidgetRef> current{{"ref", 0}};
    const Refs sel{{"other", 0}, {"gone", 0}, {"other", 5}};
    struct Row {
        ArrangeOp op;
        Rect4 want;
    };
    const Row rows[] = {
        {ArrangeOp::AlignLeft, {100, 640, 150, 690}},
        {ArrangeOp::AlignRight, {150, 640, 200, 690}},
        {ArrangeOp::CenterHorizontally, {125, 640, 175, 690}},
        // Top lines up the upper edges (the larger y), whatever the heights.
        {ArrangeOp::AlignTop, {300, 670, 350, 720}},
        {ArrangeOp::AlignBottom, {300, 700, 350, 750}},
        {ArrangeOp::CenterVertically, {300, 685, 350, 735}},
        {ArrangeOp::SameWidth, {300, 640, 400, 690}},
        {ArrangeOp::SameHeight, {300, 670, 350, 690}},
        {ArrangeOp::SameSize, {300, 670, 400, 690}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.op));
        EXPECT_EQ(pr::arranged(fields, current, sel, row.op),
                  (std::vector<Arranged>{{"other", 0, row.want}}));
    }
    EXPECT_EQ(pr::arrange_label(ArrangeOp::AlignTop), "Align fields");
    EXPECT_EQ(pr::arrange_label(ArrangeOp::DistributeVertically), "Distribute fields");
    EXPECT_EQ(pr::arrange_label(ArrangeOp::SameSize), "Match field sizes");

    // Nothing: no current, a current that is gone, a selection of gone entries, a widget
    // already in line (within 1e-6).
    EXPECT_TRUE(pr::arranged(fields, std::nullopt, sel, ArrangeOp::AlignLeft).empty());
    EXPECT_TRUE(pr::arranged(fields, {{"ref", 1}}, sel, ArrangeOp::AlignLeft).empty());
    EXPECT_TRUE(pr::arranged(fields, current, Refs{{"gone", 0}}, ArrangeOp::AlignLeft).empty());
    const std::vector<quorvant_forms::Field> lined{
        field("ref", {{100, 700, 200, 720}}),
        field("other", {{100 + 5e-7, 640, 150, 690}}),
    };
    EXPECT_TRUE(pr::arranged(lined, current, Refs{{"other", 0}}, ArrangeOp::AlignLeft).empty());
}

TEST(Arrange, WidthOnASecondWidgetOfTheCurrentField) {
    const std::vector<quorvant_forms::Field> fields{
        field("group", {{0, 0, 14, 14}, {40, 0, 60, 20}}),
    };
    EXPECT_EQ(pr::arranged(fields, {{"group", 0}}, Refs{{"group", 1}}, ArrangeOp::SameWidth),
              (std::vector<Arranged>{{"group", 1, {40, 0, 54, 20}}}));
}

TEST(Arrange, DistributeSortsAndKeepsTheEnds) {
    const std::vector<quorvant_forms::Field> fields{
        field("ref", {{0, 0, 10, 10}}),
        field("far", {{100, 0, 110, 10}}),
        field("mid", {{40, 0, 60, 10}}),
    };
    // 0–10, 40–60, 100–110: only the middle one moves, to 45–65 (gap 35).
    EXPECT_EQ(pr::arranged(fields, {{"ref", 0}}, Refs{{"far", 0}, {"mid", 0}},
                           ArrangeOp::DistributeHorizontally),
              (std::vector<Arranged>{{"mid", 0, {45, 0, 65, 10}}}));
    // One selected besides the current one: nothing.
    EXPECT_TRUE(pr::arranged(fields, {{"ref", 0}}, Refs{{"far", 0}},
                             ArrangeOp::DistributeHorizontally).empty());

    // Vertically, top first: the reference takes part and moves (gap 30).
    const std::vector<quorvant_forms::Field> column{
        field("ref", {{0, 50, 10, 70}}),
        field("top", {{0, 90, 10, 100}}),
        field("low", {{0, 0, 10, 10}}),
    };
    EXPECT_EQ(pr::arranged(column, {{"ref", 0}}, Refs{{"low", 0}, {"top", 0}},
                           ArrangeOp::DistributeVertically),
              (std::vector<Arranged>{{"ref", 0, {0, 40, 10, 60}}}));
    // A NaN coordinate keeps the sort well defined: the numbers in order, the NaN after them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<quorvant_forms::Field> odd{
        field("ref", {{0, 0, 10, 10}}),
        field("bad", {{nan, 0, 5, 10}}),
        field("b", {{50, 0, 60, 10}}),
        field("c", {{20, 0, 30, 10}}),
    };
    const auto moved = pr::arranged(odd, {{"ref", 0}}, Refs{{"bad", 0}, {"b", 0}, {"c", 0}},
                                    ArrangeOp::DistributeHorizontally);
    std::vector<std::string> order;
    for (const auto& m : moved) order.push_back(m.field);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "bad"})) << "the NaN sorts last";
}

}  // namespace

}  // namespace arrange_test
