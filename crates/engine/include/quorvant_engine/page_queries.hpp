#pragma once
// Read-only questions about one page of an open document that go to the feature libraries:
// its boxes, paragraphs and selectable objects, the catalog's open settings, the measurement
// viewports and snapping paths. None changes the document; a document without an editor
// answers with nothing or "the document can't be read".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_edit/objects.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_measure/snap.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_organize/boxes.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_engine::queries {

// The boxes of every page in page order; empty without an editor or when the page tree
// cannot be read.
std::vector<quorvant_organize::boxes::PageBoxes> page_boxes(const Services& services,
                                                            const document::Document& doc);
// The page's MediaBox, CropBox, BleedBox, TrimBox and ArtBox in that order; empty without an
// editor, for a page that does not exist or on any error.
std::vector<quorvant_organize::boxes::Rect> page_boxes(const Services& services,
                                                       const document::Document& doc,
                                                       std::uint64_t page);
// The page objects the object tool may select; a failure reads as the editing library's text.
quorvant_core::Result<std::vector<quorvant_edit::objects::EditableObject>, std::string>
editable_objects(const Services& services, const document::Document& doc, std::uint64_t page);
// The page's painted paths to snap measurements to; a failure reads as the library's text.
quorvant_core::Result<quorvant_measure::Geometry, std::string> measurement_paths(
    const Services& services, const document::Document& doc, std::uint64_t page);
// Copies of the page's paragraphs through the editor's cache (which it may fill); empty on
// any failure.
std::vector<quorvant_edit::TextBlock> text_blocks(const Services& services,
                                                  document::Document& doc,
                                                  std::uint64_t page);
// The catalog's open settings; nothing set without an editor.
quorvant_organize::InitialView initial_view(const Services& services,
                                            const document::Document& doc);
// A view point through the page's measurement viewport into user space, and back.
quorvant_core::Result<quorvant_measure::Point, std::string> measurement_to_user(
    const Services& services, const document::Document& doc, std::uint64_t page,
    quorvant_measure::Point point);
quorvant_core::Result<quorvant_measure::Point, std::string> measurement_to_view(
    const Services& services, const document::Document& doc, std::uint64_t page,
    quorvant_measure::Point point);
// The scale of the viewport under the point, else one made from the defaults.
quorvant_core::Result<quorvant_measure::Scale, std::string> measurement_scale_or(
    const Services& services, const document::Document& doc, std::uint64_t page,
    quorvant_measure::Point point, const std::string& ratio, double factor);

}  // namespace quorvant_engine::queries
