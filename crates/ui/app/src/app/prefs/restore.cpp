// Restoring the preferences and session state from the stored text. The text is never
// trusted: each key is read on its own and a bad key costs only that key. Nothing is reported
// or logged — the values are the user's.

#include "quorvant_ui/app/last_view_json.hpp"
#include "quorvant_ui/app/prefs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/home/folders_ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/side_panels_layout.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/services/workbench.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

namespace quorvant_ui::app {
namespace {

namespace st = quorvant_ui::persist::settings;
namespace combine_files = quorvant_ui::workflows::combine_ui::files;
using Json = nlohmann::json;

// Deeper values are refused as unreadable: copying, writing and freeing a JSON value recurse
// over its depth, and a hand-edited store must not be able to overflow the stack.
constexpr std::size_t kMaxDepth = 256;

// Missing keys and non-object parents both give a reference to one shared null, so callers can
// test the type straight away. A stored null looks the same as an absent key here; use present()
// where the two differ. Any other result points into `top` and lives only as long as it does.
const Json& value_of(const Json& top, std::string_view key) {
    static const Json kNull;
    if (!top.is_object()) return kNull;
    auto it = top.find(key);
    return it == top.end() ? kNull : *it;
}

bool present(const Json& top, std::string_view key) {
    return top.is_object() && top.contains(key);
}

// `out` is left alone unless the stored value is a real boolean, so the current setting acts as
// the default. The number 1 or the string "true" changes nothing.
void read_bool(const Json& top, std::string_view key, bool& out) {
    if (const Json& v = value_of(top, key); v.is_boolean()) out = v.get<bool>();
}

// The pointer refers to the string inside `top`, so it must not outlive the parsed value. Null
// covers both a missing key and a value of another type.
const std::string* string_of(const Json& top, std::string_view key) {
    const Json& v = value_of(top, key);
    return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

// A number's single-precision value, when it is finite.
std::optional<float> single(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    const auto f = static_cast<float>(v.get<double>());
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// The position of the matching name becomes the value, so a table must list its names in the order
// of T's values. "Dark" is at index 2 and gives static_cast<Theme>(2). The match is exact,
// including case.
template <typename T, std::size_t N>
std::optional<T> by_name(const std::array<std::string_view, N>& names, const std::string* text) {
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == *text) return static_cast<T>(i);
    }
    return std::nullopt;
}

// These two tables must keep the same names in the same order as kThemes and kUnits in
// persist.cpp, which the save indexes by enum value. Reordering one side alone would change what a
// stored name means.
constexpr std::array<std::string_view, 3> kThemeNames{"System", "Light", "Dark"};
constexpr std::array<std::string_view, 4> kUnitNames{"inches", "millimetres", "centimetres", "points"};

// A key as a plain persisted name, or as that name carrying null ({"size": null}).
std::optional<st::SortKey> sort_key_of(const Json& v) {
    if (v.is_string()) return combine_files::sort_key_named(v.get_ref<const std::string&>());
    if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        return combine_files::sort_key_named(v.begin().key());
    }
    return std::nullopt;
}

// The order and the widths are judged separately, so unusable widths do not cost a good order.
// Whichever part is refused keeps the value of a default CombineColumns.
st::CombineColumns read_combine_columns(const Json& v) {
    st::CombineColumns out;
    const Json& order = value_of(v, "order");
    if (order.is_array() && order.size() == 5) {
        std::array<st::SortKey, 5> keys{};
        unsigned seen = 0;
        bool ok = true;
        for (std::size_t i = 0; i < 5 && ok; ++i) {
            auto k = sort_key_of(order[i]);
            if (!k) {
                ok = false;
                break;
            }
            keys[i] = *k;
            seen |= 1u << std::to_underlying(*k);
        }
        // Each key sets the bit of its own enum value, and five different keys numbered 0 to 4
        // fill 0x1f. An order that repeats a key, such as 0, 0, 1, 2, 3, reaches only 0x0f and is
        // refused, so no column can be lost or shown twice.
        if (ok && seen == 0x1f) out.order = keys;
    }
    const Json& widths = value_of(v, "widths");
    if (widths.is_array() && widths.size() == 5 &&
        std::all_of(widths.begin(), widths.end(), [](const Json& w) { return w.is_number(); })) {
        std::array<float, 5> w{};
        bool usable = true;
        for (std::size_t i = 0; i < 5 && usable; ++i) {
            // A width that is not finite as a float (1e39 overflows one) makes the saved widths
            // none, so it never reaches the layout.
            const double d = widths[i].get<double>();
            // The range is tested while the value is still a double, because converting one
            // outside float's range is undefined.
            usable = std::isfinite(d) && std::abs(d) <= static_cast<double>(std::numeric_limits<float>::max());
            if (usable) w[i] = static_cast<float>(d);
        }
        if (usable) out.widths = w;
    }
    return out;
}

// Whether the file system can still answer for a path.
bool reachable(const std::string& path) {
    // The error_code overload reports failures without throwing, and a path that cannot be checked
    // counts as unreachable.
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

// Keeps a key's value for a missing owner; the save writes it back as it came.
void keep(QuorvantApp& app, std::string_view key, const Json& top) {
    if (!app.prefs_kept) app.prefs_kept = std::make_shared<prefs::Kept>();
    if (present(top, key)) {
        app.prefs_kept->values[std::string(key)] = value_of(top, key);
    } else {
        // A value kept from an earlier restore has to go when the new text lacks the key, or the
        // next save would write the old one.
        app.prefs_kept->values.erase(std::string(key));
    }
}

}  // namespace

namespace prefs {

// Parses the text and also notes whether an entry of "digital_ids" repeats a key, which the
// finished value can no longer show because an object holds each key once. The callback keeps one
// Level per open container, so the stack's size is the current depth. Malformed or too deeply
// nested text gives nullopt.
std::optional<Parsed> parse(std::string_view text) {
    struct Level {
        bool object = false;
        std::set<std::string, std::less<>> keys;
    };
    std::vector<Level> stack;
    std::string top_key;
    bool duplicate = false, too_deep = false;
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                stack.push_back({event == Json::parse_event_t::object_start, {}});
                // The container has already been pushed, so 256 nested levels pass and the 257th
                // is refused.
                if (stack.size() > kMaxDepth) too_deep = true;
                break;
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!stack.empty()) stack.pop_back();
                break;
            case Json::parse_event_t::key: {
                if (stack.empty() || !parsed.is_string()) break;
                const auto& key = parsed.get_ref<const std::string&>();
                if (stack.size() == 1) top_key = key;
                const bool again = !stack.back().keys.insert(key).second;
                // When a key of an entry is read, the stack holds the top object, the
                // "digital_ids" array and the entry itself. So {"digital_ids":[{"a":1,"a":2}]}
                // sets the flag, while a repeat deeper inside an entry or under another top-level
                // key does not.
                if (again && stack.size() == 3 && top_key == "digital_ids" && !stack[1].object) {
                    duplicate = true;
                }
                break;
            }
            case Json::parse_event_t::value: break;
        }
        // Returning false discards values but does not stop the parser, so the flag is checked
        // again once the parse has ended.
        return !too_deep;
    };
    // The last argument turns exceptions off: a syntax error comes back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), callback, false);
    if (too_deep || value.is_discarded()) return std::nullopt;
    return Parsed{std::move(value), duplicate};
}

}  // namespace prefs

