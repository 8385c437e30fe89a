/*
 * Turns the engine's preview results into render ports. A finished preview is wrapped in a
 * PoolPort straight away, while a paragraph preview can instead be built through a runner and
 * reach the caller as a DeferredPort. The worker's job and that port share one Made record: the
 * job fills it under its mutex, and the port empties it on a later try_recv. From then on the port
 * passes requests and pages through to the real pool.
 */
#pragma once
// The engine's preview documents (a page without a paragraph or an added item, an item alone) as
// render pools of one worker each, for the editors' and the move pictures' preview pipelines.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_ui/canvas/preview.hpp"
#include "quorvant_ui/canvas/render_port.hpp"

namespace quorvant_ui::canvas::preview {

// A preview pool made on a worker: until it is handed over it renders nothing, and the wanted
// requests wait; a preview that could not be made answers once with an error.
class DeferredPort final : public cache::RenderPort {
  public:
    // Held by both the job and the port through a shared_ptr, so either may go first: a port
    // dropped early leaves the job a valid place to write.
    struct Made {
        std::mutex mutex;
        bool done = false;
        std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool;
        std::string error;
    };
    explicit DeferredPort(std::shared_ptr<Made> made) : made_(std::move(made)) {}

    void set_queue(std::span<const cache::RenderRequest> wanted) override {
        // The list is kept even when no pool exists yet, because try_recv replays the latest one
        // into the pool at handover.
        queue_.assign(wanted.begin(), wanted.end());
        if (inner_) inner_->set_queue(queue_);
    }
    std::optional<cache::RenderedPage> try_recv() override {
        if (!inner_ && made_) {
            std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool;
            std::string error;
            {
                std::lock_guard lock(made_->mutex);
                // Returns at once while the job is unfinished, so polling waits at most for the
                // short time the mutex is held.
                if (!made_->done) return std::nullopt;
                pool = std::move(made_->pool);
                error = std::move(made_->error);
            }
            // Letting go of the record makes the handover happen once. After a failure both made_
            // and inner_ are null, so the first call returns the error and later ones return
            // nothing.
            made_.reset();
            if (!pool) {
                cache::RenderedPage failed;
                failed.error = error.empty() ? std::string("the preview could not be rendered") : error;
                // The error is tied to the first wanted request; with an empty queue the request
                // keeps its default value.
                if (!queue_.empty()) failed.request = queue_.front();
                return failed;
            }
            inner_ = std::make_unique<cache::PoolPort>(std::move(pool));
            inner_->set_queue(queue_);
        }
        return inner_ ? inner_->try_recv() : std::nullopt;
    }
    bool renders_inline() const override { return false; }

  private:
    std::shared_ptr<Made> made_;
    std::unique_ptr<cache::PoolPort> inner_;
    std::vector<cache::RenderRequest> queue_;
};

class EnginePreviews final : public PreviewSource {
  public:
    using Runner = std::function<void(std::function<void()>)>;
    // With a runner the page without a paragraph is made where it runs its work, off the frame.
    EnginePreviews(const quorvant_engine::document::Document& doc,
                   const quorvant_engine::Services& services, Runner run_elsewhere = {})
        : doc_(doc), services_(services), run_elsewhere_(std::move(run_elsewhere)) {}

    PreviewPool text_edit_preview(std::uint32_t page, std::uint64_t block) override {
        if (!run_elsewhere_ || !doc_.editor || !services_.edit)
            return port(quorvant_engine::text_preview::text_edit_preview(doc_, services_, page, block));
        auto made = std::make_shared<DeferredPort::Made>();
        // The document is cloned here, before the runner gets the work, and the job captures
        // neither this object nor doc_, so later edits to the open document don't reach the
        // preview.
        run_elsewhere_([made, copy = doc_.editor->doc.clone(), edit = services_.edit,
                        config = doc_.render_config, page, block]() mutable {
            auto got = quorvant_engine::text_preview::text_edit_preview_of(std::move(copy), *edit, config, page, block);
            std::lock_guard lock(made->mutex);
            // Set under the same lock as the result, so a reader that sees done also sees the pool
            // or the error.
            made->done = true;
            if (got && got->second) made->pool = std::move(got->second);
            else made->error = got ? std::string() : got.error();
        });
        return std::unique_ptr<cache::RenderPort>(std::make_unique<DeferredPort>(std::move(made)));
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
    // Gives either a port or an error text: the engine's own when the preview failed, a general
    // one when it has no renderer.
    static PreviewPool port(quorvant_engine::text_preview::Preview made) {
        if (!made) return std::move(made).error();
        auto pool = made->renderer();
        if (!pool) return std::string("the preview could not be rendered");
        return std::unique_ptr<cache::RenderPort>(std::make_unique<cache::PoolPort>(std::move(pool)));
    }

    // Held by reference, so the document and the services must outlive this object.
    const quorvant_engine::document::Document& doc_;
    const quorvant_engine::Services& services_;
    Runner run_elsewhere_;
};

} // namespace quorvant_ui::canvas::preview
