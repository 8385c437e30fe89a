#include "quorvant_print/service.hpp"

#include "quorvant_core/log.hpp"

namespace quorvant_print {

namespace {

constexpr const char* kTarget = "quorvant_print";

class Library final : public Service {
public:
    Result<std::vector<std::uint8_t>> impose(const Doc&, const Settings&) override {
        return std::unexpected(PrintError::unavailable());
    }

    Result<Pages> select_pages(std::uint64_t page_count, std::optional<std::string_view> text,
                               std::span<const std::string> labels, range::Subset subset,
                               bool reverse) override {
        return range::select_pages(page_count, text, labels, subset, reverse);
    }

    Result<Pages> select_listed(std::uint64_t page_count, std::span<const std::uint64_t> indices,
                                range::Subset subset, bool reverse) override {
        return range::select_listed(page_count, indices, subset, reverse);
    }

    bool text_reads_up(const Doc&, std::uint64_t) override {
        QV_LOG_DEBUG(kTarget, "text_reads_up isn't available yet: nothing to report");
        return {};
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Library>(); }

}  // namespace quorvant_print
