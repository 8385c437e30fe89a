// Finds boxes and rules in arbitrary images: any pixels, at any size and scale the first bytes
// choose, must end in bounded time and memory and never crash, with the lists within their
// limit and every box inside the image.
// The input is two bytes of width, two of height (little-endian, each taken modulo 600 so the
// image stays small), one scale byte, then the pixels, padded with white or cut to the size.

#include "quorvant_forms/detect.hpp"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace raster = quorvant_forms::detect::raster;
    if (size < 5) return 0;
    const std::uint32_t w = (static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8) % 600;
    const std::uint32_t h = (static_cast<std::uint32_t>(data[2]) | static_cast<std::uint32_t>(data[3]) << 8) % 600;
    const double s = 0.2 + static_cast<double>(data[4]) / 32.0;  // 0.2 .. 8.2, some refused
    std::vector<std::uint8_t> px(4ull * w * h, 255);
    for (std::size_t i = 5; i < size && i - 5 < px.size(); ++i) px[i - 5] = data[i];
    const auto shapes = raster::shapes(px, w, h, s);
    if (shapes.boxes.size() > quorvant_forms::detect::kMostShapes || shapes.lines.size() > quorvant_forms::detect::kMostShapes)
        std::abort();
    for (const auto& b : shapes.boxes)
        if (b[0] < 0 || b[1] < 0 || b[2] * s > w + 1e-9 || b[3] * s > h + 1e-9 || b[0] >= b[2] || b[1] >= b[3]) std::abort();
    return 0;
}
