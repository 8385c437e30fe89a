/*
 * Tests the colour grid and fill picker by drawing them in a headless harness, finding their parts
 * in the accessibility tree and clicking them. A pick is the return value of the pass that handles
 * the click, so the tests collect those values and run a step after each click. The custom colours
 * used last live in the toolkit context, not in a grid, and are therefore shared by all grids of
 * one harness. Whether a colour is marked, remembered or merged with an older one rests on the
 * same tolerance, which the tests probe from both sides.
 */
#include "quorvant_ui/tools/comments/swatches.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace swatches_test {

namespace {

namespace qt = quorvant_toolkit;
namespace sw = quorvant_ui::tools::comments::menu;
using sw::Colour;
using qt::Role;

// Counts only nodes that have both label and role, so `nth` tells apart equal buttons of two grids
// in tree order. Null means there are too few, which the tests also use to show that something is
// absent.
const qt::AccessNode* button(const qt::Harness& h, std::string_view label, std::size_t nth = 0,
                             Role role = Role::Button) {
    std::size_t seen = 0;
    for (const qt::AccessNode* n : h.tree().find_by_label(label))
        if (n->role == role && seen++ == nth) return n;
    return nullptr;
}

// Looks at buttons alone; the "No fill" row is a menu item and would not show up here.
std::vector<std::string> marked(const qt::Harness& h) {
    std::vector<std::string> out;
    for (const qt::AccessNode* n : h.tree().find_all(Role::Button))
        if (n->selected) out.push_back(n->label);
    return out;
}

// One grid on screen, showing `current`, recording what each pass returns.
struct OneGrid {
    // Read anew in every pass, so a change takes effect at the next step().
    std::optional<Colour> current;
    std::vector<Colour> picks;
    // The harness comes last so that `current` and `picks` exist before its callback can run. The
    // callback holds `this`, so the object must stay where it was built.
    qt::Harness h{[this](qt::Ui& ui) {
        if (auto c = sw::swatch_grid(ui, current)) picks.push_back(*c);
    }};

