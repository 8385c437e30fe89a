#pragma once
// Reading an image's pixel size as both listings do.

#include <cstdint>
#include <string_view>

#include "quorvant_cos/object.hpp"

namespace quorvant_edit::images {

// The /Width or /Height: a whole number of at least 1 (an integer, or a real without a
// fraction), held to 4294967295; 0 otherwise.
std::uint32_t pixel_size(const quorvant_cos::Dict& image, std::string_view key);

}  // namespace quorvant_edit::images
