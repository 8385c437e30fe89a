// Lists the pages and annotations of arbitrary bytes opened as a document, draws every
// annotation dictionary and fills in the missing appearances of a display copy: a damaged or
// hostile file must end in bounded time and memory, never crash.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace lookup = quorvant_annot::lookup;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    auto pages = lookup::page_refs(*doc);
    if (!pages) return 0;
    // Bounded: a crafted file may list a million pages or annotations.
    std::size_t drawn = 0;
    for (std::size_t p = 0; p < pages->size() && p < 1'000; ++p) {
        for (const auto& entry : lookup::annots(*doc, (*pages)[p])) {
            if (++drawn > 5'000) return 0;
            const auto resolved = doc->resolve(entry);
            const auto* dict = lookup::dict_of(*resolved);
            if (dict == nullptr) continue;
            (void)quorvant_annot::appearance::build(*dict);
            (void)lookup::is_fill_sign(*doc, *dict);
        }
    }
    (void)lookup::has_visible_fill_sign(*doc);
    (void)quorvant_annot::draw::with_missing_appearances(*doc);
    return 0;
}
