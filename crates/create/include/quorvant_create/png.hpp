#pragma once
// The one libpng writer of the program: 8-bit grey, RGB or RGBA rows to a PNG file in memory,
// with no ancillary chunk. libpng's errors come back as the message; nothing aborts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_create::png_codec {

enum class Channels : std::uint8_t { Gray = 1, Rgb = 3, Rgba = 4 };

// Unset values leave libpng's defaults. `filters` is a mask of PNG_FILTER_* values.
struct Settings {
    std::optional<int> level;    // zlib compression level 0–9
    std::optional<int> filters;
};

// The settings of extracted images: one image must always give the same bytes, so these stay.
inline constexpr int kAllFilters = 0x08 | 0x10 | 0x20 | 0x40 | 0x80;
inline Settings fast() { return Settings{1, kAllFilters}; }

// `rows`: width × channels bytes a row, packed, top to bottom; its length must be exact.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> encode(std::uint32_t width, std::uint32_t height,
                                                                      Channels channels,
                                                                      std::span<const std::uint8_t> rows,
                                                                      const Settings& settings = {});

}  // namespace quorvant_create::png_codec
