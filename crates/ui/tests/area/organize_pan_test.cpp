// The organize grid under the middle button, headless: the grid follows the pointer's travel,
// takes no clicks and shows no insertion buttons while the pan lasts, and comes back to life
// when the button is released.

#include <gtest/gtest.h>

#include <string>

#include "area_fixtures.hpp"
#include "quorvant_toolkit/access.hpp"

namespace organize_pan_test {

namespace {

using namespace area_test;

struct PannedGrid {
    Host host;
    std::unique_ptr<qt::Harness> h;
    explicit PannedGrid(int pages) {
        host.open(pdf_with_pages(pages));
        view().open_organize();
        h = harness(host);
        h->run(3);
    }
    cv::DocView& view() { return host.views[0]; }
    const qt::AccessNode* cell(int page) const {
        return h->tree().find(qt::Role::ListItem, "Page " + std::to_string(page));
    }
    std::size_t insertion_buttons() const {
        std::size_t n = 0;
        for (const auto& node : h->tree().nodes())
            n += node.role == qt::Role::Button && node.label.starts_with("Insert a file");
        return n;
    }
};

TEST(OrganizePan, TheGridFollowsTheMiddleButtonAndTakesNoClicksMeanwhile) {
    PannedGrid g(1000);
    ASSERT_NE(g.cell(8), nullptr);
    ASSERT_GT(g.insertion_buttons(), 0u);
    const float top_before = g.cell(8)->bounds.min.y;
    const qt::Vec2 from = g.view().grid_area.center();

    g.h->move_to(from);
    g.h->step();
    g.h->press(from, qt::PointerButton::Middle);
    g.h->step();
    // 200 points up in four moves: the content goes up by exactly that much.
    for (int i = 1; i <= 4; ++i) {
        g.h->move_to(from - qt::Vec2{0, 50.0f * static_cast<float>(i)});
        g.h->step();
    }
    g.h->run(2);
    ASSERT_NE(g.cell(8), nullptr);
    EXPECT_NEAR(g.cell(8)->bounds.min.y, top_before - 200, 1.0f);
    EXPECT_EQ(g.insertion_buttons(), 0u) << "no insertion buttons while the grid pans";
    EXPECT_TRUE(g.cell(8)->disabled) << "the cells take no input while the grid pans";

    // A primary click on the cell under the pointer during the pan selects nothing (the
    // pointer stays put: any travel would pan the grid).
    const qt::Vec2 at = from - qt::Vec2{0, 200};
    bool over_a_cell = false;
    for (const auto& node : g.h->tree().nodes())
        over_a_cell |= node.role == qt::Role::ListItem && node.bounds.contains(at);
    ASSERT_TRUE(over_a_cell);
    g.h->click(at);
    g.h->run(2);
    EXPECT_TRUE(g.view().selected_pages.empty());

    g.h->release(at, qt::PointerButton::Middle);
    g.h->run(3);
    // Released: the grid stays where the pan left it, and its cells and buttons are back.
    EXPECT_NEAR(g.cell(8)->bounds.min.y, top_before - 200, 1.0f);
    EXPECT_GT(g.insertion_buttons(), 0u);
    g.h->click(g.cell(9)->bounds.center());
    g.h->run(2);
    EXPECT_EQ(g.view().selected_pages, (std::set<cv::PageIndex>{8}));
}

// A dialog that comes up during a pan ends it: the button released meanwhile leaves no anchor
// behind that would jump the grid once the dialog is gone.
TEST(OrganizePan, ADialogEndsThePan) {
    PannedGrid g(1000);
    const float top_before = g.cell(8)->bounds.min.y;
    const qt::Vec2 from = g.view().grid_area.center();
    g.h->move_to(from);
    g.h->step();
    g.h->press(from, qt::PointerButton::Middle);
    g.h->step();
    g.host.is_modal = true;
    g.h->move_to(from - qt::Vec2{0, 150});
    g.h->step();
    g.h->release(from - qt::Vec2{0, 150}, qt::PointerButton::Middle);
    g.h->step();
    g.host.is_modal = false;
    g.h->move_to(from - qt::Vec2{0, 300});
    g.h->run(3);
    ASSERT_NE(g.cell(8), nullptr);
    EXPECT_NEAR(g.cell(8)->bounds.min.y, top_before, 1.0f);
}

}  // namespace

}  // namespace organize_pan_test
