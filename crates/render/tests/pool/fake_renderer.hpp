/*
 * Lets a test script a Renderer while the pool's threads call parse, new_context and render_page
 * on it. The test sets what a page or the parse shall do, sends requests, waits until a call was
 * entered, and then releases it or moves the clock. One mutex guards the script, the counters and
 * the release flag, and one condition variable carries both directions: calls announce their
 * progress and release() wakes the blocked ones. A blocked call has to be released or, where its
 * act allows, cancelled before its thread can end.
 */
#pragma once
// A rasteriser double for the render pool: each page can render, fail, throw or block until
// the test lets it go; parsing can succeed, fail, throw or block. A manual clock drives time
// limits, so no test waits for real time beyond a few milliseconds on a condition.

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/renderer.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <pthread.h>

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv_pool_test {

using namespace quorvant_render::raster;
namespace rpool = quorvant_render::raster::pool;

// Time is the base taken at construction plus ns, so it stands still until a test calls advance().
// The counter is atomic because pool threads may read it while the test moves it.
struct FakeClock {
    std::atomic<std::int64_t> ns{0};
    rpool::Clock::time_point base = rpool::Clock::now();
    void advance(std::chrono::nanoseconds d) { ns.fetch_add(d.count()); }
};

inline std::function<rpool::Clock::time_point()> clock_fn(std::shared_ptr<FakeClock> c) {
    // The function holds its own share of the clock, so it stays valid after the test has dropped
    // its pointer.
    return [c] { return c->base + std::chrono::nanoseconds(c->ns.load()); };
}

// Block waits for release() and ignores cancelling; BlockCancellable ends on either. Both then
// finish as Ok does.
enum class Act { Ok, Error, Throw, ThrowNonStd, Block, BlockCancellable };
enum class ParseAct { Ok, Fail, Throw, Block };

struct FakeDoc : ParsedDocument {
    // Numbered from 1 by parse(). It ends up in the second byte of the pixel, which shows which
    // parse a page was drawn from.
    int serial = 0;
};
struct FakeContext : RenderContext {};

// The first pixel of a page image holds its page index (low byte) and the parse serial.
class FakeRenderer : public Renderer {
  public:
    explicit FakeRenderer(std::uint32_t pages) : pages_(pages) {}

    void set_page(std::uint32_t page, Act act) {
        std::lock_guard lock(mutex_);
        // Applies to calls that enter later; a call already blocked has read its act. Pages
        // without an entry render normally.
        acts_[page] = act;
    }
    void set_parse(ParseAct act) {
        std::lock_guard lock(mutex_);
        parse_act_ = act;
    }
    // Random work time in microseconds, up to this bound (soak runs).
    void set_jitter_us(int max_us) { jitter_us_ = max_us; }
    // Lets every blocked call go on, now and from now on.
    void release() {
        {
            // The flag changes under the lock so that a thread between testing it and going to
            // sleep cannot miss the wake-up.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    // Waits (bounded by 10 s of real time) until `page` was entered `times` times.
    bool wait_entered(std::uint32_t page, int times) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10),
                            [&] { return entered_[page] >= times; });
    }
    bool wait_parses(int n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return parses_ >= n; });
    }
    bool wait_returned(int n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return returned_ >= n; });
    }
    int parses() const {
        std::lock_guard lock(mutex_);
        return parses_;
    }
    int entered(std::uint32_t page) const {
        std::lock_guard lock(mutex_);
        auto it = entered_.find(page);
        return it == entered_.end() ? 0 : it->second;
    }
    int renders() const {
        std::lock_guard lock(mutex_);
        return renders_;
    }
    int cancels_seen() const {
        std::lock_guard lock(mutex_);
        return cancels_seen_;
    }
    // How many of the parses made are still held by someone.
    int live_parses() const {
        std::lock_guard lock(mutex_);
        // The list holds weak pointers, so the double does not itself keep a parse alive and the
        // count shows what others still hold.
        return static_cast<int>(std::ranges::count_if(made_, [](const auto& w) { return !w.expired(); }));
    }
    std::vector<std::string> thread_names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }

    std::shared_ptr<const ParsedDocument> parse() const override {
        ParseAct act;
        int serial;
        {
            std::unique_lock lock(mutex_);
            // Counted and announced before any blocking, so wait_parses() can return while the
            // parse is still held. Failed parses use up a number too: after one failure the next
            // document has serial 2.
            serial = ++parses_;
            act = parse_act_;
            cv_.notify_all();
            if (act == ParseAct::Block) cv_.wait(lock, [&] { return released_; });
        }
        switch (act) {
        case ParseAct::Fail:
            return nullptr;
        case ParseAct::Throw:
            throw std::runtime_error("parser exploded");
        case ParseAct::Ok:
        case ParseAct::Block:
            break;
        }
        auto d = std::make_shared<FakeDoc>();
        d->serial = serial;
        std::lock_guard lock(mutex_);
        made_.push_back(d);
        return d;
    }

    std::unique_ptr<RenderContext> new_context(const ParsedDocument&) const override {
        return std::make_unique<FakeContext>();
    }

    RenderOutcome render_page(const ParsedDocument& parsed, RenderContext&,
                              const RenderRequest& request,
                              const RenderHooks& hooks) const override {
        Act act = Act::Ok;
        {
            std::unique_lock lock(mutex_);
            ++renders_;
            ++entered_[request.page_index];
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            // Adds one entry per render, not per thread, as the log's thread name, a bar and the
            // system's thread name.
            names_.push_back(fmt::format("{}|{}", quorvant_core::log::thread_name(), name));
            if (auto it = acts_.find(request.page_index); it != acts_.end()) act = it->second;
            // Sent before the call blocks, so wait_entered() returns while the page is still being
            // held.
            cv_.notify_all();
            if (act == Act::Block) cv_.wait(lock, [&] { return released_; });
            if (act == Act::BlockCancellable) {
                // Polls the cancel flag the way the rasteriser does between operators.
                while (!released_ && !hooks.cancel->load()) {
                    // Setting the cancel flag does not signal cv_, so the wait has to be a short
                    // timed one; an untimed wait could sleep through the cancel. The mutex is free
                    // while it waits.
                    cv_.wait_for(lock, std::chrono::milliseconds(1));
                }
                if (hooks.cancel->load()) ++cancels_seen_;
            }
        }
        if (jitter_us_ > 0) {
            // Each thread starts from the same seed, so its sequence repeats from run to run. The
            // shift drops the low bits, which vary least in such a generator. A bound of 1000
            // gives 0 to 999 microseconds, slept without the lock so that renders can overlap.
            thread_local unsigned state = 12345u;
            state = state * 1103515245u + 12345u;
            std::this_thread::sleep_for(
                std::chrono::microseconds((state >> 8) % static_cast<unsigned>(jitter_us_)));
        }
        RenderOutcome out;
        // The destructor counts the call on normal returns and on exceptions alike. It takes the
        // mutex, so the guard must be created after the locked block above has ended. The count
        // rises just before the caller has the outcome.
        struct Returned {
            const FakeRenderer* r;
            ~Returned() {
                std::lock_guard lock(r->mutex_);
                ++r->returned_;
                r->cv_.notify_all();
            }
        } returned{this};
        // Comes before the act is carried out, so a page out of range gives this error even if it
        // was set to throw. With 5 pages, index 5 reports page 6.
        if (request.page_index >= pages_) {
            out.error = fmt::format("page {} does not exist", request.page_index + 1);
            return out;
        }
        switch (act) {
        case Act::Error:
            out.error = "drawing failed";
            return out;
        case Act::Throw:
            throw std::runtime_error("boom");
        case Act::ThrowNonStd:
            // An int is no std::exception, so a handler for that type alone would not catch it.
            throw 42;
        case Act::Ok:
        case Act::Block:
        case Act::BlockCancellable:
            break;
        }
        // One kind is added twice with another in between, so a test can see how repeats and order
        // are treated.
        hooks.warnings->add(RenderWarning::ColorFallback);
        hooks.warnings->add(RenderWarning::Truncated);
        hooks.warnings->add(RenderWarning::ColorFallback);
        if (request.kind == RequestKind::Text) {
            out.text = std::make_shared<const quorvant_render::text::PageText>();
            return out;
        }
        out.width = 1;
        out.height = 1;
        // Both values are cut to one byte: page 300 gives 44. The cast requires a document made by
        // parse() of this class.
        out.pixels = {static_cast<std::uint8_t>(request.page_index & 0xff),
                      static_cast<std::uint8_t>(static_cast<const FakeDoc&>(parsed).serial), 0,
                      255};
        return out;
    }

  private:
    std::uint32_t pages_;
    // Read by render_page() without the lock, so it has to be set before rendering starts.
    int jitter_us_ = 0;
    // Mutable, like the counters, because parse() and render_page() are const and still have to
    // record their calls.
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::map<std::uint32_t, Act> acts_;
    ParseAct parse_act_ = ParseAct::Ok;
    bool released_ = false;
    mutable int parses_ = 0;
    mutable int renders_ = 0;
    mutable int returned_ = 0;
    mutable int cancels_seen_ = 0;
    mutable std::map<std::uint32_t, int> entered_;
    mutable std::vector<std::string> names_;
    mutable std::vector<std::weak_ptr<const FakeDoc>> made_;
};

inline RenderRequest page(std::uint32_t index, float scale = 1.0f) {
    RenderRequest r;
    r.page_index = index;
    r.scale = scale;
    return r;
}

inline RenderRequest text_request(std::uint32_t index) {
    RenderRequest r = page(index);
    r.kind = RequestKind::Text;
    return r;
}

// Polls try_recv (1 ms apart, at most 10 s of real time) until it answers.
inline std::optional<RenderedPage> recv(rpool::RenderPool& pool) {
    // Uses real time and not the FakeClock, so the wait ends even when the test's clock stands
    // still.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (auto p = pool.try_recv()) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// Retires the pool and waits (at most 10 s) until its threads have ended.
inline std::size_t retire_and_wait(rpool::RenderPool pool) {
    // The pool is taken by value and given up here, so the caller has to move it in. A result of 0
    // means that all threads have ended; a render still blocked keeps it above 0 until the time
    // runs out.
    auto retiring = std::move(pool).retire();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (retiring.running() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return retiring.running();
}

} // namespace qv_pool_test
