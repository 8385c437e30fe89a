/*
 * Finds the pictures placed on a page and turns a chosen one into a file to save or pixels to
 * copy. A caller names a picture by page and by position in the list that page_images returns; the
 * copy and save paths first turn that pair into an object reference, then pass the reference to
 * the export service. Copying accepts a form by taking the picture inside it, while saving refuses
 * forms. A position holds only while the page's list stays the same, because the list is read
 * again on each call.
 */
#include "quorvant_engine/page_images.hpp"

#include <fmt/format.h>

#include "quorvant_edit/service.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_export/service.hpp"

namespace quorvant_engine::document {

namespace {

// More pixels than this are not put on the clipboard: the pasteboard copy alone would take
// a quarter of a gigabyte.
constexpr std::uint64_t kMaxCopyPixels = 64'000'000;

// Both numbers count from zero in the code and from one in the message: page 0, index 2 reads
// "page 1 has no image 3".
std::string no_image(std::uint64_t page, std::uint64_t index) {
    return fmt::format("page {} has no image {}", page + 1, index + 1);
}

// The drawn object of a placement that has one.
copy_image::Ref object_of(const quorvant_edit::PageImage& im) {
    // Callers must test xobject first, as a placement may have none.
    return {im.xobject->num, im.xobject->generation};
}

}  // namespace

std::vector<quorvant_edit::PageImage> page_images(const Document& doc, const Services& services,
                                                  std::uint64_t page) {
    // No editor, no edit service and a failed read all give an empty list, so a caller can't tell
    // them from a page without images.
    if (!doc.editor || !services.edit) return {};
    auto images = services.edit->page_images(doc.editor->doc, page);
    if (!images) return {};
    return std::move(*images);
}

std::optional<std::uint64_t> page_image_at(const Document& doc, const Services& services,
                                           std::uint64_t page, double x, double y) {
    if (!doc.editor) return std::nullopt;
    const auto images = page_images(doc, services, page);
    // Goes from the end of the list, so where placements overlap the later one wins.
    for (std::size_t i = images.size(); i-- > 0;) {
        const auto& im = images[i];
        // A placement without an object is passed over, so one listed before it at the same point
        // can still be hit.
        if (!im.contains(x, y) || !im.xobject) continue;
        if (!im.is_form || copy_image::picture_in_form(doc.editor->doc, object_of(im)))
            return i;
    }
    return std::nullopt;
}

quorvant_core::Result<copy_image::Ref, std::string> page_image_copy_ref(const Document& doc, const Services& services,
                                                                         std::uint64_t page, std::uint64_t index) {
    if (!doc.editor) return std::unexpected(std::string("the document can't be read"));
    const auto images = page_images(doc, services, page);
    if (index >= images.size()) return std::unexpected(no_image(page, index));
    const auto& im = images[index];
    if (!im.xobject) return std::unexpected(std::string("the image has no object"));
    copy_image::Ref ref = object_of(im);
    if (im.is_form) {
        auto picture = copy_image::picture_in_form(doc.editor->doc, ref);
        // The reference returned for a form is that of the picture inside, not of the form itself.
        if (!picture) return std::unexpected(std::string("this artwork holds no picture"));
        ref = *picture;
    }
    return ref;
}

quorvant_core::Result<copy_image::ImageFile, std::string> image_object_file(const quorvant_cos::document::Document& doc,
                                                                            quorvant_export::Service& exporting,
                                                                            copy_image::Ref ref) {
    auto file = exporting.image_file(doc, ref.first, ref.second);
    if (!file) return std::unexpected(file.error().message());
    return copy_image::ImageFile{file->kind, std::move(file->bytes)};
}

quorvant_core::Result<copy_image::ImageFile, std::string> page_image_copy_file(
    const Document& doc, const Services& services, std::uint64_t page, std::uint64_t index) {
    auto ref = page_image_copy_ref(doc, services, page, index);
    if (!ref) return std::unexpected(std::move(ref).error());
    // A reference comes back only when doc.editor is set, so it needs no second test here.
    return image_object_file(doc.editor->doc, *services.exporting, *ref);
}

quorvant_core::Result<codec::Rgba, std::string> page_image_rgba(const Document& doc,
                                                               const Services& services,
                                                               std::uint64_t page,
                                                               std::uint64_t index) {
    auto file = page_image_copy_file(doc, services, page, index);
    if (!file) return std::unexpected(std::move(file).error());
    return copy_file_rgba(*file);
}

quorvant_core::Result<codec::Rgba, std::string> copy_file_rgba(const copy_image::ImageFile& file) {
    // The size is read and checked before decoding, so an oversized picture is refused without its
    // pixels being unpacked.
    auto dims = codec::dimensions(file.bytes, codec::kCopyLimit);
    if (!dims) return std::unexpected(std::move(dims).error());
    if (dims->width == 0 || dims->height == 0)
        return std::unexpected(std::string("the image is empty"));
    // Widened to 64 bits before multiplying, so the product can't wrap. 8000 × 8000 is exactly the
    // limit and passes; 8000 × 8001 is refused.
    if (std::uint64_t{dims->width} * dims->height > kMaxCopyPixels)
        return std::unexpected(fmt::format(
            "the image is too large to copy ({} × {} pixels); use Save Image As", dims->width,
            dims->height));
    return codec::decode(file.bytes, codec::kCopyLimit);
}

quorvant_core::Result<copy_image::Ref, std::string> page_image_save_ref(const Document& doc, const Services& services,
                                                                         std::uint64_t page, std::uint64_t index) {
    if (!doc.editor) return std::unexpected(std::string("the document can't be read"));
    // Asked before the images are listed, so a refusal is reported whatever the index is.
    if (auto allowed = queries::check_copying(doc); !allowed)
        return std::unexpected(allowed.error().message());
    const auto images = page_images(doc, services, page);
    if (index >= images.size()) return std::unexpected(no_image(page, index));
    const auto& im = images[index];
    if (im.is_form)
        return std::unexpected(std::string(
            "grouped Form artwork is not a bitmap; Save Image As is only available for raster "
            "images"));
    if (!im.xobject) return std::unexpected(std::string("the image has no object"));
    return object_of(im);
}

quorvant_core::Result<copy_image::ImageFile, std::string> page_image_file(
    const Document& doc, const Services& services, std::uint64_t page, std::uint64_t index) {
    auto ref = page_image_save_ref(doc, services, page, index);
    if (!ref) return std::unexpected(std::move(ref).error());
    return image_object_file(doc.editor->doc, *services.exporting, *ref);
}

}  // namespace quorvant_engine::document
