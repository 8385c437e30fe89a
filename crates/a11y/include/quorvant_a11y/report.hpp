#pragma once
// The accessibility report: one checker report as a self-contained HTML page.

#include "quorvant_a11y/check.hpp"

#include <string>
#include <string_view>

namespace quorvant_a11y::report {

// The page for `report`. Program texts go through `tr` and are escaped; `name`, `date` (the
// text after "Report created") and `lang` (the page's language code) are escaped as given.
std::string report_html(const Report& report, std::string_view name, std::string_view date,
                        std::string_view lang, const Translate& tr);

// `text` with &, <, > and " written as entities, in that order; apostrophes unchanged.
std::string esc(std::string_view text);

} // namespace quorvant_a11y::report
