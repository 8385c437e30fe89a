/*
 * Draws a page off screen and hands its pixels to the view's fit_ink. fit_visible does this at
 * once on the calling thread, while start_fit_visible begins a worker whose result
 * poll_fit_visible collects in later frames. Both ways draw through draw_for_ink from a
 * self-contained InkRequest, so the worker never touches the view. The worker and its run share a
 * state guarded by a mutex, and the run can be dropped at any moment because the worker holds its
 * own reference.
 */
#include "quorvant_ui/canvas/fit_visible.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "quorvant_core/log.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"

namespace quorvant_ui::canvas {

namespace {

namespace raster = quorvant_render::raster;

constexpr float kRenderSide = 800;   // pixels on the longer page side
constexpr float kUnknownSide = 792;  // points, when the page is not in the list
constexpr std::string_view kThreadName = "quorvant-fit-ink";
constexpr const char* kTarget = "quorvant_ui::canvas::fit_visible";

using Answer = quorvant_core::Result<raster::RenderedPage, std::string>;

// Runs `work` on a thread nobody joins. The `done` flag is registered with the render pool before
// the thread is detached, since it is the one remaining way to tell that the thread has finished.
void run_detached(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([work = std::move(work), done]() mutable {
        quorvant_core::log::set_thread_name(std::string(kThreadName));
        // Linux refuses thread names longer than 15 characters and kThreadName has 16, so the
        // system gets the name derived from it.
        const std::string kernel = raster::pool::kernel_thread_name(kThreadName);
        pthread_setname_np(pthread_self(), kernel.c_str());
        work();
        // Releases what the work captured, such as the document's bytes, before the thread reports
        // itself done.
        work = nullptr;
        done->store(true);
    });
    raster::pool::wait_at_exit(done);
    worker.detach();
}

}  // namespace

// Collects all that drawing needs from the view. A page missing from the list is taken to be
// kUnknownSide long.
InkRequest ink_request(const DocView& view, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                       const std::optional<std::string>& password,
                       std::span<const quorvant_render::inspect::PageInfo> pages) {
    const float longer = view.page < pages.size()
                             ? std::max(pages[view.page].size.first, pages[view.page].size.second)
                             : kUnknownSide;
    InkRequest r;
    r.bytes = std::move(bytes);
    r.password = password;
    // Capped rather than cast, as a larger number would wrap round to some other page.
    r.page = static_cast<std::uint32_t>(std::min<std::uint64_t>(view.page, UINT32_MAX));
    // Brings the longer side to about 800 pixels within limits: 792 points give 1.01, 100 points
    // would give 8 and get 4, and 10000 points would give 0.08 and get 0.1.
    r.scale = std::clamp(kRenderSide / longer, 0.1f, 4.0f);
    return r;
}

// Opening and drawing failures come back as text. `cancel` may be null, as in the direct call from
// fit_visible.
Answer draw_for_ink(const InkRequest& request, std::shared_ptr<const std::atomic<bool>> cancel) {
    raster::RenderConfig config;
    if (request.password) config.password = std::make_shared<const std::string>(*request.password);
    auto parsed = raster::open(request.bytes, config.password.get());
    if (!parsed) return std::unexpected(parsed.error().message());
    raster::InterpSettings settings = raster::settings_for(config);
    settings.cancel = std::move(cancel);
    raster::RenderRequest render;
    render.page_index = request.page;
    render.scale = request.scale;
    // The document's own colours: reading colours would turn every background pixel into ink.
    render.scale_key = raster::kScaleKeyOwnColors;
    const auto start = std::chrono::steady_clock::now();
    // An exception from the renderer becomes an outcome with an error, so it goes through finish
    // and is reported like an ordinary failure.
    raster::PageOutcome outcome;
    try {
        outcome = raster::render_page(**parsed, settings, config, render);
    } catch (...) {
        outcome = raster::PageOutcome{};
        outcome.error = "the renderer failed: " + raster::panic_message(std::current_exception());
    }
    raster::RenderedPage page = raster::finish(render, start, std::move(outcome), {});
    if (page.error) return std::unexpected(*page.error);
    return page;
}

quorvant_core::Result<void, std::string> fit_visible(
    DocView& view, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    const std::optional<std::string>& password,
    std::span<const quorvant_render::inspect::PageInfo> pages) {
    auto page = draw_for_ink(ink_request(view, std::move(bytes), password, pages), nullptr);
    if (!page) return std::unexpected(page.error());
    view.fit_ink(page->pixels, page->width, page->height);
    return {};
}

// The state held by both the run and its worker. The mutex guards the answer, while the cancel
// flag is atomic and is read without it.
struct FitVisibleRun::Shared {
    std::mutex mutex;
    std::optional<Answer> answer;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

FitVisibleRun::FitVisibleRun(InkRequest request, Clock::time_point now, const Runner& runner)
    : shared_(std::make_shared<Shared>()), page_(request.page), started_(now) {
    auto work = [shared = shared_, request = std::move(request)] {
        // Set to a failure beforehand, so that an exception still leaves an answer and the poller
        // need not wait for its time limit.
        Answer answer = std::unexpected(std::string("the page could not be drawn"));
        // Nothing may leave the thread: an escaping exception would end the process.
        try {
            answer = draw_for_ink(request, shared->cancel);
        } catch (const std::exception& e) {
            QV_LOG_WARN(kTarget, "drawing page {} for its ink: {}", request.page + 1, e.what());
        } catch (...) {
            QV_LOG_WARN(kTarget, "drawing page {} for its ink failed", request.page + 1);
        }
        // The lock is taken for storing alone, so take never waits for the drawing.
        std::lock_guard lock(shared->mutex);
        shared->answer = std::move(answer);
    };
    // A given runner decides where the work runs; without one it gets a thread of its own.
    if (runner) {
        runner(std::move(work));
    } else {
        run_detached(std::move(work));
    }
}

// Asks the worker to stop but does not wait for it.
FitVisibleRun::~FitVisibleRun() { shared_->cancel->store(true); }

// Empty means that no answer is there yet. An answer is handed over once, and later calls find
// nothing.
std::optional<Answer> FitVisibleRun::take() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->answer, std::nullopt);
}

void start_fit_visible(DocView& view, InkRequest request, FitVisibleRun::Clock::time_point now,
                       const FitVisibleRun::Runner& runner) {
    // The old run is let go first, so its cancel flag can be set before the new worker starts.
    view.fit_run.reset();
    view.fit_run = std::make_shared<FitVisibleRun>(std::move(request), now, runner);
}

// Every result but Running and the empty one for no run also ends the run.
FitPollResult poll_fit_visible(DocView& view, FitVisibleRun::Clock::time_point now,
                               std::chrono::nanoseconds limit) {
    if (!view.fit_run) return {};
    auto answer = view.fit_run->take();
    if (!answer) {
        // The limit is looked at only when there is no answer, so a late result still counts.
        if (now - view.fit_run->started() < limit) return {FitPoll::Running, {}};
        view.fit_run.reset();
        return {FitPoll::TimedOut, {}};
    }
    // Read before the reset, which may destroy the run.
    const std::uint32_t page = view.fit_run->page();
    view.fit_run.reset();
    if (!*answer) return {FitPoll::Failed, answer->error()};
    // The view has moved to another page, and this page's ink would give it the wrong fit.
    if (view.page != page) return {FitPoll::Dropped, {}};
    view.fit_ink((*answer)->pixels, (*answer)->width, (*answer)->height);
    return {FitPoll::Applied, {}};
}

}  // namespace quorvant_ui::canvas
