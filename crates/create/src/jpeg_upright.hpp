#pragma once

// A camera JPEG turned upright by its EXIF orientation before it is embedded.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_create/jpeg.hpp"

namespace quorvant_create::detail {

// The picture re-encoded upright when its EXIF orientation is not the normal one; none when it
// already stands upright, carries no orientation, is too large to decode (more than 64 Mi pixels),
// carries more than 1024 extended-XMP segments, or cannot be decoded or encoded. Never fails.
std::optional<std::vector<std::uint8_t>> upright_jpeg(std::span<const std::uint8_t> bytes);

// The EXIF orientation (1 to 8) of a TIFF structure as an "Exif" segment holds it after its
// six-byte header; 1 when the tag is missing or the structure is off.
int tiff_orientation(std::span<const std::uint8_t> tiff);

// A JPEG decoded within limits (the shared codec's record): the header's dimensions are checked
// before any pixel is decoded, the decoder's own buffers stay within `max_memory`, and
// corrupt-data warnings count as failures. Grey stays grey, every other colour space becomes RGB.
using LimitedJpeg = jpeg_codec::Decoded;
// Pixels of `bytes_per_pixel` bytes, `width` × `height`, as EXIF orientation `orientation`
// means them to be seen; 5 to 8 swap width and height.
std::vector<std::uint8_t> upright_pixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                         std::uint32_t height, int bytes_per_pixel, int orientation);

LimitedJpeg decode_jpeg_limited(std::span<const std::uint8_t> bytes, std::uint32_t max_side,
                                std::uint64_t max_pixels, long max_memory);

}  // namespace quorvant_create::detail
