// The press wash, the four buttons and the icon set, on the toolkit's headless harness.

#include "morvo_ui/icons.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>

namespace quorvant_ui::widgets::icons {
// Declared by hand so that the Icons tests can walk the raw entries beside the loaded set from
// white_icons(). The signature has to match the definition, otherwise the test program no longer
// links.
std::span<const morvo_ui::icons::IconEntry> table();
}

namespace buttons_test {

namespace {

namespace qt = quorvant_toolkit;
namespace theme = quorvant_ui::theme;
namespace icons = quorvant_ui::widgets::icons;
namespace widgets = quorvant_ui::widgets;
using theme::Press;
using theme::Rgba;
using theme::Tokens;

// Whether any vertex of the pass carries exactly this colour.
bool painted(const qt::FullOutput& out, qt::Color c) {
    // Looks at raw vertex colours, so the compare is exact: one step of rounding in any channel
    // counts as absent. A pass without vertices gives false.
    for (const qt::Vertex& v : out.primitives.vertices) {
        if (v.color == c) return true;
    }
    return false;
}

// Whether every vertex of the pass is fully transparent (reserved room that was never filled).
bool nothing_visible(const qt::FullOutput& out) {
    // A pass without vertices also counts as invisible. The weaker check on alpha is needed
    // because a widget may reserve a shape and leave it transparent, so the vertex list need not
    // be empty.
    for (const qt::Vertex& v : out.primitives.vertices) {
        if (v.color.a != 0) return false;
    }
    return true;
}

// The bounds of the vertices drawn with textures other than the white pixel (the icons).
struct Textured {
    int batches = 0;
    // Starts as the empty rectangle, so the first vertex united into it sets the bounds. When no
    // icon is drawn it stays that way and batches stays 0, which is why the tests look at batches
    // first for a missing icon.
    qt::Rect bounds = qt::Rect::nothing();
    qt::TextureId texture;
    qt::Color tint;
};
// Walks the batches and follows their indices back to the vertices, because the vertex list is
// shared with the plain shapes. Bounds grow over all the textured batches, while texture and tint
// keep the last one seen; the result describes one icon only when a single icon is drawn.
Textured textured(const qt::FullOutput& out) {
    Textured t;
    const auto& p = out.primitives;
    for (const qt::ClippedBatch& b : p.batches) {
        // Plain fills and strokes use the white texture and would widen the bounds to the whole
        // button; a batch without indices draws nothing.
        if (b.texture == qt::kWhiteTexture || b.index_count == 0) continue;
        ++t.batches;
        t.texture = b.texture;
        for (std::uint32_t i = b.index_offset; i < b.index_offset + b.index_count; ++i) {
            const qt::Vertex& v = p.vertices[p.indices[i]];
            // A rectangle whose two corners are the same point adds just that vertex to the
            // bounds.
            t.bounds = t.bounds.united({v.pos, v.pos});
            t.tint = v.color;
        }
    }
    return t;
}

// Pins the rounding of the mix. Unselected, the colour fades in from nothing and is premultiplied:
// half of 245, 242, 239, 255 gives 123, 121, 120, 128, halves rounded up. Selected, it starts from
// the opaque wash and the hover is mixed in before the press.
TEST(PressWash, ColourTableOfTheLightTheme) {
    const Tokens light = Tokens::light();
    struct Row {
        bool selected;
        float h, p;
        Rgba want;
    };
    // The last row shows that each step is rounded on its own. Half hover lies midway between 255,
    // 239, 230 and 249, 212, 196, which rounds to 252, 226, 213; half press toward 255, 230, 216
    // then gives 254, 228, 215. Rounding once at the end could move a channel by one.
    const Row rows[] = {
        {false, 0, 0, {0, 0, 0, 0}},
        {false, 1, 0, {245, 242, 239, 255}},
        {false, 0.5f, 0, {123, 121, 120, 128}},
        {false, 0, 1, {236, 231, 226, 255}},
        {true, 0, 0, {255, 239, 230, 255}},
        {true, 1, 0, {249, 212, 196, 255}},
        {true, 1, 1, {255, 230, 216, 255}},
        {true, 0.5f, 0.5f, {254, 228, 215, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.selected << " h=" << row.h << " p=" << row.p);
        const Rgba got = Press::wash_colour(light, row.selected, row.h, row.p);
        EXPECT_EQ(got, row.want) << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                 << int(got.a);
    }
}

// Checks the ends of the mix, where no rounding may show: a share of 0 or 1 has to give back the
// token itself.
TEST(PressWash, EndsAreTheTokensInBothThemes) {
    for (const Tokens& t : {Tokens::light(), Tokens::dark_theme()}) {
        SCOPED_TRACE(t.dark);
        EXPECT_EQ(Press::wash_colour(t, false, 1, 0), t.hover);
        EXPECT_EQ(Press::wash_colour(t, false, 0, 1), t.pressed);
        EXPECT_EQ(Press::wash_colour(t, false, 1, 1), t.pressed);
        EXPECT_EQ(Press::wash_colour(t, true, 0, 0), t.accent_wash);
        // A full press covers whatever hover is under it, so the 0.3 leaves no trace.
        EXPECT_EQ(Press::wash_colour(t, true, 0.3f, 1), t.accent_pressed);
        EXPECT_EQ(Press::wash_colour(t, false, 0, 0).a, 0);
    }
    // Dark, selected and fully hovered: 16 % of the accent in the wash, rounded per channel.
    EXPECT_EQ(Press::wash_colour(Tokens::dark_theme(), true, 1, 0), (Rgba{81, 41, 24, 255}));
    // Shares out of range or NaN never wrap a channel.
    EXPECT_EQ(theme::blend({250, 0, 0, 255}, {255, 255, 255, 255}, 3), (Rgba{255, 255, 255, 255}));
    // The share is not clamped, the channels are: red is 250 + 5 * -3 = 235, green and blue would
    // be -765 and stop at 0. A share clamped to 0 would have left red at 250.
    EXPECT_EQ(theme::blend({250, 0, 0, 255}, {255, 255, 255, 255}, -3), (Rgba{235, 0, 0, 255}));
    // The expected channels are 78 % of the input, rounded: 169.26, 56.16 and 11.7 become 169, 56
    // and 12. Alpha stays at 255.
    EXPECT_EQ(theme::darken({217, 72, 15, 255}), (Rgba{169, 56, 12, 255}));
}

TEST(PressWash, AtRestAddsNoShapeAndFollowsTheThemeOfTheFrame) {
    // The frame callback holds these by reference, so a change here takes effect at the next step.
    float h = 0, p = 0;
    bool selected = false;
    qt::Harness harness([&](qt::Ui& ui) {
        Press::wash(ui, {{10, 10}, {110, 40}}, 0, selected, h, p);
    });
    harness.step();
    // Checks the indices, not the colours: at rest the wash must not even add a transparent shape.
    EXPECT_TRUE(harness.output().primitives.indices.empty());
    h = 1;
    harness.step();
    EXPECT_TRUE(painted(harness.output(), Tokens::light().hover.color()));
    // The theme changes between two frames of the same harness, so a wash that kept its colours
    // from an earlier frame would fail below.
    theme::apply(harness.ctx(), true);
    harness.step();
    EXPECT_TRUE(painted(harness.output(), Tokens::dark_theme().hover.color()));
    // Square corners: a radius of 0 gives the four corners of the rectangle exactly.
    bool corner = false;
    for (const qt::Vertex& v : harness.output().primitives.vertices) {
        // Accepts the corner itself or a vertex half a point outside it on both axes, where the
        // edge of the shape may be widened.
        corner |= v.pos == qt::Vec2{10, 10} || v.pos == qt::Vec2{9.5f, 9.5f};
    }
    EXPECT_TRUE(corner);
}

// With an animation time of 0 the hover and press shares jump to their ends, so one step after
// each input is enough and the exact token colours can be looked for. Partway through an easing
// the fill would be a mix that matches none of them.
TEST(PillButton, PrimaryFillsAtRestHoverAndPressWithoutAnimation) {
    qt::Response seen;
    qt::Harness h([&](qt::Ui& ui) { seen = widgets::pill_button_marked(ui, "Save", true, false); });
    h.ctx().style_mut().animation_time = 0;
    const Tokens t = Tokens::light();
    h.step();
    EXPECT_EQ(seen.rect.height(), 28);
    EXPECT_TRUE(painted(h.output(), t.accent.color()));
    // Makes the check after the hover meaningful: the strong colour is absent before the pointer
    // arrives.
    EXPECT_FALSE(painted(h.output(), t.accent_strong.color()));
    const qt::Vec2 mid = seen.rect.center();
    h.move_to(mid);
    h.step();  // the pointer arrives and the fill switches in this one frame
    EXPECT_TRUE(painted(h.output(), t.accent_strong.color()));
    EXPECT_EQ(h.output().platform.cursor, qt::CursorIcon::PointingHand);
    h.press(mid);
    h.step();
    EXPECT_TRUE(painted(h.output(), theme::darken(t.accent).color()));
    // The press replaces the hover fill, it is not laid over it; the pointer is still on the
    // button here.
    EXPECT_FALSE(painted(h.output(), t.accent_strong.color()));
    h.release(mid);
    h.step();
    // The click is reported in the frame that handles the release, so it has to be read after this
    // step and before another one.
    EXPECT_TRUE(seen.clicked());
    const qt::AccessNode& node = h.get(qt::Role::Button, "Save");
    EXPECT_FALSE(node.disabled);
}

// An empty label adds no width, so the sizes below are what the padding, and the icon where there
// is one, take up by themselves. The rectangles must keep an area, since the pointer is aimed at
// their centres later.
TEST(PillButton, SecondaryKeepsItsBorderAndEmptyLabelsKeepTheirPadding) {
    qt::Response pill, ghost, pill_icon;
    qt::Harness h([&](qt::Ui& ui) {
        pill = widgets::pill_button_marked(ui, "", false, false);
        ghost = widgets::ghost_button_sized(ui, "folder", "", 30);
        pill_icon = widgets::icon_pill(ui, "files", "", false);
    });
    h.ctx().style_mut().animation_time = 0;
    h.step();
    EXPECT_EQ(pill.rect.size(), (qt::Vec2{26, 28}));
    EXPECT_EQ(ghost.rect.size(), (qt::Vec2{38, 30}));
    EXPECT_EQ(pill_icon.rect.size(), (qt::Vec2{46, 30}));
    const Tokens t = Tokens::light();
    EXPECT_TRUE(painted(h.output(), t.border.color()));
    // The ghost button paints no background at rest: hovering it adds the hover colour.
    EXPECT_FALSE(painted(h.output(), t.hover.color()));
    h.move_to(ghost.rect.center());
    h.step();
    EXPECT_TRUE(painted(h.output(), t.hover.color()));
    h.move_to(pill.rect.center());
    // Move and press are handed to the same step, so the pill goes from rest to pressed without a
    // frame of mere hover.
    h.press(pill.rect.center());
    h.step();
    EXPECT_TRUE(painted(h.output(), t.pressed.color()));
    // The border is still drawn while the pressed fill is showing.
    EXPECT_TRUE(painted(h.output(), t.border.color()));
}

TEST(PillButton, FocusedTakesTheKeyboardFocus) {
    qt::Response seen;
    qt::Harness h([&](qt::Ui& ui) { seen = widgets::pill_button_marked(ui, "Don't Save", false, true); });
    // Two frames, so that focus asked for while the first one is drawn can be seen in the response
    // of the second.
    h.run(2);
    EXPECT_TRUE(seen.has_focus);
    // This pill is not primary, so the accent cannot come from its fill; it shows up because of
    // the focus.
    EXPECT_TRUE(painted(h.output(), Tokens::light().accent.color()));
}

// A size the button cannot use gives an empty rectangle, no visible paint and no node in the tree.
// NaN has to be caught before layout, since a NaN width would not compare equal to the 0 expected
// here.
TEST(IconButton, UnusableSizesAreInertAndInvisible) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        float size;
        float side;  // of the allocated rectangle
        float icon;  // of the painted icon, 0 when none, -1 when it lies outside the window
    };
    // 4096 is still accepted and 5000 is not. The icon takes half of the side, rounded to whole
    // points: 28 gives 14, 32 gives 16, and 29 gives 14.5, which becomes 15. 1e-40f is above zero
    // but below the smallest normal float, and counts as unusable.
    const Row rows[] = {{0, 0, 0},      {-1, 0, 0},     {inf, 0, 0},   {nan, 0, 0},
                        {5000, 0, 0},   {1e-40f, 0, 0}, {4096, 4096, -1},
                        {29, 29, 15},   {28, 28, 14},   {32, 32, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        qt::Response seen;
        // Each row gets its own harness, so no layout or pointer state carries over from the size
        // before.
        qt::Harness h([&](qt::Ui& ui) { seen = icons::button(ui, "x", false, "Close", row.size); });
        h.ctx().style_mut().animation_time = 0;
        h.step();
        EXPECT_EQ(seen.rect.width(), row.side);
        EXPECT_EQ(seen.rect.height(), row.side);
        const Textured icon = textured(h.output());
        if (row.icon == 0) {
            EXPECT_EQ(icon.batches, 0);
            EXPECT_TRUE(nothing_visible(h.output()));
            EXPECT_EQ(h.tree().find(qt::Role::Button, "Close"), nullptr);
            continue;
        }
        EXPECT_NE(h.tree().find(qt::Role::Button, "Close"), nullptr);
        // The 4096 button is checked for its rectangle and its node only, as its centre is far
        // outside the window.
        if (row.icon < 0) continue;
        EXPECT_EQ(icon.batches, 1);
        EXPECT_FLOAT_EQ(icon.bounds.width(), row.icon);
        EXPECT_EQ(icon.bounds.center(), seen.rect.center());
    }
}

TEST(IconButton, PressShrinksTheIconAndMovesItDown) {
    qt::Response seen;
    qt::Harness h([&](qt::Ui& ui) { seen = icons::button(ui, "x", false, "Close", 28); });
    h.ctx().style_mut().animation_time = 0;
    h.step();
    // The first step was needed to learn the rectangle; the press carries its own position.
    h.press(seen.rect.center());
    h.step();
    const Textured icon = textured(h.output());
    // The 28-point button has a 14-point icon, which shrinks to 14 * 0.92 = 12.88 and moves down
    // by one point. The tolerance is for float rounding.
    EXPECT_NEAR(icon.bounds.width(), 14 * 0.92f, 1e-4);
    EXPECT_NEAR(icon.bounds.center().y, seen.rect.center().y + 1, 1e-4);
    EXPECT_TRUE(painted(h.output(), Tokens::light().pressed.color()));
}

TEST(IconButton, SelectedShowsWashOutlineAndStrongIconAboveTheBackground) {
    qt::Harness h([&](qt::Ui& ui) { icons::button(ui, "hand", true, "", 32); });
    h.step();
    const Tokens t = Tokens::light();
    // The empty tooltip: the tree names the button by its icon.
    const qt::AccessNode& node = h.get(qt::Role::Button, "hand");
    EXPECT_TRUE(node.selected);
    EXPECT_TRUE(painted(h.output(), t.accent_wash.color()));
    // The outline is the accent at 45 %, mixed from fully transparent so that it comes out
    // premultiplied, with an alpha of 115.
    EXPECT_TRUE(painted(h.output(), theme::blend({0, 0, 0, 0}, t.accent, 0.45f).color()));
    EXPECT_EQ(textured(h.output()).tint, t.accent_strong.color());
    // The wash was reserved first: its vertices come before every other of the pass.
    const auto& p = h.output().primitives;
    ASSERT_FALSE(p.indices.empty());
    // Indices are drawn in order, so the first one belongs to the lowest shape. If the wash were
    // added after the icon it would cover it.
    EXPECT_EQ(p.vertices[p.indices.front()].color, t.accent_wash.color());
    // No tooltip ever shows for it, however long the pointer rests.
    h.move_to(node.bounds.center());
    h.run(60);
    EXPECT_TRUE(h.tree().find_all(qt::Role::Tooltip).empty());
}

TEST(IconButton, TooltipShowsAfterTheDelay) {
    qt::Harness h([&](qt::Ui& ui) { icons::button(ui, "zoom-in", false, "Zoom in", 28); });
    h.step();
    h.move_to(h.get(qt::Role::Button, "Zoom in").bounds.center());
    // The same wait as in the test of the empty tooltip. That a tooltip does show here proves that
    // 60 frames are long enough for that test to mean something.
    h.run(60);
    EXPECT_FALSE(h.tree().find_all(qt::Role::Tooltip).empty());
}

TEST(Icons, EveryNameOfTheTableResolvesAndUnknownNamesPaintTheSquare) {
    const auto table = icons::table();
    // An assert, since front() and back() below must not be called on an empty table. The count is
    // fixed, so adding or removing an icon means changing it here and in the check of the set.
    ASSERT_EQ(table.size(), 190u) << "the icon folder is missing: run scripts/setup";
    const auto& set = icons::white_icons();
    EXPECT_EQ(set.size(), 190u);
    for (const auto& e : table) {
        SCOPED_TRACE(std::string(e.name));
        const qt::ImageSource s = set.source(e.name);
        EXPECT_EQ(s.uri, "bytes://icons/" + std::string(e.name) + ".svg");
        const std::string svg(s.bytes->begin(), s.bytes->end());
        // The loaded text differs from a plain outline file: its colour is a fixed white, which
        // lets the vertex colour tint it, and its strokes are not 2 wide.
        EXPECT_EQ(svg.find("currentColor"), std::string::npos);
        EXPECT_EQ(svg.find("stroke-width=\"2\""), std::string::npos);
        EXPECT_NE(svg.find("#ffffff"), std::string::npos);
    }
    EXPECT_EQ(table.front().name, "accessibility");
    EXPECT_EQ(table.back().name, "zoom-out");

    // An unknown name draws the very texture "square" draws.
    qt::TextureId square, unknown;
    int which = 0;
    qt::Harness h([&](qt::Ui& ui) {
        // Rectangle, colour and size are the same for both names, so the name alone can make the
        // textures differ.
        icons::paint(ui, {{0, 0}, {20, 20}}, which == 0 ? "square" : "no-such-icon",
                     qt::Color::white(), 16);
    });
    h.step();
    square = textured(h.output()).texture;
    which = 1;
    h.step();
    unknown = textured(h.output()).texture;
    EXPECT_EQ(unknown, square);
}

// A name asked for again answers as the first time, also when another name took the same
// bytes' place in between (one string's buffer rewritten, as a caller's reused text does): a
// known name its own texture, an unknown one the square's, whichever came first.
TEST(Icons, ANameReusingAnotherNamesBufferGetsItsOwnIcon) {
    std::string name;
    // Room for 32 characters up front: the longest name used below has 12, so assign never has to
    // move the buffer.
    name.reserve(32);
    qt::Harness h([&](qt::Ui& ui) { icons::paint(ui, {{0, 0}, {20, 20}}, name, qt::Color::white(), 16); });
    auto texture_of = [&](std::string_view n) {
        const char* before = name.data();
        // The frame callback reads name by reference, so rewriting it in place and stepping paints
        // the new name from the old address.
        name.assign(n);
        EXPECT_EQ(name.data(), before) << "the same buffer";
        h.step();
        return textured(h.output()).texture;
    };
    const qt::TextureId square = texture_of("square");
    const qt::TextureId zoom = texture_of("zoom-in");
    EXPECT_NE(zoom, square);
    // zoom-ix has the same length as zoom-in and differs in its last letter, so a lookup that
    // remembered only address and length would hand out the wrong icon. Each return to zoom-in
    // follows a different kind of name: unknown, near miss, and another known one.
    const std::string_view sequence[] = {"no-such-icon", "zoom-in", "zoom-ix", "zoom-in", "square",
                                         "no-such-icon", "zoom-out", "zoom-in"};
    for (std::string_view n : sequence) {
        SCOPED_TRACE(std::string(n));
        const qt::TextureId got = texture_of(n);
        if (n == "zoom-in") {
            EXPECT_EQ(got, zoom);
        } else if (n == "zoom-out") {
            EXPECT_NE(got, zoom);
            EXPECT_NE(got, square);
        } else {
            EXPECT_EQ(got, square);
        }
    }
}

TEST(Icons, CrossRasterisesWhiteAndIsPaintedWithTheTint) {
    const qt::ImageSource x = icons::white_icons().source("x");
    for (const int px : {16, 32}) {
        SCOPED_TRACE(px);
        auto image = qt::rasterize_svg(*x.bytes, px, px);
        ASSERT_TRUE(image.has_value()) << image.error().message();
        // The centre of the cross lies on both strokes: white, opaque; a corner stays empty.
        const auto& rgba = *image->rgba;
        // Byte offset of the pixel at (px/2, px/2) with four bytes to a pixel: for 16 it is (8 *
        // 16 + 8) * 4 = 544. Alpha is the fourth byte, hence the + 3.
        const std::size_t centre = (static_cast<std::size_t>(px / 2) * px + px / 2) * 4;
        EXPECT_GT(rgba[centre + 3], 200);
        EXPECT_EQ(rgba[centre], rgba[centre + 3]);  // premultiplied white
        // Byte 3 is the alpha of the first pixel, the top left corner.
        EXPECT_EQ(rgba[3], 0);
    }
    const qt::Color tint = qt::Color::rgb(217, 72, 15);
    qt::Harness h([&](qt::Ui& ui) { icons::paint(ui, {{0, 0}, {40, 40}}, "x", tint, 32); });
    h.step();
    const Textured icon = textured(h.output());
    EXPECT_EQ(icon.tint, tint);
    // A 32-point icon centred in a 40-point box leaves (40 - 32) / 2 = 4 points on each side.
    EXPECT_EQ(icon.bounds, (qt::Rect{{4, 4}, {36, 36}}));
}

}  // namespace

}  // namespace buttons_test
