// Opens arbitrary bytes as a document and loads every object it names: damaged or hostile
// input must give an error or a document, never a crash or a hang.

#include <cstdint>
#include <memory>
#include <vector>

#include "quorvant_cos/document/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    const auto nums = doc->object_numbers();
    // Bounded: a crafted index may name millions of numbers.
    for (std::size_t i = 0; i < nums.size() && i < 10'000; ++i) (void)doc->get(nums[i]);
    (void)doc->revision_ends();
    return 0;
}
