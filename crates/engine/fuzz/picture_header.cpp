// Reads arbitrary bytes as a picture file: recognition, the declared dimensions under the copy
// limit and, when they are small, a full decode whose size must agree with them.

#include "quorvant_engine/codec.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace codec = quorvant_engine::codec;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)codec::recognise(bytes);
    const auto dims = codec::dimensions(bytes, codec::kCopyLimit);
    if (!dims) {
        if (dims.error().empty()) std::abort();
        return 0;
    }
    // Small pictures decode fully; a decoded picture has the size its header declared.
    if (std::uint64_t{dims->width} * dims->height <= 1u << 20) {
        const auto rgba = codec::decode(bytes, codec::kCopyLimit);
        if (rgba && (rgba->width != dims->width || rgba->height != dims->height ||
                     rgba->pixels.size() != std::size_t{rgba->width} * rgba->height * 4))
            std::abort();
    }
    return 0;
}
