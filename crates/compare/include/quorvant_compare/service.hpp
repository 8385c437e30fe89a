#pragma once
// The comparison library as the engine will call it; its operations come with its own Parts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_compare/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_compare {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, CompareError>;

class Service {
public:
    virtual ~Service() = default;

    // Whether the library is built.
    virtual bool available() const = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_compare
