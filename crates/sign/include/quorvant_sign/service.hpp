#pragma once
// The signing library as the engine calls it.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_sign {

using Doc = quorvant_cos::document::Document;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, SignError>;
// Whether page annotations are widgets, by reference, worked out ahead for the document as it
// is (the form library's page-widget test); a reference it lacks is read from the document.
using WidgetIndex = std::unordered_map<quorvant_cos::ObjRef, bool>;

class Service {
public:
    virtual ~Service() = default;

    // Every signature field, validated with a fresh digest cache.
    virtual std::vector<SignatureInfo> list(const Doc& doc, const Bytes& bytes,
                                            const TrustStore& trust) = 0;
    virtual std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes& bytes,
                                                   const TrustStore& trust,
                                                   DigestCache& digests) = 0;
    // The same listing, reading which page annotations are widgets from `widgets` where it
    // can. A service that has no use for the index lists as `list_cached` does.
    virtual std::vector<SignatureInfo> list_indexed(const Doc& doc, const Bytes& bytes,
                                                    const TrustStore& trust, DigestCache& digests,
                                                    const WidgetIndex& widgets) {
        (void)widgets;
        return list_cached(doc, bytes, trust, digests);
    }
    // The file with the signature as an incremental update.
    virtual Result<std::vector<std::uint8_t>> sign_inner(const Doc& doc, const Identity& identity,
                                                         const SignOptions& options) = 0;
};

std::shared_ptr<Service> default_service();

// The listing the default service gives: every /Sig field, signed when its /V is a dictionary
// holding /ByteRange. Nothing is validated. Public so that a built signing library can reuse it.
// `widgets`, when given, must describe `doc` as it is now.
std::vector<SignatureInfo> list_signed_fields(const Doc& doc, const WidgetIndex* widgets = nullptr);

}  // namespace quorvant_sign
