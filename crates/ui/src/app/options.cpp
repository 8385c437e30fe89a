// Settings by key: the view options of the command line (and, later, of the UI control
// channel). Each key changes state only; nothing here writes a document.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/page_selection_ui.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/tools/measure/page_family.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace quorvant_ui::app {
namespace {

// Every key the application knows. Keys not built yet answer that they are not available;
// anything else is unknown.
constexpr std::array<std::string_view, 47> kKeys = {
    // the active view
    "page", "zoom", "find", "cover", "layout", "fields", "rotate", "select", "notice", "comment",
    "organize", "page-gaps", "grid-zoom", "continuous", "thumbnail-zoom", "layer",
    // the window state
    "mode", "tool", "left", "home", "tools", "panel", "quick", "dialog", "palette", "tools-side",
    "combine-view", "combine-zoom",
    // preferences
    "theme", "language", "ui-scale", "author", "date-format", "date-language", "scroll_speed",
    "animation_effects", "default-mode", "default-zoom", "default-layout", "default-continuous",
    "default-page-gaps", "always-default-view", "secured-notice", "system-title-bar",
    "flatten-fill-sign", "comment-tool-pinned", "hide-empty-highlight-hover"};

// The range from tab to carriage return also takes in newline, vertical tab and form feed.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns a view into the caller's text, so the result lives only as long as that text; text made
// of spaces alone gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// An unsigned decimal integer, with the reader's own messages.
quorvant_core::Result<std::uint64_t, std::string> read_integer(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    // With the digit test first, a sign, a space or a decimal point is refused here: "+5" and " 5"
    // both fail. What reaches from_chars is digits only, so overflow is the one error left to
    // handle below.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::unexpected(std::string("invalid digit found in string"));
    }
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // 18446744073709551615 is the largest value that passes; one more lands here.
    if (ec == std::errc::result_out_of_range) {
        return std::unexpected(std::string("number too large to fit in target type"));
    }
    return v;
}

// A display token: (two pages side by side, continuous).
std::optional<std::pair<bool, bool>> read_layout(std::string_view text) {
    // Case and surrounding spaces don't matter: " Two-Up " reads as two-up, which gives {true,
    // true}.
    std::string t(trim(text));
    std::transform(t.begin(), t.end(), t.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (t == "single") return std::pair{false, false};
    if (t == "continuous") return std::pair{false, true};
    if (t == "two-up") return std::pair{true, true};
    // Two names for the same display: side by side, moving by whole spreads instead of
    // continuously.
    if (t == "two-page" || t == "two-up-single") return std::pair{true, false};
    return std::nullopt;
}

}  // namespace

