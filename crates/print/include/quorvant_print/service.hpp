#pragma once
// The printing library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_print/error.hpp"
#include "quorvant_print/progress.hpp"
#include "quorvant_print/range.hpp"
#include "quorvant_print/settings.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_print {

using Doc = quorvant_cos::document::Document;
using Pages = range::Pages;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, PrintError>;

class Service {
public:
    virtual ~Service() = default;

    // As imposition::impose.
    virtual Result<std::vector<std::uint8_t>> impose(const Doc& doc, const Settings& settings,
                                                     const Progress& progress) = 0;
    // The page indices a page-range text selects ("1-3, 5"), as range::select_pages.
    virtual Result<Pages> select_pages(std::uint64_t page_count, std::optional<std::string_view> text,
                                       std::span<const std::string> labels, range::Subset subset,
                                       bool reverse) = 0;
    // A program-built list checked and filtered, as range::select_listed.
    virtual Result<Pages> select_listed(std::uint64_t page_count,
                                        std::span<const std::uint64_t> indices,
                                        range::Subset subset, bool reverse) = 0;
    virtual bool text_reads_up(const Doc& doc, std::uint64_t page) = 0;
};

// The library itself.
std::shared_ptr<Service> default_service();

}  // namespace quorvant_print
