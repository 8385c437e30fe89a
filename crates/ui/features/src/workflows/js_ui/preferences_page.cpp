// The Preferences page and its dialog frame. Every control writes its preference field in the
// frame the user acts; the effects are read where they are used, and the settings store saves
// the fields with the others.

#include "quorvant_ui/workflows/js_ui.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_engine/dates.hpp"
#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/side_panels_state.hpp"
#include "quorvant_ui/services/preferences.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/preferences_state.hpp"
#include "workflows/js_ui/pdf_default.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace quorvant_ui::workflows::js_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace parts = dialogs::parts;
using services::Preferences;

constexpr float kSectionSpace = 8;

// Takes text that is already translated, unlike toggle, which translates its English key itself.
void heading(qt::Ui& ui, std::string_view shown) {
    ui.add_space(kSectionSpace);
    parts::title(ui, shown, 13);
}

void note(qt::Ui& ui, const theme::Tokens& t, std::string_view text) {
    parts::wrapped(ui, text, t.text_secondary.color());
}

// One of the page's own switches.
bool toggle(qt::Ui& ui, bool& value, std::string_view english) {
    // The check box writes straight into value. The result matters only where a change needs a
    // further step, such as applying the reading colours; elsewhere it is dropped.
    return widgets::check_box(ui, value, i18n::t(english)).changed();
}

// ---- the plain controls that stand in for empty row slots ----

// A caption and a drop-down of `items`; the index chosen in this frame, if any.
std::optional<std::size_t> choice(qt::Ui& ui, std::string_view salt, std::string_view caption,
                                  std::span<const std::string> items, std::size_t current) {
    // Filled from inside the nested callbacks, which capture it by reference. It stays empty in
    // frames without a click, so callers write their field only when the user acts.
    std::optional<std::size_t> chosen;
    ui.horizontal([&](qt::Ui& row) {
        row.label(caption);
        row.add_space(8);
        // A current index past the end gives an empty caption instead of reading outside items.
        morvo_ui::combo::ComboBox::with(salt, "")
            .selected_text(current < items.size() ? std::string_view(items[current]) : "")
            .show_ui(row, [&](qt::Ui& list) {
                for (std::size_t i = 0; i < items.size(); ++i)
                    if (list.button(items[i], qt::ButtonClass::Frameless).clicked()) chosen = i;
            });
    });
    return chosen;
}

// Keeps the order given, because callers turn the index from choice straight into an enum value or
// a table position.
std::vector<std::string> words(std::initializer_list<std::string_view> english) {
    std::vector<std::string> out;
    for (const auto e : english) out.emplace_back(i18n::t(e));
    return out;
}

void plain_language(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    // Only the languages whose catalog is present are offered; English has none to need.
    std::vector<std::string> items = {std::string(i18n::t("Auto")), "English"};
    // Any stored value other than "en" is shown as Auto. Picking entry 0 stores "auto", and entry
    // 1 stores "en".
    const bool english = v.language == "en";
    if (auto i = choice(ui, "pref_language", i18n::t("Interface language"), items, english ? 1 : 0))
        v.language = *i == 0 ? "auto" : "en";
}

void plain_ui_scale(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    static constexpr int kPercents[] = {75, 80, 85, 90, 95, 100, 125, 150, 175, 200, 250, 300};
    // The factor is clamped to 0 to 10 before rounding, which keeps the label between 0% and
    // 1000%. An automatic scale of 1.25 reads "Auto (125%)".
    const long automatic = std::lround(std::clamp(prefs.auto_scale(), 0.0f, 10.0f) * 100);
    std::vector<std::string> items = {i18n::fmt(i18n::t("Auto ({percent}%)"),
                                                {{"percent", std::to_string(automatic)}})};
    std::size_t current = 0;
    // Auto takes entry 0, so kPercents[i] sits at entry i + 1, and the write below subtracts the
    // one again. Picking entry 7 reads kPercents[6], which is 125, and stores 1.25.
    for (std::size_t i = 0; i < std::size(kPercents); ++i) {
        items.push_back(std::to_string(kPercents[i]) + "%");
        // Rounding is needed because a stored float such as 0.85 times 100 need not be exactly 85.
        if (v.ui_scale && std::lround(*v.ui_scale * 100) == kPercents[i]) current = i + 1;
    }
    if (auto i = choice(ui, "pref_ui_scale", i18n::t("Interface size"), items, current)) {
        // Auto is stored as no scale at all rather than as the current automatic number, so it can
        // keep following the system.
        if (*i == 0) v.ui_scale.reset();
        else v.ui_scale = static_cast<float>(kPercents[*i - 1]) / 100.0f;
    }
}

