// The object selection's page step, upkeep, keys and painting on hand-placed inventories (a fake
// lister and offsetter, so that the numbers are the point): the cache of eight pages, the band
// sizes and the limit of 1000, toggling, the move threshold, re-finding after a move, the
// delete order, the held-back press while text is edited, nudges at 200 % under every view
// rotation, the permission gate and the stand-aside distances of a picked image.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"

namespace object_selection_test {

namespace {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
namespace ou = quorvant_ui::tools::object_ui;
using ou::EditableObject;
using ou::ObjectTarget;
using tk::Rect;
using tk::Vec2;

// Page height in points. Screen y grows downward while the bounds of an object grow upward from
// the page's bottom, so the tests convert one into the other by subtracting from this.
constexpr float kH = 792;

// An object whose box on a 612 × 792 page shown at 100 % from the screen origin is `screen`.
EditableObject object(ObjectTarget t, Rect screen, std::string kind = "text",
                      std::optional<std::string> text = std::nullopt) {
    EditableObject o;
    o.target = t;
    o.kind = std::move(kind);
    o.text = std::move(text);
    // Flipping y swaps the two edges: a screen box from y 100 to 120 becomes bounds from 672 to
    // 692, so the low value still comes first.
    o.bounds = {screen.min.x, kH - screen.max.y, screen.max.x, kH - screen.min.y};
    return o;
}

// A document view with one page transform, hand-placed objects per page and a clock, driven frame
// by frame through press, release, click and drag. The state lasts between calls, so each test
// continues from the selection, gesture and pending edit that its earlier steps left.
struct Page {
    std::vector<ins::PageInfo> pages;
    quorvant_ui::canvas::xform::PageXform xf;
    quorvant_ui::canvas::DocView view;
    std::map<std::uint64_t, std::vector<EditableObject>> objects;
    std::optional<std::string> error;
    int listings = 0;
    bool refuse = false;
    double now = 100;
    ou::Lister list;
    ou::Offsetter offset;

