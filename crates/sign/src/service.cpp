#include "quorvant_sign/service.hpp"
#include "quorvant_sign/available.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_sign {

namespace {

constexpr const char* kTarget = "quorvant_sign";

class Unbuilt final : public Service {
public:
    std::vector<SignatureInfo> list(const Doc& doc, const Bytes&, const TrustStore&) override {
        return list_signed_fields(doc);
    }

    std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes&, const TrustStore&, DigestCache&) override {
        return list_signed_fields(doc);
    }

    std::vector<SignatureInfo> list_indexed(const Doc& doc, const Bytes&, const TrustStore&,
                                            DigestCache&, const WidgetIndex& widgets) override {
        return list_signed_fields(doc, &widgets);
    }

    Result<std::vector<std::uint8_t>> sign_inner(const Doc&, const Identity&, const SignOptions&) override {
        return std::unexpected(SignError::pdf("signing isn't available yet"));
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

bool available(const Service& service) { return dynamic_cast<const Unbuilt*>(&service) == nullptr; }

}  // namespace quorvant_sign
