// The Combine list view through the headless harness: column widths and their saving, heading
// sorts, moves and resets, row clicks, row drags with their drop mark, the unlock menu, and the
// cells' texts, with widgets found in the accessibility tree. Files are staged from the corpus
// where the real thing matters and built by hand for the edge cases.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace table_test {

namespace {

namespace qt = quorvant_toolkit;
namespace qa = quorvant_ui::app;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace files = cu::files;
namespace tbl = cu::table;
namespace st = quorvant_ui::persist::settings;
using files::SortKey;
using qt::Role;
using qt::Vec2;

// Builds a list entry by hand, with no PDF behind it: the contents are `size` copies of one
// letter, so only the size, page count and name mean anything. bytes and file_bytes share one
// buffer, as for a file that needed no conversion, and id doubles as source, so entries with
// different ids never share a source.
files::CombineFile entry(std::uint64_t id, std::string name, std::uint64_t pages, std::size_t size = 2000) {
    files::CombineFile f;
    f.id = id;
    f.source = id;
    f.name = std::move(name);
    f.page_count = pages;
    f.bytes = std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{'x'});
    f.file_bytes = f.bytes;
    f.modified = files::FileTime{1700000000, 0};
    return f;
}

// The list view in a region `width` points wide, fed as the page feeds it each frame.
struct View {
    std::vector<files::CombineFile> files;
    cu::CombineTab tab;
    st::CombineColumns columns;
    // selected, duplicates and renames stay empty or shorter than files in most tests, so the
    // table has to take a missing element as unset.
    std::vector<bool> selected;
    std::vector<bool> duplicates;
    std::vector<tbl::Renames> renames;
    std::vector<files::RangeResult> ranges;
    tbl::ListOut out;  // this frame's
    // The latest action of any frame. draw() clears out each time, so a test that runs several
    // frames, or that wants to show nothing was ever queued, reads this instead.
    std::optional<files::RowAction> last_action;
    int began = 0, changed = 0;  // frames that reported each range flag
    float width = 1000;

    // One frame of the list. The tallies at the end only ever grow, which lets a test tell a flag
    // raised once from one raised on every frame.
    void draw(qt::Ui& ui) {
        // The ranges are checked anew each frame because typing in a cell changes the file's range
        // text. A list kept from an earlier frame could also have the wrong length after files
        // change.
        ranges.clear();
        for (auto& f : files) ranges.push_back(f.checked_range());
        out = {};
        // PerFile holds pointers to the view's own vectors, so they must not be replaced or
        // resized before list_view returns.
        tbl::PerFile per{&ranges, &selected, &duplicates, &renames};
        ui.put(qt::Rect::from_min_size({0, 0}, {width, 560}), [&](qt::Ui& area) {
            tbl::list_view(area, files, tab, columns, per, out);
        });
        if (out.action) last_action = out.action;
        began += out.range_edit_began;
        changed += out.range_changed;
    }
};

// The harness callback captures this, so a Rig must stay where it was constructed: a copy would go
// on drawing the first one's view. The view is declared before the harness so that it exists
// before the callback can run and outlives it.
struct Rig {
    View v;
    qt::Harness h{[this](qt::Ui& ui) { v.draw(ui); }, {1100, 600}};
    Rig() = default;
    explicit Rig(std::vector<files::CombineFile> f) {
        // none
        v.files = std::move(f);
    }
    void settle() { h.run(3); }
    qt::Rect node(Role role, std::string_view label) { return h.get(role, label).bounds; }
    // Bounds of the file rows in list order, so element i belongs to file i. The tree also counts
    // the heading as a row and puts it first. Dropping it assumes at least one frame has been
    // drawn, as erasing from an empty vector is undefined.
    std::vector<qt::Rect> rows() {
        std::vector<qt::Rect> out;
        for (const auto* n : h.tree().find_all(Role::Row)) out.push_back(n->bounds);
        out.erase(out.begin());  // the heading row
        return out;
    }
    std::vector<qt::Rect> handles() {
        std::vector<qt::Rect> out;
        for (const auto* n : h.tree().find_by_label("Drag to reorder")) out.push_back(n->bounds);
        return out;
    }
    // Presses, moves 12 points down so that the press turns into a drag, then goes to the target,
    // with a frame after each event so the widgets see them one by one. With release false the
    // button stays down, and the test can look at the payload or the drop mark in mid-drag.
    void drag(Vec2 from, Vec2 to, bool release = true) {
        h.press(from);
        h.step();
        h.move_to(from + Vec2{0, 12});
        h.step();
        h.move_to(to);
        h.step();
        if (release) {
            h.release(to);
            h.step();
        }
    }
};

