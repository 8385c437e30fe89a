#include "quorvant_preflight/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_preflight {

std::string PreflightError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "PDF/A conversion isn't available yet";
    case Kind::Message: return text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_preflight";

class Unbuilt final : public Service {
public:
    Result<void> convert(Doc&, std::uint8_t) override {
        return std::unexpected(PreflightError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_preflight
