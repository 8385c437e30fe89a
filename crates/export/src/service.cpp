#include "quorvant_export/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_export {

std::string ExportError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "exporting isn't available yet";
    case Kind::Message: return text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_export";

class Unbuilt final : public Service {
public:
    std::vector<ImageFile> extract_images(const Doc&, const Pages&, std::uint32_t) override {
        QV_LOG_DEBUG(kTarget, "extract_images isn't available yet: nothing to report");
        return {};
    }

    Result<ImageFile> image_file(const Doc&, std::uint32_t, std::uint16_t) override {
        return std::unexpected(ExportError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_export
