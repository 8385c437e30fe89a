// Lists the signatures of arbitrary small documents, twice with one cache as a session does
// after an edit. Whatever the input, the listing ends with records whose verdicts are one of
// the three and whose signed ranges lie inside the file; it never fails or hangs.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/listing.hpp"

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
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    quorvant_sign::DigestCache cache;
    const auto first = quorvant_sign::pdf::listing::list_cached(*doc, bytes, {}, cache);
    const auto again = quorvant_sign::pdf::listing::list_cached(*doc, bytes, {}, cache);
    if (first.size() != again.size()) std::abort();
    for (const auto& info : first) {
        if (static_cast<std::uint8_t>(info.status) > 2) std::abort();
        if (info.signed_length > size) std::abort();
        if (info.signed_length > 0 && info.revision == 0) std::abort();
    }
    return 0;
}
