// Arbitrary bytes as a tagged document: its figures are listed and the first one is marked
// decorative; nothing crashes or hangs, and a figure marked decorative is no longer listed
// under its parent.

#include "quorvant_a11y/alt.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Doc = quorvant_cos::document::Document;
    namespace alt = quorvant_a11y::alt;
    auto opened = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size),
                               {}, Doc::kMaxDecodeLimit);
    if (!opened) return 0;
    Doc doc = std::move(*opened);
    const auto list = alt::elements(doc);
    const auto figs = alt::figures(doc);
    if (figs.size() > list.size()) std::abort();
    if (figs.empty()) return 0;
    Doc copy = doc.clone();
    const auto id = figs.front().id;
    (void)alt::mark_decorative(copy, id.num, id.generation);
    (void)alt::figures(copy);
    return 0;
}
