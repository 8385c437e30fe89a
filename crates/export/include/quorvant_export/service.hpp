#pragma once
// The export library as the engine calls it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_export/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_export {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, ExportError>;

class Service {
public:
    virtual ~Service() = default;

    // The image XObjects named by the pages' resources, each object once, skipping those whose
    // smaller side is below the minimum; with the images that could not be exported.
    virtual ImageExport extract_images(const Doc& doc, const Pages& pages, std::uint32_t minimum_side) = 0;
    // The same listing handed over one image at a time, as soon as each is decoded, so that a
    // caller writing files never holds them all. Same order, same failures.
    virtual void each_image(const Doc& doc, const Pages& pages, std::uint32_t minimum_side,
                            const std::function<void(ImageFile&&)>& image,
                            const std::function<void(ImageFailure&&)>& failure);
    // An image XObject as stored JPEG ("jpg") or decoded to PNG ("png"); "not an image" when
    // the object is no image XObject.
    virtual Result<ImageFile> image_file(const Doc& doc, std::uint32_t num,
                                         std::uint16_t generation) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_export
