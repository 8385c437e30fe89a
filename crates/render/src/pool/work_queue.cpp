/*
 * Passes render requests to worker threads and their results back, all under one mutex. `replace`
 * states what is wanted and in which order, `pop` moves a request from pending to in flight, and
 * the worker ends that flight by sending, retrying or dropping it. `take_next` then hands out the
 * most wanted result. A result whose tokens no longer hold is not delivered: its request is queued
 * again if still wanted. Limits on the count and bytes of finished results hold workers back when
 * the receiver is slow. Closing is final.
 */
#include "quorvant_render/work_queue.hpp"

#include "quorvant_render/pixel_buffers.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <random>

namespace quorvant_render::raster::work_queue {
namespace {

// The test subtracts from the maximum so that it cannot wrap itself: with a = max - 3 and b = 5, a
// > max - 5 holds and max is returned.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Stops at zero because a total that wrapped would look enormous and `can_pop` would refuse work
// from then on.
std::uint64_t sat_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Drawn once per process so that request identities cannot be chosen to collide.
std::uint64_t hash_seed() {
    // The value must stay the same for the life of the process: with a second draw, keys already
    // stored in a hash container could not be found again.
    static const std::uint64_t seed = [] {
        std::random_device rd;
        return (std::uint64_t{rd()} << 32) ^ rd();
    }();
    return seed;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    return h;
}

// Larger than any real position, so in comparisons an unwanted key ranks behind every wanted one.
constexpr std::size_t kUnwanted = std::numeric_limits<std::size_t>::max();

std::size_t position(const State& s, const Key& key) {
    auto it = s.wanted.find(key);
    return it == s.wanted.end() ? kUnwanted : it->second;
}

// An empty list holds, so a result stored without tokens cannot be invalidated this way. A null
// token counts as false.
bool tokens_hold(const std::vector<Token>& tokens) {
    return std::ranges::all_of(tokens, [](const Token& t) { return t && t->load(); });
}

} // namespace

// The scale goes in as its bit pattern, so a NaN scale still yields a key that can be found again;
// 0.0 and -0.0 become different keys.
Key Key::of(const RenderRequest& r) {
    return Key{r.page_index, r.kind,        r.tile, std::bit_cast<std::uint32_t>(r.scale),
               r.scale_key,  r.image_option};
}

std::size_t KeyHash::operator()(const Key& k) const {
    std::uint64_t h = hash_seed();
    h = mix(h, k.page_index);
    h = mix(h, static_cast<std::uint64_t>(k.kind));
    if (k.tile) {
        // Packing keeps the order of the pair: x = 1, y = 2 gives 0x100000002, while x = 2, y = 1
        // gives 0x200000001.
        h = mix(h, (std::uint64_t{k.tile->x} << 32) | k.tile->y);
        h = mix(h, (std::uint64_t{k.tile->width} << 32) | k.tile->height);
    } else {
        h = mix(h, 0xffffffffffffffffull);
    }
    h = mix(h, k.scale_bits);
    h = mix(h, k.scale_key);
    h = mix(h, k.image_option ? 1u : 0u);
    return static_cast<std::size_t>(h);
}

Token make_token() {
    return std::make_shared<std::atomic<bool>>(true);
}

// Counts capacities rather than sizes, since the spare room is held in memory too. Senders call
// this before locking, so the walk over the glyphs does not hold up other threads, and before the
// page is moved away.
std::uint64_t cost_of(const RenderedPage& page) {
    std::uint64_t cost = sizeof(RenderedPage);
    // Pixels are stored as bytes: four per pixel slot.
    cost = sat_add(cost, page.pixels.capacity());
    if (page.error) cost = sat_add(cost, page.error->capacity());
    if (page.text) {
        const auto& t = *page.text;
        cost = sat_add(cost, sizeof(text::PageText));
        cost = sat_add(cost, std::uint64_t{t.glyphs().capacity()} * sizeof(text::TextGlyph));
        cost = sat_add(cost, std::uint64_t{t.line_numbers().capacity()} * 4);
        cost = sat_add(cost, t.space_before().capacity());
        for (const auto& g : t.glyphs())
            cost = sat_add(cost, g.text.capacity());
    }
    return cost;
}

// The caller holds the queue's mutex. The key leaves `in_flight` before any early return; left
// there, it would make `replace` skip the request as already being rendered.
void State::retry(const RenderRequest& request) {
    Key key = Key::of(request);
    in_flight.erase(key);
    if (closed) return;
    std::size_t p = position(*this, key);
    if (p == kUnwanted) return;
    // Compared by identity rather than field by field, so that a request whose scale is NaN
    // (never equal to itself) still sits in `pending` at most once.
    if (std::ranges::any_of(pending, [&](const RenderRequest& r) { return Key::of(r) == key; })) {
        return;
    }
    // `pending` runs from least wanted (largest position) to most wanted: insert before the
    // first request at position p or smaller.
    auto at = std::ranges::partition_point(
        pending, [&](const RenderRequest& r) { return position(*this, Key::of(r)) > p; });
    // With pending positions 5, 3, 1 and p = 2, the partition point is the entry at 1, giving 5,
    // 3, 2, 1. `pop` takes from the back, so position 1 still goes first.
    pending.insert(at, request);
}

// Returns the keys being rendered that the new list no longer wants. They stay in flight until
// their worker reports back.
std::vector<Key> WorkQueue::replace(std::span<const RenderRequest> list) {
    std::vector<Key> stale;
    {
        std::lock_guard lock(mutex_);
        if (state_.closed) return stale;

        std::unordered_map<Key, std::size_t, KeyHash> wanted;
        std::vector<const RenderRequest*> unique;
        wanted.reserve(list.size());
        unique.reserve(list.size());
        for (const auto& r : list) {
            // The first mention of a duplicate wins: A, B, A gives A position 0 and B position 1.
            // The pointers refer into `list`, which outlives them here.
            if (wanted.try_emplace(Key::of(r), unique.size()).second) unique.push_back(&r);
        }

        std::deque<Completed> kept;
        std::uint64_t bytes = 0;
        std::unordered_set<Key, KeyHash> done;
        for (auto& c : state_.completed) {
            Key k = Key::of(c.page.request);
            // A wanted result with a false token is dropped as well, and because it is not entered
            // in `done` its request is queued again below.
            if (!wanted.contains(k) || !tokens_hold(c.tokens)) {
                pixel_buffers::give_back(std::move(c.page.pixels));
                continue;
            }
            bytes = sat_add(bytes, c.cost);
            done.insert(k);
            kept.push_back(std::move(c));
        }
        state_.completed = std::move(kept);
        state_.completed_bytes = bytes;

        // Compares with the new list, so it has to run before `wanted` is moved into the state.
        for (const auto& k : state_.in_flight) {
            if (!wanted.contains(k)) stale.push_back(k);
        }
        state_.wanted = std::move(wanted);

        state_.pending.clear();
        state_.pending.reserve(unique.size());
        // Walks backwards so that the most wanted request ends up last, where `pop` takes it: a
        // list A, B, C is stored as C, B, A.
        for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
            Key k = Key::of(**it);
            if (state_.in_flight.contains(k) || done.contains(k)) continue;
            state_.pending.push_back(**it);
        }
    }
    notify();
    return stale;
}

