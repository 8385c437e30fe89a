// Classifies the changes of arbitrary files against their first revision, and of each
// signature against its own signed prefix. Whatever the input, the classification ends with a
// result and within its bounds: it never fails, hangs or reads outside either document.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pdf/validate.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Larger files add time, not paths.
    if (size > (1u << 18)) return 0;
    using quorvant_cos::document::Document;
    namespace sign = quorvant_sign::pdf;
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    quorvant_sign::DigestCache cache;
    const auto ends = doc->revision_ends();
    if (!ends.empty() && ends.front() < size) {
        auto revision = cache.revision(*doc, *bytes, ends.front());
        const auto m = sign::changes::classify_changes(*doc, std::move(revision), true, 2);
        if (m.kind == sign::types::Modification::Kind::Unchanged) std::abort();
    }
    for (const auto& field : sign::listing::sig_fields(*doc)) {
        const auto dict = field.signature(*doc);
        if (!dict) continue;
        const auto level = sign::validate::docmdp(*doc, *dict);
        if (level && (*level < 1 || *level > 3)) std::abort();
        const auto range = sign::listing::nums(*doc, *dict, "ByteRange");
        if (!range || range->size() != 4 || !((*range)[2] >= 0) || !((*range)[3] >= 0)) continue;
        const double end = (*range)[2] + (*range)[3];
        if (!(end <= static_cast<double>(size))) continue;
        auto revision = cache.revision(*doc, *bytes, static_cast<std::uint64_t>(end));
        sign::changes::classify_changes(*doc, std::move(revision), level.has_value(),
                                        level.value_or(2));
    }
    cache.timestamp_candidates(*doc);
    return 0;
}
