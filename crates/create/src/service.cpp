#include "quorvant_create/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_create {

std::string CreateError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "creating documents isn't available yet";
    case Kind::Message: return text;
    case Kind::About: return what + ": " + text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_create";

class Unbuilt final : public Service {
public:
    std::optional<SourceKind> source_kind(const std::string&, const Bytes&) override {
        QV_LOG_DEBUG(kTarget, "source_kind isn't available yet: nothing to report");
        return {};
    }

    std::string decode_text(const Bytes&) override {
        QV_LOG_DEBUG(kTarget, "decode_text isn't available yet: nothing to report");
        return {};
    }

    Result<std::vector<std::uint8_t>> from_images_with_resolution(const Images&, std::optional<double>) override {
        return std::unexpected(CreateError::unavailable());
    }

    Result<std::vector<std::uint8_t>> from_text(const std::string&, const std::string&, double, double, double) override {
        return std::unexpected(CreateError::unavailable());
    }

    Result<std::vector<std::uint8_t>> from_text_escaped(const std::string&, const std::string&, double, double, double) override {
        return std::unexpected(CreateError::unavailable());
    }

    Result<ImageObject> image_xobject(Doc&, const std::string&, const Bytes&) override {
        return std::unexpected(CreateError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_create