void plain_tools_side(qt::Ui& ui, Preferences& prefs) {
    using panels::side_panels::ToolsSide;
    // Nothing is written back after the radio buttons, so they depend on tools_side() giving
    // access to the stored value itself.
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Tools panel side"));
        row.add_space(8);
        widgets::radio_value(row, prefs.tools_side(), ToolsSide::Left, i18n::t("Left"));
        widgets::radio_value(row, prefs.tools_side(), ToolsSide::Right, i18n::t("Right"));
    });
}

void plain_appearance(qt::Ui& ui, Preferences& prefs) {
    const auto items = words({"Use system setting", "Light", "Dark"});
    // Must keep the order of the captions above, since the picked index selects the command. The
    // current theme is cast to an index too, so its enum has to count system, light, dark from
    // zero.
    static constexpr std::string_view kCommands[] = {"view.theme.system", "view.theme.light",
                                                     "view.theme.dark"};
    // The theme field is not written here. The command is queued with run_after_frame and waits
    // until take_after_frame collects it.
    if (auto i = choice(ui, "pref_theme", i18n::t("Appearance mode"), items,
                        static_cast<std::size_t>(prefs.values().theme)))
        run_after_frame(ui, kCommands[*i]);
}

void plain_default_mode(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    // The order must match the values of state::Mode::Value counted from zero, because the index
    // is cast both ways. Inserting a word in the middle would shift the meaning of the entries
    // after it.
    const auto items = words({"All tools", "Read", "Edit", "Convert", "E-Sign"});
    if (auto i = choice(ui, "pref_mode", i18n::t("Default workspace mode"), items,
                        static_cast<std::size_t>(v.default_mode.value)))
        v.default_mode = static_cast<state::Mode::Value>(*i);
}

void plain_default_layout(qt::Ui& ui, Preferences& prefs) {
    auto& v = prefs.values().view_defaults;
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Default page display"));
        row.add_space(8);
        // Two check boxes act as one either-or choice over v.layout, each working on a local copy.
        // Clearing "Single page" therefore selects the two-page view, and clearing "Two-page view"
        // goes back to single.
        bool two = v.layout == canvas::PageLayout::TwoUp;
        bool single = !two;
        if (widgets::check_box(row, single, i18n::t("Single page")).changed())
            v.layout = single ? canvas::PageLayout::Single : canvas::PageLayout::TwoUp;
        // Read again because the first box may just have changed the layout. Otherwise the second
        // box would show the old state for one frame.
        two = v.layout == canvas::PageLayout::TwoUp;
        if (widgets::check_box(row, two, i18n::t("Two-page view")).changed())
            v.layout = two ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single;
        widgets::check_box(row, v.continuous, i18n::t("Continuous scrolling"));
    });
}

void plain_default_zoom(qt::Ui& ui, Preferences& prefs) {
    auto& v = prefs.values().view_defaults;
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Default zoom"));
        row.add_space(8);
        widgets::radio_value(row, v.fit, canvas::Fit::Width, i18n::t("Fit to width"));
        widgets::radio_value(row, v.fit, canvas::Fit::Page, i18n::t("Zoom to page level"));
        widgets::radio_value(row, v.fit, canvas::Fit::None, i18n::t("Custom"));
        // The zoom is stored as a factor and edited as a percentage: 1.5 is shown as 150. The
        // limits 8 and 6400 stand for factors 0.08 and 64.
        double percent = static_cast<double>(v.zoom) * 100;
        if (row.drag_value(percent, 1, 8, 6400).changed()) {
            v.zoom = static_cast<float>(percent / 100);
            // Without this, a fit to width or page would stay selected beside the number the user
            // has just set.
            v.fit = canvas::Fit::None;
        }
    });
}