namespace {

// Requests in flight do not count towards the limits, so several workers may finish when only one
// place is left; the sending side waits for that case.
bool can_pop(const State& s) {
    return !s.closed && s.completed.size() < s.max_completed && s.completed_bytes < s.max_bytes &&
           !s.pending.empty();
}

} // namespace

std::optional<RenderRequest> WorkQueue::pop() {
    std::lock_guard lock(mutex_);
    auto& s = state_;
    if (!can_pop(s)) return std::nullopt;
    RenderRequest r = std::move(s.pending.back());
    s.pending.pop_back();
    // Happens under the same lock as the removal from `pending`, so `replace` cannot find the key
    // in neither place and queue it twice.
    s.in_flight.insert(Key::of(r));
    return r;
}

// Only a snapshot: another worker may take the request before the caller gets to `pop`.
bool WorkQueue::has_work() const {
    std::lock_guard lock(mutex_);
    return can_pop(state_);
}

// True tells the caller to drop the request, which also covers a closed queue.
bool WorkQueue::cancel_obsolete(const Key& key) {
    {
        std::lock_guard lock(mutex_);
        if (!state_.closed && state_.wanted.contains(key)) return false;
        state_.in_flight.erase(key);
    }
    // A frame waiting for this result stops waiting.
    notify();
    return true;
}

void WorkQueue::retry(const RenderRequest& request) {
    {
        std::lock_guard lock(mutex_);
        state_.retry(request);
    }
    notify();
}

void WorkQueue::finish_inline(const Key& key) {
    {
        std::lock_guard lock(mutex_);
        state_.in_flight.erase(key);
    }
    notify();
}

