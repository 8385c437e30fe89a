// The date-format and reading-colour rows, and the theme cards with their miniature windows.

#include "quorvant_engine/dates.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/dialogs/appearance.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include "prefrows/support.hpp"
#include "prefs/support.hpp"

namespace date_reading_rows_test {

namespace {

namespace qt = quorvant_toolkit;
namespace rows = quorvant_ui::workflows::js_ui;
namespace appearance = quorvant_ui::dialogs::appearance;
namespace i18n = quorvant_ui::i18n;
using prefrows_test::choose;
using prefrows_test::shown;
using quorvant_render::reading::ReadingParams;
using rows::ReadingMode;

// Says yes to any text, so the language row doesn't depend on which glyphs a font has.
const rows::Drawable kAllDrawable = [](std::string_view) { return true; };
constexpr std::int64_t k31Jan2025 = 1738324800; // 2025-01-31 12:00 UTC
// The exact colour that painted() looks for when a pattern is refused.
constexpr qt::Color kRed = qt::Color::rgb(0xd1, 0x3b, 0x3b);

struct DatePage {
    // The app and the typed text stand before the harness because its callback draws from both,
    // and members are built in order and destroyed in reverse.
    std::unique_ptr<quorvant_ui::app::QuorvantApp> app = prefs_test::make_app();
    // The Pattern field's text while it differs from, or may yet become, the stored pattern;
    // nullopt means that the field shows the stored one.
    std::optional<std::string> typed;
    qt::Harness h{[this](qt::Ui& ui) { draw(ui); }, {1200, 700}};
    DatePage() {
        // Fixed time and offset: "today" is 31 January 2025 on any machine and in any time zone.
        app->session.clock = [] { return k31Jan2025; };
        app->session.utc_offset = [] { return 0; };
    }
    void draw(qt::Ui& ui) {
        const auto tokens = quorvant_ui::theme::Tokens::light();
        ui.horizontal([&](qt::Ui& r) { rows::date_preset_row(r, app->session, typed); });
        ui.horizontal([&](qt::Ui& r) { rows::date_pattern_row(r, app->session, typed, tokens); });
        ui.horizontal([&](qt::Ui& r) { rows::date_language_row(r, app->session, kAllDrawable); });
        // Something else to click, to take the focus away from the Pattern field.
        ui.horizontal([&](qt::Ui& r) { r.button("elsewhere"); });
    }
    // The preview: the label after the Pattern field.
    const qt::AccessNode* preview() const {
        // Goes by the order of the nodes, so a widget drawn between the field and its preview
        // would be found instead. The bound i + 1 keeps the result inside the list. The pointer
        // leads into the current tree, so ask again after a step.
        const auto& nodes = h.tree().nodes();
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            if (nodes[i].role == qt::Role::TextField && nodes[i].label == "Pattern")
                return &nodes[i + 1];
        }
        return nullptr;
    }
    // True if a vertex anywhere in the frame has exactly this colour; it doesn't say which widget
    // drew it.
    bool painted(qt::Color c) const {
        for (const qt::Vertex& v : h.output().primitives.vertices) {
            if (v.color == c) return true;
        }
        return false;
    }
    void type_pattern(std::string_view text) {
        h.click_node(qt::Role::TextField, "Pattern");
        h.step();
        // Selects the old text so that typing replaces it. Both modifiers are set, so the shortcut
        // matches whichever of them the toolkit looks at.
        h.key(qt::Key::A, qt::Modifiers{.ctrl = true, .command = true});
        h.step();
        h.type(text);
        // Two steps: the first lets the field take the text, and the second redraws the preset
        // row, which is drawn before the field and so would still show the old pattern.
        h.step();
        h.step();
    }
};

struct DateRows : ::testing::Test {
    // Pins the interface language for each test, since labels and month names are compared as
    // text.
    i18n::ScopedLang english{i18n::Lang()};
};

TEST_F(DateRows, PresetsShowTodayThenThePattern) {
    DatePage p;
    p.h.step();
    // An entry is today's date, three spaces and the pattern. Nothing has been stored yet, so this
    // is the default.
    EXPECT_EQ(shown(p.h, "Fill & Sign dates"), "1/31/2025   m/d/yyyy");
    EXPECT_EQ(p.h.get(qt::Role::TextField, "Pattern").value_text, "m/d/yyyy");
    ASSERT_TRUE(p.preview());
    EXPECT_EQ(p.preview()->label, "Today: 1/31/2025");
    choose(p.h, "Fill & Sign dates", "Friday, January 31, 2025   dddd, mmmm d, yyyy");
    EXPECT_EQ(p.app->session.date_format, "dddd, mmmm d, yyyy");
    EXPECT_EQ(p.h.get(qt::Role::TextField, "Pattern").value_text, "dddd, mmmm d, yyyy");
    // The choice must reach the written preferences too, not just the session.
    EXPECT_EQ(prefs_test::written(*p.app)["date_format"], "dddd, mmmm d, yyyy");
}

TEST_F(DateRows, TypedPatternsAreStoredWhenValidAndKeptWithTheirMessageWhenNot) {
    DatePage p;
    p.h.step();
    p.type_pattern("dd.mm.yyyy");
    EXPECT_EQ(p.app->session.date_format, "dd.mm.yyyy");
    EXPECT_EQ(shown(p.h, "Fill & Sign dates"), "31.01.2025   dd.mm.yyyy");
    // An unescaped "h" is refused: the stored pattern stays and the message shows in red, also
    // after the field loses the focus.
    p.h.type(" h");
    // The new text was added to the "dd.mm.yyyy" typed before, so the field now holds "dd.mm.yyyy
    // h".
    p.h.step();
    p.h.step();
    EXPECT_EQ(p.app->session.date_format, "dd.mm.yyyy");
    // The expected message comes from the engine's own check, so a change of its wording doesn't
    // break this test.
    const auto message = quorvant_engine::dates::check_date_format("dd.mm.yyyy h");
    ASSERT_FALSE(message);
    EXPECT_EQ(p.preview()->label, message.error());
    EXPECT_TRUE(p.painted(kRed));
    p.h.click_node(qt::Role::Button, "elsewhere");
    p.h.step();
    p.h.step();
    EXPECT_FALSE(p.h.get(qt::Role::TextField, "Pattern").focused);
    // The refused text stays in the field for the user to correct, while the preset row goes on
    // showing the stored pattern.
    EXPECT_EQ(p.h.get(qt::Role::TextField, "Pattern").value_text, "dd.mm.yyyy h");
    EXPECT_EQ(p.preview()->label, message.error());
    EXPECT_EQ(shown(p.h, "Fill & Sign dates"), "31.01.2025   dd.mm.yyyy");
    // Emptying the field keeps the stored pattern too.
    p.type_pattern("");
    // Typing an empty text only leaves the old one selected; Backspace is what empties the field.
    p.h.key(qt::Key::Backspace);
    p.h.step();
    p.h.step();
    EXPECT_EQ(p.app->session.date_format, "dd.mm.yyyy");
    EXPECT_TRUE(p.painted(kRed));
    // The default pattern again unsets the stored one.
    p.type_pattern("m/d/yyyy");
    // The default is kept as "no value" rather than as its text.
    EXPECT_FALSE(p.app->session.date_format);
    EXPECT_EQ(shown(p.h, "Fill & Sign dates"), "1/31/2025   m/d/yyyy");
    // A valid pattern is shown as stored once the focus leaves.
    p.h.click_node(qt::Role::Button, "elsewhere");
    p.h.step();
    p.h.step();
    // The typed copy is dropped once it is valid and the field has lost the focus; from then on
    // the field follows the session.
    EXPECT_FALSE(p.typed);
}

TEST_F(DateRows, PatternFieldTakesSixtyFourCharacters) {
    DatePage p;
    p.h.step();
    // One character over the limit: 65 are typed, the first 64 stay and the last is dropped.
    p.type_pattern(std::string(65, 'd'));
    EXPECT_EQ(p.h.get(qt::Role::TextField, "Pattern").value_text, std::string(64, 'd'));
}

TEST_F(DateRows, LanguageFollowsTheInterfaceUntilOneIsChosen) {
    // Laid over the fixture's English for the length of this test.
    i18n::ScopedLang german{*i18n::lang_of_pref("de")};
    DatePage p;
    p.h.step();
    // Built the way the row is expected to build it, by translating the sentence and then filling
    // in the language's own name, so the German wording isn't repeated here.
    const std::string same_as =
        i18n::fmt(i18n::t("Same as interface ({language})"), {{"language", "Deutsch"}});
    EXPECT_EQ(shown(p.h, "Language"), same_as);
    // The preset entries and the preview use German month names.
    p.app->session.date_format = "d mmmm yyyy";
    // The pattern was set straight in the session, so a frame must be drawn before the rows show
    // it.
    p.h.step();
    EXPECT_EQ(shown(p.h, "Fill & Sign dates"), "31 Januar 2025   d mmmm yyyy");
    choose(p.h, "Language", "Français");
    EXPECT_EQ(p.app->session.date_language, "fr");
    EXPECT_EQ(shown(p.h, "Language"), "Français");
    EXPECT_EQ(shown(p.h, "Fill & Sign dates"), "31 janvier 2025   d mmmm yyyy");
    choose(p.h, "Language", same_as);
    // Going back to the interface's language removes the stored one instead of storing "de", so a
    // later change of interface language is followed.
    EXPECT_FALSE(p.app->session.date_language);
    EXPECT_EQ(shown(p.h, "Language"), same_as);
}

TEST(ReadingMode, DerivedFromTheStoredValue) {
    using P = std::optional<ReadingParams>;
    // The first colour is the text, the second the background. A preset needs both colours and the
    // flags false and true: white on black with either flag flipped is Custom, and so is a text of
    // {1, 0, 0} on white, one step away from black.
    const std::pair<P, ReadingMode> cases[] = {
        {std::nullopt, ReadingMode::Off},
        {ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true}, ReadingMode::WhiteOnBlack},
        {ReadingParams{{0, 255, 0}, {0, 0, 0}, false, true}, ReadingMode::GreenOnBlack},
        {ReadingParams{{255, 255, 255}, {0, 0, 0}, true, true}, ReadingMode::Custom},
        {ReadingParams{{255, 255, 255}, {0, 0, 0}, false, false}, ReadingMode::Custom},
        {ReadingParams{{1, 0, 0}, {255, 255, 255}, false, true}, ReadingMode::Custom},
    };
    for (const auto& [params, mode] : cases) {
        SCOPED_TRACE(rows::reading_mode_name(mode));
        EXPECT_EQ(rows::reading_mode(params), mode);
    }
    // Custom from off starts at black on white, which reads as that preset; from a preset it
    // keeps the preset.
    P params;
    rows::choose_reading_mode(params, ReadingMode::Custom);
    EXPECT_EQ(params, (ReadingParams{{0, 0, 0}, {255, 255, 255}, false, true}));
    // The mode isn't stored, only worked out from the values, so choosing Custom doesn't by itself
    // make the value read as Custom.
    EXPECT_EQ(rows::reading_mode(params), ReadingMode::BlackOnWhite);
    // A preset overwrites the colours that were there; the Custom after it finds a value and
    // leaves it alone.
    rows::choose_reading_mode(params, ReadingMode::YellowOnBlack);
    rows::choose_reading_mode(params, ReadingMode::Custom);
    EXPECT_EQ(rows::reading_mode(params), ReadingMode::YellowOnBlack);
    rows::choose_reading_mode(params, ReadingMode::Off);
    EXPECT_FALSE(params);
}

