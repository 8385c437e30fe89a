// Added items on the page: the hit test with the selected item's corner handles, dragged
// rectangles (image corners, a text box turned over, moves) and the edit a released drag makes.

#include <gtest/gtest.h>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"

namespace items_test {

namespace {

namespace cu = quorvant_ui::tools::content_ui;
namespace ed = quorvant_engine::edit;
namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
using quorvant_edit::added::Added;
using quorvant_edit::added::Content;

TEST(ItemAt, CornersOfTheSelectedItemFirstThenTheTopmostItem) {
    const tk::Rect rects[] = {{{100, 100}, {200, 150}}, {{150, 120}, {260, 180}}};
    EXPECT_EQ(cu::item_at(rects, 0, {104, 104}), (cu::ItemHit{0, 1, 1}));
    EXPECT_EQ(cu::item_at(rects, 0, {196, 104}), (cu::ItemHit{0, 0, 1}));
    EXPECT_EQ(cu::item_at(rects, 0, {100, 155}), (cu::ItemHit{0, 1, 0}));
    EXPECT_EQ(cu::item_at(rects, 1, {262, 182}), (cu::ItemHit{1, 0, 0}));
    // The overlap belongs to the later item; no handles without a selection.
    EXPECT_EQ(cu::item_at(rects, std::nullopt, {170, 130}), (cu::ItemHit{1, cu::kMove, 0}));
    EXPECT_EQ(cu::item_at(rects, std::nullopt, {104, 104}), (cu::ItemHit{0, cu::kMove, 0}));
    // Items are grown by 2 points.
    EXPECT_EQ(cu::item_at(rects, std::nullopt, {98.5f, 110}), (cu::ItemHit{0, cu::kMove, 0}));
    EXPECT_FALSE(cu::item_at(rects, std::nullopt, {97, 110}));
}

TEST(Dragged, ImagesKeepTheirAspectAndTextBoxesTurnOver) {
    const tk::Rect r{{100, 100}, {300, 200}};
    EXPECT_EQ(cu::dragged(r, cu::kMove, 0, true, {10, -5}), (tk::Rect{{110, 95}, {310, 195}}));
    // The bottom-right corner of an image 50 right: both sides grow by a quarter.
    EXPECT_EQ(cu::dragged(r, 0, 0, true, {50, 0}), (tk::Rect{{100, 100}, {350, 225}}));
    // Its top-left corner dragged by (-1000, -1000) grows it; the bottom-right one by the same
    // shrinks it to 5 % of its size, never less.
    const tk::Rect small = cu::dragged(r, 0, 0, true, {-1000, -1000});
    EXPECT_FLOAT_EQ(small.max.x - small.min.x, 10);
    EXPECT_FLOAT_EQ(small.max.y - small.min.y, 5);
    EXPECT_EQ(small.min, r.min);
    const tk::Rect big = cu::dragged(r, 1, 1, true, {-1000, -1000});
    EXPECT_EQ(big.max, r.max);
    EXPECT_FLOAT_EQ((big.max.x - big.min.x) / (big.max.y - big.min.y), 2);
    // A text box's corner past the opposite edge turns it over.
    EXPECT_EQ(cu::dragged(r, 0, 0, false, {-300, -150}), (tk::Rect{{0, 50}, {100, 100}}));
    EXPECT_EQ(cu::dragged(r, 1, 0, false, {20, 30}), (tk::Rect{{120, 100}, {300, 230}}));
}

TEST(DragRelease, AMovedTextBoxKeepsItsHeightAndATinyMovementIsNothing) {
    std::vector<ins::PageInfo> pages(1);
    pages[0].size = {612, 792};
    quorvant_ui::canvas::xform::PageXform xf;
    xf.view_size = {612, 792};
    xf.screen = {{0, 0}, {612 * 1.5f, 792 * 1.5f}};
    cu::TextContent t;
    t.text = "Approved";
    t.rect = {72, 700.3, 200, 714.7};
    Added item;
    item.content = Content(t);
    EXPECT_FALSE(cu::drag_release(xf, pages, 0, 0, item, cu::kMove, 0, {100, 100}, {100.9f, 100}));

    const auto moved = cu::drag_release(xf, pages, 0, 3, item, cu::kMove, 0, {100, 100}, {220, 130});
    ASSERT_TRUE(moved);
    const auto* u = std::get_if<ed::UpdateAddedContent>(&moved->value);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->item, 3u);
    EXPECT_EQ(moved->label().text, "Edit content");
    const auto& r = u->content.rect();
    EXPECT_NEAR(r[0], 72 + 80, 1e-3);     // 120 screen points at 1.5 are 80 points
    EXPECT_NEAR(r[3], 714.7 - 20, 1e-3);  // 30 down are 20 points lower
    EXPECT_DOUBLE_EQ(r[3] - r[1], 714.7 - 700.3);

    // An image resized from its corner keeps its aspect.
    Added image;
    quorvant_edit::added::types::ImageContent im;
    im.rect = {100, 100, 300, 200};
    image.content = Content(im);
    const auto grown = cu::drag_release(xf, pages, 0, 1, image, 0, 0, {0, 0}, {150, 0});
    ASSERT_TRUE(grown);
    const auto& g = std::get_if<ed::UpdateAddedContent>(&grown->value)->content.rect();
    EXPECT_NEAR((g[2] - g[0]) / (g[3] - g[1]), 2, 1e-4);
    EXPECT_NEAR(g[2] - g[0], 300, 1e-3);
}

}  // namespace

}  // namespace items_test