    Page() {
        ins::PageInfo info;
        info.visible_box = {0, 0, 612, kH};
        info.size = {612, kH};
        pages = std::vector<ins::PageInfo>(12, info);
        // The screen rectangle and the view size are equal, so one screen unit is one point and
        // the distances in the tests can be read directly as points.
        xf.screen = {{0, 0}, {612, kH}};
        xf.view_size = {612, kH};
        // The lambdas capture `this`, so a Page has to stay where it was constructed; a copy would
        // list and count through the old object.
        list = [this](std::uint64_t p) -> ou::Inventory {
            // Counted before the error check, so a failed listing counts too. That is what lets a
            // test tell a cached error from a second attempt.
            ++listings;
            if (error) return std::unexpected(*error);
            // A page without an entry gets an empty list here, which is an inventory with no
            // objects and not an error.
            return objects[p];
        };
        // View points to page space on an unturned page: y flips.
        offset = [this](std::uint64_t, std::pair<double, double> d)
            -> quorvant_core::Result<std::pair<double, double>, std::string> {
            // While `refuse` is set each offset fails. The selection then reports its own notice,
            // kNotMoved, and not this text.
            if (refuse) return std::unexpected(std::string("the move must be finite and non-zero"));
            // A drag of 30 right and 20 up arrives as (30, -20) and leaves as (30, 20).
            return std::pair{d.first, -d.second};
        };
    }
    ou::ObjectSelection& sel() { return view.edit_text->objects; }
    // Built anew for each frame so that changes to the clock or the page index between calls are
    // picked up. The transform, lister and offsetter are lent by pointer and must outlive the call
    // that uses the facts.
    ou::PageFacts facts() {
        ou::PageFacts f;
        f.xf = &xf;
        f.pages = pages;
        // Reaches far beyond the page on all sides, so a pointer that leaves the page, as in the
        // clamping test, is still within the visible area.
        f.visible = {{-1000, -1000}, {5000, 5000}};
        f.list = &list;
        f.offset = &offset;
        f.may_modify = true;
        f.now = now;
        return f;
    }
    // Runs one frame of pointer input. The press origin is set to the current position even in the
    // middle of a drag, so the distance of a move has to come from the start that the gesture
    // noted on the pressed frame.
    ou::PageAnswer frame(std::optional<Vec2> at, bool pressed, bool down, bool modified = false,
                         bool double_click = false) {
        auto f = facts();
        f.hover = at;
        f.press_origin = at;
        f.pressed = pressed;
        f.primary_down = down;
        f.modified = modified;
        f.double_click = double_click;
        return ou::page_input(view, f);
    }
    ou::PageAnswer press(Vec2 p, bool modified = false) {
        now += 1;  // far apart: no press completes a double click by accident
        return frame(p, true, true, modified);
    }
    // Neither pressed nor down: with the button up, the gesture begun by an earlier press comes to
    // its end.
    ou::PageAnswer release(Vec2 p, bool modified = false, bool double_click = false) {
        return frame(p, false, false, modified, double_click);
    }
    // Returns the answer to the press, not to the release, so `taken` tells whether the object
    // selection claimed the click when it began.
    ou::PageAnswer click(Vec2 p, bool modified = false) {
        const auto a = press(p, modified);
        release(p, modified);
        return a;
    }
    // Three frames: the press, one halfway with the button held, and the release at the end point.
    // The modifier is held throughout, and the answer is again that of the press.
    ou::PageAnswer drag(Vec2 from, Vec2 to, bool modified = false) {
        const auto a = press(from, modified);
        frame(Vec2{(from.x + to.x) / 2, (from.y + to.y) / 2}, false, true, modified);
        release(to, modified);
        return a;
    }
    // Keeps the order of the selection, which is the order of picking and can differ from the
    // order of the inventory.
    std::vector<ObjectTarget> targets() {
        std::vector<ObjectTarget> out;
        for (const auto& o : sel().selected) out.push_back(o.target);
        return out;
    }
};

TEST(ObjectInventory, NinthPageEmptiesTheCacheAndErrorsAreCachedLikeLists) {
    Page p;
    for (std::uint64_t i = 0; i < 8; ++i) (void)p.sel().inventory(p.list, i);
    // Eight different pages cost eight listings. Asking for page 3 again leaves the count at 8, so
    // it came from the cache.
    EXPECT_EQ(p.listings, 8);
    (void)p.sel().inventory(p.list, 3);
    EXPECT_EQ(p.listings, 8);
    EXPECT_EQ(p.sel().cache.size(), 8u);
    (void)p.sel().inventory(p.list, 8);
    // The ninth page does not push out one old entry: all eight go, and page 8 is left alone in
    // the cache.
    EXPECT_EQ(p.sel().cache.size(), 1u);
    EXPECT_TRUE(p.sel().cache.contains(8));

    p.error = "this page has too many objects to select together";
    const auto first = p.sel().inventory(p.list, 9);
    // Taken after the first failing request, so the comparison below measures the second request
    // for page 9 alone.
    const int after = p.listings;
    const auto again = p.sel().inventory(p.list, 9);
    EXPECT_EQ(p.listings, after);
    ASSERT_FALSE(again->has_value());
    EXPECT_EQ(again->error(), *p.error);
}

// The result of hit is an index into the list, not a target number. The probe points lie 5 points
// or more outside the boxes they are meant to miss, so the slop does not blur the order.
TEST(ObjectHit, OrderAndSlop) {
    Page p;
    // A picture under a paragraph under an added item, all overlapping at (150, 150).
    const std::vector<EditableObject> list = {
        object(ObjectTarget::image(0), {{100, 100}, {200, 200}}, "image"),
        object(ObjectTarget::block(0), {{120, 120}, {220, 220}}),
        object(ObjectTarget::added_item(0), {{140, 140}, {240, 240}}, "image"),
        object(ObjectTarget::block(1), {{130, 130}, {230, 230}}),
    };
    EXPECT_EQ(ou::hit(list, p.xf, p.pages, {150, 150}), 2u);  // the added item before all
    EXPECT_EQ(ou::hit(list, p.xf, p.pages, {125, 125}), 1u);  // then paragraphs
    EXPECT_EQ(ou::hit(list, p.xf, p.pages, {135, 135}), 3u);  // the last listed first
    struct Case {
        Vec2 at;
        bool hits;
    };
    // An image alone: 1.5 points outside its box is still on it, 2.5 is not.
    const std::vector<EditableObject> image = {object(ObjectTarget::image(4), {{300, 300}, {400, 350}}, "image")};
    for (const Case c : {Case{{298.5f, 320}, true}, Case{{401.5f, 320}, true}, Case{{350, 351.5f}, true},
                         Case{{297.5f, 320}, false}, Case{{350, 352.5f}, false}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        EXPECT_EQ(ou::hit(image, p.xf, p.pages, c.at).has_value(), c.hits);
    }
}

TEST(ObjectBand, SidesMustExceedThreePointsAndTouchingCounts) {
    struct Case {
        float w, h;
        std::size_t selected;
    };
    // In the second case the band covers x 100 to 103.5 and y 100 to 200: it crosses block 0 and
    // touches the image's left edge at 103.5. In the other cases one side is exactly 3, which is
    // not enough however long the other side is.
    for (const Case c : {Case{3, 100, 0}, Case{3.5f, 100, 2}, Case{3, 50, 0}, Case{100, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Page p;
        // One object the band crosses, one whose left edge the band's right edge just touches.
        p.objects[0] = {object(ObjectTarget::block(0), {{90, 150}, {150, 160}}),
                        object(ObjectTarget::image(0), {{100 + c.w, 120}, {200, 140}}, "image"),
                        object(ObjectTarget::block(1), {{400, 400}, {500, 450}})};
        // A selection made before; a replacing band gives it up whatever it selects.
        p.click({450, 420}, true);
        // Without a selection to begin with, a result of 0 below would not show that the band gave
        // the old one up.
        ASSERT_EQ(p.sel().selected.size(), 1u);
        const auto a = p.drag({100, 100}, {100 + c.w, 100 + c.h});
        // The press on empty space is claimed at once, before it is known whether the band will
        // grow large enough to select.
        EXPECT_TRUE(a.taken);
        EXPECT_EQ(p.sel().selected.size(), c.selected);
        // An empty selection belongs to no page, so the page must be unset and not merely left at
        // its last value.
        if (c.selected == 0) EXPECT_FALSE(p.sel().page);
        else EXPECT_EQ(p.sel().page, 0u);
    }
}

// The drag covers 52 points from x 2 to -50, and unclamped it would cross the block at x 0 to 20.
// The start at y 5 is 5 points above the block, beyond the slop, so the press begins a band and
// not a click on the block.
TEST(ObjectBand, ClampedToThePage) {
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{0, 10}, {20, 20}})};
    // Drawn from the page's corner out past its left edge: clamped it is 2 points wide.
    p.drag({2, 5}, {-50, 40});
    EXPECT_TRUE(p.sel().selected.empty());
}

TEST(ObjectLimit, ThousandAndOne) {
    Page p;
    // 25 rows of 40 small pictures and one more alone in a 26th row.
    std::vector<EditableObject> many;
    for (std::uint64_t i = 0; i < 1001; ++i) {
        // Steps of 14 points with boxes 8 points wide leave gaps of 6. The last full row has its
        // boxes at y 358 to 366. Index 1000 falls to column 0 of the next row, at x 22 to 30 and y
        // 372 to 380.
        const float x = 20 + static_cast<float>(i % 40) * 14, y = 20 + static_cast<float>(i / 40) * 14;
        many.push_back(object(ObjectTarget::image(i), {{x + 2, y + 2}, {x + 10, y + 10}}, "image"));
    }
    p.objects[0] = many;
    // A band over all 1001 selects none of them.
    p.drag({5, 5}, {600, 600});
    EXPECT_TRUE(p.sel().selected.empty());
    EXPECT_EQ(p.view.pending_notice, std::string(ou::kTooMany));

    // 1000 by a band that leaves the last row out, then a modifier click on the 1001st.
    p.view.pending_notice.reset();
    // The lower edge at 367 lies between the last full row, which ends at 366, and the lone
    // picture, which starts at 372, so the band takes exactly 1000.
    p.drag({5, 5}, {600, 367});
    ASSERT_EQ(p.sel().selected.size(), 1000u);
    // 1000 itself is allowed; the notice appears from 1001 on.
    EXPECT_FALSE(p.view.pending_notice);
    // The click is claimed although it adds nothing, so the press does not go on to act on the
    // picture in another way.
    EXPECT_TRUE(p.click({26, 376}, true).taken);
    EXPECT_EQ(p.sel().selected.size(), 1000u);
    EXPECT_EQ(p.view.pending_notice, std::string(ou::kTooMany));
    // An adding band that would pass 1000 adds nothing either.
    p.view.pending_notice.reset();
    // This band meets the lone picture and nothing else, so it would raise the count to 1001. The
    // 1000 already selected stay as they are.
    p.drag({5, 369}, {40, 390}, true);
    EXPECT_EQ(p.sel().selected.size(), 1000u);
    EXPECT_EQ(p.view.pending_notice, std::string(ou::kTooMany));
}

TEST(ObjectClick, ModifierTogglesAndPlainClicksLeaveObjectsToTheSingleTools) {
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}}),
                    object(ObjectTarget::block(1), {{100, 200}, {200, 220}}),
                    object(ObjectTarget::image(0), {{300, 300}, {400, 400}}, "image")};
    p.click({150, 110}, true);
    p.click({150, 210}, true);
    EXPECT_EQ(p.targets(), (std::vector{ObjectTarget::block(0), ObjectTarget::block(1)}));
    p.click({150, 110}, true);
    EXPECT_EQ(p.targets(), (std::vector{ObjectTarget::block(1)}));
    p.click({150, 110}, true);
    // Block 0 was taken out and put back, so it now comes last: a toggle appends and does not
    // restore the former place.
    EXPECT_EQ(p.targets(), (std::vector{ObjectTarget::block(1), ObjectTarget::block(0)}));

    // A plain click on an object outside the selection clears it and is not taken.
    const auto a = p.click({350, 350});
    EXPECT_FALSE(a.taken);
    EXPECT_TRUE(p.sel().selected.empty());
    EXPECT_FALSE(p.sel().page);
    // The unclaimed press leaves no gesture behind, so the release that follows has nothing to
    // finish.
    EXPECT_EQ(p.sel().gesture.mode, ou::GestureMode::None);

    // A plain press on empty space drops the single states and bands.
    p.view.content.selected = std::pair<std::uint64_t, std::uint64_t>{0, 3};
    p.view.edit_text->image = quorvant_ui::tools::edit_text_ui::image::ImageSelection{};
    // The point is 100 points or more from all three objects, so it counts as empty space and is
    // not near the handles of the picked image either.
    EXPECT_TRUE(p.press({500, 600}).taken);
    EXPECT_EQ(p.sel().gesture.mode, ou::GestureMode::Band);
    EXPECT_FALSE(p.view.content.selected);
    EXPECT_FALSE(p.view.edit_text->image);
}

