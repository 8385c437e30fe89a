#include "quorvant_ocr/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_ocr {

std::string OcrError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "text recognition isn't available yet";
    case Kind::Message: return text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_ocr";

class Unbuilt final : public Service {
public:
    Result<std::vector<std::uint8_t>> text_layer(const std::vector<PlacedWord>&) override {
        return std::unexpected(OcrError::unavailable());
    }

    Result<std::vector<PlacedWord>> recognize(const std::vector<std::uint8_t>&, std::uint32_t, std::uint32_t, const OcrSettings&) override {
        return std::unexpected(OcrError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_ocr
