#include "quorvant_optimize/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_optimize {

std::string OptimizeError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "optimizing isn't available yet";
    case Kind::Message: return text;
    case Kind::Cancelled: return "cancelled";
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_optimize";

class Unbuilt final : public Service {
public:
    Result<OptimizeReport> optimize_with_progress(Doc&, const OptimizeOptions&, Progress&) override {
        return std::unexpected(OptimizeError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_optimize
