#pragma once
// Listing a document's signatures: one record per signature field, then one per document
// timestamp that no field points to, each with its page, rectangle, byte-range check, signed
// revision and the changes made after it.
//
// Not yet here: reading and verifying the CMS, chains and trust, revocation evidence and the
// timestamp tokens. Signatures that pass the byte-range check say so with the unsupported
// sentence and stay Unknown; the engine still lists through the service's field listing.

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
