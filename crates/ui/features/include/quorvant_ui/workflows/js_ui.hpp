#pragma once
// The Preferences page: one scrolling column of sections whose controls write the preference
// fields services::Preferences hands it, in the frame the user acts (there is no Apply and no
// Cancel). The page draws its headings, notes and plain switches itself; the richer rows (choice
// lists, theme cards, colour editors, the date format) are drawn by the settings rows, reached
// through the slots of `PreferenceRows`. An empty slot draws a plain control bound to the same
// field, so the page works before every row exists.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::services {
class Preferences;
}  // namespace quorvant_ui::services

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::js_ui {

// One row of the page: draws its caption and control and writes the field it is bound to.
using Row =
    std::function<void(quorvant_toolkit::Ui&, services::Preferences&, const theme::Tokens&)>;
// A row that reports whether it changed its value in this frame.
using ChangeRow =
    std::function<bool(quorvant_toolkit::Ui&, services::Preferences&, const theme::Tokens&)>;

// The rows the page calls, in the order it draws them.
struct PreferenceRows {
    Row language;           // "Interface language"
    Row ui_scale;           // "Interface size" (the page adds the note below it)
    Row tools_side;         // "Tools panel side"
    Row appearance_mode;    // "Appearance mode" ("Use system setting", "Light", "Dark")
    Row theme_cards;        // the two theme cards, drawn into the page's two equal columns
    Row default_mode;       // "Default workspace mode" (the page adds the note)
    Row default_layout;     // "Default page display"
    Row default_zoom;       // "Default zoom" (the page adds the note)
    Row units;              // "Units" (the page adds the note)
    Row scroll_speed;       // "Scroll speed (mouse wheel and arrow keys)"
    Row animation_effects;  // "Animation effects"
    // "Replace document colours" and the two colour editors "Text" and "Page background"
    // (drawn only while reading colours are on). Each applies its own change to the open
    // documents (services::Preferences::apply_reading_colors); the result says whether it
    // changed anything.
    ChangeRow reading_mode;
    ChangeRow reading_editors;
    Row author;             // "Name on new comments"
    // "Fill & Sign dates" and the "Pattern" field with its "Today: {date}" line; the page
    // draws the warning about characters a PDF's text can't carry below it.
    Row date_format;
    Row date_language;      // "Language" with "Same as interface ({language})"
    Row javascript;         // the "Enable JavaScript in documents" toggle and its note
};

// The rows the page draws; tests may replace slots. Starts as `setting_rows()`.
PreferenceRows& preference_rows();
// The settings rows' own table (defined beside the rows); empty slots draw the plain controls.
PreferenceRows setting_rows();

// Draws the page (title, sections, notes and switches) into `ui`, which the caller has made
// scrollable. Main thread only.
void preferences_body(quorvant_toolkit::Ui& ui, services::Preferences& prefs,
                      const theme::Tokens& t);

// The Preferences dialog's frame around the page: the scroll area (the window's content height
// minus 172 points, at least 60), then the "OK" row. True when OK was clicked.
bool preferences_dialog(quorvant_toolkit::Ui& ui, services::Preferences& prefs);

// Whether the interface fonts at 13 points have a glyph for every character of `text` (an
// empty text is drawable). Holds the context's write lock while it asks the fonts.
bool picker_text_is_drawable(quorvant_toolkit::Context& ctx, std::string_view text);

// Runs the registry command `id` once this frame's dialog has been drawn. Rows use it for the
// theme commands ("view.theme.light", "view.theme.dark", "view.theme.system"): restyling the
// window inside the dialog's own style would be undone when the dialog's frame ends. The last
// request of a frame wins. Main thread.
void run_after_frame(quorvant_toolkit::Ui& ui, std::string_view id);
// The command asked for in this frame, if any; asking empties it.
std::optional<std::string> take_after_frame(quorvant_toolkit::Context& ctx);

}  // namespace quorvant_ui::workflows::js_ui
