#include "quorvant_redact/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_redact {

std::string RedactError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "redaction isn't available yet";
    case Kind::Message: return text;
    case Kind::NothingToRemove: return "nothing to remove";
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_redact";

class Unbuilt final : public Service {
public:
    std::vector<Mark> marks_checked(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "marks_checked isn't available yet: nothing to report");
        return {};
    }

    Result<std::vector<Applied>> apply(Doc&, const std::optional<Pages>&) override {
        return std::unexpected(RedactError::unavailable());
    }

    Result<void> clear_marks(Doc&, const std::optional<Pages>&) override {
        return std::unexpected(RedactError::unavailable());
    }

    Result<std::vector<std::string>> remove_hidden(Doc&, const std::vector<Hidden>&) override {
        return std::unexpected(RedactError::unavailable());
    }

    Result<void> sanitize(Doc&) override {
        return std::unexpected(RedactError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_redact