void plain_units(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    using persist::units::Unit;
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Units"));
        row.add_space(8);
        // Unit symbols are not translated.
        widgets::radio_value(row, v.units, Unit::Millimetres, "mm");
        widgets::radio_value(row, v.units, Unit::Centimetres, "cm");
        widgets::radio_value(row, v.units, Unit::Inches, "in");
        widgets::radio_value(row, v.units, Unit::Points, "pt");
    });
}

void plain_scroll_speed(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    using canvas::scroll_speed::ScrollSpeed;
    std::vector<std::string> items;
    // Translated with a context, so that short words such as "Normal" can differ from the same
    // word elsewhere. The order has to follow ScrollSpeed, as the index is cast to it below.
    for (std::string_view e : {"Slow", "Normal", "Fast"}) items.emplace_back(i18n::tc("scroll speed", e));
    if (auto i = choice(ui, "pref_scroll", i18n::t("Scroll speed (mouse wheel and arrow keys)"),
                        items, static_cast<std::size_t>(v.scroll_speed)))
        v.scroll_speed = static_cast<ScrollSpeed>(*i);
}

void plain_animation(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    std::vector<std::string> items;
    // "On" and "Off" also get a context of their own. Their order must follow AnimationEffects,
    // counted from zero.
    for (std::string_view e : {"Use system setting", "On", "Off"})
        items.emplace_back(i18n::tc("animation effects", e));
    if (auto i = choice(ui, "pref_motion", i18n::t("Animation effects"), items,
                        static_cast<std::size_t>(v.animation_effects)))
        v.animation_effects = static_cast<platform::motion::AnimationEffects>(*i);
}

// Returns true when an entry was picked, after the new params have been stored and applied, so the
// caller has no further step to take.
bool plain_reading_mode(qt::Ui& ui, Preferences& prefs) {
    PreferencesState& v = prefs.values();
    using quorvant_render::reading::ReadingParams;
    struct Preset {
        std::string_view name;
        ReadingParams params;
    };
    // A preset counts as current only if the whole ReadingParams is equal, including the last two
    // flags. Changing either flag on the page therefore turns the shown entry into Custom.
    static const Preset kPresets[] = {
        {"Black on white", {{0, 0, 0}, {255, 255, 255}, false, true}},
        {"White on black", {{255, 255, 255}, {0, 0, 0}, false, true}},
        {"Yellow on black", {{255, 255, 0}, {0, 0, 0}, false, true}},
        {"Green on black", {{0, 255, 0}, {0, 0, 0}, false, true}},
    };
    std::vector<std::string> items = {std::string(i18n::t("Off"))};
    for (const auto& p : kPresets) items.emplace_back(i18n::t(p.name));
    items.emplace_back(i18n::t("Custom"));
    std::size_t current = 0;
    if (v.reading_colors) {
        // Custom is assumed first and replaced when a preset matches. With four presets there are
        // six entries: Off is 0, the presets are 1 to 4 and Custom is 5.
        current = items.size() - 1;
        for (std::size_t i = 0; i < std::size(kPresets); ++i)
            if (*v.reading_colors == kPresets[i].params) current = i + 1;
    }
    const auto i = choice(ui, "pref_reading", i18n::t("Replace document colours"), items, current);
    if (!i) return false;
    // Entries 1 to 4 map to kPresets[0] to kPresets[3]. Custom keeps the params in use, and only
    // when there are none does it start from black on white.
    if (*i == 0) v.reading_colors.reset();
    else if (*i <= std::size(kPresets)) v.reading_colors = kPresets[*i - 1].params;
    else if (!v.reading_colors) v.reading_colors = kPresets[0].params;
    // Storing the params alone is not enough; this call is needed after Off as well as after a
    // colour choice.
    prefs.apply_reading_colors();
    return true;
}

void plain_author(qt::Ui& ui, Preferences& prefs) {
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Name on new comments"));
        row.add_space(8);
        // Edits the stored author in place, so each keystroke counts at once and there is no
        // separate confirm step.
        qt::TextEdit::single_line(prefs.comment_prefs().author)
            .id_salt("pref_author")
            .label(i18n::t("Name on new comments"))
            .char_limit(200)
            .desired_width(220)
            .show(row);
    });
}

