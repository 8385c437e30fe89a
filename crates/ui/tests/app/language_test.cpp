// The frame's language, look, motion and scale: the preference chooses the catalog every message
// is looked up in, the layout direction and the font set follow the language, and the theme,
// animation and scale preferences reach the toolkit.

#include "app_fixture.hpp"

#include "quorvant_fonts/morvo.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace language_test {

namespace {

using namespace app_test;
namespace i18n = quorvant_ui::i18n;
namespace theme = quorvant_ui::theme;
namespace sf = quorvant_ui::platform::system_fonts;

// The tag must be one the catalog code knows: the result is read without a check.
i18n::Lang lang(std::string_view tag) { return *i18n::lang_of_pref(tag); }

i18n::Catalog german() {
    i18n::Catalog c;
    // The keys are the English messages, placeholders included. The German text puts {name} first,
    // and the placeholders are filled by name, so a translation is free to reorder them.
    c.plain_entries = {{"Couldn't open {name}: {e}", "{name} konnte nicht geöffnet werden: {e}"},
                       {"Nothing to undo", "Nichts rückgängig zu machen"}};
    return c;
}

// The names of the faces the window's text engine holds now.
std::set<std::string> face_names(qt::Context& ctx) {
    std::set<std::string> names;
    // Without a text engine the set is empty, so a check that a face is present fails instead of
    // crashing.
    auto* painting = qt::text_painting(ctx);
    if (!painting) return names;
    // Tries ids 1 to 399 and passes over those with no name, so a gap in the ids does not end the
    // search.
    for (qt::text::FaceId id = 1; id < 400; ++id) {
        std::string name = painting->fonts().face_name(id);
        if (!name.empty()) names.insert(std::move(name));
    }
    return names;
}

TEST(Language, ThePreferenceChoosesTheCatalogOfTheToasts) {
    const i18n::Catalog de = german();
    // Declared between the catalog and the fixture, so on the way out the app goes first, then
    // this override, then the catalog itself.
    i18n::testing::ScopedCatalog catalog(lang("de"), de);
    Fixture f;
    f.app->language = "de";
    f.settle();
    f.app->notify_fmt("Couldn't open {name}: {e}", {{"name", "a.pdf"}, {"e", "kaputt"}});
    EXPECT_EQ(f.app->toast, "a.pdf konnte nicht geöffnet werden: kaputt");
    // A message with no entry in the catalog is shown in English as it stands.
    f.app->notify_tr("Some text without a translation");
    EXPECT_EQ(f.app->toast, "Some text without a translation");
    f.app->language = "en";
    f.step();
    // This message does have a German entry, so English here shows that the language changed back,
    // not that a translation was lacking.
    f.app->notify_tr("Nothing to undo");
    EXPECT_EQ(f.app->toast, "Nothing to undo");
    // The frame sets the language of the main thread only.
    EXPECT_EQ(i18n::CURRENT, i18n::Lang{});
}

TEST(Language, ArabicMirrorsTheLayoutAtTheNextFrameAndEnglishRestoresIt) {
    Fixture f;
    f.settle();
    EXPECT_FALSE(f.h->ctx().style().right_to_left);
    // Written in capitals: the tag is matched without regard to case. The direction changes with
    // the frame, not with the assignment.
    f.app->language = "AR";
    f.step();
    EXPECT_TRUE(f.h->ctx().style().right_to_left);
    // A change of theme keeps the direction.
    f.app->set_theme_preference(quorvant_ui::app::Theme::Dark);
    EXPECT_TRUE(f.h->ctx().style().right_to_left);
    f.app->language = "en";
    f.step();
    EXPECT_FALSE(f.h->ctx().style().right_to_left);
}

TEST(Fonts, TraditionalChineseReinstallsTheFontsWithItsFace) {
    // Records the flavour of each request to the fallback loader, so the test sees both which
    // fonts were asked for and how often.
    std::vector<std::uint8_t> asked;
    quorvant_ui::app::FrameServices s;
    s.font_loaders.script = [](sf::Script) { return std::optional<sf::Face>(); };
    s.font_loaders.fallback = [&](std::uint8_t flavour) -> std::optional<sf::Face> {
        asked.push_back(flavour);
        // Flavour 0, asked for at the start, gets no face, so the fallback name is absent at first
        // and can only come from the later request for flavour 2.
        if (flavour != 2) return std::nullopt;
        // An embedded Latin face is enough: the test looks for the name the face is installed
        // under, not for its glyphs.
        const auto bytes = quorvant_fonts::morvo::INTER_SEMIBOLD_FACE.data;
        return sf::Face{std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), 0};
    };
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    // Taken before ownership moves to the harness. The object itself stays where it is, so the
    // reference remains good while the harness lives.
    QuorvantApp& app = *owned;
    qt::Harness h(std::move(owned), {800, 600});
    h.run(3);
    EXPECT_EQ(asked, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(face_names(h.ctx()).contains("system-fallback"));
    app.language = "zh-hant";
    h.run(2);
    // One more request, for flavour 2. The first flavour is not asked for again.
    EXPECT_EQ(asked, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(app.cjk_fonts, quorvant_ui::app::CjkFonts::Traditional);
    EXPECT_TRUE(face_names(h.ctx()).contains("system-fallback"));
    // Nothing changes while the flavour stays.
    h.run(3);
    EXPECT_EQ(asked.size(), 2u);
}

TEST(Theme, PreferenceAndSystemAppearanceChooseTheTokens) {
    // Read through a reference by the service below, so changing it changes what the desktop
    // answers at the next question.
    std::optional<bool> system_dark;
    quorvant_ui::app::FrameServices s;
    s.system_dark = [&] { return system_dark; };
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    QuorvantApp& app = *owned;
    qt::Harness h(std::move(owned), {800, 600});
    h.run(2);
    // System with no answer from the desktop: light.
    EXPECT_FALSE(theme::Tokens::get(h.ctx()).dark);
    system_dark = true;
    h.step();
    EXPECT_TRUE(theme::Tokens::get(h.ctx()).dark);
    EXPECT_EQ(h.ctx().style().visuals.panel_fill, theme::Tokens::dark_theme().panel.color());
    app.set_theme_preference(quorvant_ui::app::Theme::Light);  // at once, before any frame
    EXPECT_FALSE(theme::Tokens::get(h.ctx()).dark);
    EXPECT_FALSE(app.dark);
    h.step();
    EXPECT_FALSE(theme::Tokens::get(h.ctx()).dark);
    // The theme is installed when the kind changes, not every frame.
    h.ctx().style_mut().visuals.panel_fill = qt::Color::rgb(1, 2, 3);
    h.step();
    EXPECT_EQ(h.ctx().style().visuals.panel_fill, qt::Color::rgb(1, 2, 3));
    // Exactly the lower-case word: capitals are refused and change nothing.
    EXPECT_EQ(app.set_option("theme", "DARK"), "theme must be light, dark, or system");
    EXPECT_FALSE(theme::Tokens::get(h.ctx()).dark);
    // An empty result means the option was accepted; otherwise the result is the message to show.
    // An accepted theme applies at once, without a frame.
    EXPECT_EQ(app.set_option("theme", "dark"), std::nullopt);
    EXPECT_TRUE(theme::Tokens::get(h.ctx()).dark);
    EXPECT_EQ(app.set_option("theme", "sepia"), "theme must be light, dark, or system");
}

TEST(Motion, AnimationPreferenceTurnsTheToolkitsAnimationsOffAndOn) {
    std::optional<bool> reduce;
    quorvant_ui::app::FrameServices s;
    s.reduce_motion = [&] { return reduce; };
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    QuorvantApp& app = *owned;
    qt::Harness h(std::move(owned), {800, 600});
    // Set before the first frame, so the value that must come back after animations were off is a
    // known one, 0.2.
    h.ctx().style_mut().animation_time = 0.2f;
    h.run(2);
    EXPECT_EQ(h.ctx().style().animation_time, 0.2f);
    // Capitals are accepted for this option, unlike for the theme.
    EXPECT_EQ(app.set_option("animation_effects", "OFF"), std::nullopt);
    h.step();
    EXPECT_EQ(h.ctx().style().animation_time, 0);
    EXPECT_FALSE(app.motion.moves);
    EXPECT_EQ(app.set_option("animation_effects", "system"), std::nullopt);
    h.step();
    // With no answer from the system, animations are on, and the earlier duration returns.
    EXPECT_EQ(h.ctx().style().animation_time, 0.2f);
    reduce = true;
    h.advance(2.5);  // the system is asked again after two seconds
    h.step();
    EXPECT_EQ(h.ctx().style().animation_time, 0);
    EXPECT_EQ(app.set_option("animation_effects", "sometimes"),
              "animation_effects must be system, on, or off");
}

TEST(Scale, AFixedScaleBecomesTheToolkitsZoom) {
    Fixture f;
    f.settle();
    EXPECT_EQ(f.h->ctx().zoom_factor(), 1.0f);
    // The percentage becomes a factor, so 200% gives 2.0, from the next frame on.
    EXPECT_EQ(f.app->set_option("ui-scale", "200%"), std::nullopt);
    f.step();
    EXPECT_EQ(f.h->ctx().zoom_factor(), 2.0f);
    EXPECT_EQ(f.app->set_option("ui-scale", "auto"), std::nullopt);
    f.step();
    EXPECT_EQ(f.h->ctx().zoom_factor(), 1.0f);
    // A value outside the range is refused with the limits in the message.
    EXPECT_EQ(f.app->set_option("ui-scale", "20%"), "ui-scale must be between 50% and 300%");
    EXPECT_EQ(f.app->set_option("language", "Klingon"),
              "language must be one of auto, en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, "
              "ru, kk, bg, te, hu, uk, it, ar, ckb, fa, pl, sl, el, tr, lt, id, vi, fi, sq, th, "
              "ca, ro, lo, hi, ko, nb");
    EXPECT_EQ(f.app->set_option("language", "PT-BR"), std::nullopt);
    // The tag is accepted in capitals and stored in lower case.
    EXPECT_EQ(f.app->language, "pt-br");
}

}  // namespace

}  // namespace language_test
