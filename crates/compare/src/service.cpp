/*
 * Turns a comparison error into its shown text and supplies a default service that always reports
 * itself unavailable.
 */
#include "quorvant_compare/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_compare {

std::string CompareError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "comparing isn't available yet";
    case Kind::Message: return text;
    }
    // Reached only if kind holds a value outside its enumerators; both cases above return.
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_compare";

class Unbuilt final : public Service {
public:
    bool available() const override {
        QV_LOG_DEBUG(kTarget, "available isn't available yet: nothing to report");
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_compare