TEST(ReadingRows, ChoicesReportEveryPickAndColoursReportTheirChange) {
    i18n::ScopedLang english{i18n::Lang()};
    std::optional<ReadingParams> params;
    int picks = 0;
    bool changed = false;
    qt::Harness h(
        [&](qt::Ui& ui) {
            // Reset each frame, so it tells only of a colour changed in that frame.
            changed = false;
            // Counts the frames in which the row reports a pick, even if the value stays the same.
            ui.horizontal([&](qt::Ui& r) { picks += rows::reading_mode_row(r, params) ? 1 : 0; });
            // Looked at after the mode row, which may have set or cleared the value in this very
            // frame; the colour row needs a value to refer to.
            if (params) {
                ui.horizontal([&](qt::Ui& r) {
                    rows::reading_custom_row(r, changed, params->text, params->background);
                });
            }
        },
        {900, 600});
    h.step();
    EXPECT_EQ(shown(h, "Replace document colours"), "Off");
    choose(h, "Replace document colours", "White on black");
    EXPECT_EQ(params, (ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true}));
    EXPECT_EQ(shown(h, "Replace document colours"), "White on black");
    // The same choice again is reported too: the caller applies it to every tab.
    choose(h, "Replace document colours", "White on black");
    EXPECT_EQ(picks, 2);
    EXPECT_NE(h.tree().find(qt::Role::Button, "Page background"), nullptr);
    choose(h, "Replace document colours", "Off");
    EXPECT_FALSE(params);
    // With the value gone the colour buttons are gone as well.
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Text"), nullptr);
}

