#pragma once
// The meeting point of a document view and its render workers: the view replaces the list of
// wanted renders every frame, workers take the most wanted request nobody works on, and the
// view takes finished results one at a time, most wanted first. At most 32 results or 32 MiB
// of them wait; results carry validity tokens so that work made from a state given up since is
// redone instead of delivered. Every operation may be called from any thread.

#include "quorvant_render/render_request.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvant_render::raster::work_queue {

// The identity of a request: page, kind, tile, the scale's bit pattern (1.0 and the next float
// up differ, and so do 0.0 and -0.0), the scale key and the image option.
struct Key {
    std::uint32_t page_index = 0;
    RequestKind kind = RequestKind::Page;
    std::optional<Tile> tile;
    std::uint32_t scale_bits = 0;
    std::uint64_t scale_key = 0;
    bool image_option = false;

    static Key of(const RenderRequest& request);
    friend bool operator==(const Key&, const Key&) = default;
};

// Hashes with a key drawn at random once per process.
struct KeyHash {
    std::size_t operator()(const Key& key) const;
};

// A shared flag, true when made; whoever gives up the state a render depends on sets it false.
using Token = std::shared_ptr<std::atomic<bool>>;
Token make_token();

// A finished result waiting to be taken.
struct Completed {
    RenderedPage page;
    std::vector<Token> tokens;
    std::uint64_t cost = 0;
};

// The estimated memory a result holds, in bytes (saturating).
std::uint64_t cost_of(const RenderedPage& page);

inline constexpr std::size_t kMaxCompleted = 32;
inline constexpr std::uint64_t kMaxBytes = 32ull * 1024 * 1024;

struct State {
    std::vector<RenderRequest> pending; // least wanted first, most wanted last
    std::deque<Completed> completed;
    std::unordered_map<Key, std::size_t, KeyHash> wanted; // key -> position, 0 = most wanted
    std::unordered_set<Key, KeyHash> in_flight;
    std::uint64_t completed_bytes = 0;
    bool closed = false;
    std::uint64_t max_bytes = kMaxBytes;
    std::size_t max_completed = kMaxCompleted;

    // Forgets the request as in flight and, while it is still wanted and not already pending,
    // puts it back at its priority place. The caller wakes the waiters.
    void retry(const RenderRequest& request);
};

class WorkQueue {
  public:
    WorkQueue() = default;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // The caller's new list, most wanted first. Returns the keys that are in flight but no
    // longer wanted (their workers may stop early).
    std::vector<Key> replace(std::span<const RenderRequest> wanted);
    // The most wanted pending request, marked in flight; none when closed, when nothing is
    // pending, or while 32 results or 32 MiB of them wait.
    std::optional<RenderRequest> pop();
    // Whether `pop` would hand out a request now: the test a waker makes before waking workers
    // that found nothing to do.
    bool has_work() const;
    // True (and the key forgotten as in flight) when the queue is closed or the key is no
    // longer wanted.
    bool cancel_obsolete(const Key& key);
    void retry(const RenderRequest& request);
    // Forgets a key as in flight after the request was rendered on the caller's thread.
    void finish_inline(const Key& key);
    // Delivers the result when it is still wanted and every token holds; puts the request back
    // when a token is false; waits (in steps of 25 ms) while the results are full. Returns true
    // only when the queue was found closed.
    bool send_valid_with_tokens(RenderedPage page, std::vector<Token> tokens);
    // Waits at most `limit` while the request with `key` is in flight; true when its result
    // (or its failure) waits to be taken, at once when it does already. Never waits for a
    // request that no worker is on: one still pending, no longer wanted or never asked for.
    bool wait_for_result(const Key& key, std::chrono::nanoseconds limit);
    // Takes the waiting result that is most wanted; none when nothing good waits.
    std::optional<RenderedPage> take_next();
    // Delivers the failure of a request ahead of every other result, making room by putting
    // back the last waiting results when the limits are reached.
    void push_failure(RenderedPage page);
    // Closes for good: drops every pending request and waiting result.
    void close();

    // For tests and diagnostics: a copy of the state under the lock.
    std::size_t pending_len() const;
    std::size_t completed_len() const;
    std::uint64_t completed_bytes() const;
    bool is_in_flight(const Key& key) const;

  private:
    void notify() { cv_.notify_all(); }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    State state_;
};

// The receiving side's handle; dropping it closes the queue.
class ResultReceiver {
  public:
    explicit ResultReceiver(std::shared_ptr<WorkQueue> queue) : queue_(std::move(queue)) {}
    ~ResultReceiver();
    ResultReceiver(ResultReceiver&&) noexcept = default;
    ResultReceiver& operator=(ResultReceiver&&) = delete;
    ResultReceiver(const ResultReceiver&) = delete;
    ResultReceiver& operator=(const ResultReceiver&) = delete;

    WorkQueue& queue() const { return *queue_; }

  private:
    std::shared_ptr<WorkQueue> queue_;
};

} // namespace quorvant_render::raster::work_queue
