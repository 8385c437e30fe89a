// The general rows: each control writes its field in the frame the user acts, and the settings
// store then writes the key with the value.

#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include "prefrows/support.hpp"
#include "prefs/support.hpp"

#include <cmath>
#include <limits>

namespace general_rows_test {

namespace {

namespace qt = quorvant_toolkit;
namespace rows = quorvant_ui::workflows::js_ui;
namespace i18n = quorvant_ui::i18n;
using prefrows_test::choose;
using prefrows_test::shown;

// Answers true for any text, so each language keeps its own name and nothing falls back to
// English.
const rows::Drawable kAllDrawable = [](std::string_view) { return true; };
// Only texts in ASCII or Latin letters: the Arabic and Japanese names fall back to English.
const rows::Drawable kLatinOnly = [](std::string_view text) {
    // The bytes are read as unsigned, because a signed char would make those above 0x7f negative
    // and the test below would never match.
    for (const unsigned char c : text) {
        // Č is C4 8C in UTF-8 and passes, since continuation bytes stay below 0xc0. Arabic lead
        // bytes start at 0xd8 and 日 starts with E6, so both of those names are refused.
        if (c >= 0xd8) return false; // lead bytes beyond the Latin blocks
    }
    return true;
};

// The tags are deliberately not in display order, so a list that merely kept its input order would
// fail the tests below. Each tag must be one lang_of_pref knows, as its result is dereferenced
// unchecked.
std::vector<i18n::Lang> fixture_catalogs() {
    std::vector<i18n::Lang> out{i18n::Lang()};
    for (const std::string_view tag : {"de", "ar", "cs", "tr", "ja"})
        out.push_back(*i18n::lang_of_pref(tag));
    return out;
}

std::vector<std::string> texts(const std::vector<rows::Choice>& choices) {
    std::vector<std::string> out;
    for (const auto& c : choices)
        out.push_back(c.text);
    return out;
}

TEST(LanguageChoices, AutoAndEnglishLeadThenDisplayNamesInSortOrder) {
    const auto present = fixture_catalogs();
    // Čeština has to sort as if it began with C. Plain byte order would put it behind Türkçe,
    // because its first byte, C4, is above every ASCII letter.
    EXPECT_EQ(texts(rows::language_choices(present, kAllDrawable)),
              (std::vector<std::string>{"Auto", "English", "Čeština", "Deutsch", "Türkçe",
                                        "العربية", "日本語"}));
    // A name the interface fonts cannot draw is listed, and sorted, by its English name.
    EXPECT_EQ(texts(rows::language_choices(present, kLatinOnly)),
              (std::vector<std::string>{"Auto", "English", "Arabic", "Čeština", "Deutsch",
                                        "Japanese", "Türkçe"}));
    const auto choices = rows::language_choices(present, kAllDrawable);
    EXPECT_EQ(choices[0].value, "auto");
    // Index 3 is Deutsch in the fully drawable order (Auto, English, Čeština, Deutsch). The value
    // is the tag that gets stored, the text only what is displayed.
    EXPECT_EQ(choices[3].value, "de");
    // No catalog is shipped: only the automatic choice and English.
    EXPECT_EQ(texts(rows::language_choices(rows::present_languages(), kAllDrawable)),
              (std::vector<std::string>{"Auto", "English"}));
}

TEST(LanguageChoices, ButtonNamesTheStoredTagInAnyCase) {
    // Letter case is ignored but blanks are not trimmed, so " de" counts as unknown. Unknown and
    // empty preferences both read as Auto.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"DE", "Deutsch"}, {"de", "Deutsch"}, {"pt-BR", "Português (Brasil)"},
        {"auto", "Auto"},  {"xx", "Auto"},    {"", "Auto"},
        {" de", "Auto"}};
    for (const auto& [pref, text] : cases) {
        SCOPED_TRACE(pref);
        if (pref == "pt-BR") {
            // The expected name is taken from display_name for the lower-case tag, so this case
            // checks that the button and the list agree on a tag with a region.
            EXPECT_EQ(rows::language_button_text(pref, kAllDrawable),
                      rows::display_name(*i18n::lang_of_pref("pt-br"), kAllDrawable));
        } else {
            EXPECT_EQ(rows::language_button_text(pref, kAllDrawable), text);
        }
    }
}

TEST(InterfaceSize, PercentagesRoundHalfAwayFromZeroWithinTheLimits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 1.125 gives 112.5 and must become 113, where rounding half to even would give 112. A density
    // that is zero, negative or not finite counts as 100, and 20 is cut from 2000 to 1000.
    const std::pair<float, int> automatic[] = {{2, 200},   {1, 100},   {0, 100},      {-2, 100},
                                               {nan, 100}, {inf, 100}, {1.125f, 113}, {20, 1000}};
    for (const auto& [ppp, percent] : automatic) {
        SCOPED_TRACE(ppp);
        EXPECT_EQ(rows::auto_percent(ppp), percent);
    }
    // A set scale treats bad input differently from the automatic one: -1 and NaN give 0, not 100.
    // 0.625 gives 62.5 and rounds up to 63, and 11 is cut from 1100 to 1000.
    const std::pair<float, int> set[] = {{1.1f, 110}, {0.625f, 63}, {3, 300},
                                         {11, 1000},  {-1, 0},      {nan, 0}};
    for (const auto& [scale, percent] : set) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(rows::scale_percent(scale), percent);
    }
}

