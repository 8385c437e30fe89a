// Render pool costs that do not depend on the rasteriser: dropping a pool whose worker is stuck
// inside a render (must not wait for it), and the round trip of requests through the queue and
// the workers with a renderer that does no work.

#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/renderer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace quorvant_render::raster;
using Clock = std::chrono::steady_clock;

struct Doc : ParsedDocument {};
struct Context : RenderContext {};

// Renders a 1×1 pixel at once, or, when `stuck`, blocks until released.
class BenchRenderer : public Renderer {
  public:
    explicit BenchRenderer(bool stuck) : stuck_(stuck) {}

    std::shared_ptr<const ParsedDocument> parse() const override { return std::make_shared<Doc>(); }
    std::unique_ptr<RenderContext> new_context(const ParsedDocument&) const override {
        return std::make_unique<Context>();
    }
    RenderOutcome render_page(const ParsedDocument&, RenderContext&, const RenderRequest& request,
                              const RenderHooks&) const override {
        if (stuck_) {
            std::unique_lock lock(mutex_);
            entered_ = true;
            cv_.notify_all();
            cv_.wait(lock, [&] { return released_; });
        }
        RenderOutcome out;
        out.width = 1;
        out.height = 1;
        out.pixels = {static_cast<std::uint8_t>(request.page_index), 0, 0, 255};
        return out;
    }
    void wait_entered() const {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return entered_; });
    }
    void release() const {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    bool stuck_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    mutable bool entered_ = false;
    mutable bool released_ = false;
};

// Time to drop a pool while its only worker is inside a render that does not return.
void BM_DropPoolWithStuckWorker(benchmark::State& state) {
    for (auto _ : state) {
        auto renderer = std::make_shared<BenchRenderer>(true);
        std::optional<pool::RenderPool> p = pool::RenderPool::with_mode(renderer, 1, false);
        std::vector<RenderRequest> want(1);
        p->set_queue(want);
        renderer->wait_entered();
        auto start = Clock::now();
        p.reset();
        auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The detached worker ends once its render returns; untimed.
        renderer->release();
    }
}
// A fixed count: each iteration starts a thread, and the measured time is tiny.
BENCHMARK(BM_DropPoolWithStuckWorker)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// Requests per second through set_queue / try_recv with a renderer that does no work.
void BM_PoolRoundTrip(benchmark::State& state) {
    auto renderer = std::make_shared<BenchRenderer>(false);
    auto p = pool::RenderPool::with_mode(renderer, static_cast<std::size_t>(state.range(0)), false);
    constexpr std::uint32_t kPages = 200;
    std::uint32_t round = 0;
    for (auto _ : state) {
        std::vector<RenderRequest> want(kPages);
        for (std::uint32_t i = 0; i < kPages; ++i) {
            want[i].page_index = i;
            want[i].scale_key = round; // new work every round
        }
        ++round;
        std::size_t got = 0;
        while (got < kPages) {
            p.set_queue(want);
            if (auto r = p.try_recv()) {
                ++got;
                std::erase_if(want, [&](const RenderRequest& q) { return q == r->request; });
            } else {
                std::this_thread::yield();
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPages);
}
BENCHMARK(BM_PoolRoundTrip)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
