#pragma once
// Images out of PDFs: image XObjects as the JPEG data stored in the file, or decoded to 8-bit
// RGB (with alpha when the PDF masks them) and written as PNG; the image XObjects of chosen
// pages, each object once. Every result is a file or a one-line message for the user.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"

namespace quorvant_cos::object {
class Dict;
class Object;
class Stream;
}  // namespace quorvant_cos::object

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_create::extract {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::ObjRef;
template <class T>
using Result = quorvant_core::Result<T, std::string>;

// The colour models extraction understands. An `Indexed` space holds its base (never itself
// indexed), the highest valid index and the palette bytes as stored (not checked against
// (hival + 1) × components; a missing entry reads as zeros).
struct Space {
    enum Kind : std::uint8_t { Gray, Rgb, Cmyk, Indexed };
    Kind kind = Gray;
    std::shared_ptr<const Space> base;
    std::uint8_t hival = 0;
    std::vector<std::uint8_t> lookup;

    // 1, 3, 4, or 1 for a palette index.
    unsigned components() const;
};

// The value of an image's /ColorSpace (possibly a reference), or why it is refused.
Result<Space> space(const Doc& doc, const quorvant_cos::object::Object* value);

// One image file: its extension without the dot ("jpg" or "png") and its bytes.
struct File {
    std::string ext;
    std::vector<std::uint8_t> bytes;
};

// The image XObject `image` as a file: the stored JPEG when it shows the image faithfully, else
// a PNG; or the message that says why it cannot be exported.
Result<File> image(const Doc& doc, const quorvant_cos::object::Stream& image);

// The filter names in order: the name of /Filter, or the names in its array.
std::vector<std::string> filters(const quorvant_cos::object::Dict& dict);
// One byte per sample, w × h × n bytes (16-bit samples keep their high byte, 1-, 2- and 4-bit
// ones their raw value); none when `data` holds fewer than h rows.
std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> data, std::uint32_t w, std::uint32_t h,
                                                unsigned n, unsigned bits);
// The n (minimum, maximum) pairs of /Decode; none unless it holds exactly 2n finite numbers.
std::optional<std::vector<std::pair<double, double>>> decode(const Doc& doc, const quorvant_cos::object::Dict& dict,
                                                             unsigned n);
// The 8-bit plane of a soft or explicit mask, resampled to `w` × `h` when its size differs;
// none for any problem (the image is then exported without the mask).
std::optional<std::vector<std::uint8_t>> gray_plane(const Doc& doc, const quorvant_cos::object::Stream& mask,
                                                    std::uint32_t w, std::uint32_t h);
// A PNG of 8-bit RGB pixels, RGBA when `alpha` is given.
Result<std::vector<std::uint8_t>> png(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgb,
                                      const std::vector<std::uint8_t>* alpha);

// One exported image, with the page (0-based) it was first met on.
struct ExtractedImage {
    std::vector<std::uint8_t> data;
    std::string ext;
    std::uint64_t page = 0;
    ObjRef id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Failure {
    std::uint64_t page = 0;
    ObjRef id;
    std::string message;
};

struct ImageExport {
    std::vector<ExtractedImage> images;
    std::vector<Failure> failures;
};

// The image XObjects named in the resources of `pages` (0-based, taken in the given order,
// repeats and out-of-range indices allowed), each object once, skipping those whose smaller side
// is below `min_side`. Never fails as a whole.
ImageExport extract_images(const Doc& doc, std::span<const std::uint64_t> pages, std::uint32_t min_side);

// The same listing handing each image over as soon as it is decoded, so that a caller writing
// files never holds them all; same order, same failures.
struct Visitor {
    std::function<void(ExtractedImage&&)> image;
    std::function<void(Failure&&)> failure;
};
void extract_images(const Doc& doc, std::span<const std::uint64_t> pages, std::uint32_t min_side,
                    const Visitor& visit);

// One image XObject by reference; "not an image" for anything else.
Result<File> image_file(const Doc& doc, ObjRef ref);

}  // namespace quorvant_create::extract