TEST(ObjectClick, ModifierSeedsWithTheSingleObjectInUse) {
    Page p;
    p.objects[0] = {object(ObjectTarget::added_item(0), {{10, 10}, {60, 60}}, "image"),
                    object(ObjectTarget::block(0), {{100, 100}, {200, 120}}),
                    object(ObjectTarget::image(2), {{300, 300}, {400, 400}}, "image")};
    // The pair is page and item, here added item 0 on page 0. The modifier click must take it into
    // the selection first and then add the block, so that the object already in use is not lost.
    p.view.content.selected = std::pair<std::uint64_t, std::uint64_t>{0, 0};
    p.click({150, 110}, true);
    EXPECT_EQ(p.targets(), (std::vector{ObjectTarget::added_item(0), ObjectTarget::block(0)}));
    // The single state is given up once its object is part of the selection, so the two do not
    // hold it at the same time.
    EXPECT_FALSE(p.view.content.selected);

    // On another page the selection starts again from the image the image tool holds there.
    p.objects[1] = p.objects[0];
    quorvant_ui::tools::edit_text_ui::image::ImageSelection image;
    image.page = 1;
    image.index = 2;
    p.view.edit_text->image = image;
    // The same point now falls on page 1. The objects selected on page 0 are not carried over,
    // since a selection holds objects of one page.
    p.xf.page_index = 1;
    p.click({150, 110}, true);
    EXPECT_EQ(p.sel().page, 1u);
    EXPECT_EQ(p.targets(), (std::vector{ObjectTarget::image(2), ObjectTarget::block(0)}));
    EXPECT_FALSE(p.view.edit_text->image);
}

