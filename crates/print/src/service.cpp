#include "quorvant_print/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_print {

std::string PrintError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "printing isn't available yet";
    case Kind::Message: return text;
    }
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_print";

class Unbuilt final : public Service {
public:
    Result<std::vector<std::uint8_t>> impose(const Doc&, const Settings&) override {
        return std::unexpected(PrintError::unavailable());
    }

    Result<Pages> select_pages(std::uint64_t, const std::string&) override {
        return std::unexpected(PrintError::unavailable());
    }

    bool text_reads_up(const Doc&, std::uint64_t) override {
        QV_LOG_DEBUG(kTarget, "text_reads_up isn't available yet: nothing to report");
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_print
