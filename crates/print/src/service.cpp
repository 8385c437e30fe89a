/*
 * Puts the print functions behind the Service interface, so that callers hold a shared object
 * instead of calling the free functions. Each method passes its arguments straight on and returns
 * the result unchanged, errors included.
 */
#include "quorvant_print/service.hpp"

#include "quorvant_print/imposition.hpp"
#include "quorvant_print/sheets.hpp"

namespace quorvant_print {

namespace {

// Holds no fields, so calls share nothing through the object and rules about pages or layout
// belong in the functions it forwards to.
class Library final : public Service {
public:
    Result<std::vector<std::uint8_t>> impose(const Doc& doc, const Settings& settings,
                                             const Progress& progress) override {
        return imposition::impose(doc, settings, progress);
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

    bool text_reads_up(const Doc& doc, std::uint64_t page) override {
        return sheets::text_reads_up(doc, page);
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Library>(); }

}  // namespace quorvant_print
