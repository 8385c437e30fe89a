// The animation switch, the interface scale and the font set.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/platform/motion.hpp"
#include "quorvant_ui/platform/system_fonts.hpp"
#include "quorvant_ui/platform/ui_scale.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_fonts/morvo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace platform_test {

namespace {

namespace qt = quorvant_toolkit;
namespace motion = quorvant_ui::platform::motion;
namespace ui_scale = quorvant_ui::platform::ui_scale;
namespace sf = quorvant_ui::platform::system_fonts;
namespace theme = quorvant_ui::theme;
using motion::AnimationEffects;

// Case does not matter but the text is not trimmed, so " off" is no preference. An unknown word
// gives no value rather than a default.
TEST(Motion, ParsesThePreference) {
    EXPECT_EQ(motion::parse_animation_effects("system"), AnimationEffects::System);
    EXPECT_EQ(motion::parse_animation_effects("ON"), AnimationEffects::On);
    EXPECT_EQ(motion::parse_animation_effects("Off"), AnimationEffects::Off);
    EXPECT_FALSE(motion::parse_animation_effects(" off"));
    EXPECT_FALSE(motion::parse_animation_effects("no"));
}

TEST(Motion, OffAndOnAgainRestoresTheToolkitsTimeExactly) {
    qt::Harness h([](qt::Ui&) {});
    // An unusual time, so that putting back some fixed default instead of the captured value would
    // be noticed.
    h.ctx().style_mut().animation_time = 0.137f;
    motion::Motion m;
    m.sync_style(h.ctx(), true);  // nothing captured yet, animations wanted: untouched
    EXPECT_FALSE(m.captured);
    // Switching off first captures the current time and then sets it to 0.
    m.sync_style(h.ctx(), false);
    EXPECT_EQ(h.ctx().style().animation_time, 0);
    m.sync_style(h.ctx(), true);
    EXPECT_EQ(h.ctx().style().animation_time, 0.137f);
    // The second round shows that the restored time is captured again; capturing the 0 would lose
    // the original for good.
    m.sync_style(h.ctx(), false);
    m.sync_style(h.ctx(), true);
    EXPECT_EQ(h.ctx().style().animation_time, 0.137f);
}

TEST(Motion, SystemSettingIsReadEveryTwoSecondsAtMost) {
    qt::Harness h([](qt::Ui&) {});
    h.ctx().style_mut().animation_time = 0.1f;
    int reads = 0;
    // What the system is pretended to answer: true reduces motion, false allows it, and none means
    // not known.
    std::optional<bool> reduce = true;
    motion::Motion m;
    m.reduce_motion_reader = [&] {
        ++reads;
        return reduce;
    };
    h.step();
    // step() returns whether animations run, so a system that asks for reduced motion gives false
    // and a time of 0.
    EXPECT_FALSE(m.step(h.ctx(), AnimationEffects::System));  // the first check is at once
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(h.ctx().style().animation_time, 0);
    reduce = false;
    h.advance(1.0);
    h.step();
    // The system's answer has already changed, but only one second has passed, so the old one is
    // still used and the reader is not called.
    EXPECT_FALSE(m.step(h.ctx(), AnimationEffects::System));  // the last answer until 2 s pass
    EXPECT_EQ(reads, 1);
    // Together with the second before, this makes 2.5 s since the first check, enough for a new
    // one.
    h.advance(1.5);
    h.step();
    EXPECT_TRUE(m.step(h.ctx(), AnimationEffects::System));
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(h.ctx().style().animation_time, 0.1f);
    // Not known (yet): the last known answer stays.
    reduce.reset();
    h.advance(3);
    h.step();
    EXPECT_TRUE(m.step(h.ctx(), AnimationEffects::System));
    // The preference wins over the system.
    EXPECT_FALSE(m.step(h.ctx(), AnimationEffects::Off));
    // Off sets the time to 0 even though the last answer from the system allowed animations.
    EXPECT_EQ(h.ctx().style().animation_time, 0);
    EXPECT_TRUE(m.step(h.ctx(), AnimationEffects::On));
    EXPECT_EQ(h.ctx().style().animation_time, 0.1f);
}

TEST(UiScale, Parse) {
    struct Row {
        std::string_view text;
        std::optional<float> factor;  // none: automatic
        // A text here marks a row that must be refused; its missing factor then does not mean
        // automatic.
        std::string error;
    };
    // Percentages are divided by 100, and both limits belong to the range. Spaces around the text
    // and repeated percent signs are accepted. "nan" and "1e999" get the message for text that is
    // no percentage, not the one about the range.
    const Row rows[] = {
        {"auto", std::nullopt, ""},
        {"AUTO", std::nullopt, ""},
        {" Auto ", std::nullopt, ""},
        {"150%", 1.5f, ""},
        {" 150 ", 1.5f, ""},
        {"300%%", 3.0f, ""},
        {"50", 0.5f, ""},
        {"87.5 %", 0.875f, ""},
        {"49", std::nullopt, "ui-scale must be between 50% and 300%"},
        {"301%", std::nullopt, "ui-scale must be between 50% and 300%"},
        {"big", std::nullopt, "ui-scale must be auto or a percentage, not big"},
        {"%", std::nullopt, "ui-scale must be auto or a percentage, not %"},
        {"nan", std::nullopt, "ui-scale must be auto or a percentage, not nan"},
        {"1e999", std::nullopt, "ui-scale must be auto or a percentage, not 1e999"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const auto got = ui_scale::parse(r.text);
        if (!r.error.empty()) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), r.error);
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        // The result has two layers: the outer one says whether the text was accepted, the inner
        // one is empty for automatic and holds the factor otherwise.
        EXPECT_EQ(got->has_value(), r.factor.has_value());
        if (*got && r.factor) {
            EXPECT_FLOAT_EQ(**got, *r.factor);
        }
    }
}

