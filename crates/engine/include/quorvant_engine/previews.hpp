#pragma once
// Preview documents for live editing: the page as it would look without the item being edited,
// or the item alone on a transparent page, each a complete PDF written from a throw-away copy of
// the working document with the settings to draw it. The document, its history and its caches
// are never touched. All of it runs on the main thread; each preview's pool has one worker.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "quorvant_core/result.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace quorvant_render::raster::pool {
class RenderPool;
}  // namespace quorvant_render::raster::pool
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_engine::text_preview {

struct TextEditPreview {
    std::uint64_t page = 0;
    doc_state::Bytes bytes;
    // The document's settings (its password opens the bytes); transparent for an item alone.
    quorvant_render::raster::RenderConfig config;

    // A new pool of one worker over the bytes; the caller keeps it while the preview shows.
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> renderer() const;
};

using Preview = quorvant_core::Result<TextEditPreview, std::string>;

// The paragraph laid out with the new text and style; nothing is written.
quorvant_core::Result<quorvant_edit::text::session::SessionLayout, std::string> text_edit_layout(
    const document::Document& doc, const Services& services, std::uint64_t page,
    std::uint64_t paragraph, const std::string& text, const quorvant_edit::BlockStyle& style);

// The page with the paragraph's text cleared.
Preview text_edit_preview(const document::Document& doc, const Services& services,
                          std::uint64_t page, std::uint64_t paragraph);
// The same made from `copy`, a copy of the working document taken where the frame runs (copies
// share what they read), drawn with `config`: for a worker, which touches nothing the frame
// holds. The preview's pool is made there too.
quorvant_core::Result<std::pair<TextEditPreview, std::shared_ptr<quorvant_render::raster::pool::RenderPool>>,
                      std::string>
text_edit_preview_of(quorvant_cos::document::Document copy, quorvant_edit::Service& edit,
                     const quorvant_render::raster::RenderConfig& config, std::uint64_t page,
                     std::uint64_t paragraph);
// The page without the added text item; "the selected added item is not text" for an image or
// a missing item, before anything else is checked.
Preview added_text_preview(const document::Document& doc, const Services& services,
                           std::uint64_t page, std::uint64_t item);
// The page without the added item, text or image.
Preview added_content_preview(const document::Document& doc, const Services& services,
                              std::uint64_t page, std::uint64_t item);
// The added item alone, drawn on a transparent page.
Preview added_content_alone(const document::Document& doc, const Services& services,
                            std::uint64_t page, std::uint64_t item);

}  // namespace quorvant_engine::text_preview

namespace quorvant_engine::stamp_preview {

struct StampPreview {
    std::uint64_t page = 0;
    doc_state::Bytes background;  // without the stamp, missing appearances drawn
    doc_state::Bytes stamp;       // the page reduced to the stamp alone
    quorvant_render::raster::RenderConfig config;

    // One worker over the stamp, transparent background.
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> stamp_renderer() const;
    // One worker over the background, the settings unchanged.
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> background_renderer() const;
};

// None when the annotation at `index` of the page is not a stamp or has no appearance to show
// alone; the error is the annotation library's or the writer's text.
quorvant_core::Result<std::optional<StampPreview>, std::string> stamp_preview(
    const document::Document& doc, const Services& services, std::uint64_t page,
    std::uint64_t index);

}  // namespace quorvant_engine::stamp_preview
