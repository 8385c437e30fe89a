#pragma once
// The controls of the Preferences page, one function per row. The page's body lays out the
// sections and calls each row inside a horizontal row as wide as the page; every row writes its
// field in the frame the user acts (there is no Apply step) and keeps nothing between frames.
// A row starts with its caption; the control after it carries the caption as its accessible
// name. Drop-downs list their choices in a popup that closes once one is chosen.

#include "quorvant_render/reading.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/scroll_speed.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/side_panels_state.hpp"
#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/platform/motion.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
struct Response;
class Ui;
} // namespace quorvant_toolkit

namespace quorvant_engine::session {
class Session;
}

namespace quorvant_core::dates {
struct DateLanguage;
}
namespace quorvant_engine::dates {
using quorvant_core::dates::DateLanguage;
}

namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::workflows::js_ui {

// Whether every character of a text has a glyph in the interface fonts at 13 points.
using Drawable = std::function<bool(std::string_view)>;

// ---- languages ----

// The language's own name when `drawable` says it can be drawn, else its English name.
std::string display_name(i18n::Lang lang, const Drawable& drawable);
// English and every language whose catalog is compiled in, in table order.
std::vector<i18n::Lang> present_languages();

struct Choice {
    std::string value; // "auto" or a language tag
    std::string text;
};
// "Auto", English, then the other present languages by the sort key of their display names
// (ties in table order).
std::vector<Choice> language_choices(std::span<const i18n::Lang> present, const Drawable& drawable);
// The button's text for a stored preference: the display name of the language whose tag it
// names ignoring ASCII case, else "Auto".
std::string language_button_text(std::string_view pref, const Drawable& drawable);

// ---- interface size ----

// The window's own pixels per point as a whole percentage: 100 for none or an unusable value,
// rounded half away from zero, within 0…1000.
int auto_percent(float native_pixels_per_point);
// A set scale as a whole percentage, rounded half away from zero, within 0…1000.
int scale_percent(float scale);
inline constexpr std::array<int, 12> kFixedSizes{75,  80,  85,  90,  95,  100,
                                                 125, 150, 175, 200, 250, 300};

// ---- reading colours ----

enum class ReadingMode : std::uint8_t {
    Off,
    BlackOnWhite,
    WhiteOnBlack,
    YellowOnBlack,
    GreenOnBlack,
    Custom
};
inline constexpr std::array<ReadingMode, 6> kReadingModes{
    ReadingMode::Off,           ReadingMode::BlackOnWhite, ReadingMode::WhiteOnBlack,
    ReadingMode::YellowOnBlack, ReadingMode::GreenOnBlack, ReadingMode::Custom};
// The stored word of a mode ("white-on-black") and its English label ("White on black").
std::string_view reading_mode_name(ReadingMode mode);
std::string_view reading_mode_label(ReadingMode mode);
// The mode the stored value shows: off without parameters; a preset only when its colours
// match and `only_black` is off and `line_art` on; otherwise custom.
ReadingMode reading_mode(const std::optional<quorvant_render::reading::ReadingParams>& params);
// What choosing a mode stores: off clears; a preset takes its colours with the plain flags;
// custom keeps what is there, or starts from black on white when reading colours were off.
void choose_reading_mode(std::optional<quorvant_render::reading::ReadingParams>& params,
                         ReadingMode mode);

// ---- dates ----

inline constexpr std::array<std::string_view, 14> kDatePresets{
    "m/d/yyyy",    "mm/dd/yyyy",  "d/m/yyyy",     "dd/mm/yyyy",        "dd.mm.yyyy",
    "yyyy-mm-dd",  "yyyy.mm.dd.", "yyyy/mm/dd",   "yyyy/m/d",          "d mmm yyyy",
    "d mmmm yyyy", "mmm d, yyyy", "mmmm d, yyyy", "dddd, mmmm d, yyyy"};
// The session's pattern, "m/d/yyyy" when unset.
std::string current_date_pattern(const quorvant_engine::session::Session& session);
// The session's date language, else the current interface language's tag.
std::string effective_date_language(const quorvant_engine::session::Session& session);
// Today in the pattern (empty when it cannot be written), three spaces, the pattern.
std::string date_entry_text(const quorvant_engine::session::Session& session,
                            std::string_view pattern);
// A date language's name in the list: the display name of the interface language of the same
// tag (ASCII case ignored), else the date table's own name.
std::string date_language_name(const quorvant_engine::dates::DateLanguage& language,
                               const Drawable& drawable);
// "Same as interface ({language})" with the current interface language's display name.
std::string same_as_interface(const Drawable& drawable);

// ---- rows ----

// Switches the interface language in the same frame when the choice changes the preference, so
// everything drawn after the row is in the new language.
void language_row(quorvant_toolkit::Ui& ui, std::string& language, const Drawable& drawable,
                  std::span<const i18n::Lang> present);
void size_row(quorvant_toolkit::Ui& ui, std::optional<float>& ui_scale,
              float native_pixels_per_point);
void tools_side_row(quorvant_toolkit::Ui& ui, panels::side_panels::ToolsSide& side);
void workspace_mode_row(quorvant_toolkit::Ui& ui, state::Mode& mode);
void page_display_row(quorvant_toolkit::Ui& ui, canvas::ViewDefaults& defaults);
void zoom_row(quorvant_toolkit::Ui& ui, canvas::ViewDefaults& defaults);
void units_row(quorvant_toolkit::Ui& ui, persist::units::Unit& unit);
void scroll_speed_row(quorvant_toolkit::Ui& ui, canvas::scroll_speed::ScrollSpeed& speed);
void animation_row(quorvant_toolkit::Ui& ui, platform::motion::AnimationEffects& effects);
void author_row(quorvant_toolkit::Ui& ui, std::string& author);
// Inside the page's framed JavaScript section, top to bottom.
void javascript_row(quorvant_toolkit::Ui& ui, bool& javascript_off, const theme::Tokens& tokens);

// `typed` is the Pattern field's text from the first edit until it is valid and unfocused.
void date_preset_row(quorvant_toolkit::Ui& ui, quorvant_engine::session::Session& session,
                     std::optional<std::string>& typed);
void date_pattern_row(quorvant_toolkit::Ui& ui, quorvant_engine::session::Session& session,
                      std::optional<std::string>& typed, const theme::Tokens& tokens);
void date_language_row(quorvant_toolkit::Ui& ui, quorvant_engine::session::Session& session,
                       const Drawable& drawable);

// Returns true when a mode was chosen: the caller then applies the value to every open tab,
// also when it did not change.
bool reading_mode_row(quorvant_toolkit::Ui& ui,
                      std::optional<quorvant_render::reading::ReadingParams>& params);
// Drawn while reading colours are on; sets `changed` when either colour changed this frame.
void reading_custom_row(quorvant_toolkit::Ui& ui, bool& changed,
                        quorvant_render::reading::Rgb& text,
                        quorvant_render::reading::Rgb& background);

// ---- shared by the rows ----

// The caption that starts a row.
quorvant_toolkit::Response caption(quorvant_toolkit::Ui& ui, std::string_view text);
// Names the control of `response` by its row's caption for assistive technologies.
void labelled_by(quorvant_toolkit::Ui& ui, const quorvant_toolkit::Response& response,
                 std::string_view caption_text);
// One entry of a drop-down's list, shown selected when `selected`; true when clicked.
bool choice_entry(quorvant_toolkit::Ui& ui, std::string_view text, bool selected);
// Closes the popup of the drop-down `salt` drawn in `ui`.
void close_choices(quorvant_toolkit::Ui& ui, std::string_view salt);
// A drop-down `width` points wide showing `shown` and listing `texts`, `current` marked, named
// `caption` for assistive technologies; the index chosen in this frame.
std::optional<std::size_t> choice_combo(quorvant_toolkit::Ui& row, std::string_view salt, std::string_view caption,
                                        std::span<const std::string> texts, std::optional<std::size_t> current,
                                        const std::string& shown, float width);

} // namespace quorvant_ui::workflows::js_ui
