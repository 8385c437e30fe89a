// Arbitrary bytes as a tagged document: its headings, its tag list and the content of its first
// tag are read; nothing crashes, hangs or grows without bound, and the readers agree on counts.

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/headings.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Doc = quorvant_cos::document::Document;
    namespace tags = quorvant_a11y::tags;
    auto opened = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size),
                               {}, Doc::kMaxDecodeLimit);
    if (!opened) return 0;
    const Doc doc = std::move(*opened);
    const auto heads = quorvant_a11y::headings::headings(doc);
    if (heads.size() > quorvant_a11y::headings::kMaxHeadings) std::abort();
    const auto list = tags::tags(doc);
    if (list.size() > quorvant_a11y::alt::elements(doc).size()) std::abort();
    if (list.empty()) return 0;
    const auto content = tags::tag_content(doc, list.front().id.num, list.front().id.generation);
    if (!content) std::abort();
    return 0;
}
