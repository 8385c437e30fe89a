#pragma once
// State a render pool shares with its worker threads.

#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/renderer.hpp"
#include "quorvant_render/work_queue.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace quorvant_render::raster::pool {

inline constexpr std::string_view kLogTarget = "quorvant_render::raster::pool";

// What a worker is doing with its current request. Every stage is timed: a parse that hangs
// must not leave every worker waiting for it without a word.
enum class Stage : std::uint8_t {
    SharedParse = 0, // getting (or waiting for) the shared parse
    SharedRender = 1,
    OwnRender = 2,
    OwnParse = 3, // parsing for itself after the shared parse was given up
};

struct Busy {
    RenderRequest request;
    Clock::time_point stage_start;
    work_queue::Token cancel; // false when made; the rasteriser's cancel flag
    work_queue::Token valid;  // true when made
    Stage stage = Stage::SharedParse;
};

struct ParserState {
    // Retiring always leads to Retired, also before the shared parse was ready: a parse that
    // stalls (a big file being repaired on a loaded machine) must not blank the document.
    enum class Kind { Empty, Parsing, Ready, Retired };
    Kind kind = Kind::Empty;
    std::shared_ptr<const ParsedDocument> parse; // Ready only; null when parsing failed
};

// The parse shared by every worker of a pool while it is sound.
struct PoolParser {
    work_queue::Token valid = work_queue::make_token();
    std::mutex mutex;
    std::condition_variable cv;
    ParserState state;

    // Gives the shared parse up for good: results made from it are redone, and from now on each
    // worker parses for itself (a parse of its own that runs too long fails only its page).
    void retire();
};

using Flag = std::shared_ptr<std::atomic<bool>>;

struct Shared {
    std::shared_ptr<const Renderer> renderer;
    std::shared_ptr<work_queue::WorkQueue> queue;
    PoolParser parser;
    std::function<Clock::time_point()> now;
    std::chrono::nanoseconds time_limit{};
    // The workers the pool was asked for: what one job of it has in flight at once.
    std::size_t workers = 1;
    std::chrono::milliseconds stock_idle_limit{};

    // One slot per worker index. Held while `stop_mutex` is taken (time-out scan), never the
    // other way round.
    std::mutex busy_mutex;
    std::vector<std::optional<Busy>> busy;

    std::mutex stop_mutex;
    std::vector<Flag> stop_flags;

    std::mutex failures_mutex;
    std::set<RequestFailureKey> failures;

    // Set by parse_ahead: the first worker to see it makes the shared parse with no request.
    std::atomic<bool> parse_ahead{false};

    // Sets slot i's stage and restarts its clock when the stage changes. False when the slot
    // is empty (the pool took the record away).
    bool set_busy_stage(std::size_t i, Stage stage);
    // Empties slot i; false when it was already empty.
    bool clear_slot(std::size_t i);
    bool failed(const RequestFailureKey& key);
    void add_failure(const RequestFailureKey& key);
};

// A channel holding at most one wake-up; offering never blocks on the worker.
class WakeChannel {
  public:
    void offer();
    void close();
    // Blocks until a wake-up (true) or until the channel is closed (false).
    bool wait();
    enum class Waited { Woken, Closed, TimedOut };
    // wait() for at most `limit`.
    Waited wait_for(std::chrono::milliseconds limit);

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
    bool closed_ = false;
};

struct WorkerArgs {
    std::size_t index = 0;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<WakeChannel> wake;
    Flag stop;
};

// The loop of worker `args.index`; returns when the worker ends. Never throws.
void worker(WorkerArgs args);

// Texts the pool and its workers answer with.
std::string crash_message(std::uint32_t page_index, std::string_view what);
std::string skipped_message(std::uint32_t page_index);
inline constexpr std::string_view kNotParsed = "the document could not be parsed";
inline constexpr std::string_view kParserRetired = "the shared parser was retired";
inline constexpr std::string_view kAllWorkersTimedOut =
    "all render workers exceeded their time limits; close and reopen the document to try again";

// Stamps the elapsed time and moves an outcome into a result.
RenderedPage finish(const RenderRequest& request, Clock::time_point start, Clock::time_point end,
                    RenderOutcome outcome, std::vector<RenderWarning> warnings);
// A result with an error text and nothing else.
RenderedPage error_page(const RenderRequest& request, std::string error);

} // namespace quorvant_render::raster::pool