// The general rows drawn one under the other, bound to an application's fields.
struct Page {
    // Tests change the application's fields between frames, and the next draw shows them, since
    // the rows are bound to these very fields.
    std::unique_ptr<quorvant_ui::app::QuorvantApp> app = prefs_test::make_app();
    std::vector<i18n::Lang> present = fixture_catalogs();
    float native_ppp = 1;
    // Starts as a flow that is neither left to right nor right to left, so a check on it cannot
    // pass unless draw has recorded one.
    qt::Flow after_language = qt::Flow::TopDown;
    // Declared last, so the fields draw uses are initialised before the harness and destroyed
    // after it. The callback holds this, so a Page must stay where it was built.
    qt::Harness h{[this](qt::Ui& ui) { draw(ui); }, {1400, 900}};

    void draw(qt::Ui& ui) {
        auto& a = *app;
        const auto tokens = quorvant_ui::theme::Tokens::light();
        // Must stay ahead of the other rows: a language chosen here has to affect the layout of
        // everything drawn later in the same frame.
        ui.horizontal([&](qt::Ui& r) { rows::language_row(r, a.language, kAllDrawable, present); });
        ui.horizontal([&](qt::Ui& r) {
            // Records the direction of the first row after the language row, which is how a test
            // sees whether a switch took effect within the frame.
            after_language = r.flow();
            r.label("after");
        });
        ui.horizontal([&](qt::Ui& r) { rows::size_row(r, a.ui_scale, native_ppp); });
        ui.horizontal([&](qt::Ui& r) { rows::tools_side_row(r, a.side_panels.tools_side); });
        ui.horizontal([&](qt::Ui& r) { rows::workspace_mode_row(r, a.default_mode); });
        ui.horizontal([&](qt::Ui& r) { rows::page_display_row(r, a.view_defaults); });
        ui.horizontal([&](qt::Ui& r) { rows::zoom_row(r, a.view_defaults); });
        ui.horizontal([&](qt::Ui& r) { rows::units_row(r, a.units); });
        ui.horizontal([&](qt::Ui& r) { rows::scroll_speed_row(r, a.scroll_speed); });
        ui.horizontal([&](qt::Ui& r) { rows::animation_row(r, a.animation_effects); });
        ui.horizontal([&](qt::Ui& r) { rows::author_row(r, a.comment_prefs.author); });
        rows::javascript_row(ui, a.session.javascript_off, tokens);
    }
    nlohmann::json written() const { return prefs_test::written(*app); }
};

struct GeneralRows : ::testing::Test {
    // A fixture member is built before the test body runs, so English is in force before any Page
    // exists. The tests find controls by their English labels.
    i18n::ScopedLang english{i18n::Lang()};
};

