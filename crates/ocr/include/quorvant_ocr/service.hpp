#pragma once
// The recognition library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_ocr/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_ocr {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, OcrError>;

class Service {
public:
    virtual ~Service() = default;

    // The content of an invisible text layer for the words.
    virtual Result<std::vector<std::uint8_t>> text_layer(const std::vector<PlacedWord>& words) = 0;
    // The words of a page image (RGBA, width × height) rendered at settings.dpi.
    virtual Result<std::vector<PlacedWord>> recognize(const std::vector<std::uint8_t>& rgba,
                                                      std::uint32_t width, std::uint32_t height,
                                                      const OcrSettings& settings) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_ocr
