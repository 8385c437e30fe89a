#pragma once
// Fit visible: zoom so that the printed area of the current page fills the view width. The page
// is drawn once at a small size to find its ink, on a worker: the zoom changes when the picture
// comes, and a page that takes longer than the render pool's time limit keeps the zoom.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_render/render_request.hpp"

namespace quorvant_ui::canvas {

struct DocView;

// What drawing the page for its ink needs, taken from the view and the document.
struct InkRequest {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::optional<std::string> password;
    std::uint32_t page = 0;
    float scale = 1;  // pixels per point: 800 pixels on the longer side
};

InkRequest ink_request(const DocView& view, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                       const std::optional<std::string>& password,
                       std::span<const quorvant_render::inspect::PageInfo> pages);

// Draws the page with the document's own colours on the calling thread; a set `cancel` stops
// the drawing between operators. Fails with the renderer's error text.
quorvant_core::Result<quorvant_render::raster::RenderedPage, std::string> draw_for_ink(
    const InkRequest& request, std::shared_ptr<const std::atomic<bool>> cancel);

// Draws the view's current page once, on the calling thread, and zooms to its ink box through
// DocView::fit_ink. Fails with the renderer's error text.
quorvant_core::Result<void, std::string> fit_visible(
    DocView& view, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    const std::optional<std::string>& password,
    std::span<const quorvant_render::inspect::PageInfo> pages);

// A measurement running on a worker for one view. Dropping it stops the worker's drawing.
class FitVisibleRun {
public:
    using Clock = std::chrono::steady_clock;
    using Runner = std::function<void(std::function<void()> work)>;
    // Starts drawing `request` through `runner` (a detached thread in the program). Throws
    // std::system_error when the runner cannot start it.
    FitVisibleRun(InkRequest request, Clock::time_point now, const Runner& runner);
    ~FitVisibleRun();
    FitVisibleRun(const FitVisibleRun&) = delete;
    FitVisibleRun& operator=(const FitVisibleRun&) = delete;

    std::uint32_t page() const { return page_; }
    Clock::time_point started() const { return started_; }
    // The worker's answer once it came.
    std::optional<quorvant_core::Result<quorvant_render::raster::RenderedPage, std::string>> take();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::uint32_t page_ = 0;
    Clock::time_point started_;
};

// Starts fit visible for the view on a worker named "quorvant-fit-ink" (or through `runner`),
// replacing one that runs; `view.fit_run` holds it.
void start_fit_visible(DocView& view, InkRequest request, FitVisibleRun::Clock::time_point now,
                       const FitVisibleRun::Runner& runner = {});

// What polling a view's measurement found.
enum class FitPoll : std::uint8_t {
    Idle,      // none runs
    Running,   // still drawing: ask for another frame
    Applied,   // the zoom fits the ink (or the width, for a page without ink)
    Dropped,   // the view moved to another page meanwhile: nothing changed
    Failed,    // the page could not be drawn: `error` says why, the zoom is kept
    TimedOut,  // the page took longer than the time limit: stopped, the zoom is kept
};
struct FitPollResult {
    FitPoll state = FitPoll::Idle;
    std::string error;
};

// Takes the answer of the view's measurement in and applies it; stops one that has run
// longer than `limit` (the render pool's).
FitPollResult poll_fit_visible(DocView& view, FitVisibleRun::Clock::time_point now,
                               std::chrono::nanoseconds limit);

}  // namespace quorvant_ui::canvas