TEST_F(GeneralRows, EveryRadioAndBoxWritesItsKey) {
    Page p;
    p.h.run(2); // the first frame lays out before every text is measured
    struct Case {
        qt::Role role;
        std::string_view label;
        std::string_view key;
        // Null for the side panels case, which is checked through the field and the button instead
        // of the written text.
        nlohmann::json value;
    };
    // In order: each case builds on the ones before (page display, zoom).
    const Case cases[] = {
        {qt::Role::Button, "Right", "side_panels", nullptr},
        {qt::Role::RadioButton, "E-Sign", "default_mode", "sign"},
        {qt::Role::RadioButton, "Read", "default_mode", "read"},
        {qt::Role::RadioButton, "Two-page view", "default_layout", "two-up"},
        {qt::Role::CheckBox, "Continuous scrolling", "default_layout", "two-page"},
        {qt::Role::RadioButton, "Single page", "default_layout", "single"},
        {qt::Role::RadioButton, "Zoom to page level", "default_zoom", "fit-page"},
        {qt::Role::RadioButton, "cm", "units", "centimetres"},
        {qt::Role::RadioButton, "pt", "units", "points"},
        {qt::Role::RadioButton, "Fast", "scroll_speed", "fast"},
        {qt::Role::RadioButton, "Off", "animation_effects", "off"},
    };
    // The layout cases form a chain: "Two-page view" writes "two-up", ticking "Continuous
    // scrolling" turns that into "two-page", and "Single page" then writes "single" with the box
    // still ticked. Reordering them would change the expected values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        p.h.click_node(c.role, c.label);
        p.h.step();
        p.h.step();
        const auto j = p.written();
        if (c.key == "side_panels") {
            EXPECT_EQ(p.app->side_panels.tools_side,
                      quorvant_ui::panels::side_panels::ToolsSide::Right);
            EXPECT_TRUE(p.h.get(qt::Role::Button, "Right").selected);
            continue;
        }
        // Has to be fatal: j is const, and indexing a const JSON object with an absent key is
        // undefined. A missing key therefore ends the whole test, not just this case.
        ASSERT_TRUE(j.contains(c.key)) << j.dump();
        EXPECT_EQ(j[c.key], c.value) << j[c.key].dump();
    }
}

TEST_F(GeneralRows, DraggingTheZoomSelectsCustom) {
    Page p;
    p.app->view_defaults.zoom = 1.5f;
    // Starts from a fitted zoom, so the test can show that editing the number gives up the fit.
    p.app->view_defaults.fit = quorvant_ui::canvas::Fit::Width;
    p.h.step();
    const qt::AccessNode& zoom = p.h.get(qt::Role::SpinButton, "Default zoom");
    // The field shows the stored zoom as a percentage even while the fit is set to width.
    EXPECT_EQ(zoom.value, 150);
    p.h.act(zoom.id, qt::AccessAction::SetValue, 160);
    p.h.step();
    p.h.step();
    // 160 in the field becomes a factor of 1.6, clears the fit, and so selects "Custom" and writes
    // "160%" rather than the name of a fit.
    EXPECT_EQ(p.app->view_defaults.fit, quorvant_ui::canvas::Fit::None);
    EXPECT_FLOAT_EQ(p.app->view_defaults.zoom, 1.6f);
    EXPECT_TRUE(p.h.get(qt::Role::RadioButton, "Custom").toggled.value_or(false));
    EXPECT_EQ(p.written()["default_zoom"], "160%");
    // Out of range numbers are held to 8…6400.
    p.h.act(p.h.get(qt::Role::SpinButton, "Default zoom").id, qt::AccessAction::SetValue, 9000);
    p.h.step();
    // 9000 is held to 6400 percent, a factor of 64; below, 2 is raised to 8 percent, a factor of
    // 0.08.
    EXPECT_FLOAT_EQ(p.app->view_defaults.zoom, 64.0f);
    p.h.act(p.h.get(qt::Role::SpinButton, "Default zoom").id, qt::AccessAction::SetValue, 2);
    p.h.step();
    EXPECT_FLOAT_EQ(p.app->view_defaults.zoom, 0.08f);
}

TEST_F(GeneralRows, AuthorTakesTwoHundredCharactersAsTyped) {
    Page p;
    p.app->comment_prefs.author.clear();  // the field starts empty, not with "Guest"
    p.h.step();
    p.h.click_node(qt::Role::TextField, "Name on new comments");
    p.h.step();
    // The prefix has 6 characters, so the text has 201 and exactly one z must be dropped. The
    // leading blanks show that the name is not trimmed, and ASCII keeps bytes and characters equal
    // in number.
    const std::string two_hundred_one = "  Ana " + std::string(195, 'z');
    p.h.type(two_hundred_one);
    p.h.step();
    p.h.step();
    EXPECT_EQ(p.app->comment_prefs.author, two_hundred_one.substr(0, 200));
    EXPECT_EQ(p.written()["author"], two_hundred_one.substr(0, 200));
}

