// The preferences and session state as the compact JSON text stored under "quorvant". The
// object type sorts its keys by their bytes, so the text's keys are in byte order at every
// level; every key is written on every save, null where it has nothing to say.

#include "quorvant_ui/app/last_view_json.hpp"
#include "quorvant_ui/app/prefs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/tools/fill_sign/saved_json.hpp"
#include "quorvant_sign/types.hpp"

#include <algorithm>

namespace quorvant_ui::app {
namespace {

namespace st = quorvant_ui::persist::settings;
using Json = nlohmann::json;

constexpr std::array<std::string_view, 3> kThemes{"System", "Light", "Dark"};
constexpr std::array<std::string_view, 4> kUnits{"inches", "millimetres", "centimetres", "points"};

const Json* kept(const QuorvantApp& app, std::string_view key) {
    if (!app.prefs_kept) return nullptr;
    const Json& values = app.prefs_kept->values;
    auto it = values.find(key);
    return it == values.end() ? nullptr : &*it;
}

// The value of an owned key: its owner's when it is there, else what was read, else `empty`.
Json owned(const QuorvantApp& app, std::string_view key,
           const std::function<Json(const QuorvantApp&)>& write, Json empty) {
    if (write) return write(app);
    if (const Json* v = kept(app, key)) return *v;
    return empty;
}

Json last_views_json(const QuorvantApp& app) {
    std::vector<persist::last_view::LastView> views;
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        if (auto v = app.file_seams.view_to_remember(app, i)) views.push_back(std::move(*v));
    }
    for (const auto& v : app.last_views) {
        if (views.size() >= st::kMaxLastViews) break;
        if (std::none_of(views.begin(), views.end(),
                         [&](const auto& w) { return w.path == v.path; })) {
            views.push_back(v);
        }
    }
    if (views.size() > st::kMaxLastViews) views.resize(st::kMaxLastViews);
    Json out = Json::array();
    for (const auto& v : views) out.push_back(st::to_json(v));
    return out;
}

Json last_session_json(const QuorvantApp& app) {
    if (!app.reopen_last_session) return nullptr;
    const SessionRecord record =
        app.quitting && app.closing_session ? *app.closing_session
                                            : app.services().open_session(app);
    st::LastSession s;
    for (std::size_t i = 0; i < record.files.size() && i < st::kMaxSessionFiles; ++i) {
        s.files.push_back({record.files[i], i < record.pages.size() ? record.pages[i] : 0});
    }
    if (record.active && *record.active < record.files.size()) {
        s.active = record.files[*record.active];
    }
    return st::to_json(s);
}

// `key` is "trusted" (every trusted certificate) or "trusted_signers_only" (those of them that
// vouch for their own signatures only).
Json trusted_json(const QuorvantApp& app, std::string_view key) {
    const auto& trust = app.session.trust;
    if (app.prefs_kept && app.prefs_kept->trusted_for.get() == static_cast<const void*>(trust.get()) &&
        kept(app, "trusted")) {
        const Json* v = kept(app, key);
        return v ? *v : Json::array();
    }
    Json out = Json::array();
    if (trust) {
        for (const auto& der : key == "trusted" ? trust->certificates : trust->end_entities)
            out.push_back(st::to_pem(der));
    }
    return out;
}

}  // namespace

