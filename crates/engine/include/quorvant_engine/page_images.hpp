#pragma once
// The pictures a page of an open document draws, as the window asks for them: the list of
// placements, the one under a point, and a placement's picture as a file or as pixels for the
// clipboard and for "Save Image As". None of these changes the document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/pictures.hpp"
#include "quorvant_engine/services.hpp"

namespace quorvant_engine::document {

struct Document;

// The page's image placements of the working document in drawing order (later ones on top);
// empty without an editor or when the page's images cannot be listed.
std::vector<quorvant_edit::PageImage> page_images(const Document& doc, const Services& services,
                                                  std::uint64_t page);

// The index of the topmost picture that (x, y) (user space) hits: inside its visible box (edges
// included), its placed square and its clips; an image drawn on the page with an object, or a
// form whose artwork holds a picture. None
// without an editor, when the images cannot be listed or nothing is hit.
std::optional<std::uint64_t> page_image_at(const Document& doc, const Services& services,
                                           std::uint64_t page, double x, double y);

// The placement's picture as a file in its stored format (JPEG as stored, else PNG); a picture
// inside form artwork is the form's largest image. No permission check: the window checks
// copying first. Fails with "the document can't be read", "page {p} has no image {i}" (both
// from 1), "the image has no object", "this artwork holds no picture" or the export's text.
quorvant_core::Result<copy_image::ImageFile, std::string> page_image_copy_file(
    const Document& doc, const Services& services, std::uint64_t page, std::uint64_t index);
// The two halves of page_image_copy_file: the image object, found quickly on the caller's
// thread, and its file, which may take seconds (a large image decoded to PNG) and runs on any
// thread over a copy of the working document.
quorvant_core::Result<copy_image::Ref, std::string> page_image_copy_ref(const Document& doc, const Services& services,
                                                                         std::uint64_t page, std::uint64_t index);
quorvant_core::Result<copy_image::ImageFile, std::string> image_object_file(const quorvant_cos::document::Document& doc,
                                                                            quorvant_export::Service& exporting,
                                                                            copy_image::Ref ref);

// The picture's pixels (straight RGBA) for the clipboard, decoded within the copy limit; fails
// with the copy file's error, the codec's text, "the image is empty", or the too-large text
// for more than 64,000,000 pixels.
quorvant_core::Result<codec::Rgba, std::string> page_image_rgba(const Document& doc,
                                                               const Services& services,
                                                               std::uint64_t page,
                                                               std::uint64_t index);

// The pixels of a copy file (the second half of page_image_rgba), on any thread: it reads
// nothing of the document.
quorvant_core::Result<codec::Rgba, std::string> copy_file_rgba(const copy_image::ImageFile& file);

// The bytes "Save Image As" writes: the copy permission is checked here, and form artwork is
// refused rather than searched for a picture.
quorvant_core::Result<copy_image::ImageFile, std::string> page_image_file(
    const Document& doc, const Services& services, std::uint64_t page, std::uint64_t index);
// Its first half, quick, for the caller's thread: the checks and the image object, whose file
// image_object_file then makes (on any thread).
quorvant_core::Result<copy_image::Ref, std::string> page_image_save_ref(const Document& doc, const Services& services,
                                                                         std::uint64_t page, std::uint64_t index);

}  // namespace quorvant_engine::document