TEST(ThemePreview, GeometryAtTwoHundredPointsWide) {
    // Doesn't start at zero, so a shape that forgets the area's offset is caught. It is 200 wide
    // and 118 high, with its right edge at 210 and its bottom at 138.
    const qt::Rect area{{10, 20}, {210, 138}};
    for (const auto palette : {appearance::Palette::LightGray, appearance::Palette::DarkGray}) {
        const auto shapes = appearance::preview_shapes(area, palette);
        const auto tokens =
            quorvant_ui::theme::Tokens::of(palette == appearance::Palette::DarkGray);
        // Window, title bar, tab, tab label, dot, toolbar, eight buttons, left panel.
        ASSERT_GT(shapes.size(), 14u);
        // The indices follow the drawing order: 0 is the window, 1 the title bar, 5 the toolbar, 6
        // to 13 the buttons and 14 the left panel. A shape added in between shifts them all. The
        // first button has the accent colour, the second the icon colour.
        EXPECT_EQ(shapes[0].rect.min.x, 10);
        EXPECT_EQ(shapes[0].colour, tokens.panel.color());
        EXPECT_EQ(shapes[1].colour, tokens.app_bg.color());
        EXPECT_EQ(shapes[6].colour, tokens.accent.color());
        EXPECT_EQ(shapes[7].colour, tokens.icon.color());
        const qt::Rect left = shapes[14].rect;
        // The left panel runs from x = 10 to 42, and its top at 45 is 25 below the area's top.
        EXPECT_FLOAT_EQ(left.width(), 32);
        EXPECT_FLOAT_EQ(left.min.y, 45);
        // The right panel is the first fill starting at x1 − 44 below the toolbar.
        bool right = false, page = false;
        for (const auto& s : shapes) {
            if (s.rect.min.x == 210 - 44 && s.rect.max.x == 210 && s.rect.min.y == 45) right = true;
            // The page is found by its colour and height: 138 − 45 leaves 93 below the toolbar,
            // and the page takes 83 of it.
            if (s.colour == qt::Color::white() && std::abs(s.rect.height() - 83) < 1e-3f) {
                page = true;
                EXPECT_NEAR(s.rect.width(), 63.91f, 0.01f);
                // Centred in the canvas between the panels.
                EXPECT_NEAR(s.rect.center().x, (42 + 166) / 2.0f, 1e-3f);
            }
        }
        EXPECT_TRUE(right);
        EXPECT_TRUE(page);
    }
}

