#pragma once
// The printing library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_print/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_print {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, PrintError>;

class Service {
public:
    virtual ~Service() = default;

    virtual Result<std::vector<std::uint8_t>> impose(const Doc& doc, const Settings& settings) = 0;
    // The page indices a page-range text selects ("1-3, 5").
    virtual Result<Pages> select_pages(std::uint64_t page_count, const std::string& text) = 0;
    virtual bool text_reads_up(const Doc& doc, std::uint64_t page) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_print