TEST(UiScale, FrameFactorAndSync) {
    EXPECT_FLOAT_EQ(ui_scale::frame_factor(2.0f, 1, 2.0f), 1.0f);  // 200 % on a 2x display
    // The chosen scale is divided by the display's own: 2.0 / 1.0 is 2, where the 2x display above
    // gives 2.0 / 2.0, which is 1.
    EXPECT_FLOAT_EQ(ui_scale::frame_factor(2.0f, 1, 1.0f), 2.0f);
    // A display scale that is zero, negative or not finite counts as 1, so the chosen 1.5 comes
    // through undivided.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        EXPECT_FLOAT_EQ(ui_scale::frame_factor(1.5f, 1, bad), 1.5f);
    }
    // Without a chosen scale the second argument is used as it is, not divided by the display's:
    // 1.25 and not 0.625.
    EXPECT_FLOAT_EQ(ui_scale::frame_factor(std::nullopt, 1.25f, 2), 1.25f);
    // An automatic factor that is out of range or not a number becomes 1, not the nearest limit.
    EXPECT_FLOAT_EQ(ui_scale::frame_factor(std::nullopt, 7.0f, 2), 1.0f);
    EXPECT_FLOAT_EQ(ui_scale::frame_factor(std::nullopt, NAN, 2), 1.0f);

    qt::Harness h([](qt::Ui&) {});
    ui_scale::State state;
    ui_scale::sync(h.ctx(), state, 2.0f);
    EXPECT_EQ(h.ctx().zoom_factor(), 2.0f);
    EXPECT_TRUE(state.ran);
    // The same factor again leaves a zoom set by someone else alone.
    h.ctx().set_zoom_factor(1.5f);
    ui_scale::sync(h.ctx(), state, 2.0f);
    EXPECT_EQ(h.ctx().zoom_factor(), 1.5f);
    // A different factor is applied again, even over the zoom set from outside.
    ui_scale::sync(h.ctx(), state, 1.0f);
    EXPECT_EQ(h.ctx().zoom_factor(), 1.0f);
}

// A stand-in for a face the machine lends: Inter's own program.
sf::Face fake_face(unsigned index = 0) {
    // The compiled-in bytes are copied into a vector that the face shares, which gives a real font
    // without depending on what the machine has installed.
    const auto bytes = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
    return {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), index};
}

