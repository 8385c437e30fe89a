#include "quorvant_optimize/service.hpp"

#include "quorvant_optimize/run.hpp"

namespace quorvant_optimize {

std::shared_ptr<Service> default_service() {
    return run_service();
}

} // namespace quorvant_optimize
