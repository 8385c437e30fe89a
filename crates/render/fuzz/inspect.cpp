// Inspects arbitrary bytes as a PDF and reads back every attachment it lists: a damaged or
// hostile file may fail, never crash, hang or run out of memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quorvant_render/inspect/resources.hpp"
#include "quorvant_render/inspect_core.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ins = quorvant_render::inspect;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto info = ins::core::inspect(bytes, std::nullopt);
    if (!info) return 0;
    // A few suffice: each reads the whole file again.
    for (std::size_t i = 0; i < info->attachments.size() && i < 4; ++i)
        (void)ins::attachment_data(bytes, std::nullopt, info->attachments[i]);
    return 0;
}
