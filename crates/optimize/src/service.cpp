#include "quorvant_optimize/service.hpp"

namespace quorvant_optimize {

namespace {

class Unbuilt final : public Service {
  public:
    Result<OptimizeReport> optimize_with_progress(Doc&, const OptimizeOptions&,
                                                  Progress&) override {
        return std::unexpected(OptimizeError::unavailable());
    }
};

} // namespace

std::shared_ptr<Service> default_service() {
    return std::make_shared<Unbuilt>();
}

} // namespace quorvant_optimize
