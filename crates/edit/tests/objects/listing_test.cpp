// The page inventory: its order, its gaps, what an added item hides, and the caps and geometry
// checks that fail the whole listing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects_support.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/selectable.hpp"

namespace listing_test {

namespace {

using namespace objects_test;
namespace rewrite = quorvant_edit::text::rewrite;

std::vector<ObjectTarget> targets(const std::vector<obj::EditableObject>& list) {
    std::vector<ObjectTarget> out;
    for (const auto& o : list) out.push_back(o.target);
    return out;
}

std::string text_at(double x, double y, const std::string& text) {
    return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
           ") Tj ET\n";
}

}  // namespace

TEST(EditableObjects, OrderGapsAndWhatAddedItemsHide) {
    Doc doc = page_with_resources();
    // Drawn order: an image, a paragraph, an added text box (with its own paragraph), an added
    // image item (its own placement), another paragraph, a form, an off-page image.
    set_contents(doc, {add_stream(doc, "q 40 0 0 30 400 600 cm /Im0 Do Q\n" +
                                           text_at(50, 700, "First paragraph")),
                       added_text(doc, "1 0 0 1 0 0", "Boxed", {50, 500, 200, 520}),
                       added_stream(doc, "q 1 0 0 1 0 0 cm q 20 0 0 20 300 300 cm /Im0 Do Q Q\n",
                                    [] {
                                        Dict d;
                                        d.set("Kind", Object::name("Image"));
                                        d.set("Image", Object(ObjRef{5, 0}));
                                        d.set("Rect", Object(numbers({300, 300, 320, 320})));
                                        return d;
                                    }()),
                       add_stream(doc, text_at(50, 300, "Last paragraph") +
                                           "q 1 0 0 1 100 100 cm /Fm0 Do Q "
                                           "q 10 0 0 10 -500 -500 cm /Im0 Do Q "
                                           "q 10 0 0 10 500 50 cm /Im0 Do Q")});
    const auto list = listed(doc);
    EXPECT_EQ(targets(list),
              (std::vector<ObjectTarget>{ObjectTarget::added_item(0), ObjectTarget::added_item(1),
                                         ObjectTarget::block(0), ObjectTarget::block(2),
                                         ObjectTarget::image(0), ObjectTarget::image(2),
                                         ObjectTarget::image(4)}));
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].kind, "text");
    EXPECT_EQ(list[0].text, "Boxed");
    EXPECT_EQ(list[0].bounds, (std::array<double, 4>{50, 500, 200, 520}));
    EXPECT_EQ(list[1].kind, "image");
    EXPECT_FALSE(list[1].text);
    EXPECT_EQ(list[1].bounds, (std::array<double, 4>{300, 300, 320, 320}));
    EXPECT_EQ(list[2].text, "First paragraph");
    EXPECT_EQ(list[2].kind, "text");
    EXPECT_EQ(list[3].text, "Last paragraph");
    EXPECT_EQ(list[4].kind, "image");
    EXPECT_EQ(list[4].bounds, (std::array<double, 4>{400, 600, 440, 630}));
    EXPECT_FALSE(list[4].text);
    EXPECT_EQ(list[5].kind, "form");
    EXPECT_EQ(list[5].bounds, (std::array<double, 4>{100, 100, 150, 150}));
    EXPECT_EQ(list[6].bounds, (std::array<double, 4>{500, 50, 510, 60}));
}

TEST(EditableObjects, AParagraphWithOneLineInAnAddedStreamIsLeftOutWhole) {
    Doc doc = page_with_resources();
    set_contents(doc, {add_stream(doc, text_at(50, 700, "Above the box")),
                       added_text(doc, "1 0 0 1 0 0", "Inside", {50, 686, 200, 698}),
                       add_stream(doc, text_at(50, 500, "Far below"))});
    const auto page_lines = quorvant_edit::text::lines::text_lines(doc, 0);
    ASSERT_TRUE(page_lines.has_value());
    const auto blocks = quorvant_edit::text::regions::grouping::group_layout(*page_lines, true);
    ASSERT_EQ(blocks.size(), 2u) << "the two upper lines read as one paragraph";
    EXPECT_EQ(targets(listed(doc)),
              (std::vector<ObjectTarget>{ObjectTarget::added_item(0), ObjectTarget::block(1)}));

    // The rule itself: line and stream positions outside their lists count as ordinary.
    const auto streams = quorvant_edit::text::lines::content_streams(
        doc, *quorvant_edit::text::lines::page_dict(doc, 0));
    ASSERT_TRUE(streams.has_value());
    const std::set<ObjRef> added{*(*streams)[1].entry.as_ref()};
    EXPECT_EQ(rewrite::selectable_blocks(blocks, *page_lines, *streams, added).size(), 1u);
    EXPECT_EQ(rewrite::selectable_blocks(blocks, *page_lines, *streams, {}).size(), 2u);
    auto odd = blocks;
    odd[0].lines = {99};
    EXPECT_EQ(rewrite::selectable_blocks(odd, *page_lines, *streams, added).size(), 2u);
    auto lines_elsewhere = *page_lines;
    for (auto& l : lines_elsewhere) l.stream = 40;
    EXPECT_EQ(rewrite::selectable_blocks(blocks, lines_elsewhere, *streams, added).size(), 2u);
}

TEST(EditableObjects, EmptyPagesMissingPagesAndUnusableBoxes) {
    EXPECT_TRUE(listed(one_page()).empty());
    EXPECT_EQ(error_of(obj::editable_objects(one_page(), 1)), "page 2 does not exist");

    // A paragraph squeezed to no width by a horizontal scale of 0.
    Doc flat = page_with_resources();
    set_contents(flat, {add_stream(flat, "BT /F1 12 Tf 0 Tz 50 700 Td (Flat) Tj ET")});
    EXPECT_EQ(error_of(obj::editable_objects(flat, 0)), "an object has invalid geometry");
}

TEST(EditableObjects, AtMostTenThousandObjects) {
    for (const std::size_t n : {std::size_t{10'000}, std::size_t{10'001}}) {
        Doc doc = page_with_resources();
        std::string content;
        for (std::size_t i = 0; i < n; ++i)
            content += "q 1 0 0 1 " + std::to_string(i % 500) + " " + std::to_string(i / 500) +
                       " cm /Im0 Do Q\n";
        set_contents(doc, {add_stream(doc, content)});
        const auto r = obj::editable_objects(doc, 0);
        if (n == 10'000) {
            ASSERT_TRUE(r.has_value()) << error_of(r);
            EXPECT_EQ(r->size(), n);
            EXPECT_EQ(r->back().target, ObjectTarget::image(n - 1));
        } else {
            EXPECT_EQ(error_of(r), "this page has too many objects to select together");
        }
    }
}

}  // namespace listing_test