std::vector<files::CombineFile> six_files() {
    std::vector<files::CombineFile> out;
    for (std::uint64_t i = 0; i < 6; ++i) out.push_back(entry(i, "file " + std::to_string(i) + ".pdf", 3));
    return out;
}

// Gives null both when there is no action and when it is of another kind. The pointer leads into
// the optional passed in, so one taken from the view's out must be read before the next frame
// clears it.
template <class T>
const T* action_as(const std::optional<files::RowAction>& a) {
    return a ? std::get_if<T>(&*a) : nullptr;
}

// The vertical middle of the drop mark drawn in the last pass, if one was drawn.
std::optional<float> drop_mark_y(const qt::FullOutput& out) {
    // The mark is recognised only by its layer, so this order and id must match the ones the table
    // paints with. If they differ, every test sees no mark.
    const qt::LayerId layer{qt::Order::Foreground, qt::Id::root().with("combine-drop-mark").value()};
    const auto& p = out.primitives;
    // Starting with lo at plus infinity and hi at minus infinity makes "no vertex found" the one
    // case where hi stays below lo, which is what the check after the loops relies on.
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (std::size_t b = 0; b < p.batches.size(); ++b) {
        if (!(p.batch_layers[b] == layer)) continue;
        for (std::uint32_t k = 0; k < p.batches[b].index_count; ++k) {
            // Vertices are reached through the index buffer, so only those the batch really uses
            // count towards the extent.
            const float y = p.vertices[p.indices[p.batches[b].index_offset + k]].pos.y;
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    if (hi < lo) return std::nullopt;
    // The middle of the extent, so the mark's thickness does not matter: vertices from 98 to 102
    // give 100.
    return (lo + hi) / 2;
}

// ---- widths and columns ----

TEST(CombineListColumns, DefaultWidthsFollowTheAreaAndRenewTheTableOnlyPastOnePoint) {
    Rig r({entry(0, "a.pdf", 3)});
    r.settle();
    // Taken after the first layout, so the cases below compare against a table that already has
    // its default widths.
    const std::uint64_t epoch = r.v.tab.table_epoch;
    // 1000 − 18 − 6 × 8 = 934; rest = 570.
    EXPECT_FLOAT_EQ(r.v.tab.table_width, 934);
    // Pages, Size and Modified take 170 + 84 + 110 = 364 of the 934 points. The remaining 570 are
    // split 55 to 45, giving the name 313.5 and the warnings 256.5.
    EXPECT_FLOAT_EQ(r.node(Role::Button, "File name").width(), 0.55f * 570);
    EXPECT_FLOAT_EQ(r.node(Role::Button, "Warnings").width(), 0.45f * 570);
    struct Case {
        float width;
        bool renewed;
    };
    // At 1001 the usable width is 935, exactly one point from 934, so the old table stays. At 1002
    // it is 936, two points away, and the table is renewed once.
    for (const Case c : {Case{1001, false}, Case{1002, true}}) {
        SCOPED_TRACE(c.width);
        r.v.width = c.width;
        // Both cases share one rig, so width and epoch are put back to the same starting point
        // before each.
        r.v.tab.table_width = 934;
        r.v.tab.table_epoch = epoch;
        r.settle();
        EXPECT_EQ(r.v.tab.table_epoch, c.renewed ? epoch + 1 : epoch);
        // 66 is the 18 + 48 taken off the area. The renewed case leaves 936 − 364 = 572, so the
        // name gets 314.6; the other keeps 570 and 313.5.
        const float rest = (c.renewed ? c.width - 66 : 934.0f) - 364;
        EXPECT_NEAR(r.node(Role::Button, "File name").width(), 0.55f * rest, 0.01f);
        // Widths that merely follow the area are not the user's choice and must not be stored as
        // saved ones.
        EXPECT_FALSE(r.v.columns.widths.has_value());
    }
}

TEST(CombineListColumns, ANarrowAreaKeepsEveryColumnAtItsFloor) {
    Rig r({entry(0, "a.pdf", 3)});
    // 300 − 66 leaves 234 points, less than the 364 the three fixed columns need, so nothing is
    // left to share and the floors decide.
    r.v.width = 300;
    r.settle();
    // The shared part is floored at 260, giving the name 143. The warnings' 45 percent would be
    // 117, but that column has its own floor of 120, which wins.
    const std::vector<std::pair<const char*, float>> want{
        {"File name", 0.55f * 260}, {"Pages", 170}, {"Size", 84}, {"Modified", 110}, {"Warnings", 120}};
    for (const auto& [label, w] : want) {
        SCOPED_TRACE(label);
        EXPECT_FLOAT_EQ(r.node(Role::Button, label).width(), w);
    }
    EXPECT_FALSE(r.v.columns.widths.has_value());
}

TEST(CombineListColumns, AResizeIsSavedByColumnIdentityOnlyWhenItMovesMoreThanHalfAPoint) {
    struct Case {
        const char* what;
        std::array<SortKey, 5> order;
        float dx;
        bool saved;
    };
    // The first case sits exactly on the limit and must not be saved. The last puts the name
    // second on screen, to tell saving by column from saving by position.
    const Case cases[] = {
        {"half a point", st::CombineColumns{}.order, 0.5f, false},
        {"three points", st::CombineColumns{}.order, 3, true},
        {"name moved to second place", {SortKey::Warnings, SortKey::Name, SortKey::Pages, SortKey::Size, SortKey::Modified},
         -40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r({entry(0, "a.pdf", 3)});
        r.v.columns.order = c.order;
        r.settle();
        const qt::Rect name = r.node(Role::Button, "File name");
        const float before = name.width();
        // Four points beyond the heading's right edge is outside its button, in the gap where a
        // press resizes the column instead of sorting or moving it.
        const Vec2 edge{name.max.x + 4, name.center().y};
        // Held still long enough to count as a drag, then moved by the case's amount alone.
        r.h.press(edge);
        r.h.step();
        r.h.advance(0.7);
        r.h.step();
        r.h.move_to(edge + Vec2{c.dx, 0});
        r.h.step();
        r.h.release(edge + Vec2{c.dx, 0});
        r.h.run(2);
        // Must be an ASSERT: the lines below dereference the optional.
        ASSERT_EQ(r.v.columns.widths.has_value(), c.saved);
        if (c.saved) {
            // Slot 0 of the saved widths is the name wherever it is shown. With the name in second
            // place and a move of −40, it goes from 313.5 to 273.5 and is still found here.
            EXPECT_NEAR((*r.v.columns.widths)[0], before + c.dx, 0.01f);
            // A save stores all five widths, so the untouched Pages column is there too with its
            // default.
            EXPECT_NEAR((*r.v.columns.widths)[1], 170, 0.01f);
        }
        // The drag never reached a heading: no sort, no move.
        EXPECT_FALSE(r.v.last_action.has_value());
        EXPECT_EQ(r.v.columns.order, c.order);
    }
}

TEST(CombineListColumns, SavedWidthsThatAreNotFiniteNeverReachTheLayout) {
    Rig r({entry(0, "a.pdf", 3)});
    // A single infinite value among four good ones is enough to discard the whole set; the columns
    // then take default widths, as Pages at 170 shows.
    r.v.columns.widths = std::array<float, 5>{200, std::numeric_limits<float>::infinity(), 84, 110, 120};
    r.settle();
    EXPECT_FALSE(r.v.columns.widths.has_value());
    EXPECT_FLOAT_EQ(r.node(Role::Button, "Pages").width(), 170);
}

TEST(CombineListColumns, HeadingEventsRewriteTheLayout) {
    using E = tbl::HeadingEvent;
    // The default order is Name, Pages, Size, Modified, Warnings, which the expected orders below
    // rearrange.
    const auto def = st::CombineColumns{}.order;
    struct Case {
        const char* what;
        E event;
        std::array<SortKey, 5> order;
        bool epoch_raised;
    };
    // Move takes the dragged column, the target and whether to land after it. Taking Size out
    // leaves Name, Pages, Modified, Warnings; putting it back after Name gives the first expected
    // order.
    const Case cases[] = {
        {"size after name", E{E::Move{SortKey::Size, SortKey::Name, true}},
         {SortKey::Name, SortKey::Size, SortKey::Pages, SortKey::Modified, SortKey::Warnings}, true},
        {"warnings before name", E{E::Move{SortKey::Warnings, SortKey::Name, false}},
         {SortKey::Warnings, SortKey::Name, SortKey::Pages, SortKey::Size, SortKey::Modified}, true},
        {"sort", E{E::Sort{SortKey::Size}}, def, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        st::CombineColumns columns;
        cu::CombineTab tab;
        // A click is already queued when the event arrives, to show that a move leaves the frame's
        // action alone while a sort overwrites it.
        std::optional<files::RowAction> action = files::row::Click{{}, 2};
        tbl::apply_heading(c.event, columns, tab, action);
        EXPECT_EQ(columns.order, c.order);
        // Only a changed layout needs a new table. Sorting keeps the columns where they are, so
        // the epoch stays at 0.
        EXPECT_EQ(tab.table_epoch, c.epoch_raised ? 1u : 0u);
        if (std::holds_alternative<E::Sort>(c.event.what)) {
            // The sort replaces the row action of the frame.
            ASSERT_NE(action_as<files::row::Sort>(action), nullptr);
            EXPECT_EQ(action_as<files::row::Sort>(action)->key, SortKey::Size);
        } else {
            EXPECT_NE(action_as<files::row::Click>(action), nullptr);
        }
    }
    // A reset forgets widths and order and asks for fresh defaults.
    st::CombineColumns columns;
    columns.order = cases[1].order;
    columns.widths = std::array<float, 5>{1, 2, 3, 4, 5};
    cu::CombineTab tab;
    tab.table_width = 900;
    std::optional<files::RowAction> action;
    tbl::apply_heading(E{E::Reset{}}, columns, tab, action);
    EXPECT_EQ(columns, st::CombineColumns{});
    // A stored width of 0 differs from any real area by more than one point, so the next layout
    // computes the default widths again.
    EXPECT_EQ(tab.table_width, 0);
    EXPECT_FALSE(action.has_value());
}

// ---- headings ----

TEST(CombineListHeading, LabelsNameTheSortedColumnAndAClickQueuesOneSort) {
    Rig r({entry(0, "a.pdf", 3), entry(1, "b.pdf", 3)});
    r.v.tab.sort_key = SortKey::Size;
    r.settle();
    // Unsorted: no heading says it is sorted, even the sort key's.
    for (const char* l : {"File name", "Pages", "Size", "Modified", "Warnings"}) EXPECT_NO_THROW(r.node(Role::Button, l));
    // sort_ascending has three states: left alone it means unsorted, whatever sort_key holds,
    // while false and true give the two directions.
    r.v.tab.sort_ascending = false;
    r.h.step();
    EXPECT_NO_THROW(r.node(Role::Button, "Size, sorted descending"));
    r.v.tab.sort_key = SortKey::Name;
    r.v.tab.sort_ascending = true;
    r.h.step();
    r.h.click_node(Role::Button, "File name, sorted ascending");
    r.h.step();
    ASSERT_NE(action_as<files::row::Sort>(r.v.out.action), nullptr);
    EXPECT_EQ(action_as<files::row::Sort>(r.v.out.action)->key, SortKey::Name);
}

TEST(CombineListHeading, DraggingAHeadingMovesItToTheSideItIsDroppedOn) {
    // The share `at` picks the side: below one half the heading lands before the target, above it
    // after.
    struct Case {
        const char* what;
        const char* dragged;
        const char* onto;
        float at;  // share of the target's width
        std::array<SortKey, 5> order;
    };
    const auto def = st::CombineColumns{}.order;
    const Case cases[] = {
        {"size onto the right half of the name", "Size", "File name", 0.75f,
         {SortKey::Name, SortKey::Size, SortKey::Pages, SortKey::Modified, SortKey::Warnings}},
        {"size onto the left half of the name", "Size", "File name", 0.25f,
         {SortKey::Size, SortKey::Name, SortKey::Pages, SortKey::Modified, SortKey::Warnings}},
        {"warnings onto the left half of the name", "Warnings", "File name", 0.1f,
         {SortKey::Warnings, SortKey::Name, SortKey::Pages, SortKey::Size, SortKey::Modified}},
        {"size onto itself", "Size", "Size", 0.8f, def},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r({entry(0, "a.pdf", 3)});
        r.settle();
        const std::uint64_t epoch = r.v.tab.table_epoch;
        const qt::Rect from = r.node(Role::Button, c.dragged);
        const qt::Rect onto = r.node(Role::Button, c.onto);
        // The button is kept down so that the payload can be seen before the release consumes it.
        r.drag(from.center(), {onto.min.x + onto.width() * c.at, onto.center().y}, false);
        EXPECT_NE(qt::drag_payload<tbl::HeadingDrag>(r.h.ctx()), nullptr);
        r.h.release({onto.min.x + onto.width() * c.at, onto.center().y});
        r.h.step();
        EXPECT_FALSE(qt::has_drag_payload(r.h.ctx()));
        EXPECT_EQ(r.v.columns.order, c.order);
        // Dropping a heading onto itself changes nothing, so the table must not be renewed; any
        // real move raises the epoch by exactly one.
        EXPECT_EQ(r.v.tab.table_epoch, c.order == def ? epoch : epoch + 1);
        // The press began on a heading, which sorts when clicked, so this also shows that a drag
        // does not count as a click.
        EXPECT_FALSE(r.v.last_action.has_value());
    }
}

TEST(CombineListHeading, ResetColumnsFromEveryHeading) {
    for (const char* label : {"File name", "Pages", "Size", "Modified", "Warnings"}) {
        SCOPED_TRACE(label);
        Rig r({entry(0, "a.pdf", 3)});
        // Order and widths both differ from the defaults, so a reset that forgot either would fail
        // the comparison.
        r.v.columns.order = {SortKey::Modified, SortKey::Warnings, SortKey::Name, SortKey::Pages, SortKey::Size};
        r.v.columns.widths = std::array<float, 5>{300, 200, 100, 100, 150};
        r.settle();
        r.h.click(r.node(Role::Button, label).center(), qt::PointerButton::Secondary);
        r.h.step();
        r.h.click_node(Role::MenuItem, "Reset columns");
        r.h.step();
        // Checked before any further frame: the reset takes effect in the frame that handles the
        // menu click.
        EXPECT_EQ(r.v.columns, st::CombineColumns{});
        r.settle();
        // The next frames lay out the defaults under a new table.
        EXPECT_FLOAT_EQ(r.node(Role::Button, "Pages").width(), 170);
        EXPECT_FALSE(r.v.last_action.has_value());
    }
}

// ---- rows ----

TEST(CombineListRows, ADraggedRowMarksTheEdgeItWouldLandOnAndDropsOnRelease) {
    struct Case {
        std::size_t from, to;
        enum { Top, Bottom, None } mark;
    };
    // A row dragged up lands before the target, so 5 over 2 marks the top edge of row 2. Dragged
    // down it lands after, so 2 over 5 marks the bottom of row 5. Over itself it would not move
    // and there is no mark.
    for (const Case c : {Case{5, 2, Case::Top}, Case{2, 5, Case::Bottom}, Case{3, 3, Case::None}}) {
        SCOPED_TRACE(testing::Message() << c.from << " over " << c.to);
        Rig r(six_files());
        r.settle();
        const auto handles = r.handles();
        const auto rows = r.rows();
        // The sizes are asserted because the cases index these lists directly.
        ASSERT_EQ(handles.size(), 6u);
        const Vec2 over{rows[c.to].center().x, rows[c.to].center().y};
        r.drag(handles[c.from].center(), over, false);
        // A further small move and frame over the same row come before the mark is read from the
        // output.
        r.h.move_to(over + Vec2{1, 0});
        r.h.step();
        const auto y = drop_mark_y(r.h.output());
        if (c.mark == Case::None) {
            EXPECT_FALSE(y.has_value());
        } else {
            ASSERT_TRUE(y.has_value());
            EXPECT_NEAR(*y, c.mark == Case::Top ? rows[c.to].min.y : rows[c.to].max.y, 1.5f);
        }
        r.h.release(over);
        r.h.step();
        // Even a row released over itself queues a drop, with from equal to to. Both are plain
        // list positions before the move, not adjusted for the row being taken out.
        const auto* drop = action_as<files::row::DropOnRow>(r.v.out.action);
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(drop->from, c.from);
        EXPECT_EQ(drop->to, c.to);
        EXPECT_FALSE(qt::has_drag_payload(r.h.ctx()));
    }
}

TEST(CombineListRows, ARowDragReleasedOverTheHeadingsEndsWithoutEffect) {
    Rig r(six_files());
    r.settle();
    // Row and heading drags carry different payload types, so a heading must not accept a row. The
    // release still has to clear the payload, or the drag would live on.
    r.drag(r.handles()[4].center(), r.node(Role::Button, "Size").center());
    EXPECT_FALSE(qt::has_drag_payload(r.h.ctx()));
    EXPECT_FALSE(r.v.last_action.has_value());
    EXPECT_EQ(r.v.columns, st::CombineColumns{});
}

TEST(CombineListRows, AClickQueuesClickWithTheModifiersAndSelectedRowsShowSo) {
    Rig r(six_files());
    // Two flags for six rows: only file 1 is selected, and files 2 to 5 have no flag at all.
    r.v.selected = {false, true};
    r.settle();
    const auto rows = r.rows();
    // Pushed as an event of its own before the click, so Shift is already held when the click
    // arrives.
    r.h.push(qt::event::Modifiers{qt::Modifiers::shift_only()});
    // The size cell holds only a label: the click falls through to the row.
    r.h.click({r.node(Role::Button, "Size").center().x, rows[4].center().y});
    r.h.step();
    const auto* click = action_as<files::row::Click>(r.v.out.action);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->index, 4u);
    EXPECT_TRUE(click->modifiers.shift);
    // This is the raw list with the heading at index 0, so file i is at i + 1: element 2 is the
    // selected file 1, and element 6 is file 5.
    const auto tree_rows = r.h.tree().find_all(Role::Row);
    EXPECT_TRUE(tree_rows[2]->selected);
    EXPECT_FALSE(tree_rows[1]->selected);
    // A flag missing for a row counts as not selected.
    EXPECT_FALSE(tree_rows[6]->selected);
}

TEST(CombineListRows, OnlyAFileThatIsNotReadyHasTheUnlockMenu) {
    auto f = six_files();
    f[1].lock = files::Lock::Locked;
    f[1].problem = "Needs a password";
    Rig r(std::move(f));
    r.settle();
    const auto rows = r.rows();
    const float x = r.node(Role::Button, "Size").center().x;
    // Row 0 is ready, so a secondary click there must open nothing. It uses the same column as the
    // click on row 1, leaving the file's lock state as the difference.
    r.h.click({x, rows[0].center().y}, qt::PointerButton::Secondary);
    r.h.run(2);
    EXPECT_TRUE(r.h.tree().find_all(Role::Menu).empty());
    r.h.click({x, rows[1].center().y}, qt::PointerButton::Secondary);
    r.h.run(2);
    ASSERT_EQ(r.h.tree().find_all(Role::Menu).size(), 1u);
    r.h.click_node(Role::MenuItem, "Unlock…");
    r.h.step();
    const auto* unlock = action_as<files::row::Unlock>(r.v.out.action);
    ASSERT_NE(unlock, nullptr);
    EXPECT_TRUE(unlock->has_row);
    EXPECT_EQ(unlock->row, 1u);
    // The unlock prompt is anchored at the row's lower left corner when it comes from the menu;
    // the link in the cell uses its own bounds.
    EXPECT_FLOAT_EQ(unlock->at.first, rows[1].min.x);
    EXPECT_FLOAT_EQ(unlock->at.second, rows[1].max.y);
    // This frame clears the view's out, so the unlock pointer must not be read after it.
    r.h.step();
    EXPECT_TRUE(r.h.tree().find_all(Role::Menu).empty());
}

// ---- cells ----

TEST(CombineListCells, SizesInBytesKilobytesAndMegabytes) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in kilobytes and rounds to 1024.0. The last case is 5347738 bytes,
    // just over 5.1 megabytes.
    for (const Case c : {Case{1, "1 byte"}, Case{1023, "1023 bytes"}, Case{1024, "1.0 KB"},
                         Case{1048575, "1024.0 KB"}, Case{1048576, "1.0 MB"}, Case{5 * 1048576 + 104858, "5.1 MB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(tbl::size_text(c.bytes), c.text);
    }
    // The cell shows the size of the file as PDF.
    Rig r({entry(0, "a.pdf", 3, 1023)});
    r.settle();
    EXPECT_NO_THROW(r.node(Role::Label, "1023 bytes"));
}

TEST(CombineListCells, TheRangeFieldShowsItsCheckAndFocusingItSelectsItsRowAlone) {
    struct Case {
        const char* range;
        const char* count;
        bool ok;
    };
    // "2-4" covers three pages, "12" lies beyond the last of ten pages so the count is unknown,
    // and an empty range means the whole file.
    for (const Case c : {Case{"2-4", "3 of 10", true}, Case{"12", "? of 10", false}, Case{"", "10 of 10", true}}) {
        SCOPED_TRACE(c.range);
        auto f = six_files();
        // The other files have three pages, so a count "of 10" can only come from this one.
        f[3] = entry(3, "ten.pdf", 10);
        f[3].range = c.range;
        Rig r(std::move(f));
        r.settle();
        EXPECT_NO_THROW(r.node(Role::Label, c.count));
        std::string hover = "Pages of ten.pdf to combine, e.g. 1-3, 6";
        // With a bad range the field's accessible label is the error itself instead of the hint,
        // so the lookup needs the matching text.
        if (!c.ok) hover = r.v.files[3].checked_range().error();
        const auto* field = r.h.tree().find(Role::TextField, hover);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->value_text, c.range);
        const auto [errors, warnings] = tbl::messages(r.v.files[3], r.v.files[3].checked_range(), false, {});
        EXPECT_EQ(errors.size(), c.ok ? 0u : 1u);
        // Clicking into the field queues a plain click on its row and starts a range edit.
        r.h.click(field->bounds.center());
        r.h.run(2);
        // Two frames have run since the click, and out holds only the second, so the action is
        // read from last_action.
        const auto* click = action_as<files::row::Click>(r.v.last_action);
        ASSERT_NE(click, nullptr);
        EXPECT_EQ(click->index, 3u);
        EXPECT_FALSE(click->modifiers.shift);
        // Reported once over both frames: gaining focus begins an edit, keeping it does not. No
        // text has changed yet.
        EXPECT_EQ(r.v.began, 1);
        EXPECT_EQ(r.v.changed, 0);
        r.h.type("5");
        r.h.step();
        EXPECT_TRUE(r.v.out.range_changed);
        EXPECT_EQ(r.v.began, 1);
        // The digit is added at the end of the text, giving "2-45", "125" and "5". That is still
        // the same edit, so began stays at 1.
        EXPECT_EQ(r.v.files[3].range, std::string(c.range) + "5");
    }
}

TEST(CombineListCells, AFileWithAProblemHasADisabledFieldAndADash) {
    auto f = six_files();
    f[0].problem = "Can't be read: damaged";
    Rig r(std::move(f));
    r.settle();
    const auto* field = r.h.tree().find(Role::TextField, "Pages of file 0.pdf to combine, e.g. 1-3, 6");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->disabled);
    // Exactly one dash, standing for this file's page count: every file here has a modification
    // time, so no other cell shows one.
    EXPECT_EQ(r.h.tree().find_by_label("\u2014").size(), 1u);
    EXPECT_NO_THROW(r.node(Role::Label, "Can't be read: damaged"));
}

TEST(CombineListCells, WarningsPutErrorsFirstAndListAtMostThreeRenames) {
    auto f = entry(0, "form.pdf", 2);
    f.warnings = {"Includes unsaved changes"};
    tbl::Renames five;
    for (const char* n : {"a", "b", "c", "d", "e"}) five.emplace_back(n, std::string(n) + "_2");
    {
        // The third argument marks the file as a duplicate. Warnings come in a fixed order: the
        // file's own, the duplicate notice, then the renames, where the count covers all five but
        // only three are listed.
        const auto [errors, warnings] = tbl::messages(f, f.checked_range(), true, five);
        EXPECT_TRUE(errors.empty());
        EXPECT_THAT(warnings, testing::ElementsAre("Includes unsaved changes", "Added more than once",
                                                   "5 field names collide with earlier files and will be renamed: "
                                                   "a \u2192 a_2, b \u2192 b_2, c \u2192 c_2"));
    }
    {
        // The file's problem and its bad range (page 9 of 2) are separate errors, with the problem
        // first. Errors do not suppress the warnings, and a single rename switches to the singular
        // wording.
        f.problem = "Locked";
        f.range = "9";
        const auto [errors, warnings] = tbl::messages(f, f.checked_range(), false, {five[0]});
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "Locked");
        EXPECT_THAT(warnings, testing::ElementsAre("Includes unsaved changes",
                                                   "1 field name collides with earlier files and will be renamed: "
                                                   "a \u2192 a_2"));
    }
    // A clean file's cell stays empty; a modification time that is missing shows a dash.
    auto clean = entry(1, "clean.pdf", 2);
    clean.modified.reset();
    Rig r({clean});
    r.settle();
    // The page count is known here, so the only dash is the one for the missing time.
    EXPECT_EQ(r.h.tree().find_by_label("\u2014").size(), 1u);
    EXPECT_TRUE(r.h.tree().find_all(Role::Link).empty());
}

TEST(CombineListCells, TheUnlockLinkQueuesUnlockUnderItself) {
    auto f = six_files();
    f[2].lock = files::Lock::Restricted;
    f[2].warnings = {"Copying pages is not allowed"};
    Rig r(std::move(f));
    r.settle();
    const qt::Rect link = r.node(Role::Link, "Unlock…");
    r.h.click(link.center());
    r.h.step();
    const auto* unlock = action_as<files::row::Unlock>(r.v.out.action);
    ASSERT_NE(unlock, nullptr);
    EXPECT_EQ(unlock->row, 2u);
    EXPECT_TRUE(unlock->has_row);
    EXPECT_FLOAT_EQ(unlock->at.first, link.min.x);
    // The prompt opens six points below the link, so it does not cover it.
    EXPECT_FLOAT_EQ(unlock->at.second, link.max.y + 6);
}

TEST(CombineListCells, LongAndRightToLeftNamesStayInsideTheirColumn) {
    const std::string long_name(10000, 'n');
    Rig r({entry(0, long_name, 1), entry(1, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.pdf", 1)});
    r.settle();
    const qt::Rect name_col = r.node(Role::Button, "File name");
    for (const std::string& n : {long_name, r.v.files[1].name}) {
        // The lookup uses the whole name, so the accessible label must keep the full text however
        // little of it fits in the column.
        const auto* label = r.h.tree().find(Role::Label, n);
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->bounds.max.x, name_col.max.x + 0.01f);
    }
}

// ---- the staged set from the corpus ----

struct Staged {
    std::unique_ptr<qa::QuorvantApp> app;
    quorvant_testkit::TempDir dir;

    Staged() {
        qa::FrameServices s;
        // File jobs run at once on the calling thread, so their results are ready when
        // poll_file_jobs is called and nothing has to wait.
        s.run_file_job = [](std::function<void()> work) { work(); };
        app = std::make_unique<qa::QuorvantApp>(std::move(s));
        // Renders page 1 as a small image. With -singlefile the output name gets no page number,
        // so the file is cover.png, which is staged last.
        auto png = quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "20", "-f", "1", "-l", "1", "-singlefile",
                                               (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string(),
                                               dir.file("cover")});
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(png.exit_code, 0) << png.err;
        std::vector<files::Incoming> in;
        // The form is listed twice on purpose: entries 2 and 3 become the duplicates the test
        // looks for.
        for (const char* rel : {"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf", "pdfjs/form_two_pages.pdf",
                                "pdfjs/form_two_pages.pdf"}) {
            files::Incoming f;
            f.read_from = (quorvant_testkit::corpus_dir() / rel).string();
            in.push_back(std::move(f));
        }
        files::Incoming image;
        image.read_from = dir.file("cover.png");
        in.push_back(std::move(image));
        app->stage_combine_with(std::move(in));
        app->poll_file_jobs(nullptr);
    }
};

TEST(CombineListStaged, TheCorpusSetShowsItsCountsWarningsAndUnlockLink) {
    // Must come before Staged is built, since its constructor already reads corpus files.
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    Staged s;
    auto& a = *s.app;
    ASSERT_EQ(a.combine_files.size(), 5u);
    a.combine_files[0].range = "2-4";
    tbl::ListOut out;
    qt::Harness h(
        [&](qt::Ui& ui) {
            // The checks run again every frame, and their result and the duplicates copy must live
            // until list_view returns because PerFile only points at them. When the checks give no
            // duplicates, an empty list stands for none.
            const auto ready = cu::checks::run(a.combine_tab, a.combine_files, true, cu::checks::Busy::None);
            const std::vector<bool> dups = ready.duplicates ? *ready.duplicates : std::vector<bool>{};
            tbl::PerFile per{&ready.ranges, &ready.selected, &dups, &ready.renames};
            out = {};
            tbl::list_view(ui, a.combine_files, a.combine_tab, a.combine_columns, per, out);
        },
        {1200, 500});
    h.run(3);
    EXPECT_NO_THROW(h.get(Role::Label, "3 of 14"));
    EXPECT_NO_THROW(h.get(Role::Link, "Unlock…"));
    EXPECT_NE(a.combine_files[1].lock, files::Lock::Ready);
    // The two copies of the form warn that they were added twice; each cell shows its first
    // message.
    const auto ready = cu::checks::run(a.combine_tab, a.combine_files, true, cu::checks::Busy::None);
    ASSERT_TRUE(ready.duplicates);
    for (std::size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE((*ready.duplicates)[i]);
        const auto [errors, warnings] = tbl::messages(a.combine_files[i], ready.ranges[i], true, {});
        EXPECT_THAT(warnings, testing::Contains("Added more than once"));
        // The cell shows one message: the first error if there is one, otherwise the first
        // warning.
        EXPECT_FALSE(h.tree().find_by_label(errors.empty() ? warnings[0] : errors[0]).empty());
    }
    // The image shows the size of its converted PDF.
    const auto& image = a.combine_files[4];
    // A converted image keeps its original and its PDF in separate buffers, unlike the hand-built
    // entries, so this is where the Size cell can be shown to use the PDF's size.
    EXPECT_NE(image.bytes.get(), image.file_bytes.get());
    EXPECT_NO_THROW(h.get(Role::Label, tbl::size_text(image.bytes->size())));
    EXPECT_EQ(h.tree().find_by_label("Drag to reorder").size(), 5u);
}

}  // namespace

}  // namespace table_test
