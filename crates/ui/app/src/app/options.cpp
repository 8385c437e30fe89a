// Settings by key: the view options of the command line and the settings the UI control channel
// changes. Each key changes state only; nothing here writes a document. This file holds the
// dispatch, the shared value readers and the keys of the active view.

#include "option_keys.hpp"

#include "quorvant_engine/view_settings.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/page_selection_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quorvant_ui::app {
namespace option_keys {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

quorvant_core::Result<std::uint64_t, std::string> read_integer(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::unexpected(std::string("invalid digit found in string"));
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range) {
        return std::unexpected(std::string("number too large to fit in target type"));
    }
    return v;
}

namespace {

// A decimal 32-bit float with the whole text consumed: an optional sign, digits with an
// optional point and exponent, or "inf", "infinity" and "nan" in any case. A number beyond the
// float's range reads as infinite (or zero), as the float reader rounds it.
quorvant_core::Result<float, std::string> read_float(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse float from empty string"));
    const auto invalid = [] { return std::unexpected(std::string("invalid float literal")); };
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // from_chars takes no sign of its own but "-"; the body must start as a number does.
    if (body.empty() || body.front() == '+' || body.front() == '-') return invalid();
    float v = 0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (end != body.data() + body.size()) return invalid();
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: which of the two the digits say.
        double wide = 0;
        const auto [wend, wec] = std::from_chars(body.data(), body.data() + body.size(), wide);
        (void)wend;
        v = wec == std::errc() && std::fabs(wide) < 1.0 ? 0.0f : std::numeric_limits<float>::infinity();
    } else if (ec != std::errc()) {
        return invalid();
    }
    return negative ? -v : v;
}

}  // namespace

quorvant_core::Result<float, std::string> read_percentage(std::string_view text, float low, float high,
                                                          std::string_view range_error) {
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    const auto number = read_float(text);
    if (!number) return std::unexpected(number.error());
    const float factor = *number / 100.0f;
    if (!std::isfinite(factor) || factor < low || factor > high) {
        return std::unexpected(std::string(range_error));
    }
    return factor;
}

