#pragma once
// The five page boundaries as they take effect on each page (ISO 32000-1 §14.11.2): MediaBox
// and CropBox inherited through the page tree, BleedBox, TrimBox and ArtBox from the page
// itself, every box but the media box clipped to it, and the defaults of a missing box; and
// setting or clearing one box on a list of pages.

#include <array>
#include <cstdint>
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

// Sets or clears box `kind` on each listed page (0-based). A rectangle is clipped to the
// page's media box (a MediaBox rectangle is taken as given); margins are kept from the media
// box. Clearing a CropBox that the page inherits writes the media box on the page, so the
// ancestor's box no longer applies. Every index, argument and resulting size is checked
// before the first write: NoSuchPage, Other for a document without pages, Message "the media
// box can't be removed", "the rectangle is not a number", "margins must be zero or more",
// "page {n} would be smaller than a point". A page object that is no dictionary fails while
// writing (Cos), leaving the caller's copy partly changed.
quorvant_core::Result<void, OrganizeError> set_page_box(quorvant_cos::document::Document& doc,
                                                        const std::vector<std::uint64_t>& pages,
                                                        BoxKind kind, const BoxChange& change);

}  // namespace quorvant_organize::boxes
