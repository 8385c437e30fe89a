// The table builder and the drag-and-drop slot through the headless harness: column resizing by
// the edge, minimum widths, widths remembered per table id, clipped cells, a body that scrolls
// under its fixed heading, clickable rows, and a typed payload carried from a drag to a drop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/table.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace table_test {

namespace qt = quorvant_toolkit;
namespace tb = quorvant_toolkit::table;
using qt::Role;
using qt::Vec2;

namespace {

// A table of three columns in a 600 × 300 window; records what each pass saw.
struct Fixture {
    qt::Id id = qt::Id::root().with("files");
    std::size_t rows = 3;
    std::vector<tb::Column> columns{{120, 60}, {80, 50}, {100, 40}};
    tb::Output out;
    std::vector<qt::Rect> heading_cells;  // the cell regions of the heading, this pass
    std::vector<qt::Rect> heading_clips;
    std::vector<bool> visible;            // per body row
    std::vector<int> row_clicks;
    int button_clicks = 0;
    std::size_t selected = 1;

    void draw(qt::Ui& ui) {
        tb::Options o;
        o.id = id;
        o.columns = columns;
        o.heading_height = 24;
        o.row_height = 30;
        o.striped = true;
        o.sense_rows = true;
        o.label = "Files";
        heading_cells.clear();
        heading_clips.clear();
        visible.assign(rows, false);
        row_clicks.resize(rows, 0);
        out = tb::show(
            ui, o,
            [&](tb::Row& r) {
                for (std::size_t k = 0; k < columns.size(); ++k) {
                    r.cell([&](qt::Ui& c) {
                        heading_cells.push_back(c.max_rect());
                        heading_clips.push_back(c.clip_rect());
                        c.label("Heading " + std::to_string(k) + " with a long long long title");
                    });
                }
            },
            rows,
            [&](tb::Row& r) {
                r.set_selected(r.index() == selected);
                visible[r.index()] = r.visible();
                r.cell([&](qt::Ui& c) { c.label("Row " + std::to_string(r.index())); });
                r.cell([&](qt::Ui& c) {
                    if (c.button_id(c.id().with("go"), "Go " + std::to_string(r.index())).clicked()) ++button_clicks;
                });
                r.cell([](qt::Ui&) {});
                if (r.response().clicked()) ++row_clicks[r.index()];
            });
    }
};

float edge_of(const Fixture& f, std::size_t k) { return f.heading_cells[k].max.x + 4; }  // gap 8

TEST(Table, FirstPassIsTheSizingPassThenWidthsReadBack) {
    Fixture f;
    qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
    h.step();
    EXPECT_FALSE(f.out.widths.has_value());
    h.step();
    ASSERT_TRUE(f.out.widths.has_value());
    EXPECT_THAT(*f.out.widths, testing::ElementsAre(120, 80, 100));
    // Cells sit side by side with the item gap between them.
    EXPECT_FLOAT_EQ(f.heading_cells[1].min.x - f.heading_cells[0].max.x, 8);
    EXPECT_FLOAT_EQ(f.heading_cells[0].width(), 120);
}

TEST(Table, DraggingAColumnsRightEdgeResizesItDownToItsMinimum) {
    struct Case {
        const char* what;
        std::size_t column;
        float dx;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"first wider", 0, 30, {150, 80, 100}},
        {"second narrower", 1, -20, {120, 60, 100}},
        {"first past its minimum", 0, -200, {60, 80, 100}},
        {"last past its minimum", 2, -90, {120, 80, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
        h.run(2);
        const float x = edge_of(f, c.column);
        const float y = f.heading_cells[0].center().y;
        h.press({x, y});
        h.step();
        h.move_to({x + c.dx / 2, y});
        h.step();
        h.move_to({x + c.dx, y});
        h.step();
        h.release({x + c.dx, y});
        h.step();
        h.step();
        ASSERT_TRUE(f.out.widths.has_value());
        EXPECT_EQ(*f.out.widths, c.want);
        EXPECT_FLOAT_EQ(f.heading_cells[c.column].width(), c.want[c.column]);
        // The drag went to the edge, not to the heading cell or the rows under it.
        EXPECT_EQ(f.button_clicks, 0);
        EXPECT_THAT(f.row_clicks, testing::Each(0));
    }
}

TEST(Table, WidthsAreRememberedUnderTheIdAndANewIdStartsFromTheInitialOnes) {
    Fixture f;
    qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
    h.run(2);
    const float x = edge_of(f, 0), y = f.heading_cells[0].center().y;
    h.press({x, y});
    h.step();
    h.move_to({x + 40, y});
    h.step();
    h.release({x + 40, y});
    h.run(2);
    ASSERT_EQ(f.out.widths->at(0), 160);
    // The caller's initial widths do not override what the user left.
    f.columns[0].initial = 90;
    h.run(2);
    EXPECT_EQ(f.out.widths->at(0), 160);
    // A new id forgets them: a sizing pass, then the initial widths.
    f.id = qt::Id::root().with("files").with(std::uint64_t{1});
    h.step();
    EXPECT_FALSE(f.out.widths.has_value());
    h.step();
    EXPECT_THAT(*f.out.widths, testing::ElementsAre(90, 80, 100));
}

TEST(Table, WidthsThatAreNotFiniteFallBackToTheMinimum) {
    Fixture f;
    f.columns[0].initial = std::numeric_limits<float>::quiet_NaN();
    f.columns[1].initial = std::numeric_limits<float>::infinity();
    f.columns[2].initial = 10;  // under its minimum of 40
    qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
    h.run(2);
    EXPECT_THAT(*f.out.widths, testing::ElementsAre(60, 50, 40));
    EXPECT_TRUE(std::isfinite(f.out.rect.width()));
}

TEST(Table, CellsAreClippedToTheirColumn) {
    Fixture f;
    qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
    h.run(2);
    ASSERT_EQ(f.heading_clips.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.heading_clips[k].min.x, f.heading_cells[k].min.x);
        EXPECT_EQ(f.heading_clips[k].max.x, f.heading_cells[k].max.x);
    }
    // A column that does not clip leaves its cells the row's clip.
    f.columns[1].clip = false;
    h.step();
    EXPECT_GT(f.heading_clips[1].max.x, f.heading_cells[1].max.x);
}

TEST(Table, ATallBodyScrollsUnderAFixedHeading) {
    Fixture f;
    f.rows = 100;
    qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
    h.run(2);
    const qt::Rect heading_before = f.heading_cells[0];
    // 300 points minus the 24-point heading: rows 0 to 9 show, row 20 does not.
    EXPECT_FLOAT_EQ(f.out.body_viewport.height(), 276);
    EXPECT_TRUE(f.visible[0]);
    EXPECT_TRUE(f.visible[9]);
    EXPECT_FALSE(f.visible[20]);
    h.move_to(f.out.body_viewport.center());
    h.wheel({0, -600}, qt::WheelUnit::Point);
    h.step();
    h.step();
    EXPECT_FLOAT_EQ(f.out.body_scroll, 600);
    EXPECT_FALSE(f.visible[0]);
    EXPECT_TRUE(f.visible[20]);
    EXPECT_EQ(f.heading_cells[0], heading_before);
    // Scrolling stops at the last row.
    h.wheel({0, -100000}, qt::WheelUnit::Point);
    h.run(2);
    EXPECT_FLOAT_EQ(f.out.body_scroll, 100 * 30 - 276);
    EXPECT_TRUE(f.visible[99]);
    // Every row stays in the tree, scrolled out of view or not.
    EXPECT_EQ(h.tree().find_all(Role::Row).size(), 101u);
}

TEST(Table, RowsTakeClicksLeftOverByTheirCells) {
    Fixture f;
    qt::Harness h([&](qt::Ui& ui) { f.draw(ui); }, {600, 300});
    h.run(2);
    // A click on the row's empty third cell clicks the row.
    const auto rows = h.tree().find_all(Role::Row);
    ASSERT_EQ(rows.size(), 4u);  // the heading and three rows
    const qt::Rect row2 = rows[3]->bounds;
    h.click({f.heading_cells[2].center().x, row2.center().y});
    h.step();
    EXPECT_THAT(f.row_clicks, testing::ElementsAre(0, 0, 1));
    // A click on the button in a cell goes to the button alone.
    h.click_node(Role::Button, "Go 0");
    h.step();
    EXPECT_EQ(f.button_clicks, 1);
    EXPECT_THAT(f.row_clicks, testing::ElementsAre(0, 0, 1));
    // The accessibility click reaches the row; the selected flag is in the tree.
    h.act(rows[1]->id, qt::AccessAction::Click);
    h.step();
    EXPECT_THAT(f.row_clicks, testing::ElementsAre(1, 0, 1));
    EXPECT_TRUE(h.tree().find_all(Role::Row)[2]->selected);
    EXPECT_FALSE(h.tree().find_all(Role::Row)[1]->selected);
    EXPECT_NE(h.tree().find(Role::Table, "Files"), nullptr);
}

// ---- the drag-and-drop slot ----

struct Card {
    int number = 0;
};
struct Page {
    std::string name;
};

TEST(DragPayload, OneTypedPayloadAtATime) {
    qt::Harness h([](qt::Ui&) {});
    h.step();
    qt::Context& ctx = h.ctx();
    EXPECT_FALSE(qt::has_drag_payload(ctx));
    qt::set_drag_payload(ctx, Card{3});
    ASSERT_NE(qt::drag_payload<Card>(ctx), nullptr);
    EXPECT_EQ(qt::drag_payload<Card>(ctx)->number, 3);
    // Another type reads as none, and a take of another type leaves the slot alone.
    EXPECT_EQ(qt::drag_payload<Page>(ctx), nullptr);
    EXPECT_EQ(qt::take_drag_payload<Page>(ctx), nullptr);
    EXPECT_TRUE(qt::has_drag_payload(ctx));
    // A newer payload replaces it, whatever its type.
    qt::set_drag_payload(ctx, Page{"cover"});
    EXPECT_EQ(qt::drag_payload<Card>(ctx), nullptr);
    EXPECT_EQ(qt::drag_payload<Page>(ctx)->name, "cover");
    // Taking empties the slot; the taken value lives on with its holder.
    auto taken = qt::take_drag_payload<Page>(ctx);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->name, "cover");
    EXPECT_FALSE(qt::has_drag_payload(ctx));
    EXPECT_EQ(qt::take_drag_payload<Page>(ctx), nullptr);
    qt::set_drag_payload(ctx, std::size_t{7});
    qt::clear_drag_payload(ctx);
    EXPECT_FALSE(qt::has_drag_payload(ctx));
}

