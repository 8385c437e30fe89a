#include "quorvant_ocr/models.hpp"

namespace quorvant_ocr {

std::optional<Models> Models::find() { return std::nullopt; }

}  // namespace quorvant_ocr