void plain_date_format(qt::Ui& ui, Preferences& prefs) {
    quorvant_engine::Session& session = prefs.session();
    qt::Context& ctx = ui.ctx();
    // The text being typed lives in the context's memory under this id, because the row has no
    // state of its own between frames. The stored format is used only when nothing has been
    // remembered yet.
    const qt::Id typed_id = qt::Id::root().with("pref_date_pattern");
    std::string typed = ctx.memory().get_temp_or<std::string>(
        typed_id, session.date_format.value_or(std::string(quorvant_engine::dates::kDefaultFormat)));
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Pattern"));
        row.add_space(8);
        const auto out = qt::TextEdit::single_line(typed)
                             .id_salt("pref_date_pattern")
                             .label(i18n::t("Pattern"))
                             .char_limit(64)
                             .desired_width(160)
                             .show(row);
        // The result is ignored on purpose: a pattern may be invalid halfway through typing, and
        // the field keeps the text either way.
        if (out.response.changed()) (void)session.set_date_format(typed);
    });
    // Has to come after the field has been drawn, so that this frame's edits are there in the next
    // one.
    ctx.memory().insert_temp<std::string>(typed_id, typed);
    // This previews the session's format, not the text in the field. While the typed pattern is
    // refused, the line goes on showing the last accepted one.
    if (auto today = session.today_text(session.date_format, session.date_language))
        ui.label(i18n::fmt(i18n::t("Today: {date}"), {{"date", *today}}));
}

void plain_javascript(qt::Ui& ui, Preferences& prefs, const theme::Tokens& t) {
    quorvant_engine::Session& session = prefs.session();
    // The session stores the opposite sense, so the flag is inverted for the box and inverted
    // again when written back.
    bool on = !session.javascript_off;
    if (widgets::check_box(ui, on, i18n::t("Enable JavaScript in documents")).changed())
        session.javascript_off = !on;
    note(ui, t,
         i18n::t("Scripts run in a sandbox without file or network access. A script that asks to "
                 "open a web page needs your permission first. With JavaScript off, the "
                 "standard format, validate and calculate functions still work."));
}

// The slot when it is filled, else the stand-in.
template <class Plain>
void row(qt::Ui& ui, Preferences& prefs, const theme::Tokens& t, const Row& slot, Plain plain) {
    if (slot) slot(ui, prefs, t);
    else plain(ui, prefs);
}

// ---- sections ----

void reading_section(qt::Ui& ui, Preferences& prefs, const theme::Tokens& t,
                     const PreferenceRows& rows) {
    // Held by reference because the mode row below can fill or clear it. The test that follows
    // then sees the new state, so the extra controls appear or vanish in the same frame.
    auto& colors = prefs.values().reading_colors;
    heading(ui, i18n::t("Reading colours"));
    if (rows.reading_mode) rows.reading_mode(ui, prefs, t);
    else plain_reading_mode(ui, prefs);
    if (colors) {
        if (rows.reading_editors) rows.reading_editors(ui, prefs, t);
        bool changed = toggle(ui, colors->only_black,
                              "Only change the colour of black text or line art");
        // The |= always evaluates its right side. With a short-circuit || this switch would not be
        // drawn in a frame where the first one changed.
        changed |= toggle(ui, colors->line_art,
                          "Change the colour of line art as well as text");
        if (changed) prefs.apply_reading_colors();
    }
    note(ui, t, i18n::t("Colours are remapped while rendering; the document itself never changes."));
}

