// The document area's page drawing seam served by draw_pages.

#include <gtest/gtest.h>

#include "paint/rig.hpp"
#include "quorvant_ui/canvas/column_painter.hpp"

namespace painter_test {

namespace {

using namespace paint_test;

TEST(ColumnPainter, ServesTheAreasSeamWithWantsVisiblePagesAndScrolling) {
    const ins::DocInfo info = canvas_test::doc(30);
    cv::DocView view = canvas_test::view(info);
    view.fit = cv::Fit::None;
    const cv::ColumnLayout layout = cv::layout_column(view, info.pages, {1000, 700}, 1);
    cv::ColumnContext cx;
    cx.layout = &layout;
    cx.render_scale = cv::cache::render_scale(1, 1);
    cx.scale_key = cv::cache::scale_key(static_cast<double>(cx.render_scale));
    cv::PageViewport port;
    port.max = {0, layout.content_height - 700};
    port.offset = {0, layout.pages[5].y0 - layout.content_shift};
    cv::PagesOut got;
    cv::ScrollFrame sf;
    sf.key = 30;  // 30 points down
    tk::Harness h(
        [&](tk::Ui& ui) {
            port.visible = ui.max_rect();
            got = cv::paint_column(ui, port, view, cx, sf, &info);
        },
        {1000, 700});
    const double before = port.offset.y;
    h.step();
    EXPECT_DOUBLE_EQ(port.offset.y, before + 30);
    ASSERT_FALSE(got.visible.empty());
    EXPECT_EQ(got.visible.front(), 5u);
    ASSERT_FALSE(got.wanted.empty());
    // Every near page wants its whole picture at the frame's key, in column order.
    for (std::size_t i = 1; i < got.wanted.size(); ++i) {
        EXPECT_LT(got.wanted[i - 1].page, got.wanted[i].page);
        EXPECT_EQ(got.wanted[i].key, cx.scale_key);
    }
    EXPECT_EQ(view.page, 5u);
    EXPECT_TRUE(view.content_id.has_value());
    // Without the inspection the sizes come back from the layout and the wants are the same.
    const auto with_info = got.wanted;
    sf.key = 0;
    port.offset.y = before + 30;
    tk::Harness h2(
        [&](tk::Ui& ui) {
            port.visible = ui.max_rect();
            got = cv::column_painter()(ui, port, view, cx, sf);
        },
        {1000, 700});
    h2.step();
    ASSERT_EQ(got.wanted.size(), with_info.size());
    for (std::size_t i = 0; i < got.wanted.size(); ++i) EXPECT_EQ(got.wanted[i].key, with_info[i].key);
}

}  // namespace

}  // namespace painter_test