TEST(ObjectMove, ThresholdLabelsAndRefusal) {
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}}),
                    object(ObjectTarget::image(1), {{300, 300}, {400, 400}}, "image")};
    p.click({150, 110}, true);
    // 3 points: no move; 3.1 points: one move.
    p.drag({150, 110}, {153, 110});
    EXPECT_FALSE(p.view.pending_edit);
    EXPECT_EQ(p.sel().selected.size(), 1u);
    p.drag({150, 110}, {153.1f, 110});
    ASSERT_TRUE(p.view.pending_edit);
    const auto* move = std::get_if<ed::MoveObjects>(&p.view.pending_edit->value);
    ASSERT_TRUE(move);
    EXPECT_EQ(p.view.pending_edit->label().text, "Move object");
    EXPECT_EQ(move->targets, (std::vector{ObjectTarget::block(0)}));
    EXPECT_NEAR(move->offset.first, 3.1, 1e-4);
    EXPECT_NEAR(move->offset.second, 0, 1e-9);

    // A second move while that one waits is dropped.
    p.click({350, 350}, true);
    // A shared copy of the waiting edit. The comparison after the next drag is one of pointers, so
    // it proves that the very same edit is still queued, not just an equal one.
    const auto waiting = p.view.pending_edit;
    p.drag({150, 110}, {180, 90});
    EXPECT_EQ(p.view.pending_edit, waiting);
    p.view.pending_edit.reset();
    // The drag that was dropped before goes through once the slot is empty, now with two targets
    // and the plural label.
    p.drag({150, 110}, {180, 90});
    ASSERT_TRUE(p.view.pending_edit);
    EXPECT_EQ(p.view.pending_edit->label().text, "Move objects");
    // Fetched again because the old pointer still refers to the first edit, which `waiting` keeps
    // alive.
    move = std::get_if<ed::MoveObjects>(&p.view.pending_edit->value);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->targets, (std::vector{ObjectTarget::block(0), ObjectTarget::image(1)}));
    EXPECT_NEAR(move->offset.first, 30, 1e-4);
    EXPECT_NEAR(move->offset.second, 20, 1e-4);  // up on the page
    ASSERT_TRUE(p.sel().moved);
    // The expected box starts from the listed left edge: 100 + 30 = 130. The earlier move of 3.1
    // was never applied, so it does not add to this one.
    EXPECT_NEAR((*p.sel().moved)[0].bounds[0], 130, 1e-4);

    // The engine refuses: a notice, nothing queued.
    p.view.pending_edit.reset();
    p.refuse = true;
    p.drag({150, 110}, {160, 110});
    EXPECT_FALSE(p.view.pending_edit);
    EXPECT_EQ(p.view.pending_notice, std::string(ou::kNotMoved));
    // A refused move costs nothing but the notice; both objects stay selected for another try.
    EXPECT_EQ(p.sel().selected.size(), 2u);

    // A short release that completes a double click clears the selection.
    p.press({150, 110});
    // One point of travel is below the threshold, so this release is a click and not a move, and
    // the double click can take effect.
    p.release({151, 110}, false, true);
    EXPECT_TRUE(p.sel().selected.empty());
}

