#pragma once
// Cleaning up a straightened photo of a sheet: the paper made white under uneven lighting, ink
// kept dark, optional grey or black-and-white output, and isolated dark specks removed. Pure
// image arithmetic without state; any thread may call it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvant_engine::camera_clean {

enum class CleanMode : std::uint8_t { Original, Colour, Greyscale, BlackAndWhite };

// The result, always of the input's width and height: RGB with three bytes a pixel, or grey
// with one, rows top to bottom.
struct CleanedImage {
    enum class Kind : std::uint8_t { Rgb, Gray };
    Kind kind = Kind::Rgb;
    std::vector<std::uint8_t> pixels;
    friend bool operator==(const CleanedImage&, const CleanedImage&) = default;
};

// `rgb` holds width x height pixels of three bytes. `level` runs 0 (no whitening) to 100;
// larger values act as 100. Black and white always whitens at level 50 and uses the level for
// its threshold. Nothing for a zero side or a byte count other than width x height x 3.
std::optional<CleanedImage> apply(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                  std::uint32_t height, CleanMode mode, std::uint8_t level);

// The whitened RGB bytes: the paper colour estimated on tiles, divided out, and the tones
// stretched; from level 60 on, specks are removed. Nothing on the same bad input as `apply`.
std::optional<std::vector<std::uint8_t>> clean(std::span<const std::uint8_t> rgb,
                                               std::uint32_t width, std::uint32_t height,
                                               std::uint8_t level);

// Turns white every dark pixel with fewer than two dark neighbours of eight, judged on the
// image as given. `rgb` must hold width x height x 3 bytes; otherwise nothing changes.
void despeckle(std::span<std::uint8_t> rgb, std::uint32_t width, std::uint32_t height);

}  // namespace quorvant_engine::camera_clean
