#pragma once
// The signing library as the engine calls it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_sign::pkcs12 {
struct DigitalId;
}  // namespace quorvant_sign::pkcs12

namespace quorvant_sign {

using Doc = quorvant_cos::document::Document;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, SignError>;
// Whether page annotations are widgets, by reference, worked out ahead for the document as it
// is (the form library's page-widget test); a reference it lacks is read from the document.
using WidgetIndex = std::unordered_map<quorvant_cos::ObjRef, bool>;
// Exchanges the DER of an RFC 3161 TimeStampReq for the bytes of the TimeStampResp. The
// engine never supplies one; nothing in this library reaches an authority itself.
using TimestampFn =
    std::function<Result<std::vector<std::uint8_t>>(std::span<const std::uint8_t> request)>;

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
    // The complete signed file: the document's bytes followed by one incremental update. The
    // document is only read; `timestamp`, when set, is called once.
    virtual Result<std::vector<std::uint8_t>> sign_inner(const Doc& doc,
                                                         const pkcs12::DigitalId& id,
                                                         const SignOptions& options,
                                                         const TimestampFn& timestamp) = 0;
};

std::shared_ptr<Service> default_service();

// The listing the default service gives: every /Sig field, signed when its /V is a dictionary
// holding /ByteRange. Nothing is validated. Public so that a built signing library can reuse it.
// `widgets`, when given, must describe `doc` as it is now.
std::vector<SignatureInfo> list_signed_fields(const Doc& doc, const WidgetIndex* widgets = nullptr);

}  // namespace quorvant_sign