void date_section(qt::Ui& ui, Preferences& prefs, const theme::Tokens& t,
                  const PreferenceRows& rows) {
    heading(ui, i18n::t("Date format"));
    if (rows.date_format) rows.date_format(ui, prefs, t);
    else plain_date_format(ui, prefs);
    const quorvant_engine::Session& session = prefs.session();
    // Asked after the format row has run, so a format picked in this frame is the one checked.
    // When no date text can be made, the warning is skipped.
    if (auto today = session.today_text(session.date_format, session.date_language)) {
        const std::string chars = quorvant_engine::dates::unwritable(*today);
        // The warning depends on today's text, so a pattern with names can pass on one day and be
        // reported on another, according to the letters in that month or weekday.
        if (!chars.empty()) {
            parts::wrapped(ui,
                           i18n::fmt(i18n::t("{chars} can't be written into the PDF yet: Fill & "
                                             "Sign text is Western European only. Pick a numeric "
                                             "format such as dd.mm.yyyy."),
                                     {{"chars", chars}}),
                           parts::kRed);
        }
    }
    if (rows.date_language) rows.date_language(ui, prefs, t);
    note(ui, t,
         i18n::fmt(i18n::t("yyyy or yy year \u00B7 m or mm month \u00B7 mmm or mmmm month name "
                           "\u00B7 d or dd day \u00B7 ddd or dddd weekday. H, h, M, s and t are "
                           "time letters and can't be used on their own: put {escape} before a "
                           "letter to show it as is."),
                   {{"escape", "\\"}}));
}

}  // namespace

// The table is built from setting_rows() on the first call and then shared. The reference is
// mutable, so replacing a slot changes what later frames of the page draw.
PreferenceRows& preference_rows() {
    static PreferenceRows rows = setting_rows();
    return rows;
}

void preferences_body(qt::Ui& ui, Preferences& prefs, const theme::Tokens& t) {
    PreferencesState& v = prefs.values();
    const PreferenceRows& rows = preference_rows();
    parts::title(ui, i18n::t("Preferences"), 18);
    row(ui, prefs, t, rows.language, plain_language);
    row(ui, prefs, t, rows.ui_scale, plain_ui_scale);
    note(ui, t,
         i18n::t("Auto follows the system's text size. Pages always render at the display's full "
                 "resolution."));
    row(ui, prefs, t, rows.tools_side, plain_tools_side);

    heading(ui, i18n::tc("theme", "Appearance"));
    row(ui, prefs, t, rows.appearance_mode, plain_appearance);
    // The cards are an addition to the appearance row, not a replacement for it, so nothing is
    // drawn in their place when the slot is empty.
    if (rows.theme_cards) {
        ui.add_space(4);
        rows.theme_cards(ui, prefs, t);
    }
    ui.add_space(4);
    toggle(ui, v.view_defaults.highlight_fields, "Highlight fields");

    heading(ui, i18n::t("Documents and view"));
    row(ui, prefs, t, rows.default_mode, plain_default_mode);
    note(ui, t,
         i18n::t("Used when opening PDFs. An explicit launch or control mode takes precedence for "
                 "the session."));
    row(ui, prefs, t, rows.default_layout, plain_default_layout);
    toggle(ui, v.view_defaults.page_gaps, "Show gaps between pages");
    note(ui, t, i18n::t("Hide gaps to join page edges. Margins inside the PDF remain unchanged."));
    row(ui, prefs, t, rows.default_zoom, plain_default_zoom);
    note(ui, t,
         i18n::t("Used when a PDF doesn't ask for a layout or zoom. Continuous scrolling never "
                 "snaps between pages."));
    toggle(ui, v.always_default_view, "Always use my default zoom and page layout");
    row(ui, prefs, t, rows.units, plain_units);
    note(ui, t, i18n::t("For page sizes and margins."));
    toggle(ui, v.reopen_last_session,
           "Reopen the files that were open when Kestrelon PDF last closed");
    toggle(ui, v.restore_last_view,
           "Restore the last view (page, zoom and page display) when a document is opened again");
    toggle(ui, v.reload_changed_files, "Reload documents when their files change on disk");
    toggle(ui, v.show_secured_notice, "Show a notice when a document is secured");
    ui.add_space(4);
    pdf_default_row(ui, t);
    row(ui, prefs, t, rows.scroll_speed, plain_scroll_speed);
    row(ui, prefs, t, rows.animation_effects, plain_animation);
    {
        // The response is kept because the tooltip has to be attached to this very box.
        const qt::Response r =
            widgets::check_box(ui, v.system_title_bar, i18n::t("Use system title bar"));
        qt::tooltip(ui, r,
                    i18n::t("Show a basic title bar for the window buttons instead of the tab "
                            "strip. GNOME doesn't draw title bars for apps, so this one doesn't "
                            "follow its theme."));
    }

    reading_section(ui, prefs, t, rows);

    heading(ui, i18n::t("Identity"));
    row(ui, prefs, t, rows.author, plain_author);
    toggle(ui, prefs.comment_prefs().hide_empty_highlight_hover,
           "Hide hover previews for highlights without comment text");

    heading(ui, i18n::t("Fill & Sign"));
    toggle(ui, v.flatten_fill_sign, "Flatten Fill & Sign when saving");
    note(ui, t,
         i18n::t("Text, marks and signatures become part of the page. Other comments stay "
                 "editable."));

    date_section(ui, prefs, t, rows);

    // The heading is the feature's own name and stays in English.
    heading(ui, "JavaScript");
    ui.add_space(6);
    if (rows.javascript) rows.javascript(ui, prefs, t);
    else plain_javascript(ui, prefs, t);
}

