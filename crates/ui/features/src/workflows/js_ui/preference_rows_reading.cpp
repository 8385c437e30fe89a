// The reading-colour rows of the Preferences page: the colour mode and, while reading colours
// are on, the text and page colours.

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

namespace quorvant_ui::workflows::js_ui {

namespace qt = quorvant_toolkit;
using quorvant_render::reading::ReadingParams;
using quorvant_render::reading::Rgb;

namespace {

// Pairs a mode with its exact colours so that reading_mode can recognise it. Off and Custom have
// no entry because no fixed colours belong to them.
struct ReadingPreset {
    ReadingMode mode;
    Rgb text, background;
};
constexpr std::array<ReadingPreset, 4> kReadingPresets{{
    {ReadingMode::BlackOnWhite, {0, 0, 0}, {255, 255, 255}},
    {ReadingMode::WhiteOnBlack, {255, 255, 255}, {0, 0, 0}},
    {ReadingMode::YellowOnBlack, {255, 255, 0}, {0, 0, 0}},
    {ReadingMode::GreenOnBlack, {0, 255, 0}, {0, 0, 0}},
}};

qt::Color color_of(const Rgb& c) {
    return qt::Color::rgb(c[0], c[1], c[2]);
}
Rgb rgb_of(qt::Color c) {
    return {c.r, c.g, c.b};
}

// A colour button after its caption; true when the colour changed this frame.
bool colour(qt::Ui& ui, std::string_view english, Rgb& value) {
    const std::string_view title = i18n::t(english);
    caption(ui, title);
    // The button edits a copy, and value is written back only on a change, so an idle frame leaves
    // the stored colour untouched.
    qt::Color c = color_of(value);
    const qt::Response r = qt::color_button(ui, title, c);
    labelled_by(ui, r, title);
    if (!r.changed()) return false;
    value = rgb_of(c);
    return true;
}

} // namespace

// These words are passed to ReadingColors::parse by choose_reading_mode, so they are identifiers
// and must not be translated or reworded on their own. If parse rejects one, picking that mode
// changes nothing.
std::string_view reading_mode_name(ReadingMode mode) {
    switch (mode) {
    case ReadingMode::Off:
        return "off";
    case ReadingMode::BlackOnWhite:
        return "black-on-white";
    case ReadingMode::WhiteOnBlack:
        return "white-on-black";
    case ReadingMode::YellowOnBlack:
        return "yellow-on-black";
    case ReadingMode::GreenOnBlack:
        return "green-on-black";
    case ReadingMode::Custom:
        return "custom";
    }
    // The switch has no default and covers the listed modes. Any other value gets here, which is
    // undefined behaviour, so a new mode needs a case here and in reading_mode_label.
    std::unreachable();
}

// Returns the English key; the callers pass it through i18n::t before showing it.
std::string_view reading_mode_label(ReadingMode mode) {
    switch (mode) {
    case ReadingMode::Off:
        return "Off";
    case ReadingMode::BlackOnWhite:
        return "Black on white";
    case ReadingMode::WhiteOnBlack:
        return "White on black";
    case ReadingMode::YellowOnBlack:
        return "Yellow on black";
    case ReadingMode::GreenOnBlack:
        return "Green on black";
    case ReadingMode::Custom:
        return "Custom";
    }
    std::unreachable();
}

// The mode is not stored but worked out from the params. Yellow text {255, 255, 0} on {0, 0, 0}
// with only_black off and line_art on gives YellowOnBlack; switch only_black on and the same
// colours give Custom.
ReadingMode reading_mode(const std::optional<ReadingParams>& params) {
    if (!params) return ReadingMode::Off;
    if (!params->only_black && params->line_art) {
        for (const ReadingPreset& p : kReadingPresets) {
            if (params->text == p.text && params->background == p.background) return p.mode;
        }
    }
    return ReadingMode::Custom;
}

void choose_reading_mode(std::optional<ReadingParams>& params, ReadingMode mode) {
    switch (mode) {
    case ReadingMode::Off:
        params.reset();
        return;
    case ReadingMode::Custom:
        // Params that exist are kept, so the user goes on from the colours in use. Coming from
        // Off, there are none, and black on white with line art included is the start.
        if (!params) params = ReadingParams{{0, 0, 0}, {255, 255, 255}, false, true};
        return;
    default: {
        auto parsed = quorvant_render::reading::ReadingColors::parse(
            reading_mode_name(mode), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // When parsing fails, the previous params stay in force.
        if (parsed) params = parsed->params;
        return;
    }
    }
}

// Returns true in the frame an entry is picked, even if it is the current one. The params are
// already changed by then, but applying them to the rendering is left to the caller.
bool reading_mode_row(qt::Ui& ui, std::optional<ReadingParams>& params) {
    const std::string_view title = i18n::t("Replace document colours");
    caption(ui, title);
    const ReadingMode current = reading_mode(params);
    static constexpr std::string_view kSalt = "reading-mode";
    bool chosen = false;
    morvo_ui::combo::ComboBox combo = morvo_ui::combo::ComboBox::with(kSalt, "");
    combo.selected_text(i18n::t(reading_mode_label(current)))
        .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside);
    const qt::Response r =
        combo
            .show_ui(
                ui,
                [&](qt::Ui& list) {
                    for (const ReadingMode mode : kReadingModes) {
                        if (!choice_entry(list, i18n::t(reading_mode_label(mode)), mode == current))
                            continue;
                        choose_reading_mode(params, mode);
                        chosen = true;
                        close_choices(ui, kSalt);
                    }
                })
            .response;
    labelled_by(ui, r, title);
    return chosen;
}

// Only ever sets changed and never clears it, so a caller can gather several controls in one flag.
// Both buttons are drawn whether or not the first one changed.
void reading_custom_row(qt::Ui& ui, bool& changed, Rgb& text, Rgb& background) {
    if (colour(ui, "Text", text)) changed = true;
    ui.add_space(16);
    if (colour(ui, "Page background", background)) changed = true;
}

} // namespace quorvant_ui::workflows::js_ui
