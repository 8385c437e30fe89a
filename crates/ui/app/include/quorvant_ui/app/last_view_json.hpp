#pragma once
// The settings' JSON form of a remembered view, beside the record it reads; the zoom and the
// display are checked as the document view reads them.

#include "quorvant_ui/app/opening.hpp"
#include "quorvant_ui/persist/settings_json.hpp"

#include <optional>

namespace quorvant_ui::persist::settings {

// A remembered view: a non-empty "path", a zoom text and a display token that the view
// defaults accept; "page" 0 and "cover" false when missing or of another type.
std::optional<app::persist::last_view::LastView> read_last_view(const Json& j);
Json to_json(const app::persist::last_view::LastView& v);

}  // namespace quorvant_ui::persist::settings
