// The Preferences page: its switches write their fields at once, its frame keeps OK in view,
// the reading colours reach every open document and the date warning.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"

namespace dialogs_test {

namespace preferences_test {

namespace {

namespace js = quorvant_ui::workflows::js_ui;
using K = st::DialogKind;

// Matches the label whatever the node's role, so it can't tell a button from a plain text line
// with the same words. Checks that need the role go through click_node or get instead.
bool has_label(const qt::AccessTree& tree, std::string_view label) {
    return !tree.find_by_label(label).empty();
}

TEST(PreferencesPage, SwitchesWriteTheirFieldsAndOkCloses) {
    // The window is made very tall because the test scrolls nowhere: the clicks below go straight
    // to switches spread over the whole page.
    Fixture f(true, {1000, 2600});
    f.app->dialog = st::Dialog(K::Preferences);
    f.run(8);  // the modal settles in the middle of the window
    ASSERT_TRUE(f.app->dialog);
    struct Case {
        std::string_view label;
        // Points at the live field in the app, so reading it after the click sees what the page
        // wrote. The fixture has to outlive the table.
        bool* field;
    };
    const Case cases[] = {
        {"Reload documents when their files change on disk", &f.app->reload_changed_files},
        {"Show a notice when a document is secured", &f.app->show_secured_notice},
        {"Reopen the files that were open when Kestrelon PDF last closed",
         &f.app->reopen_last_session},
        {"Always use my default zoom and page layout", &f.app->always_default_view},
        {"Use system title bar", &f.app->system_title_bar},
        {"Flatten Fill & Sign when saving", &f.app->flatten_fill_sign},
        {"Hide hover previews for highlights without comment text",
         &f.app->comment_prefs.hide_empty_highlight_hover},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Read just before the click, so a case holds whatever default the field starts with. A
        // click that wrote a fixed value instead of toggling would fail for one of the two
        // starting states.
        const bool before = *c.field;
        f.h->click_node(Role::CheckBox, c.label);
        f.run(2);
        EXPECT_EQ(*c.field, !before);
        EXPECT_TRUE(f.app->dialog) << "no Apply: the dialog stays open";
    }
    // Kept in a local because it is compared twice: after the click, and again after OK, where a
    // page that put old values back on closing would be caught.
    const bool gaps = f.app->view_defaults.page_gaps;
    f.h->click_node(Role::CheckBox, "Show gaps between pages");
    f.run(2);
    EXPECT_NE(f.app->view_defaults.page_gaps, gaps);
    // With the fields written at once there is nothing for a Cancel to take back, so the page must
    // not offer one.
    EXPECT_FALSE(has_label(f.h->tree(), "Cancel"));
    f.h->click_node(Role::Button, "OK");
    f.run(2);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_NE(f.app->view_defaults.page_gaps, gaps) << "closing keeps every change";
}

TEST(PreferencesPage, OkStaysVisibleOnASmallWindow) {
    for (const float height : {400.0f, 200.0f}) {
        SCOPED_TRACE(height);
        Fixture f(true, {900, height});
        f.app->dialog = st::Dialog(K::Preferences);
        f.run(3);
        const auto& ok = f.h->get(Role::Button, "OK");
        // y grows downwards, so the top edge of OK is also the height left for what is above it. A
        // frame that squeezed its content to nothing would put the button near 0.
        EXPECT_GT(ok.bounds.min.y, 60) << "the page keeps at least 60 points";
        // At 200 points the test asks just for the 60 points above the button. The bottom edge is
        // held to the window at 400.
        if (height >= 400) {
            EXPECT_LE(ok.bounds.max.y, height);
        }
    }
}

TEST(PreferencesPage, ReadingColoursReachEveryDocumentAndHideTheirFlagsWhenOff) {
    Fixture f(true, {1000, 2600});
    const auto a = f.open("a.pdf", pdf_with_info({}));
    const auto b = f.open("b.pdf", pdf_with_info({}));
    // The colours have to be set before the page is drawn, since the flag clicked below is shown
    // while they are on. only_black must start false here, because one click is expected to leave
    // it true.
    f.app->reading_colors = quorvant_render::reading::ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true};
    f.app->dialog = st::Dialog(K::Preferences);
    f.run(8);  // the modal settles in the middle of the window
    const std::string_view only = "Only change the colour of black text or line art";
    ASSERT_TRUE(has_label(f.h->tree(), only));
    f.h->click_node(Role::CheckBox, only);
    f.run(2);
    ASSERT_TRUE(f.app->reading_colors);
    EXPECT_TRUE(f.app->reading_colors->only_black);
    // Both documents already have the new colours: giving them again changes nothing.
    for (const auto id : {a, b})
        EXPECT_FALSE(quorvant_engine::session::set_reading_colors(f.app->session, id, f.app->reading_colors));
    // This write goes past the page, so apply_reading_colors is called by hand to carry the change
    // to the open documents. The loop at the end then finds nullopt already in place in both.
    f.app->reading_colors.reset();
    f.app->apply_reading_colors();
    f.run(2);
    EXPECT_FALSE(has_label(f.h->tree(), only));
    EXPECT_FALSE(has_label(f.h->tree(), "Change the colour of line art as well as text"));
    // The explanation stays when the colours are off; the two flags are what disappears.
    EXPECT_TRUE(has_label(f.h->tree(), "Colours are remapped while rendering; the document itself never changes."));
    for (const auto id : {a, b})
        EXPECT_FALSE(quorvant_engine::session::set_reading_colors(f.app->session, id, std::nullopt));
}

TEST(PreferencesPage, DateWarningNamesCharactersAPdfCannotCarry) {
    const std::string_view tail =
        " can't be written into the PDF yet: Fill & Sign text is Western European only. Pick a "
        "numeric format such as dd.mm.yyyy.";
    // Cuts the fixed tail off the first label that ends with it and returns what stood before,
    // which is the list of refused characters. An empty result means that no such warning is on
    // the page.
    auto warning = [&](const qt::AccessTree& tree) -> std::string {
        for (const auto& n : tree.nodes())
            if (n.label.ends_with(tail)) return n.label.substr(0, n.label.size() - tail.size());
        return "";
    };
    Fixture f(true, {1000, 2600});
    f.app->dialog = st::Dialog(K::Preferences);
    // A fixed clock keeps the month in the sample date the same on whatever day the test runs. The
    // value is in seconds: 1767225600 / 86400 = 20454 whole days after 1970-01-01. It is set
    // before the first frame draws the page.
    f.app->session.clock = [] { return std::int64_t{1767225600}; };  // 2026-01-01
    f.run(3);
    EXPECT_EQ(warning(f.h->tree()), "") << "the numeric default writes";
    // The format has to spell the month out, as a numeric date has no letters that the language
    // could change. Both setters are asserted: a refused one would leave the old format or
    // language in place and make the later checks meaningless.
    ASSERT_TRUE(f.app->session.set_date_format("d mmmm yyyy"));
    ASSERT_TRUE(f.app->session.set_date_language("ru"));
    f.run(2);
    const std::string chars = warning(f.h->tree());
    EXPECT_FALSE(chars.empty()) << "a Cyrillic month name";
    // The warning names the characters that can't be written and nothing else, so the day, the
    // year and the spaces of the date must not turn up in it.
    EXPECT_EQ(chars.find_first_of("0123456789 "), std::string::npos);
    ASSERT_TRUE(f.app->session.set_date_language("fr"));
    f.run(2);
    EXPECT_EQ(warning(f.h->tree()), "") << "French month names are Western European";
}

TEST(PreferencesPage, FilledSlotsReplaceThePlainControls) {
    Fixture f(true, {1000, 2600});
    js::PreferenceRows saved = js::preference_rows();
    int drawn = 0;
    js::preference_rows().units = [&](qt::Ui& ui, quorvant_ui::services::Preferences&,
                                      const quorvant_ui::theme::Tokens&) {
        ++drawn;
        ui.label("units row");
    };
    f.app->dialog = st::Dialog(K::Preferences);
    f.run(2);
    js::preference_rows() = saved;
    EXPECT_GT(drawn, 0);
    EXPECT_TRUE(has_label(f.h->tree(), "units row"));
    EXPECT_FALSE(has_label(f.h->tree(), "pt")) << "the plain radios gave way";
}

TEST(PickerText, DrawableOnlyWhenTheInterfaceFontsHaveEveryCharacter) {
    // The interface function draws nothing: the harness is here for its context, whose label
    // painter is given the interface fonts that the check asks about.
    qt::Harness h([](qt::Ui&) {}, {400, 300});
    h.ctx().set_label_painter(qt::make_text_label_painter(
        h.ctx(), std::make_shared<qt::text::Fonts>(quorvant_ui::theme::font_definitions_for())));
    h.run(2);
    struct Case {
        std::string_view text;
        bool drawable;
    };
    // One missing character is enough to refuse a text, which is why the mixed Latin and Lao row
    // fails like the pure Lao one. An empty text has no character to miss and counts as drawable.
    const Case cases[] = {
        {"", true},
        {"English", true},
        {"\u010Ce\u0161tina", true},
        // Lao: none of the compiled-in interface faces has it.
        {"\u0EA5\u0EB2\u0EA7", false},
        {"Lao \u0EA5\u0EB2\u0EA7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(js::picker_text_is_drawable(h.ctx(), c.text), c.drawable);
    }
}

}  // namespace

}  // namespace preferences_test

}  // namespace dialogs_test

namespace dialogs_test {

namespace preferences_test {

namespace {

TEST(PreferencesPage, DarkFromTheAppearanceChoiceRunsTheThemeCommand) {
    Fixture f(true, {1000, 2600});
    f.app->dialog = st::Dialog(K::Preferences);
    f.run(8);
    f.h->click_node(Role::Button, "Dark theme");
    f.run(4);
    // The choice runs the theme command once the dialog's frame is over (this fixture's
    // handlers record it instead of switching; the window test shows the switch itself).
    ASSERT_FALSE(f.commands.empty());
    // Compares the last recorded command, so commands recorded before the click would not disturb
    // the check.
    EXPECT_EQ(f.commands.back().first, "view.theme.dark");
    EXPECT_TRUE(f.app->dialog) << "choosing keeps the page open";
}

}  // namespace

}  // namespace preferences_test

}  // namespace dialogs_test
