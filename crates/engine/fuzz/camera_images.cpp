// Runs the camera image functions over arbitrary pixels: the corner finder, the perspective warp
// and the clean-up in every mode, on pictures of up to 64 x 64 pixels with corners that may be
// anywhere, infinite or NaN.
//
// Layout: width and height (each byte modulo 65), a byte whose low bits pick the clean-up mode
// and whether the pixel bytes are taken as they come or padded to the picture's size, the level,
// eight 16-bit corner coordinates in 1/256 pixel, a byte of special coordinates, then pixels.

#include "quorvant_engine/camera.hpp"
#include "quorvant_engine/camera_clean.hpp"
#include "quorvant_engine/camera_edges.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 4 + 16 + 1;
    if (size < kHeader) return 0;
    const std::uint32_t w = data[0] % 65u, h = data[1] % 65u;
    const std::uint8_t flags = data[2], level = data[3];
    quorvant_geom::perspective::Quad corners;
    for (std::size_t k = 0; k < 8; ++k) {
        std::int16_t v;
        std::memcpy(&v, data + 4 + 2 * k, 2);
        double& c = k % 2 == 0 ? corners[k / 2].x : corners[k / 2].y;
        c = v / 256.0;
    }
    const std::uint8_t special = data[20];
    if (special & 0x80) {
        const double odd[4] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -1e300, 1e-300};
        double& c = (special & 1) ? corners[(special >> 1) % 4].x : corners[(special >> 1) % 4].y;
        c = odd[(special >> 3) % 4];
    }
    const std::span<const std::uint8_t> rest(data + kHeader, size - kHeader);

    // Either the bytes as they come, whose count rarely fits the size, or padded to fit it.
    const bool fit = flags & 4;
    const auto sized = [&](std::size_t channels) {
        std::vector<std::uint8_t> px(rest.begin(), rest.end());
        if (fit) px.resize(std::size_t{w} * h * channels, 0x80);
        return px;
    };

    const std::vector<std::uint8_t> rgba = sized(4);
    if (const auto found = quorvant_engine::camera_edges::detect_document(rgba, w, h)) {
        for (const auto& p : *found)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    }
    if (const auto flat = quorvant_engine::camera::warp(rgba, w, h, corners)) {
        if (flat->width == 0 || flat->height == 0 ||
            flat->pixels.size() != std::size_t{flat->width} * flat->height * 3) {
            std::abort();
        }
    } else if (flat.error().empty()) {
        std::abort();
    }

    namespace cc = quorvant_engine::camera_clean;
    const std::vector<std::uint8_t> rgb = sized(3);
    const auto mode = static_cast<cc::CleanMode>(flags & 3);
    if (const auto out = cc::apply(rgb, w, h, mode, level)) {
        const std::size_t n = std::size_t{w} * h;
        const bool grey = out->kind == cc::CleanedImage::Kind::Gray;
        if (out->pixels.size() != (grey ? n : 3 * n)) std::abort();
        if (mode == cc::CleanMode::BlackAndWhite) {
            for (const std::uint8_t v : out->pixels)
                if (v != 0 && v != 255) std::abort();
        }
    }
    return 0;
}
