// The theme's tokens and the style made from them, the contrast helpers, the layout direction
// and the press animation, on the toolkit's headless harness.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <gtest/gtest.h>

namespace theme_test {

namespace {

namespace qt = quorvant_toolkit;
namespace theme = quorvant_ui::theme;
namespace i18n = quorvant_ui::i18n;
using theme::Rgba;
using theme::Tokens;

qt::Color opaque(std::uint32_t rgb) {
    return qt::Color::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

TEST(Tokens, TwentyColoursInTheirOrderWithThePremultipliedShadow) {
    const Tokens light = Tokens::light(), dark = Tokens::dark_theme();
    // The order of the fields is the order of the table; a few spot checks per end.
    const auto* first = &light.app_bg;
    EXPECT_EQ(first[0], (Rgba{0xF3, 0xF1, 0xEF, 255}));
    EXPECT_EQ(first[8], (Rgba{0x57, 0x53, 0x4E, 255}));   // text_secondary
    EXPECT_EQ(first[9], (Rgba{0x6B, 0x64, 0x5E, 255}));   // text_muted
    EXPECT_EQ(first[19], (Rgba{5, 3, 2, 30}));            // shadow
    EXPECT_EQ(dark.shadow, (Rgba{0, 0, 0, 140}));
    EXPECT_EQ(light.focus, light.accent);
    EXPECT_EQ(dark.focus, dark.accent);
    EXPECT_EQ(dark.surface, (Rgba{0x1F, 0x1F, 0x23, 255}));
    EXPECT_EQ(light.radius, 8);
    EXPECT_EQ(dark.radius, 8);
    EXPECT_FALSE(light.dark);
    EXPECT_TRUE(dark.dark);
    // Every colour but the shadow is opaque.
    for (const Tokens& t : {light, dark}) {
        for (int i = 0; i < 19; ++i) EXPECT_EQ((&t.app_bg)[i].a, 255) << i;
    }
    // The toolkit paints with straight alpha: the shadow's colour comes out of premultiplying.
    const qt::Color shadow = light.shadow.color();
    EXPECT_EQ(shadow.a, 30);
    EXPECT_NEAR(shadow.r, 5 * 255 / 30, 1);
}

TEST(Tokens, GetGivesLightUntilApplyThenTheAppliedKind) {
    qt::Harness h([](qt::Ui&) {});
    EXPECT_EQ(Tokens::get(h.ctx()), Tokens::light());
    theme::apply(h.ctx(), true);
    EXPECT_EQ(Tokens::get(h.ctx()), Tokens::dark_theme());
    theme::apply(h.ctx(), false);
    EXPECT_EQ(Tokens::get(h.ctx()), Tokens::light());
}

TEST(Apply, StyleComesFromTheTokens) {
    qt::Harness h([](qt::Ui&) {});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme::apply(h.ctx(), dark);
        const qt::Style& s = h.ctx().style();
        const qt::Visuals& v = s.visuals;
        EXPECT_EQ(v.theme, dark ? qt::Theme::Dark : qt::Theme::Light);
        EXPECT_EQ(v.panel_fill, opaque(dark ? 0x18181B : 0xFFFFFF));
        EXPECT_EQ(v.window_fill, opaque(dark ? 0x1F1F23 : 0xFFFFFF));
        EXPECT_EQ(v.text, opaque(dark ? 0xF4F4F5 : 0x1C1917));
        EXPECT_EQ(v.extreme_bg, opaque(dark ? 0x121214 : 0xFFFFFF));
        EXPECT_EQ(v.faint_bg, opaque(dark ? 0x27272A : 0xF5F2EF));
        EXPECT_EQ(v.hyperlink, opaque(dark ? 0xFF9F6E : 0xC2410C));
        EXPECT_EQ(v.selection_bg, opaque(dark ? 0x332018 : 0xFFEFE6));
        EXPECT_EQ(v.window_stroke.color, opaque(dark ? 0x2E2E33 : 0xE7E3DF));
        EXPECT_EQ(v.noninteractive.bg_stroke.color, opaque(dark ? 0x26262A : 0xEFECE9));
        EXPECT_EQ(v.inactive.bg_fill, opaque(dark ? 0x121214 : 0xFFFFFF));
        EXPECT_EQ(v.inactive.weak_bg_fill, qt::Color::transparent());
        EXPECT_EQ(v.inactive.bg_stroke.width, 0);
        EXPECT_EQ(v.hovered.bg_fill, opaque(dark ? 0x27272A : 0xF5F2EF));
        EXPECT_EQ(v.active.weak_bg_fill, opaque(dark ? 0x323236 : 0xECE7E2));
        EXPECT_EQ(v.open.weak_bg_fill, opaque(dark ? 0x27272A : 0xF5F2EF));
        for (const auto* look : {&v.noninteractive, &v.inactive, &v.hovered, &v.active, &v.open}) {
            EXPECT_EQ(look->fg_stroke.color, v.text);
            EXPECT_EQ(look->rounding.nw, 8);
        }
        EXPECT_EQ(v.window_shadow.offset, (qt::Vec2{0, 12}));
        EXPECT_EQ(v.window_shadow.blur, 40);
        EXPECT_EQ(v.window_shadow.color.a, dark ? 130 : 34);
        EXPECT_EQ(v.popup_shadow.offset, (qt::Vec2{0, 6}));
        EXPECT_EQ(v.popup_shadow.color.a, dark ? 100 : 26);
        EXPECT_EQ(v.window_rounding.nw, 14);
        EXPECT_EQ(v.menu_rounding.nw, 10);
        EXPECT_EQ(s.spacing.item_spacing, (qt::Vec2{8, 6}));
        EXPECT_EQ(s.spacing.button_padding, (qt::Vec2{10, 5}));
        EXPECT_EQ(s.spacing.menu_margin, 8);
        EXPECT_FLOAT_EQ(s.spacing.tooltip_delay, 0.35f);
        EXPECT_EQ(s.body_size, 13);
    }
}

TEST(Direction, FollowsTheLanguageOnlyWhenItsDirectionChanges) {
    qt::Harness h([](qt::Ui&) {});
    theme::apply(h.ctx(), false);
    EXPECT_FALSE(h.ctx().style().right_to_left);
    {
        i18n::ScopedLang arabic(*i18n::lang_of_pref("ar"));
        theme::sync_direction(h.ctx());
        EXPECT_TRUE(h.ctx().style().right_to_left);
        // Something else set the style's direction meanwhile: a sync without a change of
        // language leaves it alone (the style is not written every frame).
        h.ctx().style_mut().right_to_left = false;
        theme::sync_direction(h.ctx());
        EXPECT_FALSE(h.ctx().style().right_to_left);
        // Persian is right to left as well: no change either.
        i18n::ScopedLang persian(*i18n::lang_of_pref("fa"));
        h.ctx().style_mut().right_to_left = true;
        theme::sync_direction(h.ctx());
        EXPECT_TRUE(h.ctx().style().right_to_left);
        // apply keeps the language's direction.
        theme::apply(h.ctx(), true);
        EXPECT_TRUE(h.ctx().style().right_to_left);
    }
    theme::sync_direction(h.ctx());
    EXPECT_FALSE(h.ctx().style().right_to_left);
}

TEST(Direction, RowsInAColumnFollowTheStyle) {
    std::vector<float> xs;
    bool rtl = false;
    qt::Harness h([&](qt::Ui& ui) {
        ui.ctx().style_mut().right_to_left = rtl;
        xs.clear();
        ui.horizontal([&](qt::Ui& row) {
            xs.push_back(row.button("first").rect.min.x);
            xs.push_back(row.button("second").rect.min.x);
        });
    });
    h.step();
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_LT(xs[0], xs[1]);
    rtl = true;
    h.step();
    EXPECT_GT(xs[0], xs[1]);
    EXPECT_GT(xs[0], 700);  // from the right edge of the 800-point window
}

TEST(Contrast, RatiosAndReadableColours) {
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    EXPECT_DOUBLE_EQ(theme::contrast(black, white), 21.0);
    EXPECT_DOUBLE_EQ(theme::contrast(white, black), 21.0);
    EXPECT_DOUBLE_EQ(theme::contrast(Tokens::light().accent, Tokens::light().accent), 1.0);
    // Alpha takes no part.
    EXPECT_DOUBLE_EQ(theme::contrast(Rgba{0, 0, 0, 10}, white), 21.0);

    const Rgba text = Tokens::light().text, panel = Tokens::light().panel;
    // Already readable: unchanged.
    const Rgba blue{0, 0, 255, 255};
    EXPECT_EQ(theme::readable(blue, panel, text), blue);
    // A colour at exactly 3: unchanged (#949494 on white is 3.03).
    const Rgba grey{0x94, 0x94, 0x94, 255};
    EXPECT_GE(theme::contrast(grey, white), 3.0);
    EXPECT_EQ(theme::readable(grey, white, text), grey);
    // The background itself: the first blend toward the fallback that reads.
    const Rgba got = theme::readable(white, white, black);
    EXPECT_GE(theme::contrast(got, white), 3.0);
    EXPECT_EQ(got, (Rgba{128, 128, 128, 255}));  // 75 % white is too light, 50 % reads
    // A fallback that does not read either: the fallback.
    const Rgba pale{250, 250, 250, 255};
    EXPECT_EQ(theme::readable(white, white, pale), pale);
}

TEST(Press, EasesWithAnimationsAndJumpsWithout) {
    qt::Response seen;
    theme::Press press;
    qt::Harness h([&](qt::Ui& ui) {
        seen = ui.allocate_with_id(ui.make_id("w"), {100, 40}, qt::Sense::clicks());
        press = theme::Press::track(ui, seen);
    });
    h.ctx().style_mut().animation_time = 1.0f / 12;
    h.set_step_seconds(0.03);
    h.step();
    EXPECT_EQ(press.hover, 0);
    h.move_to({50, 20});
    h.step();  // the pointer arrives
    h.step();  // 0.03 s of 0.12 s: a quarter of the way, eased out
    EXPECT_GT(press.hover, 0.25f);
    EXPECT_LT(press.hover, 1.0f);
    EXPECT_EQ(press.press, 0);
    for (int i = 0; i < 6; ++i) h.step();
    EXPECT_EQ(press.hover, 1.0f);
    h.press({50, 20});
    h.step();  // 0.03 s of 0.06 s
    EXPECT_GT(press.press, 0.5f);
    EXPECT_LT(press.press, 1.0f);
    h.release({50, 20});
    h.move_to({500, 500});
    h.step();

    // Animations off: both values jump.
    h.ctx().style_mut().animation_time = 0;
    h.step();
    EXPECT_EQ(press.hover, 0);
    EXPECT_EQ(press.press, 0);
    h.move_to({50, 20});
    h.press({50, 20});
    h.step();
    h.step();
    EXPECT_EQ(press.hover, 1);
    EXPECT_EQ(press.press, 1);
}

}  // namespace

}  // namespace theme_test
