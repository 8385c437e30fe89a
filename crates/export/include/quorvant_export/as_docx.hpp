#pragma once
// The pages as a WordprocessingML document (Office Open XML, transitional): every page starts a
// section of its own size, written either as flowing paragraphs, tables and inline pictures, or,
// when it holds rotated text or pictures and large type lying over text, as positioned text
// boxes and floating pictures behind the text. A flowing page whose text stands in two columns
// keeps them, in a second section on the same page after the part across its top, if any.

#include "quorvant_export/as_html.hpp"
#include "quorvant_export/layout.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_export::as_docx {

// The most pictures one document embeds; one past it is left out.
inline constexpr std::size_t kMaxPictures = 1000;

// The DOCX file. Pictures are embedded while there are fewer than kMaxPictures and the picture
// bytes embedded so far plus their own stay within `picture_budget`; the rest are left out.
std::vector<std::uint8_t> docx(std::span<const layout::Page> pages, std::string_view title,
                               std::uint64_t picture_budget = as_html::kPictureBudget);
// One `w:r` of the text with its size (points), weight, slant, colour, font family (none
// when empty) and the points added to each character's advance (`layout::Block::tracking`).
std::string run_xml(std::string_view text, double size, bool bold, bool italic,
                    const layout::Rgb& color, std::string_view font = {}, double tracking = 0.0);
// The `w:sectPr` of a page of this size in points.
std::string section(double width, double height);
// RRGGBB of the colour, or "" for black.
std::string hex(const layout::Rgb& color);

} // namespace quorvant_export::as_docx
