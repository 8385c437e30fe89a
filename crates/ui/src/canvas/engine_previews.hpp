/*
 * Answers each preview request by having the engine build a preview document and returning a
 * render port over it, or a text saying why there is none. The public calls differ in the engine
 * function they ask, and they share one last step that turns its result into a PreviewPool.
 */
#pragma once
// The engine's preview documents (a page without a paragraph or an added item, an item alone) as
// render pools of one worker each, for the editors' and the move pictures' preview pipelines.

#include <memory>
#include <string>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_ui/canvas/preview.hpp"
#include "quorvant_ui/canvas/render_port.hpp"

namespace quorvant_ui::canvas::preview {

// Holds the document and the services by reference, so both must outlive this object. Each call
// builds its preview anew from the document as it stands at that moment; nothing is kept between
// calls.
class EnginePreviews final : public PreviewSource {
  public:
    EnginePreviews(const quorvant_engine::document::Document& doc,
                   const quorvant_engine::Services& services)
        : doc_(doc), services_(services) {}

    PreviewPool text_edit_preview(std::uint32_t page, std::uint64_t block) override {
        return port(quorvant_engine::text_preview::text_edit_preview(doc_, services_, page, block));
    }
    PreviewPool added_text_preview(std::uint32_t page, std::uint64_t item) override {
        return port(quorvant_engine::text_preview::added_text_preview(doc_, services_, page, item));
    }
    PreviewPool added_content_preview(std::uint32_t page, std::uint64_t item) override {
        return port(quorvant_engine::text_preview::added_content_preview(doc_, services_, page, item));
    }
    PreviewPool added_content_alone(std::uint32_t page, std::uint64_t item) override {
        return port(quorvant_engine::text_preview::added_content_alone(doc_, services_, page, item));
    }

  private:
    // There are two ways to fail: the engine made no preview, and its own error is passed on, or
    // the preview gave no renderer, and a fixed text is returned.
    static PreviewPool port(quorvant_engine::text_preview::Preview made) {
        if (!made) return std::move(made).error();
        auto pool = made->renderer();
        if (!pool) return std::string("the preview could not be rendered");
        // The preview itself ends with this call, so the pool is moved into the port, which is
        // handed to the caller as its base type.
        return std::unique_ptr<cache::RenderPort>(std::make_unique<cache::PoolPort>(std::move(pool)));
    }

    const quorvant_engine::document::Document& doc_;
    const quorvant_engine::Services& services_;
};

} // namespace quorvant_ui::canvas::preview
