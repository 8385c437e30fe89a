#pragma once
// The optimizer as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_optimize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_optimize {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, OptimizeError>;

// Answers true to continue; false ends the run with the Cancelled kind.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool report(const Stage& stage) = 0;
};

class Service {
public:
    virtual ~Service() = default;

    // Shrinks the document in place.
    virtual Result<OptimizeReport> optimize_with_progress(Doc& doc, const OptimizeOptions& options,
                                                          Progress& progress) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_optimize