TEST(Fonts, CompiledInFacesLeadTheirFamilies) {
    const auto defs = theme::font_definitions_for();
    const auto& prop = defs.families.at("proportional");
    ASSERT_FALSE(prop.empty());
    EXPECT_EQ(prop[0], "Inter");
    EXPECT_EQ(defs.families.at("semibold").at(0), "Inter-SemiBold");
    // The regular face follows the semibold one in the chain, so it is the next to be tried for a
    // character the first lacks.
    EXPECT_EQ(defs.families.at("semibold").at(1), "Inter");
    EXPECT_EQ(defs.families.at("medium").at(0), "Inter");
    // The toolkit's own names for the same programs are gone from every family.
    for (const auto& [family, chain] : defs.families) {
        for (const auto& name : chain) {
            EXPECT_NE(name, "Inter Regular") << family;
            // Each name in a chain must have its face in the table, and no chain may list a name
            // twice.
            EXPECT_TRUE(defs.faces.contains(name)) << name;
        }
        EXPECT_EQ(std::set<std::string>(chain.begin(), chain.end()).size(), chain.size()) << family;
    }
}

TEST(Fonts, BorrowedFacesJoinEveryFamilyInSlotOrder) {
    std::vector<std::uint8_t> asked_flavours;
    sf::Loaders loaders;
    // Two scripts go without a face, to show that a missing one leaves no gap in the chain.
    loaders.script = [](sf::Script s) -> std::optional<sf::Face> {
        if (s == sf::Script::Sinhala || s == sf::Script::Lao) return std::nullopt;
        return fake_face();
    };
    loaders.fallback = [&](std::uint8_t flavour) -> std::optional<sf::Face> {
        asked_flavours.push_back(flavour);
        return fake_face(0);
    };
    const auto defs = theme::installed_font_definitions(2, loaders);
    // The general fallback is asked for exactly once, with the flavour given above, although its
    // face joins every family.
    EXPECT_EQ(asked_flavours, std::vector<std::uint8_t>{2});
    // The scripts come in a fixed order and the general fallback is last. The two scripts without
    // a face are simply absent.
    const std::vector<std::string> tail = {
        "system-devanagari-fallback", "system-telugu-fallback", "system-tamil-fallback",
        "system-hebrew-fallback",     "system-hangul-fallback", "system-thai-fallback",
        "system-japanese-fallback",   "system-fallback"};
    for (const auto& [family, chain] : defs.families) {
        SCOPED_TRACE(family);
        ASSERT_GE(chain.size(), tail.size());
        // Only the last eight names are compared, since what comes before them differs between
        // families.
        EXPECT_EQ(std::vector<std::string>(chain.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                           chain.end()),
                  tail);
    }
    EXPECT_FALSE(defs.faces.contains("system-sinhala-fallback"));
    EXPECT_EQ(defs.faces.at("system-fallback").owned->size(),
              quorvant_fonts::morvo::INTER_REGULAR_FACE.data.size());
}

TEST(Fonts, NoBorrowedFaceWhenTheEnvironmentSaysNo) {
    // The system lookups decide once per run: this holds for the process's first lookup.
    ::setenv("QUORVANT_SYSTEM_FONTS", "0", 1);
    const auto defs = theme::installed_font_definitions(1);
    for (const auto& [name, face] : defs.faces) {
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // the prefix.
        EXPECT_EQ(name.rfind("system-", 0), std::string::npos) << name;
    }
    // The loaders are asked directly too, so the switch is seen to act in the lookup itself and
    // not just in the finished definitions.
    for (auto s : sf::kScripts) {
        EXPECT_FALSE(sf::Loaders::system().script(s));
    }
    ::unsetenv("QUORVANT_SYSTEM_FONTS");
}

TEST(Fonts, FlavourOfTheLanguage) {
    namespace i18n = quorvant_ui::i18n;
    // Simplified Chinese is 1, Traditional is 2, and Japanese gets the general 0. The tag's case
    // does not matter.
    EXPECT_EQ(theme::font_flavour(*i18n::lang_of_pref("zh-hans")), 1);
    EXPECT_EQ(theme::font_flavour(*i18n::lang_of_pref("ZH-HANT")), 2);
    EXPECT_EQ(theme::font_flavour(*i18n::lang_of_pref("ja")), 0);
}

}  // namespace

}  // namespace platform_test