TEST(ObjectRefind, WithinAHundredthAndNeverAGuess) {
    struct Case {
        const char* name;
        double drift;
        bool twin;
        bool found;
    };
    // The drift is compared for each edge with a tolerance of 0.01 points: 0.009 is still the same
    // object, 0.02 is not. The twin has no drift at all and fails because two objects fit.
    for (const Case c : {Case{"exact", 0, false, true}, Case{"drift 0.009", 0.009, false, true},
                         Case{"drift 0.02", 0.02, false, false}, Case{"two candidates", 0, true, false}}) {
        SCOPED_TRACE(c.name);
        Page p;
        p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}}, "text", "Hello"),
                        object(ObjectTarget::image(0), {{300, 300}, {400, 400}}, "image")};
        p.sel().prepare(true, true, 1, p.list);
        p.click({150, 110}, true);
        p.click({350, 350}, true);
        // The returned edit is not needed. What counts is that the call notes where the selected
        // boxes are expected, which the next prepare with a new version looks for.
        const ed::Edit e = p.sel().move_by(0, {10, -5});
        (void)e;
        // The page after the move, listed in another order with the boxes moved.
        auto after = p.objects[0];
        for (auto& o : after) {
            // The drift goes into the left and top edges alone, so a match has to check the edges
            // one by one; the other two agree exactly.
            o.bounds[0] += 10 + c.drift;
            o.bounds[2] += 10;
            o.bounds[1] -= 5;
            o.bounds[3] -= 5 - c.drift;
        }
        std::swap(after[0], after[1]);
        // After the swap this is the image, renumbered from 0 to 3. The old target number can no
        // longer find it, so the match must rest on other properties such as the box.
        after[0].target = ObjectTarget::image(3);
        // Copies the paragraph. The image still has a single match, yet the whole selection is
        // dropped and not reduced to the objects that were found.
        if (c.twin) after.push_back(after[1]);
        p.objects[0] = after;
        p.sel().prepare(true, true, 2, p.list);
        EXPECT_EQ(p.sel().selected.empty(), !c.found);
        if (c.found) {
            // The paragraph stays first although it is now listed second, and the image carries
            // its new number.
            EXPECT_EQ(p.targets(), (std::vector{ObjectTarget::block(0), ObjectTarget::image(3)}));
            EXPECT_EQ(p.sel().page, 0u);
        }
        // The expectation serves for one version change, whether the objects were found or not, so
        // it cannot match a later document by chance.
        EXPECT_FALSE(p.sel().moved);
        EXPECT_EQ(p.sel().seen_version, 2u);
    }
    // Any other change of the document clears the selection.
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}})};
    p.sel().prepare(true, true, 1, p.list);
    p.click({150, 110}, true);
    // Same version: preparing a frame for an unchanged document keeps the selection. The call with
    // version 2 has no noted move to explain the change, so it clears.
    p.sel().prepare(true, true, 1, p.list);
    EXPECT_EQ(p.sel().selected.size(), 1u);
    p.sel().prepare(true, true, 2, p.list);
    EXPECT_TRUE(p.sel().selected.empty());
}