// Returns nothing on success and a message for the user on failure. Each key's branch returns by
// itself, except "tool", which falls through to the end when no tool matches. Values are checked
// before state is changed, so a refused value leaves the settings as they were.
std::optional<std::string> QuorvantApp::set_option(std::string_view name, std::string_view value) {
    // Null when no tab is active or the index is past the end; the keys of the active view test it
    // before anything else.
    auto* view = active && *active < docs.size() ? &docs[*active] : nullptr;
    auto needs_view = [&] { return fmt::format("`{}` needs an open document", name); };

    if (name == "page") {
        if (!view) return needs_view();
        auto n = read_integer(value);
        if (!n) return n.error();
        // The option counts from 1 and the view from 0: "5" goes to index 4. Zero is taken as the
        // first page, because subtracting 1 from an unsigned 0 would wrap to a huge index.
        view->go_to_page(static_cast<canvas::PageIndex>(*n == 0 ? 0 : *n - 1));
        return std::nullopt;
    }
    if (name == "comment") {
        // "page:index", both 1-based: selects that comment and brings its card into view.
        if (!view) return needs_view();
        const std::size_t colon = value.find(':');
        if (colon == std::string_view::npos) return std::string("comment must be page:index");
        auto page = read_integer(value.substr(0, colon));
        if (!page) return page.error();
        // Only the first colon splits the value, so "3:2:1" leaves "2:1" here, which fails as an
        // invalid digit.
        auto index = read_integer(value.substr(colon + 1));
        if (!index) return index.error();
        // Must come before the subtraction below, where an unsigned zero would wrap. "3:2" becomes
        // page index 2 and comment index 1.
        if (*page == 0 || *index == 0) return std::string("comment numbers start at 1");
        view->selected_comment = canvas::SelectedComment{*page - 1, *index - 1};
        view->reply_request = true;
        return std::nullopt;
    }
    if (name == "zoom") {
        if (!view) return needs_view();
        auto factor = canvas::DocView::parse_zoom_percent(value);
        if (!factor) return std::string("zoom must be a percentage above 0");
        view->set_zoom(*factor);
        return std::nullopt;
    }
    if (name == "layout") {
        if (!view) return needs_view();
        auto layout = read_layout(value);
        if (!layout) return std::string("layout must be single, continuous, two-up or two-page");
        // The first of the pair is two pages side by side, the second is continuous.
        view->set_display(layout->first, layout->second);
        return std::nullopt;
    }
    if (name == "select") {
        if (!view) return needs_view();
        // The page count goes in with the text, since the selection is read against this document;
        // a parse error is passed on as its message.
        auto pages = panels::page_selection_ui::parse(value, view->page_count);
        if (!pages) return pages.error().message();
        view->select_pages(*pages);
        return std::nullopt;
    }
    if (name == "organize") {
        if (!view) return needs_view();
        if (value == "on" || value == "true") {
            // Repeating "on" while the organizer is open doesn't open it a second time.
            if (!view->organize) view->open_organize();
        } else if (value == "off" || value == "false") {
            view->organize = false;
        } else {
            return std::string("organize must be on or off");
        }
        return std::nullopt;
    }
    if (name == "thumbnail-zoom") {
        // The Pages list's thumbnail size as a percentage; the list then shows the current page.
        if (!view) return needs_view();
        std::string_view digits = trim(value);
        // Only one percent sign is dropped, and the rest must be plain digits: "75%" gives 75, but
        // "75 %" leaves a trailing space and is refused.
        if (digits.ends_with('%')) digits.remove_suffix(1);
        auto n = read_integer(digits);
        // The failed read is tested first, because the two range tests dereference the result. 50
        // and 150 themselves are accepted, which gives scales from 0.5 to 1.5.
        if (!n || *n < 50 || *n > 150) return std::string("thumbnail-zoom must be a percentage from 50 to 150");
        // Both pane states below are looked up through the toolkit context, so without one there
        // is nowhere to put the value.
        if (!ctx) return std::string("thumbnail-zoom needs the window");
        panels::right::pane_state(*ctx, view->doc).thumbnail_scale = static_cast<float>(*n) / 100.0f;
        panels::pages::pane_fields(*ctx, view->doc).pane_scrolled_to.reset();
        return std::nullopt;
    }
    if (name == "find") {
        if (!view) return needs_view();
        // A find that is already open is kept and only its query is replaced; the search is then
        // run again for the new text.
        if (!view->find) view->find.emplace();
        view->find->focus = true;
        view->find->query = std::string(value);
        view->rerun_find();
        return std::nullopt;
    }
    if (name == "mode") {
        // Any text that names no mode means all tools. Documents that finish opening later
        // keep it too.
        mode = state::Mode::parse(value).value_or(state::Mode::AllTools);
        option_mode = mode;
        // Naming another mode folds the expanded tools list; all tools leaves that flag as it is.
        if (mode != state::Mode::AllTools) all_tools_expanded = false;
        return std::nullopt;
    }
    if (name == "theme") {
        std::string t(trim(value));
        std::transform(t.begin(), t.end(), t.begin(),
                       [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (t != "light" && t != "dark" && t != "system") {
            return std::string("theme must be light, dark, or system");
        }
        // The check above leaves only three words, so the last branch can only be "system".
        set_theme_preference(t == "light" ? Theme::Light : t == "dark" ? Theme::Dark : Theme::System);
        return std::nullopt;
    }
    if (name == "language") {
        auto pref = i18n::normalize_pref(value);
        if (!pref) {
            std::string tags;
            // Each tag brings its own leading comma, because the message already starts the list
            // with "auto".
            for (const auto& row : i18n::LANGUAGES) tags += fmt::format(", {}", row.tag);
            return fmt::format("language must be one of auto{}", tags);
        }
        // The normalized form is stored, not the text as it was typed.
        language = std::string(*pref);
        return std::nullopt;
    }
    if (name == "ui-scale") {
        auto scale = platform::ui_scale::parse(value);
        if (!scale) return scale.error();
        ui_scale = *scale;
        return std::nullopt;
    }
    if (name == "animation_effects") {
        auto effects = platform::motion::parse_animation_effects(value);
        if (!effects) return std::string("animation_effects must be system, on, or off");
        animation_effects = *effects;
        return std::nullopt;
    }
    // The measuring tools go by their exact names; the stamp, form-field and fill-and-sign tools
    // are looked up next once they exist; until then any other value is tried as a comment tool.
    if (name == "tool" && tools::measure_ui::select_by_name(*this, value)) return std::nullopt;
    if (name == "tool") {
        // Comment tools are looked up by command id, so the bare value gets the prefix first:
        // "note" is tried as "comment.note".
        const std::string id = "comment." + std::string(value);
        if (const auto t = tools::comments::CommentTool::from_command(id)) {
            // The tool is also recorded in the comment preferences before it becomes the active
            // one.
            comment_prefs.remember(*t);
            tool = state::ActiveTool{state::ActiveTool::Kind::Comment, t->value};
            return std::nullopt;
        }
    }
    // Reached by known keys that have no branch above, such as "palette", and by "tool" when its
    // value matched nothing. A key given a branch above returns there, so its entry in the list no
    // longer decides the answer.
    if (std::find(kKeys.begin(), kKeys.end(), name) != kKeys.end()) {
        return fmt::format("the {} option isn't available yet", name);
    }
    return fmt::format("unknown option {}", name);
}

}  // namespace quorvant_ui::app
