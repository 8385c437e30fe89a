#pragma once
// The redaction library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, RedactError>;

// One mark applied by `apply`: its report entry and the content stream (number, generation) it
// drew over the mark, when it drew one. The check that follows takes that stream out so that
// its text does not count as text left under the mark.
struct Applied {
    ReportItem item;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> overlay;
};

class Service {
public:
    virtual ~Service() = default;

    virtual std::vector<Mark> marks_checked(const Doc& doc) = 0;
    // Applies the marks of the pages (all pages when none are given).
    virtual Result<std::vector<Applied>> apply(Doc& doc, const std::optional<Pages>& pages) = 0;
    virtual Result<void> clear_marks(Doc& doc, const std::optional<Pages>& pages) = 0;
    // Fails with the NothingToRemove kind when the document holds nothing to clean.
    virtual Result<std::vector<std::string>> remove_hidden(Doc& doc,
                                                           const std::vector<Hidden>& kinds) = 0;
    virtual Result<void> sanitize(Doc& doc) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_redact
