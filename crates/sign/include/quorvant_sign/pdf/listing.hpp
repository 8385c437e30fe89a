#pragma once
// Listing a document's signatures: one record per signature field, then one per document
// timestamp that no field points to, each with its page, rectangle and visibility, and each
// signed one validated (its verdict and the sentences that explain it).

#include <vector>

#include "quorvant_sign/service.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_sign::pdf::listing {

// Never fails. `bytes` are the file's bytes as opened; `doc` is the working document, edits
// included; `cache` belongs to this document.
std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes& bytes, const TrustStore& trust,
                                       DigestCache& cache);
// The same with a cache of its own, dropped afterwards.
std::vector<SignatureInfo> list(const Doc& doc, const Bytes& bytes, const TrustStore& trust);

} // namespace quorvant_sign::pdf::listing