// Unreadable text returns before anything is touched. After that most settings keep their current
// value when their key is missing or bad, but combine_columns, last_session and ui_scale are
// replaced in any case.
void QuorvantApp::restore(std::string_view stored) {
    // 0.
    auto parsed = prefs::parse(stored);
    if (!parsed) return;
    const Json& top = parsed->value;
    // These are set only after a successful parse, and persist() uses prefs_seams from then on
    // instead of building defaults. Owners that are already installed are kept.
    if (!prefs_seams) prefs_seams = std::make_shared<prefs::Seams>(prefs::Seams::defaults());
    if (!prefs_kept) prefs_kept = std::make_shared<prefs::Kept>();
    const prefs::Seams& seams = *prefs_seams;
    // 1.
    bool inspector_closed = false;
    if (seams.read_side_panels && seams.write_side_panels) {
        inspector_closed = seams.read_side_panels(*this, top);
    } else {
        namespace sp = panels::side_panels;
        inspector_closed = sp::apply_restored(side_panels, workbench().tool_pane, sp::restore(top));
    }
    // 2.
    if (present(top, "docking_right")) {
        // The save writes null when there is no choice, so presence is tested rather than the
        // type: a stored null clears the choice, while a missing key leaves it.
        const std::string* name = string_of(top, "docking_right");
        right_choice = name ? state::RightPanel::parse(*name) : std::nullopt;
        // This relies on the side panels having been read first, since that step reports whether
        // the inspector was closed. A closed inspector overrides the stored name.
        if (inspector_closed) right_choice.reset();
    }
    // 3.
    combine_columns = read_combine_columns(value_of(top, "combine_columns"));
    // 4.
    if (const std::string* v = string_of(top, "combine_view")) {
        if (*v == "grid") combine_view = st::CombineView::Grid;
        if (*v == "list") combine_view = st::CombineView::List;
    }
    // 5.
    if (auto z = single(value_of(top, "combine_zoom"))) combine_zoom = std::clamp(*z, 0.6f, 5.0f);
    // Zooms outside the range are pulled to its nearest end, so a stored 9 becomes 3.
    if (auto z = single(value_of(top, "organize_zoom"))) organize_zoom = std::clamp(*z, 0.5f, 3.0f);
    // 6.
    if (const Json& v = value_of(top, "recent"); v.is_array()) {
        std::vector<state::RecentFile> files;
        bool ok = true;
        for (const auto& e : v) {
            auto r = st::read_recent_file(e);
            // One unreadable record refuses the whole list and leaves `recent` as it was. Files
            // that cannot be reached are removed individually, and only after every record has
            // been read.
            if (!r) {
                ok = false;
                break;
            }
            files.push_back(std::move(*r));
        }
        if (ok) {
            std::erase_if(files, [](const state::RecentFile& f) { return !reachable(f.path); });
            recent = std::move(files);
        }
    }
    // 7.
    read_bool(top, "reopen_last_session", reopen_last_session);
    read_bool(top, "restore_last_view", restore_last_view);
    // 8.
    if (const Json& v = value_of(top, "last_views"); v.is_array()) {
        std::vector<persist::last_view::LastView> views;
        // The limit counts the entries looked at, so a refused one still uses up a place.
        for (std::size_t i = 0; i < v.size() && i < st::kMaxLastViews; ++i) {
            if (auto lv = st::read_last_view(v[i])) views.push_back(std::move(*lv));
        }
        last_views = std::move(views);
    }
    // 9.
    last_session = st::read_last_session(value_of(top, "last_session"));
    // 10.
    read_bool(top, "system_title_bar", system_title_bar);
    read_bool(top, "reload_changed_files", reload_changed_files);
    read_bool(top, "show_secured_notice", show_secured_notice);
    // 11. The home screen lists the new folders afresh on its next frame.
    if (const Json& v = value_of(top, "pinned_folders"); v.is_array()) {
        std::vector<std::string> folders;
        for (const auto& e : v) {
            // Here the limit counts accepted folders, so skipped entries take no place. Duplicates
            // are compared after cleaning, and the first of them keeps its position.
            if (folders.size() >= st::kMaxPinnedFolders) break;
            if (!e.is_string()) continue;
            auto p = home::folders_ui::clean(e.get_ref<const std::string&>());
            if (!p || std::find(folders.begin(), folders.end(), *p) != folders.end()) continue;
            folders.push_back(std::move(*p));
        }
        pinned_folders = std::move(folders);
        folder_listings.clear();
        expanded_folders.clear();
        force_pinned_refresh = true;
    }
    // 12.
    if (auto t = by_name<Theme>(kThemeNames, string_of(top, "theme"))) set_theme_preference(*t);
    // 13.
    if (const std::string* v = string_of(top, "scroll_speed")) {
        if (auto s = canvas::scroll_speed::parse(*v)) scroll_speed = *s;
    }
    if (const std::string* v = string_of(top, "animation_effects")) {
        if (auto a = platform::motion::parse_animation_effects(*v)) animation_effects = *a;
    }
    if (const std::string* v = string_of(top, "default_mode")) {
        if (auto m = state::Mode::parse(*v)) default_mode = *m;
    }
    if (auto u = by_name<quorvant_ui::persist::units::Unit>(kUnitNames, string_of(top, "units"))) units = *u;
    // 14.
    if (const std::string* v = string_of(top, "default_layout")) {
        // The first flag means two pages side by side and the second continuous scrolling. The
        // save builds its names from the same pair, writing "two-page" for TwoUp without
        // continuous.
        if (auto flags = canvas::parse_display_token(*v)) {
            view_defaults.layout = flags->first ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single;
            view_defaults.continuous = flags->second;
        }
    }
    // 15.
    read_bool(top, "default_page_gaps", view_defaults.page_gaps);
    read_bool(top, "always_default_view", always_default_view);
    // 16.
    if (present(top, "print_paper")) {
        // The paper is stored by name but held as an index into kPaperNames. The save writes null
        // for an index beyond the table, and null leaves the current paper here.
        if (auto p = by_name<std::size_t>(st::kPaperNames, string_of(top, "print_paper"))) {
            print_draft.paper = *p;
        }
    }
    // 17.
    read_bool(top, "highlight_fields", view_defaults.highlight_fields);
    read_bool(top, "comments_panel_closed", comments_panel_closed);
    read_bool(top, "right_panel_closed", right_panel_closed);
    // 18.
    if (const std::string* v = string_of(top, "default_zoom")) {
        if (auto z = view_defaults.with_zoom(*v)) {
            // Only the zoom and fit are copied from the result, so the layout and gaps set above
            // stay as they are.
            view_defaults.zoom = z->zoom;
            view_defaults.fit = z->fit;
        }
    }
    // 19.
    if (const std::string* v = string_of(top, "language")) {
        if (auto l = i18n::normalize_pref(*v)) language = std::string(*l);
    }
    // 20.
    read_bool(top, "flatten_fill_sign", flatten_fill_sign);
    if (const Json& v = value_of(top, "fill_text_size"); v.is_number()) {
        // Both ends are allowed, and a size outside them is ignored rather than clamped: 3.9 keeps
        // the current size.
        if (const double s = v.get<double>(); s >= 4.0 && s <= 300.0) fill_text_size = s;
    }
    // 21.
    if (seams.redact_prefs) {
        // An owner is called even when the key is missing, and is then given null. Without an
        // owner the raw value is kept, for the save to write back.
        seams.redact_prefs.read(*this, value_of(top, "redact_prefs"));
    } else {
        keep(*this, "redact_prefs", top);
    }
    // 22.
    if (auto rc = st::read_reading_colors(value_of(top, "reading_colors"))) reading_colors = rc->params;
    // 23.
    ui_scale.reset();
    // The scale has just been cleared, so a missing, null or out-of-range value leaves none: 3.5
    // does not become 3.
    if (const Json& v = value_of(top, "ui_scale"); v.is_number()) {
        if (const auto s = static_cast<float>(v.get<double>()); s >= 0.5f && s <= 3.0f) ui_scale = s;
    }
    // 24. A refused pattern or language leaves the engine's setting.
    if (const std::string* v = string_of(top, "date_format")) (void)session.set_date_format(*v);
    if (const std::string* v = string_of(top, "date_language")) {
        (void)session.set_date_language(std::optional<std::string>(*v));
    }
    // 25.
    // 25–27. The author is trimmed and cut to 200 characters (a blank one keeps the name
    // there is); each stored style changes its own tool only.
    tools::comments::from_json(top, comment_prefs);
    // 28.
    prefs::restore_signature_keys(*this, top, parsed->duplicate_in_digital_ids);
}

}  // namespace quorvant_ui::app
