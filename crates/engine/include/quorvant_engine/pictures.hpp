#pragma once
// Placing pictures: fitting a picture into a rectangle, and turning a picture file (an image,
// or a page of a PDF) into an object of the document.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/services.hpp"

namespace quorvant_cos::object {
class Dict;
}  // namespace quorvant_cos::object
namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_engine::pictures {

using Rect = std::array<double, 4>;

// The largest rectangle of the picture's proportions centred in `rect`. A rectangle with a
// coordinate that is not finite comes back unchanged; otherwise normalised (lower corner
// first), and unchanged after that when a size is not a positive finite number or the picture
// already fills it.
Rect fit_picture(const Rect& rect, double width, double height);

// Where an added picture of size w × h goes on a page displayed at W × H without a rectangle of
// its own: centred, never enlarged, at most 80 % of the page in each direction.
Rect centred_on_page(double page_width, double page_height, double w, double h);

// The object a picture file became: its reference, its size in points, and whether it is an
// image (else a PDF page made a form XObject).
struct MarkSource {
    std::pair<std::uint32_t, std::uint16_t> object{0, 0};
    std::pair<double, double> size{0, 0};
    bool is_image = true;
};

// A file with "%PDF-" in its first 1,024 bytes is a PDF, whose page `file.page` becomes a form
// XObject; anything else is embedded as an image XObject.
quorvant_core::Result<MarkSource, EditError> mark_source(const Services& services,
                                                         quorvant_cos::document::Document& doc,
                                                         const doc_state::MarkFile& file);

}  // namespace quorvant_engine::pictures

namespace quorvant_engine::copy_image {

using Ref = std::pair<std::uint32_t, std::uint16_t>;

// A picture's file: (kind, bytes) with kind "jpg", "png" or "jp2".
struct ImageFile {
    std::string kind;
    std::vector<std::uint8_t> bytes;
};

// JPEG 2000 data as stored, else the export library's file of the image.
quorvant_core::Result<ImageFile, std::string> picture_file(const Services& services,
                                                           const quorvant_cos::document::Document& doc,
                                                           Ref ref);
// Whether `ref` is a live image whose file is exactly `bytes`; the cheap tests (type,
// dimensions against the file's header) come before any extraction. Never fails: doubt is no.
bool is_picture(const Services& services, const quorvant_cos::document::Document& doc, Ref ref,
                std::span<const std::uint8_t> bytes);
// The first added image of the document that is the picture `bytes`, each tried once.
std::optional<Ref> added_picture(const Services& services,
                                 const quorvant_cos::document::Document& doc,
                                 std::span<const std::uint8_t> bytes);

// The largest image (by pixel area, the first of equal areas) drawn by a form XObject,
// searched through nested forms.
std::optional<Ref> picture_in_form(const quorvant_cos::document::Document& doc, Ref form);

struct Best {
    Ref ref{0, 0};
    std::uint64_t area = 0;
};
// The form's resource dictionary, resolved.
std::optional<quorvant_cos::object::Dict> resources(const quorvant_cos::document::Document& doc, Ref ref);
// Visits the XObjects of `res`: forms recursively (nothing past depth 12), each object once.
void collect(const quorvant_cos::document::Document& doc, const quorvant_cos::object::Dict& res,
             std::uint32_t depth, std::unordered_set<std::uint64_t>& visited,
             std::optional<Best>& best);

}  // namespace quorvant_engine::copy_image
