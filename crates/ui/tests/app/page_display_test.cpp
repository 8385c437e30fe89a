// The page display commands through the application's own handlers: layout, continuous
// scrolling, page gaps and the cover page, each re-anchored on the current page.

#include "app_fixture.hpp"

namespace page_display_test {

namespace {

using namespace app_test;
using quorvant_ui::canvas::PageLayout;
using quorvant_ui::canvas::ScrollTo;

struct Opened {
    std::unique_ptr<QuorvantApp> app = std::make_unique<QuorvantApp>();
    Opened() {
        auto r = app->open_bytes_with_focus("five.pdf", bytes_of(pdf_with_pages(5)), true);
        EXPECT_TRUE(r) << r.error();
        view().go_to_page(2);
        settle_requests();
    }
    quorvant_ui::canvas::DocView& view() { return app->docs.at(0); }
    void settle_requests() {
        view().scroll_to.reset();
        view().layout_dirty = false;
    }
};

TEST(PageDisplay, LayoutCommandsChangeTheViewAndReanchorOnTheCurrentPage) {
    Opened o;
    auto& v = o.view();
    ASSERT_EQ(v.layout, PageLayout::Single);
    const bool gaps = v.page_gaps, continuous = v.continuous;

    EXPECT_TRUE(o.app->execute("view.layout.two_up"));
    EXPECT_EQ(v.layout, PageLayout::TwoUp);
    EXPECT_EQ(v.scroll_to, (ScrollTo{2, 0}));
    // Two-page view again changes nothing, not even the scroll position.
    o.settle_requests();
    EXPECT_TRUE(o.app->execute("view.layout.two_up"));
    EXPECT_EQ(v.layout, PageLayout::TwoUp);
    EXPECT_FALSE(v.scroll_to);

    EXPECT_TRUE(o.app->execute("view.layout.cover"));
    EXPECT_TRUE(v.cover);
    EXPECT_EQ(v.scroll_to, (ScrollTo{2, 0}));
    EXPECT_TRUE(o.app->execute("view.layout.cover"));
    EXPECT_FALSE(v.cover);

    o.settle_requests();
    EXPECT_TRUE(o.app->execute("view.continuous"));
    EXPECT_EQ(v.continuous, !continuous);
    EXPECT_EQ(v.layout, PageLayout::TwoUp);
    EXPECT_EQ(v.scroll_to, (ScrollTo{2, 0}));

    EXPECT_TRUE(o.app->execute("view.page_gaps"));
    EXPECT_EQ(v.page_gaps, !gaps);

    o.settle_requests();
    EXPECT_TRUE(o.app->execute("view.layout.single"));
    EXPECT_EQ(v.layout, PageLayout::Single);
    EXPECT_EQ(v.scroll_to, (ScrollTo{2, 0}));
    EXPECT_FALSE(o.app->toast) << *o.app->toast;  // nothing said "isn't available yet"
}

// Previous and next view step through the pages jumped to.
TEST(PageDisplay, PreviousAndNextViewFollowTheHistory) {
    Opened o;  // jumped from page 1 to page 3
    o.view().go_to_page(4);
    EXPECT_TRUE(o.app->execute("view.previous_view"));
    EXPECT_EQ(o.view().page, 2u);
    EXPECT_TRUE(o.app->execute("view.next_view"));
    EXPECT_EQ(o.view().page, 4u);
    EXPECT_FALSE(o.app->execute("view.next_view"));  // nothing forward: disabled
    EXPECT_EQ(o.view().page, 4u);
}

// The cover page belongs to the two-page view: in single-page layout the command is disabled.
TEST(PageDisplay, CoverNeedsTheTwoPageView) {
    Opened o;
    EXPECT_FALSE(o.app->execute("view.layout.cover"));
    EXPECT_FALSE(o.view().cover);
}

}  // namespace

}  // namespace page_display_test
