#include "quorvant_sign/service.hpp"

#include "quorvant_sign/available.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"

namespace quorvant_sign {

namespace {

// The library's own service. The listing reports fields and byte ranges without validating
// them yet.
class Library final : public Service {
  public:
    std::vector<SignatureInfo> list(const Doc& doc, const Bytes&, const TrustStore&) override {
        return list_signed_fields(doc);
    }

    std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes&, const TrustStore&,
                                           DigestCache&) override {
        return list_signed_fields(doc);
    }

    std::vector<SignatureInfo> list_indexed(const Doc& doc, const Bytes&, const TrustStore&,
                                            DigestCache&, const WidgetIndex& widgets) override {
        return list_signed_fields(doc, &widgets);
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
