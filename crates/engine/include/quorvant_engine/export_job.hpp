#pragma once
// Page text and page pictures made from a snapshot of an open document, on the export thread
// and its workers, and the picture encoders they use. Nothing here touches the session: the
// snapshot is made on the main thread and then owns (or shares read-only) all it needs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_export/types.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace quorvant_export {
class Service;
}  // namespace quorvant_export

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_engine::export_job {

using Encoded = quorvant_core::Result<std::vector<std::uint8_t>, std::string>;

// What an export needs of a document; made by export_source.
struct ExportSource {
    std::vector<std::pair<float, float>> page_sizes;  // displayed size of each page, points
    quorvant_render::raster::RenderConfig config;     // carries the open password
    doc_state::Bytes bytes;                           // the display bytes, shared
    std::uint64_t page_count = 0;
};

// A snapshot of an open document for an export job, made on the session's thread: the page
// sizes, the render settings and the display bytes (shared). Never fails.
ExportSource export_source(const document::Document& doc);

// 0 Png, 1 Jpeg, anything else Tiff.
enum class ExportImageFormat : std::uint8_t { Png = 0, Jpeg = 1, Tiff = 2 };
ExportImageFormat image_format(std::uint8_t code);

// The renderer an export draws with; one per thread. Tests put their own in its place.
class ExportRenderer {
public:
    virtual ~ExportRenderer() = default;
    virtual quorvant_render::raster::RenderedPage render(
        const quorvant_render::raster::RenderRequest& request) = 0;
};
using RendererFactory = std::function<std::unique_ptr<ExportRenderer>(
    const doc_state::Bytes& bytes, const quorvant_render::raster::RenderConfig& config)>;
// Page renderers over the bytes (each parses them once).
RendererFactory page_renderers();

// The resolution clamped to 18…1200 dpi, lowered so that a page of `size` stays within 8192
// pixels a side and 64,000,000 pixels; a page without a size keeps the clamped value.
double effective_dpi(std::optional<std::pair<float, float>> size, double dpi);
// Workers of an image job: one for fewer than two pages; else at most (processors − 1, at most
// 8; 0 when unknown), at most 1 GiB over the largest page's 8 bytes a pixel, at most the pages,
// and at least 1.
std::size_t image_workers_for(std::span<const std::pair<float, float>> page_sizes,
                              std::span<const std::uint64_t> pages, double dpi,
                              std::optional<long> processors);

class Exporter {
public:
    static Exporter from_source(ExportSource source, RendererFactory factory = page_renderers());

    // The text of one page in reading order; "page {n} does not exist", "page {n}: {error}".
    quorvant_core::Result<std::string, std::string> text(std::uint64_t page);
    // The pages' texts without trailing white space, joined by form feeds.
    quorvant_core::Result<std::string, std::string> text_of(std::span<const std::uint64_t> pages);
    // One page encoded at its effective resolution.
    Encoded image(std::uint64_t page, std::uint8_t format, std::uint8_t quality, double dpi);
    std::size_t image_workers(std::span<const std::uint64_t> pages, double dpi) const;
    // Renders the pages on up to image_workers threads and hands each picture to `on_image` on
    // the calling thread, strictly in the order of `pages`. The first failing page or callback
    // ends the job with its error; every worker has ended when this returns.
    using OnImage =
        std::function<quorvant_core::Result<void, std::string>(std::uint64_t page,
                                                               std::vector<std::uint8_t> bytes)>;
    quorvant_core::Result<void, std::string> images_on(std::span<const std::uint64_t> pages,
                                                       std::uint8_t format, std::uint8_t quality,
                                                       double dpi, const OnImage& on_image);
    // As images_on with the processor count given (tests).
    quorvant_core::Result<void, std::string> images_on_with(std::span<const std::uint64_t> pages,
                                                            std::uint8_t format,
                                                            std::uint8_t quality, double dpi,
                                                            std::size_t workers,
                                                            const OnImage& on_image);

    std::uint64_t page_count() const { return page_count_; }
    std::optional<std::pair<float, float>> page_size(std::uint64_t page) const;

private:
    Exporter() = default;

    std::vector<std::pair<float, float>> page_sizes_;
    std::unique_ptr<ExportRenderer> renderer_;
    RendererFactory factory_;
    quorvant_render::raster::RenderConfig config_;
    doc_state::Bytes bytes_;
    std::uint64_t page_count_ = 0;
};

// Renders `page` at clamp(dpi) / 72 and encodes it; the effective resolution goes into the
// file's density.
Encoded draw_image(ExportRenderer& renderer, std::uint64_t page, ExportImageFormat format,
                   std::uint8_t quality, double dpi, double effective);

// Refuses rasters without pixels, too large, or of the wrong length.
quorvant_core::Result<void, std::string> check_raster(std::uint32_t width, std::uint32_t height,
                                                      std::size_t length);
// Premultiplied RGBA in; RGB when every pixel is opaque, else un-premultiplied RGBA.
Encoded encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// Composited over white; quality 0 → 1, above 100 → 100; JFIF density `dpi` dots per inch.
Encoded encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    std::uint8_t quality, double dpi);
// Composited over white; little-endian baseline RGB, LZW, strips of about a million bytes.
Encoded encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    double dpi);

// The image objects used on the pages, read from the snapshot's bytes with its password, with
// those that could not be exported and why.
quorvant_core::Result<quorvant_export::ImageExport, std::string> extract_images(
    quorvant_export::Service& service, const ExportSource& source,
    std::span<const std::uint64_t> pages, std::uint32_t minimum_side);

// The same listing handed over as it goes, so that a caller writing files holds one picture at
// a time: each image goes to `on_image` as soon as it is decoded and each failure to
// `on_failure`, in the list form's order. The first error `on_image` returns ends the listing
// with that error; an unreadable snapshot fails before anything is handed over.
using OnExtracted =
    std::function<quorvant_core::Result<void, std::string>(quorvant_export::ImageFile&& image)>;
using OnNotExtracted = std::function<void(quorvant_export::ImageFailure&& failure)>;
quorvant_core::Result<void, std::string> each_image(quorvant_export::Service& service,
                                                    const ExportSource& source,
                                                    std::span<const std::uint64_t> pages,
                                                    std::uint32_t minimum_side,
                                                    const OnExtracted& on_image,
                                                    const OnNotExtracted& on_failure);

}  // namespace quorvant_engine::export_job
