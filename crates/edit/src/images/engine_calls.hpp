#pragma once
// The page-image calls in the shape the service offers them to the engine.

#include <cstdint>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::images {

// The listing as boxes, objects and whether each is form artwork.
Result<std::vector<quorvant_edit::PageImage>> listed_boxes(
    const quorvant_cos::document::Document& doc, std::uint64_t page);

// An image edit by kind: 0 a new placement box (x0 y0 x1 y1), 1 quarter turns clockwise,
// 2 a turn by degrees, 3 a flip (non-zero: left to right), 4 a crop rectangle, 5 a replacement by
// the image object numbered (number, generation), 6 deletion.
Result<void> change_by_kind(quorvant_cos::document::Document& doc, std::uint64_t page,
                            std::uint64_t image, std::uint8_t kind,
                            const std::vector<double>& numbers);

}  // namespace quorvant_edit::images
