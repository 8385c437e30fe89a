// Settings by key of the preferences. They are kept in the application; the settings store's
// own save is the only way they reach the disk.

#include "option_keys.hpp"

#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant_ui::app::option_keys {
namespace {

// Applies a preference given as text to the application's fields, its session or its theme setter.
// preference_key tries the keys with their own value formats first, then looks through kFlags for
// the plain switches. Values are parsed before a field is assigned, so a refused one leaves the
// old setting in place.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The on/off and true/false preferences: the member each key sets.
struct Flag {
    std::string_view key;
    bool on_off;  // else true/false
    // Returns a reference, so one loop can assign any flag, including those nested in
    // view_defaults or comment_prefs. The lambdas in the table capture nothing, which lets them
    // convert to this plain function pointer.
    bool& (*member)(QuorvantApp&);
};
const Flag kFlags[] = {
    {"default-continuous", true, [](QuorvantApp& a) -> bool& { return a.view_defaults.continuous; }},
    {"default-page-gaps", true, [](QuorvantApp& a) -> bool& { return a.view_defaults.page_gaps; }},
    {"always-default-view", true, [](QuorvantApp& a) -> bool& { return a.always_default_view; }},
    {"secured-notice", false, [](QuorvantApp& a) -> bool& { return a.show_secured_notice; }},
    {"system-title-bar", false, [](QuorvantApp& a) -> bool& { return a.system_title_bar; }},
    {"flatten-fill-sign", false, [](QuorvantApp& a) -> bool& { return a.flatten_fill_sign; }},
    {"comment-tool-pinned", false,
     [](QuorvantApp& a) -> bool& { return a.comment_prefs.comment_tool_pinned; }},
    {"hide-empty-highlight-hover", false,
     [](QuorvantApp& a) -> bool& { return a.comment_prefs.hide_empty_highlight_hover; }},
};

}  // namespace

// The result has two levels. Answer{} is a present but empty answer, meaning success, while a bare
// std::nullopt means the key isn't held here. Returning std::nullopt after a successful change
// would make set_option report the key as unknown.
std::optional<Answer> preference_key(QuorvantApp& app, std::string_view key, std::string_view value) {
    if (key == "theme") {
        if (value != "light" && value != "dark" && value != "system") {
            return std::string("theme must be light, dark, or system");
        }
        // The last arm can only be "system", because other words were refused above.
        app.set_theme_preference(value == "light" ? Theme::Light : value == "dark" ? Theme::Dark : Theme::System);
        return Answer{};
    }
    if (key == "language") {
        const auto pref = i18n::normalize_pref(value);
        if (!pref) {
            std::string tags;
            // Each tag brings its own leading comma, so rows tagged de and fr would give "auto,
            // de, fr".
            for (const auto& row : i18n::LANGUAGES) tags += fmt::format(", {}", row.tag);
            return fmt::format("language must be one of auto{}", tags);
        }
        app.language = std::string(*pref);
        return Answer{};
    }
    if (key == "ui-scale") {
        const auto scale = platform::ui_scale::parse(value);
        if (!scale) return scale.error();
        app.ui_scale = *scale;
        return Answer{};
    }
    if (key == "author") {
        app.comment_prefs.author = std::string(value);
        return Answer{};
    }
    if (key == "date-format") {
        const auto set = app.session.set_date_format(value);
        if (!set) return set.error();
        return Answer{};
    }
    if (key == "date-language") {
        std::optional<std::string> code;
        // "auto" is passed to the session as no code at all, not as a word.
        if (value != "auto") code = std::string(value);
        const auto set = app.session.set_date_language(code);
        if (!set) return set.error();
        return Answer{};
    }
    if (key == "scroll_speed") {
        // Lowering the value first makes "Fast" count as "fast". Only A to Z change; other bytes
        // pass through as they are.
        const auto speed = canvas::scroll_speed::parse(ascii_lower(value));
        if (!speed) return std::string("scroll_speed must be slow, normal, or fast");
        app.scroll_speed = *speed;
        return Answer{};
    }
    if (key == "animation_effects") {
        const auto effects = platform::motion::parse_animation_effects(value);
        if (!effects) return std::string("animation_effects must be system, on, or off");
        app.animation_effects = *effects;
        return Answer{};
    }
    if (key == "default-mode") {
        const auto mode = state::Mode::parse(value);
        if (!mode) return std::string("default-mode must be all, read, edit, convert or sign");
        app.default_mode = *mode;
        return Answer{};
    }
    if (key == "default-zoom") {
        // with_zoom returns a complete set of defaults or nothing, so the current set is replaced
        // only after the value was accepted.
        const auto defaults = app.view_defaults.with_zoom(value);
        if (!defaults) return std::string("default-zoom must be fit-width, fit-page or a percentage from 8 to 6400");
        app.view_defaults = *defaults;
        return Answer{};
    }
    if (key == "default-layout") {
        const auto layout = canvas::parse_display_token(value);
        if (!layout) return std::string("default-layout must be single, continuous, two-up or two-page");
        // The token yields two switches, first two-up and second continuous. Both are stored, so
        // this key also overwrites what "default-continuous" set.
        app.view_defaults.layout = layout->first ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single;
        app.view_defaults.continuous = layout->second;
        return Answer{};
    }
    for (const Flag& f : kFlags) {
        if (f.key != key) continue;
        // The row picks the accepted words: "default-page-gaps" with "off" stores false, while
        // "secured-notice" with "off" is refused because it takes true or false.
        const auto on = f.on_off ? read_on_off(value) : read_true_false(value);
        // This tests whether a value was read, not whether it is true; a valid "off" passes on to
        // the assignment.
        if (!on) {
            return fmt::format("{} must be {}", key, f.on_off ? "on or off" : "true or false");
        }
        f.member(app) = *on;
        return Answer{};
    }
    // This is the last group set_option asks, so none here becomes its "unknown option" message.
    return std::nullopt;
}

}  // namespace quorvant_ui::app::option_keys
