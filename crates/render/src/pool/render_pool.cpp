#include "quorvant_render/render_pool.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/thread_name.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/pixel_buffers.hpp"

#include "pool/shared.hpp"

#include <pthread.h>

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_render::raster {

void WarningSink::add(RenderWarning warning) {
    std::lock_guard lock(mutex_);
    if (std::ranges::find(warnings_, warning) == warnings_.end()) warnings_.push_back(warning);
}

std::vector<RenderWarning> WarningSink::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(warnings_, {});
}

} // namespace quorvant_render::raster

namespace quorvant_render::raster::pool {

std::size_t worker_count_for(std::optional<long> online) {
    if (!online || *online <= 0) return 3;
    return static_cast<std::size_t>(std::clamp(*online - 1, 1L, 7L));
}

std::size_t default_worker_count() {
    return worker_count_for(static_cast<long>(quorvant_core::usable_processors()));
}

std::string kernel_thread_name(std::string_view name) {
    return quorvant_core::log::kernel_thread_name(name);
}

std::string crash_message(std::uint32_t page_index, std::string_view what) {
    return fmt::format("renderer crashed on page {}: {}", std::uint64_t{page_index} + 1, what);
}

std::string skipped_message(std::uint32_t page_index) {
    return fmt::format("page {} was skipped earlier because rendering failed or took too long",
                       std::uint64_t{page_index} + 1);
}

namespace {

std::string timed_out_message(const RenderRequest& r, std::chrono::nanoseconds limit) {
    auto secs =
        std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    return fmt::format(
        "{} {} took longer than {} s and was skipped; the page may be damaged or extremely complex",
        r.kind == RequestKind::Page ? "page" : "text extraction for page",
        std::uint64_t{r.page_index} + 1, secs);
}

// The request of a busy record matches a no-longer-wanted key in everything but the image
// option.
bool same_work(const RenderRequest& r, const work_queue::Key& k) {
    auto rk = work_queue::Key::of(r);
    rk.image_option = k.image_option;
    return rk == k;
}

// Threads let go of while still running. The process waits a little for them when it exits: a
// thread still inside the rasteriser while the statics it uses are torn down could crash the
// exit, and what it holds would look leaked to a leak checker. The wait is bounded, so a
// render that hangs still cannot keep the program from quitting.
class ExitWait {
  public:
    // `whole`: waited for however long it takes (a save that writes a file), not only for the
    // few seconds the other threads get.
    void add(std::shared_ptr<const std::atomic<bool>> done, bool whole) {
        std::lock_guard lock(mutex_);
        std::erase_if(flags_, [](const auto& f) { return f.first->load(); });
        flags_.emplace_back(std::move(done), whole);
    }

    // The lock is held only to look: a thread ending meanwhile often adds a flag of its own
    // on its way out (the last share of a parse let go of elsewhere), and must not wait for
    // this wait to end before it can finish.
    void wait() {
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        for (;;) {
            const bool past = Clock::now() >= deadline;
            bool waiting = false;
            {
                std::lock_guard lock(mutex_);
                std::erase_if(flags_, [](const auto& f) { return f.first->load(); });
                waiting = std::ranges::any_of(flags_, [&](const auto& f) { return f.second || !past; });
            }
            if (!waiting) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::shared_ptr<const std::atomic<bool>>, bool>> flags_;
};

// Never destroyed: a thread let go of may still add itself while the process exits, after
// the exit handlers ran; the wait itself runs as one of them.
ExitWait& exit_wait() {
    static ExitWait* const wait = [] {
        auto* w = new ExitWait;
        std::atexit([] { exit_wait().wait(); });
        return w;
    }();
    return *wait;
}

void release_threads(std::vector<WorkerThread>& threads, bool detach_running) {
    std::erase_if(threads, [&](WorkerThread& t) {
        if (t.done->load()) {
            // Its last act was setting the flag: joining only waits for the thread to exit.
            if (t.thread.joinable()) t.thread.join();
            return true;
        }
        if (detach_running) {
            if (t.thread.joinable()) {
                exit_wait().add(t.done, false);
                t.thread.detach();
            }
            return true;
        }
        return false;
    });
}

} // namespace

// The one-thread fallback: parses once and renders on the calling thread, each render with a
// fresh rasteriser context. A member of the pool's state, so outside the file's own namespace.
class InlineRenderer {
  public:
    InlineRenderer(std::shared_ptr<const Renderer> renderer, std::function<Clock::time_point()> now)
        : renderer_(std::move(renderer)), now_(std::move(now)) {
        try {
            parse_ = renderer_->parse();
        } catch (const std::exception& e) {
            QV_LOG_ERROR(kLogTarget, "the rasteriser failed while parsing: {}", e.what());
        } catch (...) {
            QV_LOG_ERROR(kLogTarget, "the rasteriser failed while parsing: unknown panic");
        }
    }

