#pragma once
// Reading colours: page text in a chosen colour on a chosen background, whatever colours the
// document uses.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_render::reading {

using Rgb = std::array<std::uint8_t, 3>;

// One reading mode in force.
struct ReadingParams {
    Rgb text{0, 0, 0};
    Rgb background{255, 255, 255};
    bool only_black = false;  // replace only dark colours (luminance at most 0.1)
    bool line_art = true;     // replace paths, rectangles and stencil masks as well as text
    friend bool operator==(const ReadingParams&, const ReadingParams&) = default;
};

// The setting; absent params means reading colours are off.
struct ReadingColors {
    std::optional<ReadingParams> params;
    friend bool operator==(const ReadingColors&, const ReadingColors&) = default;

    // Mode "off", "black-on-white", "white-on-black", "yellow-on-black", "green-on-black" or
    // "custom" (which needs both colour texts as #rrggbb). Errors are user-facing texts.
    static quorvant_core::Result<ReadingColors, std::string> parse(
        std::string_view mode, std::optional<std::string_view> text,
        std::optional<std::string_view> background, std::optional<bool> only_black,
        std::optional<bool> line_art);

    // The settings form: {"params": null} or {"params": {"text": [r,g,b], "background":
    // [r,g,b], "only_black": b, "line_art": b}}. Reading refuses a wrong type or a missing key
    // with the JSON reader's message.
    std::string to_json() const;
    static quorvant_core::Result<ReadingColors, std::string> from_json(std::string_view json);
};

// "#rrggbb" to bytes; `name` ("text" or "background") goes into the error text.
quorvant_core::Result<Rgb, std::string> parse_hex(std::string_view name, std::string_view value);

// The rasteriser's replacement of one paint colour (R, G, B, A bytes).
std::array<std::uint8_t, 4> map(const ReadingParams& params, std::array<std::uint8_t, 4> rgba,
                                bool text_paint);

}  // namespace quorvant_render::reading
