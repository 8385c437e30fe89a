#pragma once
// What the page rasteriser needs to know about annotations to draw them itself.

#include <array>
#include <optional>
#include <string_view>

namespace quorvant_render::raster::annotations {

// The 28 subtypes of ISO 32000-2, byte for byte.
bool is_standard_annotation_type(std::string_view subtype);

// NoRotate never turns links and widgets; an absent subtype counts as turnable.
bool no_rotate_applies(std::optional<std::string_view> subtype);

// The turn counter to the page rotation about the upper-left corner of /Rect (ISO 32000-2
// §12.5.3, NoRotate), as [a b c d e f] mapping (x, y) to (a·x + c·y + e, b·x + d·y + f).
std::array<float, 6> no_rotate_turn(int page_rotation, const std::array<float, 4>& rect);

// Annotation flags read from /F.
inline constexpr int kFlagInvisible = 1;
inline constexpr int kFlagHidden = 2;
inline constexpr int kFlagNoRotate = 16;
inline constexpr int kFlagNoView = 32;

}  // namespace quorvant_render::raster::annotations
