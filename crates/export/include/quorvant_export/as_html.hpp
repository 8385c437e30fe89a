#pragma once
// One self-contained HTML page of the office page model, and the escaping every office writer
// uses for its XML and HTML text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_export/layout.hpp"

namespace quorvant_export::as_html {

// The most picture file bytes one document embeds: an image shown on every page of a long
// document would otherwise be written again for every page.
inline constexpr std::uint64_t kPictureBudget = 536'870'912;

// Text escaped for XML and HTML character data and attribute values: controls other than TAB,
// LF and CR, DEL, U+FFFE and U+FFFF are dropped; & < > and the quotation mark become entities.
std::string esc(std::string_view text);

// The pages as one HTML document. Pictures are embedded as data URIs while the file bytes
// embedded so far plus their own stay within `picture_budget`; one past it is left out.
std::vector<std::uint8_t> html(std::span<const layout::Page> pages, std::string_view title,
                               std::uint64_t picture_budget = kPictureBudget);

}  // namespace quorvant_export::as_html
