#pragma once
// The five page boundaries as they take effect on each page (ISO 32000-1 §14.11.2): MediaBox
// and CropBox inherited through the page tree, BleedBox, TrimBox and ArtBox from the page
// itself, every box but the media box clipped to it, and the defaults of a missing box.

#include <array>
#include <optional>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::object {
class Object;
}  // namespace quorvant_cos::object
namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::boxes {

// x0, y0, x1, y1 in default user-space units, with x0 ≤ x1 and y0 ≤ y1.
using Rect = std::array<double, 4>;

struct PageBoxes {
    Rect media{};
    Rect crop{};
    Rect bleed{};
    Rect trim{};
    Rect art{};
    friend bool operator==(const PageBoxes&, const PageBoxes&) = default;
};

// A box array: the numbers among its resolved elements (others skipped) must be exactly four
// and finite; the corners come back in order. Anything else, or no value, gives none.
std::optional<Rect> rect_of(const quorvant_cos::object::Object* value,
                            const quorvant_cos::document::Document& doc);

// The boxes of every page in page order; fails only when the page tree cannot be walked.
quorvant_core::Result<std::vector<PageBoxes>, OrganizeError> page_boxes(
    const quorvant_cos::document::Document& doc);

}  // namespace quorvant_organize::boxes
