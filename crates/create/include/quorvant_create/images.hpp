#pragma once
// Image files as image XObjects: the readers, the records they make, and new documents of
// image pages.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_create/text_pdf.hpp"

namespace quorvant_create {

// One image ready to become an image XObject, not yet in any document.
struct Embedded {
    quorvant_cos::Dict dict;
    std::vector<std::uint8_t> data;
    std::optional<std::pair<quorvant_cos::Dict, std::vector<std::uint8_t>>> smask;
    std::optional<std::vector<std::uint8_t>> icc;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<double, 2> dpi{72.0, 72.0};
    // The data is in its final encoding (JPEG, JPEG 2000) and is stored unchanged.
    bool encoded = false;
};

// The records of an image file: one for every kind but TIFF, one per page (up to
// `page_limit`) for TIFF.
Made<std::vector<Embedded>> embed(std::string_view name, std::span<const std::uint8_t> bytes,
                                  std::uint32_t page_limit);

struct IccChunk {
    std::uint8_t sequence = 0;
    std::uint8_t count = 0;
    std::vector<std::uint8_t> data;
};
// The profile spread over a JPEG's APP2 segments, when the set is consistent.
std::optional<std::vector<std::uint8_t>> jpeg_icc(std::vector<IccChunk> chunks);

// The JPEG 2000 boxes of a byte range as (type, payload).
std::vector<std::pair<std::array<char, 4>, std::span<const std::uint8_t>>>
jp2_boxes(std::span<const std::uint8_t> bytes);

// RGBA samples as gray or RGB data with a soft mask when any pixel is not opaque.
Embedded rgba_image(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    double dpi_x, double dpi_y);

// Profiles already written while one document is built, so equal ones share a stream.
using IccCache = std::vector<std::pair<std::vector<std::uint8_t>, quorvant_cos::ObjRef>>;

quorvant_cos::ObjRef add_image(NewDoc& doc, Embedded image, IccCache& cache);

struct PlacedImage {
    quorvant_cos::ObjRef ref;
    double width = 0;
    double height = 0;
};
// The first image of a file added to `doc`, with its natural size in points.
Made<PlacedImage> image_xobject(NewDoc& doc, std::string_view name,
                                std::span<const std::uint8_t> bytes);

// A new document with one page per image, each the size of its image at `dpi` (or its own).
Made<NewDoc> from_images_with_resolution(
    const std::vector<std::pair<std::string, std::span<const std::uint8_t>>>& images,
    std::optional<double> dpi);

}  // namespace quorvant_create
