#pragma once
// A per-document pool of render worker threads ("quorvant-render-{n}") for the document view.
// Every frame the view calls `set_queue` with everything it wants, most wanted first, then
// `try_recv` until it answers nothing or the view's own frame budget is spent. Workers share
// one parse of the document while that goes well; a render stage that runs over the time
// limit is abandoned (retried once on a worker's own parse, then failed) and its worker
// replaced while replacements last. Dropping a pool never waits for its threads.

#include "quorvant_render/render_request.hpp"
#include "quorvant_render/renderer.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quorvant_render::raster::pool {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::nanoseconds kTimeLimit = std::chrono::seconds(20);

// Online processors minus one, clamped to 1…7; 3 when the count is unknown (none or not
// positive).
std::size_t worker_count_for(std::optional<long> online_processors);
// worker_count_for with the processors this process may run on.
std::size_t default_worker_count();

// The name the kernel gets for a thread whose full name is `name`: Linux keeps at most 15
// bytes, so a longer name is shortened in the middle, keeping a trailing "-<digits>" index.
std::string kernel_thread_name(std::string_view name);

// Settings a pool takes from its owner; the defaults are those of the application. Tests put a
// manual clock and a short time limit here.
struct PoolOptions {
    // Each stage of a render (getting a parse, drawing) may last this long.
    std::chrono::nanoseconds time_limit = kTimeLimit;
    // The monotonic clock stages are timed with; steady_clock::now when empty.
    std::function<Clock::time_point()> now;
    // When set and it answers a text for a worker index, that worker's thread is treated as
    // one the system refused to start, with that text as the system's error (tests only).
    std::function<std::optional<std::string>(std::size_t index)> spawn_fault;
    // Starts one worker with the pool and the others only when the queue holds more requests
    // than the workers started, up to the pool's count: a document's pool is remade for each
    // edit, and one that is edited and saved but never drawn needs no more than one thread.
    bool start_on_demand = false;
    // How long the workers, once idle, keep the stock of page buffers for the pool's next job
    // before freeing it: longer than a reader's usual pause between two scrolls, after which
    // the buffers (at most 64 MiB for the whole process) are only memory held.
    std::chrono::milliseconds stock_idle_limit{60'000};
};

// A worker thread and the flag it sets as its very last act, so that its handle can be let go
// of without ever blocking on a thread that is still inside the rasteriser.
struct WorkerThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Has the process wait (a few seconds at most) when it exits for a detached thread that uses the
// rasteriser, until `done` is set; pool workers let go of while running are waited for so.
void wait_at_exit(std::shared_ptr<const std::atomic<bool>> done);
// The same without the time limit: work whose loss loses the user's data (a save writing its
// file) is waited for until it ends.
void wait_at_exit_until_done(std::shared_ptr<const std::atomic<bool>> done);

// The thread handles of a retired pool.
class Retiring {
  public:
    Retiring() = default;
    explicit Retiring(std::vector<WorkerThread> threads) : threads_(std::move(threads)) {}
    Retiring(Retiring&&) noexcept = default;
    Retiring& operator=(Retiring&&) noexcept;
    Retiring(const Retiring&) = delete;
    Retiring& operator=(const Retiring&) = delete;
    // Lets go of the threads still running without waiting for them.
    ~Retiring();

    // Lets go of the handles of threads that have ended and answers how many still run.
    std::size_t running();

  private:
    void release();
    std::vector<WorkerThread> threads_;
};

class RenderPool {
  public:
    // Builds a pool over `renderer` with `workers` threads (0 starts one). With `inline_mode`
    // (or when no thread could be started) there are no threads and `try_recv` renders on the
    // calling thread; the document is then parsed here, once.
    static RenderPool with_mode(std::shared_ptr<const Renderer> renderer, std::size_t workers,
                                bool inline_mode, PoolOptions options = {});

    RenderPool(RenderPool&&) noexcept;
    RenderPool& operator=(RenderPool&&) noexcept;
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;
    // Cancels what the workers do, closes the queue and lets go of the threads at once; a
    // worker still inside the rasteriser ends by itself when it returns.
    ~RenderPool();

    // The wanted requests, most wanted first. Renders no longer wanted are cancelled.
    void set_queue(std::span<const RenderRequest> wanted);
    // One finished result (or one inline render), most wanted first; none when nothing is ready.
    // Also where stuck renders are found and abandoned: call it every frame.
    std::optional<RenderedPage> try_recv();
    // Waits at most `limit` while a worker renders `request`; true when its result waits for
    // `try_recv`. Never waits for a request no worker is on, nor in an inline pool.
    bool wait_for_result(const RenderRequest& request, std::chrono::nanoseconds limit);
    // Has one worker make the shared parse now, before any request, so that the first render
    // doesn't wait for it (a document about to be shown). Nothing for an inline pool, or once
    // a parse is made or under way.
    void parse_ahead();
    // How many of the pool's worker threads are still running.
    std::size_t threads() const;
    // Whether `try_recv` renders on the calling thread (inline mode, or no thread could start).
    bool renders_inline() const;
    // The same pool with no replacements left for timed-out workers.
    RenderPool without_replacements() &&;
    // Drops the pool but hands back its thread handles, to see when the old workers have ended.
    Retiring retire() &&;

  private:
    struct Impl;
    explicit RenderPool(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace quorvant_render::raster::pool
