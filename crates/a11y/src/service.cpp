#include "quorvant_a11y/service.hpp"
#include "quorvant_a11y/available.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_a11y {

std::string A11yError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "accessibility tools aren't available yet";
    case Kind::Tag: return text;
    case Kind::AutoTag: return text;
    case Kind::Alt: return text;
    case Kind::Artifact: return text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_a11y";

class Unbuilt final : public Service {
public:
    std::vector<Heading> headings(const Doc&) override {
        QV_LOG_DEBUG(kTarget, "headings isn't available yet: nothing to report");
        return {};
    }

    Result<void> autotag_text(Doc&) override {
        return std::unexpected(A11yError::unavailable());
    }

    Result<void> tag_form_fields(Doc&) override {
        return std::unexpected(A11yError::unavailable());
    }

    Result<void> set_alt(Doc&, std::uint32_t, const std::optional<std::string>&) override {
        return std::unexpected(A11yError::unavailable());
    }

    Result<void> mark_decorative(Doc&, std::uint32_t) override {
        return std::unexpected(A11yError::unavailable());
    }

    Result<void> mark_tag_artifact(Doc&, ElementId) override {
        return std::unexpected(A11yError::unavailable());
    }

    Result<void> move_tag(Doc&, ElementId, ElementId, bool) override {
        return std::unexpected(A11yError::unavailable());
    }

    Result<void> set_tag_property(Doc&, ElementId, std::uint8_t, const std::optional<std::string>&) override {
        return std::unexpected(A11yError::unavailable());
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

bool available(const Service& service) { return dynamic_cast<const Unbuilt*>(&service) == nullptr; }

}  // namespace quorvant_a11y
