#pragma once

// A camera JPEG turned upright by its EXIF orientation before it is embedded.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvant_create::detail {

// The picture re-encoded upright when its EXIF orientation is not the normal one; none when it
// already stands upright, carries no orientation, is too large to decode (more than 64 Mi pixels),
// carries more than 1024 extended-XMP segments, or cannot be decoded or encoded. Never fails.
std::optional<std::vector<std::uint8_t>> upright_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace quorvant_create::detail
