#include "quorvant_sign/service.hpp"

#include "quorvant_sign/available.hpp"
#include "quorvant_sign/pdf/listing.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"

namespace quorvant_sign {

namespace {

// The library's own service: every listing validates.
class Library final : public Service {
  public:
    std::vector<SignatureInfo> list(const Doc& doc, const Bytes& bytes,
                                    const TrustStore& trust) override {
        return pdf::listing::list(doc, bytes, trust);
    }

    std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes& bytes,
                                           const TrustStore& trust, DigestCache& cache) override {
        return pdf::listing::list_cached(doc, bytes, trust, cache);
    }

    // Long documents mostly hold no signature field: the field walk over the engine's widget
    // index settles that without reading every page's annotations, and only a document with
    // a signature field is listed and validated in full. (A document timestamp that no field
    // holds is then not looked for: writers put them in fields.)
    std::vector<SignatureInfo> list_indexed(const Doc& doc, const Bytes& bytes,
                                            const TrustStore& trust, DigestCache& cache,
                                            const WidgetIndex& widgets) override {
        if (list_signed_fields(doc, &widgets).empty()) return {};
        return pdf::listing::list_cached(doc, bytes, trust, cache);
    }

    Result<std::vector<std::uint8_t>> sign_inner(const Doc& doc, const pkcs12::DigitalId& id,
                                                 const SignOptions& options,
                                                 const TimestampFn& timestamp) override {
        return pdf::sign_inner(doc, id, options, timestamp);
    }
};

} // namespace

std::shared_ptr<Service> default_service() {
    return std::make_shared<Library>();
}

bool available(const Service& service) {
    (void)service;
    return true;
}

} // namespace quorvant_sign
