// Draws the display copy's widget appearances of arbitrary bytes opened as a document, twice
// through one cache: a damaged or hostile form must end in bounded time and memory, never
// crash, leave the document unedited, and keep the cache within its bound.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/appearances.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace appearances = quorvant_forms::appearances;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    quorvant_forms::FieldAppearanceCache cache;
    const auto first = appearances::with_field_appearances_cached(*doc, cache);
    if (!doc->modified_objects().empty()) std::abort();
    const auto second = appearances::with_field_appearances_cached(*doc, cache);
    if (first.has_value() != second.has_value()) std::abort();
    if (cache.held_bytes > appearances::kMaxHeldBytes) std::abort();
    (void)appearances::need_appearances(*doc);
    (void)appearances::declares_pdfa(*doc);
    (void)appearances::undrawn_fields(*doc);
    return 0;
}
