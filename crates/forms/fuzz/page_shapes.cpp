// Reads shapes out of arbitrary content bytes and proposes fields from them: any bytes must end
// in bounded time and memory and never crash, and the shape lists stay within their limit.

#include "quorvant_forms/detect.hpp"

#include <cstdint>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace detect = quorvant_forms::detect;
    const auto shapes = detect::content_shapes(std::span<const std::uint8_t>(data, size));
    if (shapes.boxes.size() > detect::kMostShapes || shapes.lines.size() > detect::kMostShapes) std::abort();
    // The proposals are quadratic in the shapes; a fuzz run keeps to the first few hundred.
    detect::Shapes few;
    few.boxes.assign(shapes.boxes.begin(), shapes.boxes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(shapes.boxes.size(), 300)));
    few.lines.assign(shapes.lines.begin(), shapes.lines.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(shapes.lines.size(), 300)));
    (void)detect::detect({}, few, {}, {});
    return 0;
}