    RenderedPage render(const RenderRequest& request) {
        const auto start = now_();
        if (!parse_) return finish(request, start, now_(), error_outcome(kNotParsed), {});
        WarningSink warnings;
        auto cancel = std::make_shared<const std::atomic<bool>>(false);
        RenderOutcome outcome;
        try {
            auto context = renderer_->new_context(*parse_);
            outcome =
                renderer_->render_page(*parse_, *context, request, RenderHooks{cancel, &warnings});
        } catch (const std::exception& e) {
            outcome = error_outcome(crash_message(request.page_index, e.what()));
        } catch (...) {
            outcome = error_outcome(crash_message(request.page_index, "unknown panic"));
        }
        return finish(request, start, now_(), std::move(outcome), warnings.take());
    }

  private:
    static RenderOutcome error_outcome(std::string_view error) {
        RenderOutcome o;
        o.error = std::string(error);
        return o;
    }

    std::shared_ptr<const Renderer> renderer_;
    std::function<Clock::time_point()> now_;
    std::shared_ptr<const ParsedDocument> parse_;
};

void wait_at_exit(std::shared_ptr<const std::atomic<bool>> done) {
    exit_wait().add(std::move(done), false);
}

void wait_at_exit_until_done(std::shared_ptr<const std::atomic<bool>> done) {
    exit_wait().add(std::move(done), true);
}

RenderedPage finish(const RenderRequest& request, Clock::time_point start, Clock::time_point end,
                    RenderOutcome outcome, std::vector<RenderWarning> warnings) {
    RenderedPage page;
    if (outcome.error) {
        page.error = std::move(outcome.error);
    } else {
        page.pixels = std::move(outcome.pixels);
        page.width = outcome.width;
        page.height = outcome.height;
        page.text = std::move(outcome.text);
    }
    page.warnings = std::move(warnings);
    page.request = request;
    // A clock that went backwards gives 0.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    page.elapsed_ms = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
    return page;
}

RenderedPage error_page(const RenderRequest& request, std::string error) {
    RenderedPage page;
    page.error = std::move(error);
    page.request = request;
    return page;
}

Retiring& Retiring::operator=(Retiring&& other) noexcept {
    if (this != &other) {
        release();
        threads_ = std::move(other.threads_);
    }
    return *this;
}

Retiring::~Retiring() {
    release();
}

void Retiring::release() {
    release_threads(threads_, true);
}

std::size_t Retiring::running() {
    release_threads(threads_, false);
    return threads_.size();
}

struct RenderPool::Impl {
    std::shared_ptr<Shared> shared;
    std::optional<work_queue::ResultReceiver> receiver;
    std::function<std::optional<std::string>(std::size_t)> spawn_fault;

    // Used by one try_recv at a time; a re-entrant call finds it taken and answers nothing.
    std::mutex inline_mutex;
    std::optional<InlineRenderer> inline_renderer;

    std::mutex wake_mutex;
    std::vector<std::shared_ptr<WakeChannel>> wake;

    mutable std::mutex threads_mutex;
    std::vector<WorkerThread> threads;

    std::mutex replacements_mutex;
    std::size_t replacements_left = 0;

    // Workers of the pool's count not started yet (start_on_demand).
    std::mutex demand_mutex;
    std::size_t unstarted = 0;
    std::size_t demand_started = 0;

    std::mutex timeouts_mutex;
    std::size_t timeouts = 0;

    std::optional<pixel_buffers::Holder> stock;

