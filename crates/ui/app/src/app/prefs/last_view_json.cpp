/*
 * Converts one remembered document view between its stored JSON object and its struct. Reading
 * requires a non-empty path plus zoom and display names the canvas can parse, and returns nothing
 * otherwise. Page and cover are optional, so a bad one does not cost the entry.
 */
#include "quorvant_ui/app/last_view_json.hpp"

#include "quorvant_ui/canvas/doc_view.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace quorvant_ui::persist::settings {
namespace {

const Json* view_member(const Json& j, std::string_view key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::optional<std::string> view_text(const Json& j, std::string_view key) {
    const Json* v = view_member(j, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

std::optional<app::persist::last_view::LastView> read_last_view(const Json& j) {
    auto path = view_text(j, "path");
    auto zoom = view_text(j, "zoom");
    auto display = view_text(j, "display");
    if (!path || path->empty() || !zoom || !display) return std::nullopt;
    // The parsed results are thrown away: parsing only proves that the names are usable, and the
    // struct keeps the text itself, which to_json later writes back unchanged.
    if (!canvas::ViewDefaults{}.with_zoom(*zoom) || !canvas::parse_display_token(*display)) {
        return std::nullopt;
    }
    app::persist::last_view::LastView v;
    v.path = std::move(*path);
    v.zoom = std::move(*zoom);
    v.display = std::move(*display);
    if (const Json* p = view_member(j, "page")) v.page = page_or_zero(*p);
    if (const Json* c = view_member(j, "cover"); c && c->is_boolean()) v.cover = c->get<bool>();
    return v;
}

Json to_json(const app::persist::last_view::LastView& v) {
    return Json{{"cover", v.cover}, {"display", v.display}, {"page", v.page}, {"path", v.path},
                {"zoom", v.zoom}};
}

}  // namespace quorvant_ui::persist::settings