// True means only that the queue is closed and the worker should end. False covers a result that
// was stored, dropped as unwanted, or put back for another render. May block while the queue is
// full.
bool WorkQueue::send_valid_with_tokens(RenderedPage page, std::vector<Token> tokens) {
    const std::uint64_t cost = cost_of(page);
    const Key key = Key::of(page.request);
    std::unique_lock lock(mutex_);
    auto& s = state_;
    if (s.closed) {
        s.in_flight.erase(key);
        return true;
    }
    for (;;) {
        if (s.wanted.empty() || !s.wanted.contains(key)) {
            s.in_flight.erase(key);
            lock.unlock();
            pixel_buffers::give_back(std::move(page.pixels));
            notify();
            return false;
        }
        if (!tokens_hold(tokens)) {
            s.retry(page.request);
            lock.unlock();
            notify();
            return false;
        }
        // An empty queue accepts a page of any cost. With a limit of 100 bytes and a page of 150,
        // the sender would otherwise wait for room that can never appear.
        if (s.completed.size() < s.max_completed &&
            (s.completed.empty() || sat_add(s.completed_bytes, cost) <= s.max_bytes)) {
            s.in_flight.erase(key);
            s.completed_bytes = sat_add(s.completed_bytes, cost);
            s.completed.push_back(Completed{std::move(page), std::move(tokens), cost});
            lock.unlock();
            notify();
            return false;
        }
        // Full: wait for the receiving side to take results, but look again now and then so
        // that a token turning false or the request falling out of favour is seen.
        cv_.wait_for(lock, std::chrono::milliseconds(25));
        // Checked before looping: `close` empties `wanted`, so the next round would take the
        // result for an unwanted one and return false, and the worker would not learn of the
        // closing.
        if (s.closed) {
            s.in_flight.erase(key);
            return true;
        }
    }
}

// Waits only while the request is wanted and in flight; one still pending returns false at once.
// True leaves the result in the queue for `take_next`, which checks its tokens.
bool WorkQueue::wait_for_result(const Key& key, std::chrono::nanoseconds limit) {
    std::unique_lock lock(mutex_);
    const auto waits = [&] {
        return std::ranges::any_of(state_.completed, [&](const Completed& c) {
            return Key::of(c.page.request) == key;
        });
    };
    cv_.wait_for(lock, limit, [&] {
        return state_.closed || waits() || !state_.in_flight.contains(key) ||
               !state_.wanted.contains(key);
    });
    return !state_.closed && waits();
}

std::optional<RenderedPage> WorkQueue::take_next() {
    std::optional<RenderedPage> answer;
    {
        std::lock_guard lock(mutex_);
        auto& s = state_;
        while (!s.completed.empty()) {
            std::size_t best = 0;
            std::size_t best_pos = kUnwanted;
            for (std::size_t i = 0; i < s.completed.size(); ++i) {
                std::size_t p = position(s, Key::of(s.completed[i].page.request));
                if (i == 0 || p < best_pos) {
                    best = i;
                    best_pos = p;
                }
            }
            auto it = s.completed.begin() + static_cast<std::ptrdiff_t>(best);
            Completed c = std::move(*it);
            s.completed.erase(it);
            s.completed_bytes = sat_sub(s.completed_bytes, c.cost);
            // The best position being unwanted means that all remaining results are, so the loop
            // discards them one by one.
            if (best_pos == kUnwanted) {
                pixel_buffers::give_back(std::move(c.page.pixels));
                continue;
            }
            if (tokens_hold(c.tokens)) {
                answer = std::move(c.page);
                break;
            }
            // The request goes back to pending and the search continues with the next best result.
            s.retry(c.page.request);
        }
    }
    notify();
    return answer;
}

// Never waits for room. It evicts results from the back and queues their requests again: with room
// for two and A, B stored, B is evicted and the failure goes in front of A.
void WorkQueue::push_failure(RenderedPage page) {
    const std::uint64_t cost = cost_of(page);
    const Key key = Key::of(page.request);
    {
        std::lock_guard lock(mutex_);
        auto& s = state_;
        s.in_flight.erase(key);
        if (!s.closed && s.wanted.contains(key)) {
            while (!s.completed.empty() && (s.completed.size() >= s.max_completed ||
                                            sat_add(s.completed_bytes, cost) > s.max_bytes)) {
                Completed last = std::move(s.completed.back());
                s.completed.pop_back();
                s.completed_bytes = sat_sub(s.completed_bytes, last.cost);
                s.retry(last.page.request);
            }
            s.completed_bytes = sat_add(s.completed_bytes, cost);
            s.completed.push_front(Completed{std::move(page), {}, cost});
        }
    }
    notify();
}

// Leaves `in_flight` alone; workers still rendering remove their own keys when they report back.
void WorkQueue::close() {
    {
        std::lock_guard lock(mutex_);
        auto& s = state_;
        s.closed = true;
        s.pending.clear();
        s.wanted.clear();
        s.completed.clear();
        s.completed_bytes = 0;
    }
    notify();
}

std::size_t WorkQueue::pending_len() const {
    std::lock_guard lock(mutex_);
    return state_.pending.size();
}

std::size_t WorkQueue::completed_len() const {
    std::lock_guard lock(mutex_);
    return state_.completed.size();
}

std::uint64_t WorkQueue::completed_bytes() const {
    std::lock_guard lock(mutex_);
    return state_.completed_bytes;
}

bool WorkQueue::is_in_flight(const Key& key) const {
    std::lock_guard lock(mutex_);
    return state_.in_flight.contains(key);
}

// Without a receiver nobody takes results, so closing keeps workers from waiting forever on a full
// queue.
ResultReceiver::~ResultReceiver() {
    if (queue_) queue_->close();
}

} // namespace quorvant_render::raster::work_queue
