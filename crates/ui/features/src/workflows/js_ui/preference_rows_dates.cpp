// The date-format rows of the Preferences page: the ready patterns, the free pattern with its
// live preview and the language of month and weekday names.

#include "morvo_ui/combo.hpp"
#include "quorvant_engine/dates.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <algorithm>

namespace quorvant_ui::workflows::js_ui {

namespace qt = quorvant_toolkit;
using morvo_ui::combo::CloseBehavior;
using morvo_ui::combo::ComboBox;

namespace {

// Used as long as the session has no stored format. The preset list and the pattern field both get
// it through current_date_pattern, so they start from the same text.
constexpr std::string_view kDefaultPattern = "m/d/yyyy";
// The preview's colour when the pattern cannot be used.
constexpr qt::Color kErrorRed = qt::Color::rgb(0xd1, 0x3b, 0x3b);

// Compares two codes without regard to ASCII case, so "pt-BR" equals "pt-br". This form of
// std::equal also checks the lengths, so "pt" does not match "pt-BR". Bytes outside A to Z are
// compared as they are.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto low = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return low(x) == low(y);
    });
}

ComboBox combo(std::string_view salt, std::string_view current) {
    ComboBox c = ComboBox::with(salt, "");
    c.selected_text(current).width(240).close_behavior(CloseBehavior::ClickOutside);
    return c;
}

} // namespace

std::string current_date_pattern(const quorvant_engine::session::Session& session) {
    return session.date_format.value_or(std::string(kDefaultPattern));
}

// While date_language is unset, the interface language is read anew at each call, so dates follow
// a change of interface language without anything being stored in the session.
std::string effective_date_language(const quorvant_engine::session::Session& session) {
    if (session.date_language) return *session.date_language;
    return std::string(i18n::CURRENT.tag());
}

std::string date_entry_text(const quorvant_engine::session::Session& session,
                            std::string_view pattern) {
    const auto today = session.today_text(std::string(pattern), effective_date_language(session));
    // When today_text fails, the date part stays empty and the entry is just the three spaces and
    // the pattern, so the row can still be shown and picked.
    std::string out = today ? *today : std::string();
    out += "   ";
    out += pattern;
    return out;
}

std::string date_language_name(const quorvant_engine::dates::DateLanguage& language,
                               const Drawable& drawable) {
    // A date language that is also an interface language gets the name display_name gives it, and
    // the first matching tag wins. Other languages fall through to the engine's own name.
    for (std::size_t i = 0; i < i18n::kLanguageCount; ++i) {
        if (same_ascii_letters(i18n::LANGUAGES[i].tag, language.code)) {
            return display_name(i18n::Lang(i), drawable);
        }
    }
    return std::string(language.name);
}

std::string same_as_interface(const Drawable& drawable) {
    return i18n::fmt(i18n::t("Same as interface ({language})"),
                     {{"language", display_name(i18n::CURRENT, drawable)}});
}

void date_preset_row(qt::Ui& ui, quorvant_engine::session::Session& session,
                     std::optional<std::string>& typed) {
    const std::string_view title = i18n::t("Fill & Sign dates");
    caption(ui, title);
    const std::string current = current_date_pattern(session);
    // A stored format outside kDatePresets makes the button read "Custom", and then no entry in
    // the list is marked as current.
    const bool preset =
        std::find(kDatePresets.begin(), kDatePresets.end(), current) != kDatePresets.end();
    const std::string button =
        preset ? date_entry_text(session, current) : std::string(i18n::t("Custom"));
    static constexpr std::string_view kSalt = "date-presets";
    const qt::Response r =
        combo(kSalt, button)
            .show_ui(ui,
                     [&](qt::Ui& list) {
                         for (const std::string_view pattern : kDatePresets) {
                             if (!choice_entry(list, date_entry_text(session, pattern),
                                               pattern == current))
                                 continue;
                             // The draft is dropped only once the session has accepted the preset.
                             // date_pattern_row prefers the draft to the stored format, so a draft
                             // left here would keep the old text in the field. If the preset is
                             // refused, the list stays open.
                             if (session.set_date_format(pattern)) {
                                 typed.reset();
                                 close_choices(ui, kSalt);
                             }
                         }
                     })
            .response;
    labelled_by(ui, r, title);
}

void date_pattern_row(qt::Ui& ui, quorvant_engine::session::Session& session,
                      std::optional<std::string>& typed, const theme::Tokens& tokens) {
    const std::string_view title = i18n::t("Pattern");
    caption(ui, title);
    // The field is rebuilt in each frame from the draft if there is one, else from the stored
    // format.
    std::string text = typed ? *typed : current_date_pattern(session);
    const qt::Response r = qt::TextEdit::single_line(text)
                               .id_salt("date-pattern")
                               .label(title)
                               .char_limit(64)
                               .desired_width(160)
                               .show(ui)
                               .response;
    if (r.changed()) {
        // An invalid pattern leaves the stored one as it was; the preview says why.
        (void)session.set_date_format(text);
        // The draft is kept even when the session refused the text. Without it the next frame
        // would reload the stored format and wipe out a half-typed pattern.
        typed = text;
    }
    // The draft is not touched while the field has focus, as replacing the text would disturb
    // typing. When it is dropped, text is read again so that the preview below already shows the
    // stored format in this frame.
    if (!r.has_focus && typed && quorvant_engine::dates::check_date_format(*typed)) {
        typed.reset();
        text = current_date_pattern(session);
    }
    ui.add_space(8);
    // The preview uses the text in the field, not the stored format, so a refused draft shows its
    // own error message in place of a date.
    const auto today = session.today_text(text, effective_date_language(session));
    qt::LabelFont font;
    if (today) {
        ui.label_sized(i18n::fmt(i18n::t("Today: {date}"), {{"date", *today}}), font.size,
                       tokens.text_secondary.color());
    } else {
        ui.label_sized(today.error(), font.size, kErrorRed);
    }
}

void date_language_row(qt::Ui& ui, quorvant_engine::session::Session& session,
                       const Drawable& drawable) {
    const std::string_view title = i18n::t("Language");
    caption(ui, title);
    const std::string same_as = same_as_interface(drawable);
    // This caption also remains when the stored code matches no entry of DATE_LANGUAGES.
    std::string button = same_as;
    if (session.date_language) {
        for (const auto& lang : quorvant_engine::dates::DATE_LANGUAGES) {
            if (lang.code == *session.date_language) button = date_language_name(lang, drawable);
        }
    }
    static constexpr std::string_view kSalt = "date-language";
    const qt::Response r =
        combo(kSalt, button)
            .show_ui(ui,
                     [&](qt::Ui& list) {
                         // Two levels tell three cases apart: an empty outer value means nothing
                         // was picked, a filled outer with an empty inner means "same as
                         // interface", and both filled means a language code. That is why emplace
                         // is used: assigning std::nullopt would clear the outer level.
                         std::optional<std::optional<std::string>> chosen;
                         if (choice_entry(list, same_as, !session.date_language))
                             chosen.emplace(std::nullopt);
                         for (const auto& lang : quorvant_engine::dates::DATE_LANGUAGES) {
                             const bool selected =
                                 session.date_language && *session.date_language == lang.code;
                             if (choice_entry(list, date_language_name(lang, drawable), selected)) {
                                 chosen.emplace(std::string(lang.code));
                             }
                         }
                         // This tests the outer level only, so picking "same as interface" also
                         // reaches the session, as an empty language.
                         if (chosen && session.set_date_language(*chosen)) close_choices(ui, kSalt);
                     })
            .response;
    labelled_by(ui, r, title);
}

} // namespace quorvant_ui::workflows::js_ui
