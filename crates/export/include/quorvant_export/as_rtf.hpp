#pragma once
// The pages as a Rich Text Format document: paragraphs with each run's size, weight, slant and
// colour, simple tables and page breaks; text only, in 7-bit ASCII.

#include "quorvant_export/layout.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_export::as_rtf {

std::vector<std::uint8_t> rtf(std::span<const layout::Page> pages);
// The text escaped for RTF: \ { } with a backslash, characters outside ASCII as \uN? with
// signed UTF-16 units; controls other than TAB, LF and CR, DEL, U+FFFE and U+FFFF dropped.
std::string rtf_text(std::string_view text);

} // namespace quorvant_export::as_rtf