    // Opens the picker on `c` and applies it; returns what the grid gave back.
    std::optional<Colour> apply_custom(Colour c) {
        // The new colour has to be drawn once before the picker is opened, because the picker
        // starts from the current colour.
        current = c;
        h.step();
        h.click_node(Role::Button, "Other colour\u2026");
        h.step();
        // Comparing the count before and after tells a pick made by this click from one left by an
        // earlier call.
        const std::size_t before = picks.size();
        h.click_node(Role::Button, "Apply");
        h.step();
        if (picks.size() == before) return std::nullopt;
        return picks.back();
    }
    std::vector<std::string> recent_labels() {
        std::vector<std::string> out;
        for (const Colour& c : sw::recent_custom_colours(h.ctx())) out.push_back(sw::hex_label(c));
        return out;
    }
};

TEST(Swatches, DisplayFormMatchAndHex) {
    struct Row {
        Colour c;
        qt::Color d;
        std::string hex;
    };
    // Components are scaled by 255 and rounded: 0.36 gives 91.8 and so 92, 0.75 gives 191.25 and
    // so 191. Values outside 0 to 1 are clamped, NaN becomes 0 and infinity 255. Near the ends
    // nothing snaps: 0.002 gives 0.51 and so 1, 0.998 gives 254.49 and so 254.
    const std::vector<Row> rows{
        {{0.36, 0.75, 0.98}, qt::Color::rgb(92, 191, 250), "#5CBFFA"},
        {{-1, 2, 0.5}, qt::Color::rgb(0, 255, 128), "#00FF80"},  // 127.5 rounds up
        {{NAN, INFINITY, 1.0 / 255}, qt::Color::rgb(0, 255, 1), "#00FF01"},
        {{0.002, 0.998, 0.5 / 255}, qt::Color::rgb(1, 254, 1), "#01FE01"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        const qt::Color d = sw::display_form(r.c);
        EXPECT_EQ(std::tie(d.r, d.g, d.b, d.a), std::tie(r.d.r, r.d.g, r.d.b, r.d.a));
        EXPECT_EQ(sw::hex_label(r.c), r.hex);
    }
    // A difference of 0.019 in two components still matches, while 0.02 in a single one does not,
    // so the limit itself is excluded and holds for each component.
    EXPECT_TRUE(sw::matches({0.5, 0.5, 0.5}, {0.519, 0.481, 0.5}));
    EXPECT_FALSE(sw::matches({0.5, 0.5, 0.5}, {0.52, 0.5, 0.5}));
    EXPECT_FALSE(sw::matches({NAN, 0.5, 0.5}, {0.5, 0.5, 0.5}));
    for (const auto& e : sw::kPalette) EXPECT_EQ(sw::hex_label(e.colour).size(), 7u);
    EXPECT_EQ(sw::hex_label(sw::kPalette[5].colour), "#0078D6");  // Blue
}

TEST(Swatches, GridLayoutAndMarking) {
    OneGrid g;
    g.h.step();
    // Two rows: five swatches and the button, then five swatches, 22-point cells 6 apart.
    const qt::AccessNode* yellow = button(g.h, "Yellow");
    const qt::AccessNode* purple = button(g.h, "Purple");
    const qt::AccessNode* other = button(g.h, "Other colour\u2026");
    const qt::AccessNode* blue = button(g.h, "Blue");
    const qt::AccessNode* black = button(g.h, "Black");
    ASSERT_TRUE(yellow && purple && other && blue && black);
    EXPECT_FLOAT_EQ(yellow->bounds.width(), 22);
    EXPECT_FLOAT_EQ(yellow->bounds.height(), 22);
    // Purple is the fifth cell, four strides of 22 + 6 = 28 to the right of Yellow. The button
    // takes the sixth place in the same row.
    EXPECT_FLOAT_EQ(purple->bounds.min.x - yellow->bounds.min.x, 4 * 28);
    EXPECT_FLOAT_EQ(other->bounds.min.x - purple->bounds.min.x, 28);
    EXPECT_FLOAT_EQ(other->bounds.min.y, yellow->bounds.min.y);
    EXPECT_FLOAT_EQ(blue->bounds.min.x, yellow->bounds.min.x);
    EXPECT_FLOAT_EQ(blue->bounds.min.y - yellow->bounds.min.y, 28);
    EXPECT_FLOAT_EQ(black->bounds.min.y, blue->bounds.min.y);
    EXPECT_TRUE(marked(g.h).empty());
    EXPECT_FALSE(button(g.h, "Apply"));
    EXPECT_TRUE(g.h.tree().find_by_label("Recent colours").empty());

    struct Row {
        Colour c;
        std::vector<std::string> marked;
    };
    // Marking uses the tolerance, not equality: 0.51 is 0.01 away from Gray and is marked, 0.52 is
    // 0.02 away and is not.
    const std::vector<Row> rows{{{0.5, 0.5, 0.5}, {"Gray"}},
                                {{0.51, 0.5, 0.5}, {"Gray"}},
                                {{0.52, 0.5, 0.5}, {}},
                                {{0.0, 0.47, 0.84}, {"Blue"}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(sw::hex_label(r.c));
        g.current = r.c;
        g.h.step();
        EXPECT_EQ(marked(g.h), r.marked);
    }

    // A palette click returns the table's exact components, once.
    g.current = std::nullopt;
    g.h.click_node(Role::Button, "Red");
    g.h.step();
    // The second step shows that a click is reported in one pass and not repeated in the next.
    g.h.step();
    ASSERT_EQ(g.picks.size(), 1u);
    EXPECT_EQ(g.picks[0], (Colour{0.89, 0.13, 0.13}));
}

TEST(Swatches, CustomColoursAndTheRecentRow) {
    OneGrid g;
    // With no current colour the picker starts at black, which is a palette colour.
    g.h.step();
    g.h.click_node(Role::Button, "Other colour\u2026");
    g.h.step();
    EXPECT_TRUE(button(g.h, "Other colour\u2026")->expanded.value_or(false));
    g.h.click_node(Role::Button, "Apply");
    g.h.step();
    ASSERT_EQ(g.picks.size(), 1u);
    EXPECT_EQ(g.picks[0], (Colour{0, 0, 0}));
    // The pick is returned, but as Black is already in the palette it is not put among the recent
    // colours.
    EXPECT_TRUE(g.recent_labels().empty());
    g.h.step();
    EXPECT_FALSE(button(g.h, "Apply"));  // closed after the pick

    // Six custom colours: the last five stay, newest first.
    const auto eight_bit = [](int r, int gr, int b) { return Colour{r / 255.0, gr / 255.0, b / 255.0}; };
    // The first of the six, (20, 77, 180), drops out when the sixth arrives. Neighbours differ by
    // 20 / 255 = 0.078 in red and blue, well over the tolerance, so none of them merge.
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(g.apply_custom(eight_bit(20 * i, 77, 200 - 20 * i)));
    EXPECT_EQ(g.recent_labels(),
              (std::vector<std::string>{"#784D50", "#644D64", "#504D78", "#3C4D8C", "#284DA0"}));
    g.h.step();
    EXPECT_EQ(g.h.tree().find_by_label("Recent colours").size(), 1u);
    ASSERT_TRUE(button(g.h, "#504D78"));

    // Near "Red": returned, not remembered.
    auto near_red = g.apply_custom({0.9, 0.14, 0.12});
    ASSERT_TRUE(near_red);
    // Each component is 0.01 from Red's 0.89, 0.13, 0.13, which is close enough to count as the
    // palette colour. The list keeps its five entries and its front.
    EXPECT_TRUE(sw::matches(*near_red, sw::kPalette[2].colour));
    EXPECT_EQ(g.recent_labels().size(), 5u);
    EXPECT_EQ(g.recent_labels().front(), "#784D50");

    // Re-applying a remembered colour moves it to the front, once.
    ASSERT_TRUE(g.apply_custom(eight_bit(80, 77, 120)));
    EXPECT_EQ(g.recent_labels(),
              (std::vector<std::string>{"#504D78", "#784D50", "#644D64", "#3C4D8C", "#284DA0"}));
    // A colour within 0.02 of an entry replaces it at the front.
    ASSERT_TRUE(g.apply_custom(eight_bit(62, 77, 140)));
    EXPECT_EQ(g.recent_labels(),
              (std::vector<std::string>{"#3E4D8C", "#504D78", "#784D50", "#644D64", "#284DA0"}));

    // A recent click returns the stored colour and keeps the order; nothing is marked for it
    // while the current colour is elsewhere.
    g.current = sw::kPalette[0].colour;
    g.h.step();
    // Taken before the click, so that the last check can show that picking a recent colour does
    // not reorder the list, unlike applying it through the picker.
    const auto stored = sw::recent_custom_colours(g.h.ctx());
    const std::size_t before = g.picks.size();
    g.h.click_node(Role::Button, "#784D50");
    g.h.step();
    ASSERT_EQ(g.picks.size(), before + 1);
    EXPECT_EQ(g.picks.back(), stored[2]);
    EXPECT_EQ(sw::recent_custom_colours(g.h.ctx()), stored);
}

TEST(Swatches, RememberRules) {
    // Nothing is drawn: the rules belong to the list in the context and can be tested without a
    // grid.
    qt::Harness h{[](qt::Ui&) {}};
    qt::Context& ctx = h.ctx();
    sw::remember_custom_colour(ctx, {NAN, 0, 0});
    sw::remember_custom_colour(ctx, {0.5, INFINITY, 0});
    sw::remember_custom_colour(ctx, {0.505, 0.5, 0.49});  // Gray
    EXPECT_TRUE(sw::recent_custom_colours(ctx).empty());
    sw::remember_custom_colour(ctx, {1.5, -0.2, 0.3});  // clamped
    sw::remember_custom_colour(ctx, {0.3, 0.3, 0.8});
    sw::remember_custom_colour(ctx, {0.31, 0.3, 0.8});
    sw::remember_custom_colour(ctx, {0.995, 0.01, 0.3});  // matches the clamped one
    // Four usable colours leave two entries, because a match replaces the older entry. What stays
    // is the newer colour's own components: 0.31 in place of 0.3, and 0.995, 0.01 in place of the
    // clamped 1, 0.
    EXPECT_EQ(sw::recent_custom_colours(ctx),
              (std::vector<Colour>{{0.995, 0.01, 0.3}, {0.31, 0.3, 0.8}}));
}

TEST(Swatches, TwoGridsKeepTheirOwnPicker) {
    std::vector<std::pair<int, Colour>> picks;
    qt::Harness h{[&](qt::Ui& ui) {
        if (auto c = sw::swatch_grid(ui, Colour{0.2, 0.4, 0.6})) picks.push_back({0, *c});
        if (auto c = sw::swatch_grid(ui, Colour{180 / 255.0, 20 / 255.0, 60 / 255.0}))
            picks.push_back({1, *c});
    }};
    h.step();
    h.click(button(h, "Other colour\u2026", 1)->bounds.center());
    h.step();
    // Index 0 is the only Apply on screen at this point and belongs to the second grid, whose
    // button was clicked.
    ASSERT_TRUE(button(h, "Apply", 0));
    EXPECT_FALSE(button(h, "Apply", 1));
    EXPECT_FALSE(button(h, "Other colour\u2026", 0)->expanded.value_or(false));
    EXPECT_TRUE(button(h, "Other colour\u2026", 1)->expanded.value_or(false));
    h.click(button(h, "Other colour\u2026", 0)->bounds.center());
    h.step();
    // Opening the first grid's picker leaves the second one open, so the second grid's Apply has
    // now moved to index 1.
    ASSERT_TRUE(button(h, "Apply", 1));
    // The second grid's Apply gives its own working colour.
    h.click(button(h, "Apply", 1)->bounds.center());
    h.step();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, 1);
    EXPECT_EQ(sw::hex_label(picks[0].second), "#B4143C");
    // Another pass draws the state after the pick: applying closed the second picker alone, and
    // the new colour is in the shared list that both grids show.
    h.step();
    EXPECT_TRUE(button(h, "Other colour\u2026", 0)->expanded.value_or(false));
    EXPECT_FALSE(button(h, "Other colour\u2026", 1)->expanded.value_or(false));
    // Both grids show the one recent row.
    EXPECT_TRUE(button(h, "#B4143C", 0));
    EXPECT_TRUE(button(h, "#B4143C", 1));
}

TEST(Swatches, FillPickerNoFill) {
    std::optional<Colour> fill;
    std::vector<sw::FillChoice> choices;
    qt::Harness h{[&](qt::Ui& ui) {
        auto c = sw::fill_picker(ui, fill);
        // A pass without a click gives Nothing and is left out, so the counts below are counts of
        // clicks.
        if (c.kind != sw::FillChoice::Kind::Nothing) choices.push_back(c);
    }};
    h.step();
    ASSERT_TRUE(button(h, "No fill", 0, Role::MenuItem));
    EXPECT_TRUE(button(h, "No fill", 0, Role::MenuItem)->selected);
    h.click_node(Role::MenuItem, "No fill");
    h.step();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].kind, sw::FillChoice::Kind::NoFill);
    // NoFill is a choice of its own, distinct from Nothing, and the caller acts on it. Here the
    // test sets the fill itself, and the next pass moves the mark from "No fill" to Gray.
    fill = Colour{0.5, 0.5, 0.5};
    h.step();
    EXPECT_FALSE(button(h, "No fill", 0, Role::MenuItem)->selected);
    EXPECT_TRUE(button(h, "Gray")->selected);
    h.click_node(Role::Button, "Green");
    h.step();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].kind, sw::FillChoice::Kind::Chosen);
    EXPECT_EQ(choices[1].colour, (Colour{0.18, 0.62, 0.36}));
}

}  // namespace

}  // namespace swatches_test
