// The hidden-information scan and its removal over arbitrary bytes opened as a document: the
// scan, then each category removed on its own copy, then all nine at once. A damaged or hostile
// file (looping trees, deep nesting, unreadable pages) must end in bounded time and memory
// with counts, a removal or a refusal; never a crash. The scan must leave the document as it
// was, and a successful removal must have set the full-rewrite flag.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/sanitize.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace sz = quorvant_redact::sanitize;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    const Document& doc = *opened;

    const auto before = doc.modified_objects();
    const auto counts = sz::scan(doc);
    if (counts.size() != sz::kHiddenCount || doc.modified_objects() != before ||
        doc.content_removed())
        std::abort();

    for (std::uint8_t k = 0; k < sz::kHiddenCount; ++k) {
        Document copy = doc.clone();
        const std::vector<sz::Hidden> one{static_cast<sz::Hidden>(k)};
        if (auto removed = sz::remove_hidden(copy, one); removed && !copy.content_removed())
            std::abort();
    }
    Document all = doc.clone();
    if (auto sanitized = sz::sanitize(all); sanitized && !all.content_removed()) std::abort();
    return 0;
}
