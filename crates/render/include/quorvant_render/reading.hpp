#pragma once
// Reading colours: page text in a chosen colour on a chosen background.

#include <array>
#include <cstdint>
#include <optional>

namespace quorvant_render::reading {

// One reading mode in force.
struct ReadingParams {
    std::array<std::uint8_t, 3> text{0, 0, 0};
    std::array<std::uint8_t, 3> background{255, 255, 255};
    bool only_black = false;  // replace only dark colours (luminance at most 0.1)
    bool line_art = true;     // replace paths, rectangles and stencil masks as well as text
    friend bool operator==(const ReadingParams&, const ReadingParams&) = default;
};

// The setting; absent params means reading colours are off.
struct ReadingColors {
    std::optional<ReadingParams> params;
    friend bool operator==(const ReadingColors&, const ReadingColors&) = default;
};

}  // namespace quorvant_render::reading