    ~Impl();
    bool spawn_worker();
    // Starts workers of the pool's count not yet started until `wanted` have been (or none is
    // left); true when one started.
    bool start_for_demand(std::size_t wanted);
    void wake_workers();
    // Wakes the workers only when they have something to do: a request the queue would hand
    // out, or, once, a shared parse given up since (a waking worker lets go of its share). A
    // worker sleeps only after finding nothing it could take, so waking it to nothing costs a
    // thread switch for naught, and each hidden tab's pool is polled every frame.
    void wake_workers_for_work();
    std::atomic<bool> retired_parse_announced{false};
    std::optional<RenderedPage> try_recv_threads();
    std::vector<WorkerThread> shut_down();
};

bool RenderPool::Impl::spawn_worker() {
    std::size_t i = 0;
    {
        std::lock_guard lock(shared->busy_mutex);
        i = shared->busy.size();
        shared->busy.emplace_back();
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(shared->stop_mutex);
        shared->stop_flags.push_back(stop);
    }
    auto wake_channel = std::make_shared<WakeChannel>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::string name = fmt::format("quorvant-render-{}", i);

    std::optional<std::string> fault = spawn_fault ? spawn_fault(i) : std::nullopt;
    std::thread thread;
    if (!fault) {
        try {
            thread = std::thread(
                [name, done, args = WorkerArgs{i, shared, wake_channel, stop}]() mutable {
                    try {
                        quorvant_core::log::set_thread_name(name);
                        pthread_setname_np(pthread_self(), kernel_thread_name(name).c_str());
                    } catch (...) {
                        // Out of memory for a name: the worker runs unnamed.
                    }
                    worker(std::move(args)); // never throws
                    done->store(true);
                });
        } catch (const std::system_error& e) {
            fault = e.what();
        }
    }
    if (fault) {
        QV_LOG_ERROR(kLogTarget, "could not spawn render worker {}: {}", i, *fault);
        return false;
    }
    {
        std::lock_guard lock(wake_mutex);
        wake.push_back(std::move(wake_channel));
    }
    {
        std::lock_guard lock(threads_mutex);
        threads.push_back(WorkerThread{std::move(thread), std::move(done)});
    }
    return true;
}

bool RenderPool::Impl::start_for_demand(std::size_t wanted) {
    std::lock_guard lock(demand_mutex);
    bool any = false;
    while (unstarted > 0 && demand_started < wanted) {
        --unstarted;
        ++demand_started;
        any = spawn_worker() || any;
    }
    return any;
}

void RenderPool::Impl::wake_workers() {
    std::lock_guard lock(wake_mutex);
    for (auto& w : wake)
        w->offer();
}

void RenderPool::Impl::wake_workers_for_work() {
    const bool retired =
        !shared->parser.valid->load() && !retired_parse_announced.exchange(true);
    if (retired || shared->queue->has_work()) wake_workers();
}

RenderPool RenderPool::with_mode(std::shared_ptr<const Renderer> renderer, std::size_t workers,
                                 bool inline_mode, PoolOptions options) {
    auto impl = std::make_unique<Impl>();
    auto queue = std::make_shared<work_queue::WorkQueue>();
    impl->shared = std::make_shared<Shared>();
    impl->shared->renderer = std::move(renderer);
    impl->shared->queue = queue;
    impl->shared->time_limit = options.time_limit;
    impl->shared->workers = std::max<std::size_t>(workers, 1);
    impl->shared->stock_idle_limit = options.stock_idle_limit;
    impl->shared->now = options.now
                            ? std::move(options.now)
                            : std::function<Clock::time_point()>([] { return Clock::now(); });
    impl->receiver.emplace(std::move(queue));
    impl->spawn_fault = std::move(options.spawn_fault);
    impl->replacements_left = inline_mode ? 0 : std::max<std::size_t>(workers, 1);

    bool any = false;
    if (!inline_mode) {
        const std::size_t n = std::max<std::size_t>(workers, 1);
        std::size_t k = 0;
        // On demand, the first worker that starts is the pool's one until more are wanted.
        for (; k < n && !(any && options.start_on_demand); ++k) {
            any = impl->spawn_worker() || any;
        }
        impl->unstarted = n - k;
        impl->demand_started = k;
    }
    if (!any) impl->inline_renderer.emplace(impl->shared->renderer, impl->shared->now);
    // Workers keep the page buffers given back for their later jobs; the last pool to go frees
    // them. An inline pool has no worker to let them go when it idles, and keeps none.
    if (any) impl->stock.emplace();
    return RenderPool(std::move(impl));
}

RenderPool::RenderPool(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RenderPool::RenderPool(RenderPool&&) noexcept = default;
RenderPool& RenderPool::operator=(RenderPool&&) noexcept = default;
RenderPool::~RenderPool() = default;

void RenderPool::set_queue(std::span<const RenderRequest> wanted) {
    auto& s = *impl_->shared;
    // A request each is the most the workers can take at once.
    if (!impl_->inline_renderer) impl_->start_for_demand(wanted.size());
    auto stale = s.queue->replace(wanted);
    if (!stale.empty()) {
        std::lock_guard lock(s.busy_mutex);
        for (auto& slot : s.busy) {
            if (!slot) continue;
            if (std::ranges::any_of(stale,
                                    [&](const auto& k) { return same_work(slot->request, k); })) {
                slot->cancel->store(true);
                slot->valid->store(false);
            }
        }
    }
    impl_->wake_workers_for_work();
}

bool RenderPool::wait_for_result(const RenderRequest& request,
                                 std::chrono::nanoseconds limit) {
    if (impl_->inline_renderer) return false;
    return impl_->shared->queue->wait_for_result(work_queue::Key::of(request), limit);
}

std::optional<RenderedPage> RenderPool::try_recv() {
    if (!impl_->inline_renderer) return impl_->try_recv_threads();
    std::unique_lock lock(impl_->inline_mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    auto& queue = *impl_->shared->queue;
    auto request = queue.pop();
    if (!request) return std::nullopt;
    RenderedPage page = impl_->inline_renderer->render(*request);
    queue.finish_inline(work_queue::Key::of(*request));
    return page;
}

std::optional<RenderedPage> RenderPool::Impl::try_recv_threads() {
    auto& s = *shared;
    // 1. Abandon stages that ran over the time limit.
    std::vector<Busy> timed_out;
    {
        const auto now = s.now();
        std::lock_guard busy_lock(s.busy_mutex);
        std::lock_guard stop_lock(s.stop_mutex);
        for (std::size_t i = 0; i < s.busy.size(); ++i) {
            auto& slot = s.busy[i];
            // A clock that went backwards counts as no time.
            if (!slot || now <= slot->stage_start || now - slot->stage_start <= s.time_limit) {
                continue;
            }
            slot->cancel->store(true);
            slot->valid->store(false);
            if (i < s.stop_flags.size()) s.stop_flags[i]->store(true);
            timed_out.push_back(std::move(*slot));
            slot.reset();
        }
    }
    if (!timed_out.empty()) {
        std::lock_guard lock(timeouts_mutex);
        timeouts = timeouts > SIZE_MAX - timed_out.size() ? SIZE_MAX : timeouts + timed_out.size();
    }
    for (const auto& b : timed_out) {
        QV_LOG_WARN(kLogTarget, "render of page {} ran over its time limit in stage {}",
                    std::uint64_t{b.request.page_index} + 1, static_cast<int>(b.stage));
        s.parser.retire();
        switch (b.stage) {
        case Stage::SharedParse:
        case Stage::SharedRender:
            // The shared parse may be what stalls: try again on a worker's own parse.
            s.queue->retry(b.request);
            break;
        case Stage::OwnRender:
        case Stage::OwnParse:
            s.add_failure({b.request.page_index, b.request.kind});
            s.queue->push_failure(
                error_page(b.request, timed_out_message(b.request, s.time_limit)));
            break;
        }
        std::lock_guard lock(replacements_mutex);
        if (replacements_left > 0 && spawn_worker()) --replacements_left;
    }

    // 4.–6. The most wanted finished result.
    // Taking a result frees room and may put back work made from a state given up since.
    auto page = s.queue->take_next();
    wake_workers_for_work();
    if (page) return page;

    // 7. Once every worker ever started has timed out, nothing will render again: say so on
    // every page still wanted.
    std::size_t started = 0;
    {
        std::lock_guard lock(threads_mutex);
        started = threads.size();
    }
    std::size_t spent = 0;
    {
        std::lock_guard lock(timeouts_mutex);
        spent = timeouts;
    }
    if (started == 0 || spent < started) return std::nullopt;
    // Workers of the pool's count not started yet take over before the pool gives up.
    if (start_for_demand(SIZE_MAX)) return std::nullopt;
    auto request = s.queue->pop();
    if (!request) return std::nullopt;
    s.queue->finish_inline(work_queue::Key::of(*request));
    return error_page(*request, std::string(kAllWorkersTimedOut));
}

void RenderPool::parse_ahead() {
    if (impl_->inline_renderer) return;
    impl_->shared->parse_ahead.store(true);
    impl_->wake_workers();
}

std::size_t RenderPool::threads() const {
    std::lock_guard lock(impl_->threads_mutex);
    return static_cast<std::size_t>(std::ranges::count_if(
        impl_->threads, [](const WorkerThread& t) { return !t.done->load(); }));
}

bool RenderPool::renders_inline() const {
    return impl_ && impl_->inline_renderer.has_value();
}

RenderPool RenderPool::without_replacements() && {
    {
        std::lock_guard lock(impl_->replacements_mutex);
        impl_->replacements_left = 0;
    }
    return std::move(*this);
}

Retiring RenderPool::retire() && {
    auto impl = std::move(impl_);
    return Retiring(impl->shut_down());
}

std::vector<WorkerThread> RenderPool::Impl::shut_down() {
    auto& s = *shared;
    {
        std::lock_guard lock(s.busy_mutex);
        for (auto& slot : s.busy) {
            if (!slot) continue;
            slot->cancel->store(true);
            slot->valid->store(false);
        }
    }
    {
        std::lock_guard lock(s.stop_mutex);
        for (auto& f : s.stop_flags)
            f->store(true);
    }
    {
        std::lock_guard lock(wake_mutex);
        for (auto& w : wake)
            w->close();
        wake.clear();
    }
    receiver.reset();
    inline_renderer.reset();
    std::lock_guard lock(threads_mutex);
    return std::exchange(threads, {});
}

RenderPool::Impl::~Impl() {
    // Never waits for a thread still inside the rasteriser: those are let go of and end by
    // themselves, keeping the shared record alive through their own share.
    Retiring released(shut_down());
}

} // namespace quorvant_render::raster::pool