TEST(ObjectDelete, PageContentFirstHighestIndexFirstOnce) {
    // Picked in the order added item 1, block 2, block 5, block 2. The edits come out as block 5,
    // block 2, added item 1: four entries give three edits, because the repeated block is used
    // once.
    const std::vector<EditableObject> sel = {
        object(ObjectTarget::added_item(1), {{0, 0}, {1, 1}}), object(ObjectTarget::block(2), {{0, 0}, {1, 1}}),
        object(ObjectTarget::block(5), {{0, 0}, {1, 1}}), object(ObjectTarget::block(2), {{0, 0}, {1, 1}})};
    const auto e = ou::delete_edit(4, sel);
    ASSERT_TRUE(e);
    const auto* batch = std::get_if<ed::Batch>(&e->value);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label, "Delete content");
    ASSERT_EQ(batch->edits.size(), 3u);
    const auto* first = std::get_if<ed::RewriteParagraph>(&batch->edits[0].value);
    const auto* second = std::get_if<ed::RewriteParagraph>(&batch->edits[1].value);
    const auto* third = std::get_if<ed::DeleteAddedContent>(&batch->edits[2].value);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->block, (std::pair<std::uint64_t, std::uint64_t>{4, 5}));
    EXPECT_EQ(second->block, (std::pair<std::uint64_t, std::uint64_t>{4, 2}));
    // A paragraph is deleted by rewriting it with no text. That edit on its own is still labelled
    // as a text edit, which is why the batch brings its own label.
    EXPECT_TRUE(first->text.empty());
    EXPECT_EQ(batch->edits[0].label().text, "Edit text");
    EXPECT_EQ(third->page, 4u);
    EXPECT_EQ(third->item, 1u);

    // One object: its own edit, an image's Delete.
    const auto one = ou::delete_edit(0, std::vector{object(ObjectTarget::image(7), {{0, 0}, {1, 1}}, "form")});
    ASSERT_TRUE(one);
    const auto* image = std::get_if<ed::EditImage>(&one->value);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image, 7u);
    EXPECT_EQ(image->change.kind, 6);
    // With nothing selected there is no edit at all, not an empty batch.
    EXPECT_FALSE(ou::delete_edit(0, {}));
}

TEST(ObjectGate, HeldBackWhileTextIsEdited) {
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}})};
    p.sel().prepare(true, true, 0, p.list);
    // The presence of a draft is what counts as text being edited, even with nothing typed.
    p.view.content.draft = quorvant_ui::tools::content_ui::TextDraft{};
    // A plain press is left alone; a Shift-press is held back until its release.
    EXPECT_FALSE(p.press({150, 110}).taken);
    p.release({150, 110});
    EXPECT_TRUE(p.press({150, 110}, true).taken);
    EXPECT_EQ(p.view.pending_notice, std::string(ou::kFinishText));
    EXPECT_TRUE(p.sel().held_back);
    EXPECT_TRUE(p.sel().selected.empty());
    // Starting a frame resets held_back but not the held press, so while the button stays down the
    // next frame claims the input and sets the flag again.
    p.sel().prepare(true, true, 0, p.list);  // the next frame starts
    EXPECT_FALSE(p.sel().held_back);
    EXPECT_TRUE(p.frame(Vec2{150, 110}, false, true, true).taken);
    EXPECT_TRUE(p.sel().held_back);
    p.sel().prepare(true, true, 0, p.list);
    // The release is not claimed and ends the held press. The draft and the empty selection come
    // through the whole sequence unchanged.
    EXPECT_FALSE(p.release({150, 110}, true).taken);
    EXPECT_FALSE(p.sel().held_press);
    EXPECT_FALSE(p.sel().held_back);
    EXPECT_TRUE(p.view.content.draft);
    EXPECT_TRUE(p.sel().selected.empty());
}

TEST(ObjectGate, PermissionsToolAndBlockedInput) {
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}})};
    p.click({150, 110}, true);
    ASSERT_EQ(p.sel().selected.size(), 1u);
    p.sel().prepare(true, false, 0, p.list);  // no modify rights
    EXPECT_TRUE(p.sel().selected.empty());
    p.click({150, 110}, true);
    p.sel().prepare(false, true, 0, p.list);  // another tool
    EXPECT_TRUE(p.sel().selected.empty());

    auto f = p.facts();
    // The press itself checks the right to modify, apart from the check in prepare, so a missing
    // right stops it even in a frame that was not prepared.
    f.may_modify = false;
    f.hover = f.press_origin = Vec2{150, 110};
    f.pressed = f.primary_down = f.modified = true;
    EXPECT_FALSE(ou::page_input(p.view, f).taken);
    EXPECT_TRUE(p.sel().selected.empty());

    p.press({500, 500});
    ASSERT_EQ(p.sel().gesture.mode, ou::GestureMode::Band);
    // Blocking cancels the band in progress and also makes the following click go unclaimed, so
    // nothing can be picked while input is blocked.
    p.sel().block_input(true);
    EXPECT_EQ(p.sel().gesture.mode, ou::GestureMode::None);
    EXPECT_FALSE(p.click({150, 110}, true).taken);
    EXPECT_TRUE(p.sel().selected.empty());
}

