// The insertion button between thumbnails, in headless passes.

#include "quorvant_ui/canvas/organize/gap_button.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace gap_button_test {

namespace {

namespace qt = quorvant_toolkit;
namespace org = quorvant_ui::canvas::organize;

// Sums the indices of all batches, not distinct vertices; it serves only to compare how much two
// passes draw.
std::size_t vertices(const qt::FullOutput& out) {
    std::size_t n = 0;
    for (const qt::ClippedBatch& b : out.primitives.batches) n += b.index_count;
    return n;
}

TEST(GapButton, EachIndexIsItsOwnButtonAndReportsItsClick) {
    // Filled by the closure on every pass that reports a click, so it holds the whole click
    // history in order, and a repeated report would show up as an extra entry.
    std::vector<std::uint64_t> clicked;
    qt::Harness h([&](qt::Ui& ui) {
        const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
        if (org::gap_button(ui, 2, "Insert a file before page 3", t, 100, 100, 150))
            clicked.push_back(2);
        if (org::gap_button(ui, 3, "Insert a file before page 4", t, 300, 100, 150))
            clicked.push_back(3);
        if (org::gap_button(ui, 4, "Insert a file at the end", t, 500, 100, 150))
            clicked.push_back(4);
    });
    h.step();
    // Centre (300, 100) less half of 22 on each axis gives the corner (289, 89).
    const auto& node = h.get(qt::Role::Button, "Insert a file before page 4");
    // The hit area is 22 points square around the centre.
    EXPECT_EQ(node.bounds, qt::Rect::from_min_size({289, 89}, {22, 22}));
    h.click_node(qt::Role::Button, "Insert a file before page 4");
    h.step();
    EXPECT_EQ(clicked, (std::vector<std::uint64_t>{3}));
    // Just outside the hit area nothing is clicked.
    h.click({100, 113});
    // The first button reaches down to y 111, so 113 misses it by two points, while 110 below
    // still hits the last one.
    h.step();
    EXPECT_EQ(clicked, (std::vector<std::uint64_t>{3}));
    h.click({500, 110});
    h.step();
    EXPECT_EQ(clicked, (std::vector<std::uint64_t>{3, 4}));
}

TEST(GapButton, HoverMarksTheGapAndBadPositionsDrawNothing) {
    // Captured by reference: assigning a new position moves the button on the next pass of the
    // same harness.
    qt::Vec2 at{200, 200};
    qt::Harness h([&](qt::Ui& ui) {
        const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
        (void)org::gap_button(ui, 0, "Insert a file before page 1", t, at.x, at.y, 200);
    });
    h.move_to({20, 20});
    h.step();
    // Baseline taken with the pointer far from the button, for the hovered pass to exceed.
    const std::size_t resting = vertices(h.output());
    h.move_to({201, 199});
    h.step();
    h.step();
    EXPECT_GT(vertices(h.output()), resting) << "the hovered button draws the gap line too";
    // Only x is NaN; one bad coordinate is enough to keep the button out of the tree, not merely
    // unpainted.
    at = {std::numeric_limits<float>::quiet_NaN(), 10};
    h.step();
    EXPECT_FALSE(h.tree().find(qt::Role::Button, "Insert a file before page 1"));
}

}  // namespace

}  // namespace gap_button_test
