#pragma once
// The signing library as the engine calls it.

#include <cstdint>
#include <memory>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_sign {

using Doc = quorvant_cos::document::Document;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, SignError>;

class Service {
public:
    virtual ~Service() = default;

    // Every signature field, validated with a fresh digest cache.
    virtual std::vector<SignatureInfo> list(const Doc& doc, const Bytes& bytes,
                                            const TrustStore& trust) = 0;
    virtual std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes& bytes,
                                                   const TrustStore& trust,
                                                   DigestCache& digests) = 0;
    // The file with the signature as an incremental update.
    virtual Result<std::vector<std::uint8_t>> sign_inner(const Doc& doc, const Identity& identity,
                                                         const SignOptions& options) = 0;
};

std::shared_ptr<Service> default_service();

// The listing the default service gives: every /Sig field, signed when its /V is a dictionary
// holding /ByteRange. Nothing is validated. Public so that a built signing library can reuse it.
std::vector<SignatureInfo> list_signed_fields(const Doc& doc);

}  // namespace quorvant_sign