TEST(ObjectGate, StandsAsideForThePickedImage) {
    struct Case {
        Vec2 at;
        bool stands;
    };
    // The image's top-left corner is at (100, 100); its turn handle is 22 points above its top.
    for (const Case c : {Case{{95, 95}, true}, Case{{94, 94}, false}, Case{{150, 78 + 7}, true},
                         Case{{150, 78 - 9}, false}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        Page p;
        p.objects[0] = {object(ObjectTarget::image(0), {{100, 100}, {200, 200}}, "image")};
        p.view.edit_text->image = quorvant_ui::tools::edit_text_ui::image::ImageSelection{};
        const auto a = p.press(c.at);
        // All four points lie outside the image's box by more than the slop, so a press that is
        // not left to the image tool starts a band on empty space.
        EXPECT_EQ(a.taken, !c.stands);
        EXPECT_EQ(p.sel().gesture.mode, c.stands ? ou::GestureMode::None : ou::GestureMode::Band);
    }
}

TEST(ObjectNudge, OnePointOfTheDisplayedPageAtAnyZoomAndTurn) {
    // A real engine document's offset on pages with and without /Rotate, at 200 % under every
    // view rotation: a right arrow moves the object 2 screen points right, Shift+down 20 down.
    for (const std::uint16_t page_turn : {std::uint16_t{0}, std::uint16_t{90}}) {
        for (const std::uint16_t view_turn :
             {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
            SCOPED_TRACE(testing::Message() << "/Rotate " << page_turn << ", view " << view_turn);
            ins::PageInfo info;
            info.visible_box = {0, 0, 612, 792};
            info.rotation = page_turn;
            // The size is that of the page as displayed, so /Rotate 90 swaps width and height
            // while the visible box keeps the unturned values.
            info.size = page_turn == 90 ? std::pair{792.0f, 612.0f} : std::pair{612.0f, 792.0f};
            quorvant_engine::document::Document doc;
            doc.info.pages = {info};
            quorvant_ui::canvas::xform::PageXform xf;
            xf.rotation = view_turn;
            xf.view_size = {info.size.first, info.size.second};
            // A view turned by 90 or 270 swaps the sides once more. The screen rectangle has to
            // follow, or the scale would differ between the two axes.
            const bool sideways = view_turn % 180 != 0;
            const float w = 2 * (sideways ? info.size.second : info.size.first);
            const float h = 2 * (sideways ? info.size.first : info.size.second);
            xf.screen = {{50, 30}, {50 + w, 30 + h}};
            quorvant_ui::canvas::DocView view;
            EditableObject o;
            o.target = ObjectTarget::image(0);
            o.kind = "image";
            o.bounds = {100, 100, 200, 150};
            // The selection is set by hand, without any pointer input, because nudges need just
            // the selected objects and their page.
            view.edit_text->objects.selected = {o};
            view.edit_text->objects.page = 0;
            const auto offset = ou::engine_offsetter(doc);
            const Rect before = ou::screen_rect(xf, doc.info.pages, 0, o);
            struct Step {
                float h, v;
                Vec2 screen;
            };
            // Steps are in displayed points, right and down being positive. At 200 % a step of 10
            // down is 20 on the screen, whichever way the page or the view is turned.
            for (const Step s : {Step{1, 0, {2, 0}}, Step{0, 10, {0, 20}}, Step{-1, -1, {-2, -2}}}) {
                // nudge_edit gives nothing while an edit waits, so the slot has to be empty before
                // each step.
                view.pending_edit.reset();
                const auto e = ou::nudge_edit(view, xf, offset, s.h, s.v);
                ASSERT_TRUE(e);
                const auto* move = std::get_if<ed::MoveObjects>(&e->value);
                ASSERT_TRUE(move);
                // The offset is in page space, so it is applied to the page bounds and projected
                // back to the screen. The check therefore holds for all turns without repeating
                // the rotation arithmetic.
                EditableObject after = o;
                after.bounds[0] += move->offset.first;
                after.bounds[2] += move->offset.first;
                after.bounds[1] += move->offset.second;
                after.bounds[3] += move->offset.second;
                const Rect r = ou::screen_rect(xf, doc.info.pages, 0, after);
                EXPECT_NEAR(r.min.x - before.min.x, s.screen.x, 1e-3);
                EXPECT_NEAR(r.min.y - before.min.y, s.screen.y, 1e-3);
            }
            // Nothing while an edit waits or a gesture runs.
            view.pending_edit = std::make_shared<const ed::Edit>(ed::Batch{});
            EXPECT_FALSE(ou::nudge_edit(view, xf, offset, 1, 0));
        }
    }
}

// The overlay painter's calls, for the colours and rectangles drawn.
struct Recorder final : quorvant_ui::canvas::overlays::OverlayPainter {
    struct Call {
        Rect r;
        quorvant_ui::canvas::Rgba fill, stroke;
        float width;
    };
    std::vector<Call> calls;
    void rect(Rect r, float, quorvant_ui::canvas::Rgba fill, float width, quorvant_ui::canvas::Rgba stroke,
              quorvant_ui::canvas::overlays::Place) override {
        calls.push_back({r, fill, stroke, width});
    }
    // Circles are not recorded, so the call counts in the tests are counts of rectangles.
    void circle(Vec2, float, quorvant_ui::canvas::Rgba, float, quorvant_ui::canvas::Rgba) override {}
};

// Compares with a tolerance because the boxes go from screen to page space and back, which can
// leave small rounding differences.
void expect_rect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.min.x, want.min.x, 1e-3);
    EXPECT_NEAR(got.min.y, want.min.y, 1e-3);
    EXPECT_NEAR(got.max.x, want.max.x, 1e-3);
    EXPECT_NEAR(got.max.y, want.max.y, 1e-3);
}

