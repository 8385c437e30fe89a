#pragma once
// The pages as a PresentationML presentation (Office Open XML, transitional), one slide per
// page, all of the first page's size: the page's largest free text as the title, then its text
// boxes, tables and pictures stacked top to bottom in reading order across the content width.

#include "quorvant_export/as_html.hpp"
#include "quorvant_export/layout.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvant_export::pptx {

// One element of a slide body: a paragraph's runs, a table, or a picture of the page.
using SlideBodyItem = std::variant<std::vector<layout::Run>, layout::Table, layout::ImageRef>;

// The PPTX file. A picture is embedded while the picture bytes embedded so far plus its own
// stay within `picture_budget`; one past it is left out.
std::vector<std::uint8_t> pptx(std::span<const layout::Page> pages, std::string_view title,
                               std::uint64_t picture_budget = as_html::kPictureBudget);
// One `a:r` of the text with its size (points), weight, slant and colour.
std::string run_drawingml(std::string_view text, double size, bool bold, bool italic,
                          const layout::Rgb& color);

} // namespace quorvant_export::pptx