// Returns true only in the frame OK is clicked. The preferences have been written by then, so the
// result serves to close the dialog, not to save anything.
bool preferences_dialog(qt::Ui& ui, Preferences& prefs) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const float content = ui.ctx().input().screen_rect.height();
    qt::ScrollOptions o;
    o.id = qt::Id::root().with("preferences_page");
    // Leaves 172 units of the screen height for what lies outside the scrolling part, but never
    // gives the page less than 60. A height of 800 allows 628, while a height of 200 would leave
    // 28 and gets 60.
    o.max_height = std::max(content - 172, 60.0f);
    qt::scroll_area(ui, o, [&](qt::Ui& page) { preferences_body(page, prefs, t); });
    ui.add_space(10);
    // Set inside the callback, since the button is drawn in a row of its own and its click has to
    // reach the return below.
    bool ok = false;
    parts::buttons(ui, [&](qt::Ui& row) {
        ok = widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked();
    });
    return ok;
}

// Lays the text out as the interface would and looks at the glyphs that come back, so font
// fallback is taken into account. Empty text counts as drawable.
bool picker_text_is_drawable(qt::Context& ctx, std::string_view text) {
    if (text.empty()) return true;
    qt::text::LayoutJob job = qt::text::LayoutJob::simple(
        std::string(text), qt::text::FontId{std::string(qt::text::kProportional), 13},
        qt::text::Color32{});
    const widgets::kit::Laid laid = widgets::kit::lay_out(ctx, job);
    // Without the window's text engine (headless) nothing can be asked: take it as drawable.
    if (!laid.galley) return true;
    // One missing glyph is enough to reject the text. Glyph 0 is by convention the font's "not
    // defined" glyph, and kNoFace marks a character for which no face was found.
    for (const auto& r : laid.galley->rows)
        for (const auto& g : r.glyphs)
            if (g.glyph == 0 || g.face == qt::text::kNoFace) return false;
    return true;
}

namespace {
// The single key under which run_after_frame and take_after_frame meet; both must use it or
// commands would never be collected.
qt::Id after_frame_id() { return qt::Id::root().with("preferences_after_frame"); }
}  // namespace

// Holds one command at most: a second call before the first has been taken replaces it. The text
// is copied, so the caller's view need not outlive the call.
void run_after_frame(qt::Ui& ui, std::string_view id) {
    ui.ctx().memory().insert_temp<std::string>(after_frame_id(), std::string(id));
}

std::optional<std::string> take_after_frame(qt::Context& ctx) {
    auto& mem = ctx.memory();
    const std::string* id = mem.get_temp<std::string>(after_frame_id());
    // An empty text means the same as no entry, because that is how a command already taken is
    // marked below.
    if (!id || id->empty()) return std::nullopt;
    // Copied before the slot is overwritten, since id points into the memory that the next line
    // changes. Clearing the slot makes each command come out once.
    std::string out = *id;
    mem.insert_temp<std::string>(after_frame_id(), std::string());
    return out;
}

}  // namespace quorvant_ui::workflows::js_ui
