#pragma once
// A document's render pool as the end of a frame drives it: the queue it works on and the
// results it hands back. The seam lets the caches run against a fake pool in tests.

#include <quorvant_ui/canvas/cache.hpp>

#include <chrono>
#include <memory>
#include <span>

namespace quorvant_render::raster::pool {
class RenderPool;
}

namespace quorvant_ui::canvas::cache {

class RenderPort : public ResultSource {
  public:
    // The wanted requests, most wanted first; work for requests left out is cancelled.
    virtual void set_queue(std::span<const RenderRequest> wanted) = 0;
    // Waits at most `limit` while the pool renders `request`; true when its result is ready to
    // be taken. A port that cannot tell waits for nothing.
    virtual bool wait_for_result(const RenderRequest& request, std::chrono::nanoseconds limit) {
        (void)request, (void)limit;
        return false;
    }
};

// The engine document's pool. The pool is shared with the document, which may drop it when the
// document is replaced; the port keeps it alive while the port lives.
class PoolPort final : public RenderPort {
  public:
    explicit PoolPort(std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool);
    void set_queue(std::span<const RenderRequest> wanted) override;
    bool wait_for_result(const RenderRequest& request, std::chrono::nanoseconds limit) override;
    std::optional<RenderedPage> try_recv() override;
    bool renders_inline() const override;

  private:
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool_;
};

} // namespace quorvant_ui::canvas::cache
