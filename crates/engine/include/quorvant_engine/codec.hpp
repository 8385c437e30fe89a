#pragma once
// The picture codec of the engine: recognising picture files by their leading bytes, reading
// their dimensions and decoding PNG and JPEG files to RGBA, with the dimensions checked against
// an allocation limit before any pixel is allocated.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_engine::codec {

enum class Format : std::uint8_t { Png, Jpeg, Gif, Tiff, Bmp, Jpeg2000 };

// The format whose signature the bytes start with (the first 16 bytes are enough).
std::optional<Format> recognise(std::span<const std::uint8_t> head);
// "image/png", "image/jpeg", "image/gif", "image/tiff", "image/bmp", "image/jp2".
std::string_view mime_type(Format format);

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // row by row, 4 bytes a pixel
};

// The allocation limits of the copy operations.
inline constexpr std::uint64_t kCopyLimit = 256'000'000;
inline constexpr std::uint64_t kCompareLimit = 536'870'912;

// The dimensions a picture file declares, read without allocating pixels (the decoder itself
// stays within `limit`); fails with the codec's text for an unknown or unreadable file.
quorvant_core::Result<Dimensions, std::string> dimensions(std::span<const std::uint8_t> bytes,
                                                          std::uint64_t limit);
// PNG and JPEG files decoded to 8-bit RGBA within `limit` bytes of pixels.
quorvant_core::Result<Rgba, std::string> decode(std::span<const std::uint8_t> bytes,
                                                std::uint64_t limit);

}  // namespace quorvant_engine::codec
