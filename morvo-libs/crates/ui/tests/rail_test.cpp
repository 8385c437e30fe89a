// The rail item button: highlight, tint, badge dot and description, the disabled fade, and an
// item too small for its icon, read from the tessellated output and the accessibility tree.

#include "morvo_ui/panes/rail.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace rail_test {

namespace {

namespace qt = quorvant_toolkit;
using morvo_ui::panes::rail::Rail;
using morvo_ui::panes::rail::RailColors;
using morvo_ui::panes::rail::ItemFace;
using qt::Role;
using qt::Vec2;

// The four colours differ in RGB because read() has nothing but vertex colours to tell the parts
// of the button apart. If highlight and accent were equal, one vertex would count both as
// background and as dot.
const RailColors kColors{qt::Color::rgb(250, 250, 250), qt::Color::rgb(90, 90, 90),
                         qt::Color::rgb(0, 110, 230), qt::Color::rgb(60, 60, 60)};

// The bytes run from svg to svg + strlen(svg), so the terminating zero is not part of the image
// data.
qt::ImageSource icon() {
    static const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                             R"(<rect x="2" y="2" width="20" height="20" fill="#ffffff"/></svg>)";
    return {"test://square.svg",
            std::make_shared<const std::vector<std::uint8_t>>(svg, svg + std::strlen(svg))};
}

// What the last frame painted, reduced to the parts the tests ask about. An empty optional means
// that no vertex of that kind was drawn.
struct Out {
    bool background = false;
    std::optional<qt::Color> icon_tint;
    std::optional<Vec2> dot;  // centre of the accent-coloured vertices
    float alpha = 0;          // the highest alpha of a background vertex
};

// Alpha is left out on purpose: a part faded by the disabled state keeps its RGB and must still be
// recognised, with its alpha checked separately.
bool same_rgb(qt::Color a, qt::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Walks the indices of each batch rather than the vertex array, since the texture is known per
// batch. A vertex shared by several triangles is therefore visited, and weighted in the dot's
// mean, once per index.
Out read(const qt::Harness& h) {
    Out o;
    const auto& p = h.output().primitives;
    Vec2 sum;
    int n = 0;
    for (const auto& b : p.batches) {
        for (std::uint32_t i = 0; i < b.index_count; ++i) {
            const qt::Vertex& v = p.vertices[p.indices[b.index_offset + i]];
            // Any texture other than the plain white one is taken to be the icon. The last such
            // vertex sets the tint, and the continue keeps icon vertices from being counted as
            // background or dot.
            if (b.texture != qt::kWhiteTexture) {
                o.icon_tint = v.color;
                continue;
            }
            if (same_rgb(v.color, kColors.highlight)) {
                o.background = true;
                o.alpha = std::max(o.alpha, static_cast<float>(v.color.a));
            }
            if (same_rgb(v.color, kColors.accent)) {
                sum += v.pos;
                ++n;
            }
        }
    }
    // Without accent vertices the sum means nothing and the division would be by zero, so dot
    // stays empty.
    if (n > 0) o.dot = sum / static_cast<float>(n);
    return o;
}

struct Case {
    ItemFace item;
    bool selected = false;
    Rail rail;
};

// The case is captured by reference, so a test can change the item or the selection between steps
// and the next frame shows it. The case must outlive the returned harness.
qt::Harness harness(Case& c, float ppp = 1) {
    return qt::Harness(
        [&c](qt::Ui& ui) {
            // With the top left corner at (40, 40), a 32-point item spans 40 to 72 on both axes.
            // The positions in the tests below follow from this.
            ui.put(qt::Rect::from_min_size({40, 40}, {c.rail.item_size, c.rail.item_size}),
                   [&](qt::Ui& at) {
                       c.rail.item_button(at, kColors, c.item, qt::Id::root().with("item"), c.selected);
                   });
        },
        {200, 200}, ppp);
}

TEST(RailItem, SelectedShowsBackgroundAndActiveIconButNeverTheDot) {
    Case c{{icon(), "Comments", true, "3 new comments", true}, true, {}};
    qt::Harness h = harness(c);
    h.run(2);
    Out o = read(h);
    EXPECT_TRUE(o.background);
    ASSERT_TRUE(o.icon_tint);
    EXPECT_TRUE(same_rgb(*o.icon_tint, kColors.active_icon_color));
    // The item does carry a badge and a description; being selected suppresses both, as the empty
    // description below also checks.
    EXPECT_FALSE(o.dot);
    const auto& n = h.get(Role::Button, "Comments");
    EXPECT_TRUE(n.selected);
    EXPECT_TRUE(n.description.empty());
    EXPECT_EQ(n.bounds, qt::Rect::from_min_size({40, 40}, {32, 32}));
}

TEST(RailItem, BadgeDotSitsSixPointsFromTopAndSide) {
    for (bool left : {false, true}) {
        for (float ppp : {1.0f, 2.0f}) {
            SCOPED_TRACE(std::string(left ? "left" : "right") + " at " + std::to_string(ppp));
            Case c{{icon(), "Comments", true, "3 new comments", true}, false, {32, left}};
            qt::Harness h = harness(c, ppp);
            h.run(2);
            Out o = read(h);
            EXPECT_FALSE(o.background);
            ASSERT_TRUE(o.icon_tint);
            EXPECT_TRUE(same_rgb(*o.icon_tint, kColors.icon_color));
            ASSERT_TRUE(o.dot);
            // The item spans 40 to 72, so the dot's centre is at 40 + 6 = 46 on the left or 72 - 6
            // = 66 on the right. These are points, so the scale factor must not change them.
            EXPECT_NEAR(o.dot->x, left ? 46 : 66, 0.25);
            EXPECT_NEAR(o.dot->y, 46, 0.25);
            EXPECT_EQ(h.get(Role::Button, "Comments").description, "3 new comments");
        }
    }
}

TEST(RailItem, HoverHighlightsOnlyWhileEnabled) {
    Case c{{icon(), "Comments", false, std::nullopt, true}, false, {}};
    qt::Harness h = harness(c);
    h.step();
    // The centre of the 32-point item: 40 + 16 = 56.
    h.move_to({56, 56});
    h.step();
    Out on = read(h);
    EXPECT_TRUE(on.background);
    EXPECT_EQ(on.alpha, 255);
    EXPECT_TRUE(same_rgb(*on.icon_tint, kColors.active_icon_color));

    // The pointer stays over the item from here on, so the missing highlight below comes from
    // disabling alone. The badge is switched on in the same change.
    c.item.enabled = false;
    c.item.badge = true;
    h.step();
    h.step();
    Out off = read(h);
    EXPECT_FALSE(off.background) << "a disabled item is never highlighted by hovering";
    ASSERT_TRUE(off.icon_tint);
    EXPECT_TRUE(same_rgb(*off.icon_tint, kColors.icon_color));
    EXPECT_EQ(off.icon_tint->a, 128) << "faded by the disabled opacity";
    const auto& n = h.get(Role::Button, "Comments");
    EXPECT_TRUE(n.disabled);
    EXPECT_FALSE(n.supports(qt::AccessAction::Focus));

    // Selected and disabled: the background is there, faded.
    c.selected = true;
    h.step();
    Out sel = read(h);
    EXPECT_TRUE(sel.background);
    // alpha holds the highest value found, so 128 means that no background vertex was left at full
    // strength.
    EXPECT_EQ(sel.alpha, 128);
}

TEST(RailItem, SixteenPointItemHasNoIconButKeepsBackgroundOutlineAndDot) {
    Case c{{icon(), "Comments", true, std::nullopt, true}, false, {16, false}};
    qt::Harness h = harness(c);
    h.step();
    h.act(qt::Id::root().with("item"), qt::AccessAction::Focus);
    // The centre of a 16-point item, 40 + 8 = 48. Hovering is what brings the background here, as
    // the item is not selected.
    h.move_to({48, 48});
    h.step();
    Out o = read(h);
    EXPECT_FALSE(o.icon_tint);
    EXPECT_TRUE(o.background);
    EXPECT_TRUE(o.dot);  // the outline and the dot share the accent colour
    EXPECT_TRUE(h.get(Role::Button, "Comments").focused);
}

}  // namespace

}  // namespace rail_test