std::string QuorvantApp::persist() const {
    // Before anything was restored the program's own owners write what the application holds.
    const prefs::Seams own = prefs_seams ? prefs::Seams{} : prefs::Seams::defaults();
    const prefs::Seams& seams = prefs_seams ? *prefs_seams : own;
    Json j = Json::object();
    // 1.
    j["trusted"] = trusted_json(*this, "trusted");
    // Written only when some certificate is trusted as a signer only, so that settings without
    // one read as before.
    if (Json signers = trusted_json(*this, "trusted_signers_only"); !signers.empty())
        j["trusted_signers_only"] = std::move(signers);
    // 2.
    j["side_panels"] = seams.write_side_panels ? seams.write_side_panels(*this)
                                               : side_panels.to_json(left_panel_open);
    // 3.
    j["docking_right"] = right_choice ? Json(right_choice->json_name()) : Json(nullptr);
    // 4.
    Json files = Json::array();
    for (const auto& r : recent) files.push_back(st::to_json(r));
    j["recent"] = std::move(files);
    // 5.
    j["reopen_last_session"] = reopen_last_session;
    j["restore_last_view"] = restore_last_view;
    // 6.
    j["last_views"] = last_views_json(*this);
    // 7.
    j["last_session"] = last_session_json(*this);
    // 8.
    j["reload_changed_files"] = reload_changed_files;
    j["system_title_bar"] = system_title_bar;
    j["pinned_folders"] = pinned_folders;
    j["theme"] = kThemes[std::to_underlying(theme)];
    j["scroll_speed"] = canvas::scroll_speed::stored_name(scroll_speed);
    j["animation_effects"] = platform::motion::animation_effects_name(animation_effects);
    j["default_mode"] = default_mode.json_name();
    j["always_default_view"] = always_default_view;
    j["highlight_fields"] = view_defaults.highlight_fields;
    j["units"] = kUnits[std::to_underlying(units)];
    j["language"] = language;
    j["flatten_fill_sign"] = flatten_fill_sign;
    j["comments_panel_closed"] = comments_panel_closed;
    j["right_panel_closed"] = right_panel_closed;
    j["default_page_gaps"] = view_defaults.page_gaps;
    j["show_secured_notice"] = show_secured_notice;
    // 9.
    const bool two = view_defaults.layout == canvas::PageLayout::TwoUp;
    j["default_layout"] = two ? (view_defaults.continuous ? "two-up" : "two-page")
                              : (view_defaults.continuous ? "continuous" : "single");
    j["default_zoom"] = view_defaults.zoom_name();
    // 10.
    j["reading_colors"] = st::to_json(quorvant_render::reading::ReadingColors{reading_colors});
    // 11.
    j["ui_scale"] = ui_scale ? st::number_or_null(static_cast<double>(*ui_scale)) : Json(nullptr);
    j["fill_text_size"] = st::number_or_null(fill_text_size);
    j["combine_zoom"] = st::number_or_null(static_cast<double>(combine_zoom));
    j["organize_zoom"] = st::number_or_null(static_cast<double>(organize_zoom));
    // 12.
    j["date_format"] = session.date_format.value_or("m/d/yyyy");
    j["date_language"] = session.date_language ? Json(*session.date_language) : Json(nullptr);
    // 13.
    // "author", "comment_styles", "comment_tool_pinned" and "hide_empty_highlight_hover".
    tools::comments::to_json(j, comment_prefs);
    // 14. Exactly one of the three signature keys holds the saved signature.
    const auto* drawn = saved_signature ? saved_signature->drawn() : nullptr;
    const auto* typed = saved_signature ? saved_signature->typed() : nullptr;
    const bool image = saved_signature && saved_signature->image();
    j["signature"] = drawn ? st::strokes_json(drawn->strokes) : Json(nullptr);
    j["signature_text"] = typed ? Json(typed->text) : Json(nullptr);
    j["signature_image"] = image ? st::to_json(*saved_signature) : Json(nullptr);
    j["initials"] = saved_initials ? st::to_json(*saved_initials) : Json(nullptr);
    j["sign_graphic"] = st::to_json(sign_graphic);
    // 15.
    j["digital_ids"] = st::digital_ids_json(digital_ids);
    // 16.
    // Written below, straight into the text: the stamps' bytes are most of it.
    j["custom_stamps"] = nullptr;
    Json actions = Json::array();
    for (const auto& a : saved_actions) {
        if (!a.builtin) actions.push_back(st::to_json(a));
    }
    j["actions"] = std::move(actions);
    j["javascript"] = !session.javascript_off;
    // 17.
    Json order = Json::array();
    for (auto k : combine_columns.order) order.push_back(st::kSortKeyNames[std::to_underlying(k)]);
    Json widths = nullptr;
    if (combine_columns.widths) {
        widths = Json::array();
        for (float w : *combine_columns.widths) widths.push_back(st::number_or_null(static_cast<double>(w)));
    }
    j["combine_columns"] = Json{{"order", std::move(order)}, {"widths", std::move(widths)}};
    j["combine_view"] = combine_view == st::CombineView::List ? "list" : "grid";
    // 18.
    j["redact_prefs"] = owned(*this, "redact_prefs", seams.redact_prefs.write, Json::object());
    // 19.
    j["print_paper"] = print_draft.paper < st::kPaperNames.size()
                           ? Json(st::kPaperNames[print_draft.paper])
                           : Json(nullptr);
    // 20. Text that is not UTF-8 (a path's bytes) is written with replacement characters
    // rather than failing the whole save. The object is written member by member in its own
    // (byte) order, so that the stamps' base64 goes into the text once, without a copy in a
    // JSON value and without the writer's character-by-character escaping, which base64
    // never needs.
    const auto dump = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
    std::size_t stamp_bytes = 0;
    for (const auto& stamp : custom_stamps) stamp_bytes += stamp.data.size() / 3 * 4 + 256;
    std::string out;
    out.reserve(stamp_bytes + 64 * 1024);
    out += '{';
    bool first = true;
    for (const auto& [key, value] : j.items()) {
        if (!first) out += ',';
        first = false;
        out += dump(Json(key));
        out += ':';
        if (key != "custom_stamps") {
            out += dump(value);
            continue;
        }
        out += '[';
        for (std::size_t i = 0; i < custom_stamps.size(); ++i) {
            const auto& stamp = custom_stamps[i];
            if (i) out += ',';
            // The record's members in byte order: category, data, file, name, page.
            out += "{\"category\":" + dump(Json(stamp.category)) + ",\"data\":\"";
            st::base64_append(out, stamp.data);
            out += "\",\"file\":" + dump(Json(stamp.file)) + ",\"name\":" + dump(Json(stamp.name)) +
                   ",\"page\":" + std::to_string(stamp.page) + "}";
        }
        out += ']';
    }
    out += '}';
    return out;
}

}  // namespace quorvant_ui::app
