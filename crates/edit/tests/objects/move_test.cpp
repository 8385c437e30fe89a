// Moving a selection: the refusals that come before anything is copied, a page with every sort
// of object moved together, and a move whose result no longer lists.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "objects_support.hpp"
#include "quorvant_edit/added/read.hpp"

#include <algorithm>

namespace move_test {

namespace {

using namespace objects_test;

std::string text_at(double x, double y, const std::string& text) {
    return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
           ") Tj ET\n";
}

// Two paragraphs, two images, a form and two added text boxes.
Doc mixed_page() {
    Doc doc = page_with_resources();
    set_contents(doc, {add_stream(doc, text_at(50, 700, "Top paragraph") +
                                           "q 40 0 0 30 400 600 cm /Im0 Do Q\n"),
                       added_text(doc, "1 0 0 1 0 0", "First box", {50, 500, 200, 520}),
                       add_stream(doc, "q 1 0 0 1 100 100 cm /Fm0 Do Q " +
                                           text_at(50, 300, "Bottom paragraph") +
                                           "q 20 0 0 20 300 200 cm /Im0 Do Q"),
                       added_text(doc, "1 0 0 1 0 0", "Second box", {300, 500, 400, 520})});
    return doc;
}

struct Snapshot {
    Object page;
    std::vector<std::uint32_t> modified;
};
Snapshot snapshot(const Doc& doc) { return {*doc.get(3), doc.modified_objects()}; }
void expect_unchanged(const Doc& doc, const Snapshot& s) {
    EXPECT_EQ(*doc.get(3), s.page);
    EXPECT_EQ(doc.modified_objects(), s.modified);
}

}  // namespace

TEST(MoveObjects, RefusalsBeforeAnythingIsCopied) {
    Doc doc = mixed_page();
    const auto list = listed(doc);
    ASSERT_EQ(list.size(), 7u);
    const auto before = snapshot(doc);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto b0 = ObjectTarget::block(0);
    struct Case {
        std::vector<ObjectTarget> targets;
        std::pair<double, double> offset;
        std::string expected;
    };
    const std::string count = "select between 1 and 1000 objects to move";
    const std::string offset = "the move must be finite and non-zero";
    const std::vector<Case> cases{
        {{}, {1, 1}, count},
        {std::vector<ObjectTarget>(1001, b0), {1, 1}, count},
        {{b0}, {0, 0}, offset},
        {{b0}, {nan, 1}, offset},
        {{b0}, {1, inf}, offset},
        {{b0}, {1e9 + 1, 0}, offset},
        {{b0}, {0, -1e9 - 1}, offset},
        {{b0, ObjectTarget::image(0), b0}, {1, 1}, "an object was selected more than once"},
        {{b0, ObjectTarget::block(7)}, {1, 1},
         "a selected object no longer exists; select the objects again"},
        // The first added box's own paragraph is not in the listing.
        {{ObjectTarget::block(1)}, {1, 1},
         "a selected object no longer exists; select the objects again"},
        {{ObjectTarget::added_item(2)}, {1, 1},
         "a selected object no longer exists; select the objects again"},
        // Every target is checked before anything moves.
        {{ObjectTarget::image(0), b0}, {0, 1e9}, "the object move is too large"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(obj::move_objects(doc, 0, c.targets, c.offset)), c.expected)
            << c.targets.size() << " " << c.offset.first << " " << c.offset.second;
        expect_unchanged(doc, before);
    }
    // Half a point up is a move.
    ASSERT_TRUE(obj::move_objects(doc, 0, std::vector{b0}, {0, 0.5}));
    EXPECT_NEAR(listed(doc)[2].bounds[1], list[2].bounds[1] + 0.5, 1e-9);
}

TEST(MoveObjects, EverySortMovesTogetherInAnyOrder) {
    const std::pair<double, double> offset{12, -8};
    const auto everything = [](const std::vector<obj::EditableObject>& list) {
        std::vector<ObjectTarget> out;
        for (const auto& o : list) out.push_back(o.target);
        return out;
    };
    Doc doc = mixed_page();
    const auto before = listed(doc);
    auto selection = everything(before);
    std::reverse(selection.begin(), selection.end());
    // Leave the second paragraph and the form where they are.
    std::erase(selection, ObjectTarget::block(2));
    std::erase(selection, ObjectTarget::image(1));
    ASSERT_TRUE(obj::move_objects(doc, 0, selection, offset));
    const auto after = listed(doc);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(after[i].target, before[i].target);
        const bool moved = std::find(selection.begin(), selection.end(), before[i].target) !=
                           selection.end();
        for (std::size_t k = 0; k < 4; ++k) {
            const double shift = moved ? (k % 2 == 0 ? offset.first : offset.second) : 0;
            EXPECT_NEAR(after[i].bounds[k], before[i].bounds[k] + shift, 1e-6) << i << " " << k;
        }
    }
    // The store still finds both boxes, with their texts.
    const auto scan = quorvant_edit::added::scan_markers(doc);
    ASSERT_EQ(scan.items.size(), 2u);
    EXPECT_EQ(scan.items[0].content.text()->text, "First box");
    EXPECT_EQ(scan.items[1].content.text()->text, "Second box");
}

TEST(MoveObjects, OnlyAddedItemsLeaveTheOtherStreamsAlone) {
    Doc doc = mixed_page();
    const auto before = content_refs(doc);
    ASSERT_TRUE(obj::move_objects(doc, 0, std::vector{ObjectTarget::added_item(1)}, {5, 5}));
    const auto after = content_refs(doc);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_NE(after[3], before[3]);
}

TEST(MoveObjects, AThousandTargetsMove) {
    Doc doc = page_with_resources();
    std::string content;
    for (int i = 0; i < 1000; ++i)
        content += "q 2 0 0 2 " + std::to_string(i % 100 * 5) + " " + std::to_string(i / 100 * 5) +
                   " cm /Im0 Do Q\n";
    set_contents(doc, {add_stream(doc, content)});
    std::vector<ObjectTarget> all;
    for (std::uint64_t i = 0; i < 1000; ++i) all.push_back(ObjectTarget::image(i));
    ASSERT_TRUE(obj::move_objects(doc, 0, all, {1, 2}));
    const auto list = listed(doc);
    ASSERT_EQ(list.size(), 1000u);
    EXPECT_EQ(list[999].bounds, (std::array<double, 4>{496, 47, 498, 49}));
}

TEST(MoveObjects, AMoveWhoseResultNoLongerListsIsDropped) {
    // Moving the paragraph wraps its showing operator, taking the page past the operator cap.
    Doc doc = page_with_resources();
    std::string filler;
    for (int i = 0; i < 99'994; ++i) filler += "n ";  // 99,999 operators in all
    set_contents(doc, {add_stream(doc, text_at(50, 700, "Crowded") + filler)});
    ASSERT_EQ(listed(doc).size(), 1u);
    const auto before = snapshot(doc);
    EXPECT_EQ(error_of(obj::move_objects(doc, 0, std::vector{ObjectTarget::block(0)}, {3, 3})),
              "this page has too many content operations for group selection");
    expect_unchanged(doc, before);
}

}  // namespace move_test
