#pragma once
// Cutting a face down to the glyphs a text needs.

#include "quorvant_fonts/embedding.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant_fonts::embedding::detail {

// Face `index` of the file (a single face or a collection) as a single-face program holding
// the glyphs and what they are built from, its character map keeping `characters`; glyph numbers
// are kept, so a glyph of the file is the same glyph of the subset. The subset keeps the face's
// embedding permission.
Result<std::vector<std::uint8_t>> subset_program(std::span<const std::uint8_t> file, unsigned index,
                                                 std::span<const std::uint32_t> glyphs,
                                                 std::span<const char32_t> characters);

} // namespace quorvant_fonts::embedding::detail