std::optional<bool> read_on_off(std::string_view text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::optional<bool> read_true_false(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

namespace {

// The view starts again from its current page after a change of how its pages are laid out.
void lay_out_again(canvas::DocView& v) {
    if (v.find) v.find->release_start();
    v.reset_wheel();
    v.scroll_to = canvas::ScrollTo{v.page, 0};
    v.zoom_anchor.reset();
    v.dest_anchor.reset();
    v.requested_offset.reset();
}

std::string must_be_on_off(std::string_view key) { return fmt::format("{} must be on or off", key); }

// "PAGE:INDEX", split at the first ":", blanks around each number ignored; 1-based, 0 counting
// as 1. The numbers are not compared with the document.
std::optional<canvas::SelectedComment> read_comment(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto page = read_integer(trim(value.substr(0, colon)));
    const auto index = read_integer(trim(value.substr(colon + 1)));
    if (!page || !index) return std::nullopt;
    return canvas::SelectedComment{*page == 0 ? 0 : *page - 1, *index == 0 ? 0 : *index - 1};
}

// The layer setting "NAME=on|off": NAME is everything before the last "=", exactly "off" hides
// the layer and any other state shows it.
Answer set_layer(QuorvantApp& app, canvas::DocView* view, std::string_view value) {
    const std::size_t eq = value.rfind('=');
    if (eq == std::string_view::npos) return std::string("expected NAME=on|off");
    const std::string_view name = value.substr(0, eq);
    const bool visible = value.substr(eq + 1) != "off";
    if (!view) return std::string("`layer` needs an open document");
    const auto* doc = app.tab_document(*app.active);
    const auto no_layer = [&] { return fmt::format("no layer named {}", name); };
    if (!doc) return no_layer();
    const auto& layers = doc->info.layers;
    const auto it = std::find_if(layers.begin(), layers.end(),
                                 [&](const auto& layer) { return layer.name == name; });
    if (it == layers.end()) return no_layer();
    const auto at = static_cast<std::size_t>(it - layers.begin());
    if (quorvant_engine::session::set_layer_visible(app.session, view->doc, at, visible)) {
        view->invalidate_content();
    }
    return std::nullopt;
}

// The keys that act on the active view and fail without one.
constexpr std::array<std::string_view, 15> kViewKeys = {
    "page", "zoom", "find", "cover", "layout", "fields", "rotate", "select", "notice", "comment",
    "organize", "page-gaps", "grid-zoom", "continuous", "thumbnail-zoom"};

}  // namespace

std::optional<Answer> view_key(QuorvantApp& app, std::string_view key, std::string_view value) {
    canvas::DocView* view = app.active && *app.active < app.docs.size() ? &app.docs[*app.active] : nullptr;
    if (key == "layer") return set_layer(app, view, value);
    if (std::find(kViewKeys.begin(), kViewKeys.end(), key) == kViewKeys.end()) return std::nullopt;
    if (!view) return fmt::format("`{}` needs an open document", key);
    canvas::DocView& v = *view;

    if (key == "page") {
        const auto n = read_integer(value);
        if (!n) return n.error();
        v.go_to_page(static_cast<canvas::PageIndex>(*n == 0 ? 0 : *n - 1));
        return Answer{};
    }
    if (key == "zoom") {
        const auto factor = canvas::DocView::parse_zoom_percent(value);
        if (!factor) return std::string("zoom must be a percentage above 0");
        v.set_zoom(*factor);
        return Answer{};
    }
    if (key == "find") {
        if (!v.find) v.find.emplace();
        v.find->focus = true;
        v.find->query = std::string(value);
        v.rerun_find();
        return Answer{};
    }
    if (key == "cover") {
        const auto on = read_on_off(value);
        if (!on) return must_be_on_off(key);
        if (*on && v.layout == canvas::PageLayout::Single) {
            return std::string("switch to two-page view first to show the cover page");
        }
        if (*on != v.cover) {
            v.cover = *on;
            lay_out_again(v);
        }
        return Answer{};
    }
    if (key == "layout") {
        const auto layout = canvas::parse_display_token(value);
        if (!layout) return std::string("layout must be single, continuous, two-up or two-page");
        v.set_display(layout->first, layout->second);
        return Answer{};
    }
    if (key == "fields") {
        v.highlight_fields = value != "off";
        return Answer{};
    }
    if (key == "rotate") {
        const auto n = read_integer(value);
        if (!n || *n > 65535 || *n % 90 != 0) return std::string("rotate: 0, 90, 180 or 270");
        const auto degrees = static_cast<std::uint16_t>(*n % 360);
        if (degrees != v.rotation) {
            v.rotation = degrees;
            lay_out_again(v);
        }
        return Answer{};
    }
    if (key == "select") {
        const auto pages = panels::page_selection_ui::parse(value, v.page_count);
        if (!pages) return pages.error().message();
        v.select_pages(*pages);
        return Answer{};
    }
    if (key == "notice") {
        v.hide_notices = value == "off";
        return Answer{};
    }
    if (key == "comment") {
        const auto selected = read_comment(value);
        if (!selected) return std::string("comment: PAGE:INDEX");
        v.selected_comment = *selected;
        v.reply_request = true;  // the Comments pane brings it into sight
        return Answer{};
    }
    if (key == "organize") {
        if (value == "off") {
            v.organize = false;
        } else if (!v.organize) {
            v.open_organize();
        }
        return Answer{};
    }
    if (key == "page-gaps") {
        const auto on = read_on_off(value);
        if (!on) return must_be_on_off(key);
        if (const auto& set = app.services().commands.set_active_page_gaps) {
            set(app, *on);
        } else {
            v.set_page_gaps(*on);
        }
        return Answer{};
    }
    if (key == "grid-zoom") {
        const auto factor = read_percentage(value, 0.5f, 3.0f, "grid-zoom must be between 50 and 300");
        if (!factor) return factor.error();
        v.organize_zoom = *factor;
        app.organize_zoom = *factor;
        return Answer{};
    }
    if (key == "continuous") {
        const auto on = read_on_off(value);
        if (!on) return must_be_on_off(key);
        if (*on != v.continuous) {
            v.continuous = *on;
            v.whole_document = false;
            lay_out_again(v);
        }
        return Answer{};
    }
    // thumbnail-zoom: the Pages pane follows the view's factor and lays its thumbnails out again
    // when it changed, also when the pane is not showing yet.
    const auto factor = read_percentage(value, 0.5f, 1.5f, "thumbnail-zoom must be between 50 and 150");
    if (!factor) return factor.error();
    v.thumbnail_zoom = *factor;
    return Answer{};
}

}  // namespace option_keys

std::optional<std::string> QuorvantApp::set_option(std::string_view name, std::string_view value) {
    if (auto answer = option_keys::view_key(*this, name, value)) return *answer;
    if (auto answer = option_keys::window_key(*this, name, value)) return *answer;
    if (auto answer = option_keys::preference_key(*this, name, value)) return *answer;
    return fmt::format("unknown option {}", name);
}

}  // namespace quorvant_ui::app