TEST_F(GeneralRows, UntickingJavaScriptTurnsTheSessionSwitchOn) {
    Page p;
    p.h.step();
    EXPECT_TRUE(p.h.get(qt::Role::CheckBox, "Enable JavaScript in documents").toggled.value_or(false));
    p.h.click_node(qt::Role::CheckBox, "Enable JavaScript in documents");
    p.h.step();
    // The box and the field have opposite senses: unticked means javascript_off is true, while the
    // written key follows the box and is false.
    EXPECT_TRUE(p.app->session.javascript_off);
    EXPECT_EQ(p.written()["javascript"], false);
    p.h.step();
    p.h.click_node(qt::Role::CheckBox, "Enable JavaScript in documents");
    p.h.step();
    EXPECT_FALSE(p.app->session.javascript_off);
    EXPECT_EQ(p.written()["javascript"], true);
}

TEST_F(GeneralRows, LanguageSwitchesInTheFrameOfTheChoice) {
    Page p;
    // Upper case on purpose: a preference stored as "DE" must still show its language, while a new
    // choice writes the tag in lower case.
    p.app->language = "DE";
    p.h.step();
    EXPECT_EQ(shown(p.h, "Interface language"), "Deutsch");
    choose(p.h, "Interface language", "العربية");
    EXPECT_EQ(p.app->language, "ar");
    EXPECT_EQ(p.written()["language"], "ar");
    EXPECT_FALSE(prefrows_test::popup_open(p.h, "Interface language"));
    // The rows after the language row were laid out right to left in the same frame.
    EXPECT_EQ(i18n::CURRENT.tag(), "ar");
    EXPECT_EQ(p.after_language, qt::Flow::RightToLeft);
    // Back to the system language, left to right again; choosing Auto once more changes nothing.
    choose(p.h, "Interface language", "Auto");
    EXPECT_EQ(p.app->language, "auto");
    // Auto stores the word "auto" but makes the system's language current. The expected direction
    // is worked out from that language, because the machine running the test may use one written
    // right to left.
    EXPECT_EQ(i18n::CURRENT, i18n::system_lang::SYSTEM.get());
    EXPECT_EQ(p.after_language,
              i18n::CURRENT.rtl() ? qt::Flow::RightToLeft : qt::Flow::LeftToRight);
    // A marker set behind the row's back. The preference is already "auto", so choosing Auto again
    // must leave the marker; a row that applied every click would put the system language back.
    i18n::CURRENT = i18n::Lang(5);
    choose(p.h, "Interface language", "Auto");
    EXPECT_EQ(i18n::CURRENT, i18n::Lang(5));
}

TEST_F(GeneralRows, InterfaceSizeShowsTheAutomaticAndTheSetPercentage) {
    Page p;
    p.native_ppp = 2;
    p.h.step();
    EXPECT_EQ(shown(p.h, "Interface size"), "Auto (200%)");
    // A density of 0 is unusable, so the automatic entry falls back to 100 percent.
    p.native_ppp = 0;
    p.h.step();
    EXPECT_EQ(shown(p.h, "Interface size"), "Auto (100%)");
    p.app->ui_scale = 1.1f;
    p.h.step();
    EXPECT_EQ(shown(p.h, "Interface size"), "110%");
    p.h.click_node(qt::Role::ComboBox, "Interface size");
    p.h.step();
    p.h.step();
    // A scale of 110 percent must not mark a neighbouring entry or Auto as selected. The click on
    // "125%" afterwards fails if the list never opened, so this loop cannot pass unnoticed on an
    // empty one.
    for (const qt::AccessNode* n : p.h.tree().find_all(qt::Role::MenuItem)) {
        EXPECT_FALSE(n->selected) << n->label;
    }
    p.h.click_node(qt::Role::MenuItem, "125%");
    p.h.step();
    EXPECT_FLOAT_EQ(p.app->ui_scale.value_or(0), 1.25f);
    // The entry's name carries the automatic percentage, which is 100 here because native_ppp is
    // still 0. Choosing it empties the optional instead of storing 1.0.
    choose(p.h, "Interface size", "Auto (100%)");
    EXPECT_FALSE(p.app->ui_scale);
}

} // namespace

}  // namespace general_rows_test