TEST(ObjectPaint, SelectionCommonOutlineAndBand) {
    namespace ov = quorvant_ui::canvas::overlays;
    Page p;
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}}),
                    object(ObjectTarget::block(1), {{100, 200}, {200, 220}}),
                    object(ObjectTarget::image(0), {{300, 300}, {400, 400}}, "image")};
    p.drag({90, 90}, {410, 410});
    ASSERT_EQ(p.sel().selected.size(), 3u);
    Recorder rec;
    ou::paint(rec, p.view, p.xf, p.pages, std::nullopt);
    // Three object boxes and, as the last call, the outline around them all.
    ASSERT_EQ(rec.calls.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.calls[i].fill, ov::kAccent5);
        EXPECT_EQ(rec.calls[i].stroke, ov::kAccent);
        EXPECT_EQ(rec.calls[i].width, 1.5f);
    }
    // The boxes together span 100 to 400 on both axes, and the outline stands 4 points outside: 96
    // to 404.
    expect_rect(rec.calls[3].r, {{96, 96}, {404, 404}});
    EXPECT_EQ(rec.calls[3].stroke, ov::kAccent70);
    EXPECT_EQ(rec.calls[3].width, 1.0f);

    // While dragged the boxes follow the pointer; a band is tinted and clamped to the page.
    p.press({150, 110});
    rec.calls.clear();
    ou::paint(rec, p.view, p.xf, p.pages, Vec2{160, 100});
    expect_rect(rec.calls[0].r, {{110, 90}, {210, 110}});
    p.release({150, 110});
    p.press({500, 500});
    rec.calls.clear();
    ou::paint(rec, p.view, p.xf, p.pages, Vec2{700, 520});
    // A single call: while the band is drawn, no object boxes or common outline are painted beside
    // it.
    ASSERT_EQ(rec.calls.size(), 1u);
    // The pointer is at x 700, but the band ends at the page's right edge, 612.
    expect_rect(rec.calls[0].r, {{500, 500}, {612, 520}});
    EXPECT_EQ(rec.calls[0].fill, ov::kAccent8);
}

TEST(ObjectPanel, CountTexts) {
    // Zero gives an empty text and not a sentence about no objects.
    EXPECT_EQ(ou::count_text(0), "");
    EXPECT_EQ(ou::count_text(1), "1 object selected");
    EXPECT_EQ(ou::count_text(3), "3 objects selected");
    Page p;
    EXPECT_EQ(ou::selected_count(p.view), 0u);
    p.objects[0] = {object(ObjectTarget::block(0), {{100, 100}, {200, 120}})};
    p.click({150, 110}, true);
    EXPECT_EQ(ou::selected_count(p.view), 1u);
}

}  // namespace

}  // namespace object_selection_test