// A source that starts a drag with a payload and a target that takes it on release.
struct DragScene {
    std::vector<int> dropped;
    void draw(qt::Ui& ui) {
        const qt::Response src = ui.allocate_with_id(ui.make_id("source"), {100, 40}, qt::Sense::drags());
        if (src.drag_started()) qt::set_drag_payload(ui.ctx(), Card{42});
        ui.add_space(200);
        const qt::Response dst = ui.allocate_with_id(ui.make_id("target"), {100, 40}, qt::Sense::hover());
        if (dst.contains_pointer && ui.ctx().input().pointer.released(qt::PointerButton::Primary)) {
            if (auto card = qt::take_drag_payload<Card>(ui.ctx())) dropped.push_back(card->number);
        }
    }
};

TEST(DragPayload, ADropTakesItAndAReleaseElsewhereEndsIt) {
    DragScene s;
    qt::Harness h([&](qt::Ui& ui) { s.draw(ui); }, {400, 400});
    h.step();
    const Vec2 from{50, 20}, over{50, 260}, nowhere{300, 150};
    for (const Vec2 end : {over, nowhere}) {
        h.press(from);
        h.step();
        h.move_to(from + Vec2{0, 20});
        h.step();
        ASSERT_NE(qt::drag_payload<Card>(h.ctx()), nullptr);
        h.move_to(end);
        h.step();
        EXPECT_TRUE(qt::has_drag_payload(h.ctx()));
        h.release(end);
        h.step();
        EXPECT_FALSE(qt::has_drag_payload(h.ctx()));
    }
    EXPECT_THAT(s.dropped, testing::ElementsAre(42));
}

TEST(DragPayload, ResettingThePointerDropsThePayload) {
    DragScene s;
    qt::Harness h([&](qt::Ui& ui) { s.draw(ui); }, {400, 400});
    h.step();
    h.press({50, 20});
    h.step();
    h.move_to({50, 60});
    h.step();
    ASSERT_TRUE(qt::has_drag_payload(h.ctx()));
    h.ctx().reset_pointer();
    EXPECT_FALSE(qt::has_drag_payload(h.ctx()));
    // The release of the forgotten press over the target finds nothing to drop.
    h.release({50, 260});
    h.step();
    EXPECT_TRUE(s.dropped.empty());
}

}  // namespace

}  // namespace table_test