TEST(ThemeCards, ClickingACardOrItsRadioRunsItsThemeAndMovesActiveNextFrame) {
    i18n::ScopedLang english{i18n::Lang()};
    auto app = prefs_test::make_app();
    app->dark = true; // the system's dark appearance under "Use system setting"
    std::vector<bool> active_seen;
    qt::Harness h(
        [&](qt::Ui& ui) {
            const auto tokens = quorvant_ui::theme::Tokens::light();
            ui.horizontal([&](qt::Ui& r) { appearance::appearance_mode_row(r, *app); });
            // The two cards get separate areas side by side, with ids of their own so that their
            // widgets don't clash.
            qt::Ui a = ui.child_ui(qt::Rect::from_min_size({0, 100}, {220, 200}), qt::Flow::TopDown,
                                   ui.make_id("a"));
            qt::Ui b = ui.child_ui(qt::Rect::from_min_size({240, 100}, {220, 200}),
                                   qt::Flow::TopDown, ui.make_id("b"));
            const std::array<qt::Ui*, 2> columns{&a, &b};
            appearance::theme_cards(columns, *app, tokens);
            // Anything but two columns draws nothing.
            appearance::theme_cards(std::span<qt::Ui* const>(columns.data(), 1), *app, tokens);
            // What the dialog host does once the frame is over.
            if (auto id = quorvant_ui::workflows::js_ui::take_after_frame(ui.ctx())) app->execute(*id);
        },
        {800, 600});
    h.step();
    EXPECT_EQ(shown(h, "Appearance mode"), "Use system setting");
    // The setting is "system" and the system is dark, so the dark card is the one marked.
    EXPECT_TRUE(h.get(qt::Role::Button, "Dark theme").selected);
    EXPECT_FALSE(h.get(qt::Role::Button, "Light theme").selected);
    h.click_node(qt::Role::Button, "Light theme");
    // This step draws the cards and only then runs the command, so the theme has changed but the
    // tree still shows the old mark. The next step draws the new one.
    h.step();
    EXPECT_EQ(app->theme, quorvant_ui::app::Theme::Light);
    h.step();
    EXPECT_TRUE(h.get(qt::Role::Button, "Light theme").selected);
    EXPECT_EQ(shown(h, "Appearance mode"), "Light");
    // The radio inside the dark card counts as the card.
    h.click_node(qt::Role::RadioButton, "Dark gray");
    // The same two steps as for the card: the command runs at the end of this one, and the mark
    // moves in the next.
    h.step();
    EXPECT_EQ(app->theme, quorvant_ui::app::Theme::Dark);
    h.step();
    EXPECT_TRUE(h.get(qt::Role::Button, "Dark theme").selected);
    choose(h, "Appearance mode", "Use system setting");
    EXPECT_EQ(app->theme, quorvant_ui::app::Theme::System);
    // The system setting is written out by name, not as the light or dark it currently stands for.
    EXPECT_EQ(prefs_test::written(*app)["theme"], "System");
}

} // namespace

}  // namespace date_reading_rows_test
