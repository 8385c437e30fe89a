#pragma once
// The PDF/A preflight library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_preflight/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_preflight {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, PreflightError>;

class Service {
public:
    virtual ~Service() = default;

    // Converts to PDF/A-2b (level 0) or PDF/A-3b (otherwise): what changed and what remains.
    virtual Result<Report> convert(Doc& doc, std::uint8_t level) = 0;
    // The findings of verification at `level`; reads the document only, never fails.
    virtual std::vector<Issue> verify(const Doc& doc, PdfaLevel level) = 0;
    // What the document declares in its metadata and output intents.
    virtual Declared declared(const Doc& doc) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_preflight
