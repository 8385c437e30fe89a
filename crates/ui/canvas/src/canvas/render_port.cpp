/*
 * Passes the canvas's render requests to a shared RenderPool and hands its results back. With a
 * null pool each call does nothing and answers empty or false, so callers need not check for one.
 */
#include <quorvant_render/render_pool.hpp>
#include <quorvant_ui/canvas/render_port.hpp>

namespace quorvant_ui::canvas::cache {

PoolPort::PoolPort(std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool)
    : pool_(std::move(pool)) {}

void PoolPort::set_queue(std::span<const RenderRequest> wanted) {
    if (pool_) pool_->set_queue(wanted);
}

bool PoolPort::wait_for_result(const RenderRequest& request, std::chrono::nanoseconds limit) {
    return pool_ && pool_->wait_for_result(request, limit);
}

std::optional<RenderedPage> PoolPort::try_recv() {
    if (!pool_) return std::nullopt;
    return pool_->try_recv();
}

bool PoolPort::renders_inline() const {
    return pool_ && pool_->renders_inline();
}

} // namespace quorvant_ui::canvas::cache
