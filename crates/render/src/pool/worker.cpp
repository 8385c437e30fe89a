// The loop of one render worker thread.

#include "quorvant_core/log.hpp"
#include "quorvant_render/pixel_buffers.hpp"

#include "memory/fresh_memory.hpp"
#include "pool/shared.hpp"
#include "raster/idle.hpp"

#include <fmt/core.h>

#include <exception>

namespace quorvant_render::raster::pool {
namespace {

using work_queue::Key;
using work_queue::Token;

// How long a worker that has rendered waits for more before giving back freed memory.
constexpr std::chrono::milliseconds kIdleBeforeTrim{300};
// Page buffers a pool's job has in flight beyond one per worker: results waiting to be
// collected and uploaded.
constexpr std::size_t kBuffersBeyondWorkers = 4;
// How often busy workers give back what malloc holds free (see step).
constexpr long kBusyTrimIntervalMs = 1000;

// A parse a worker holds: shared by the pool or its own. A null `parse` means parsing failed
// (or the shared parse was given up before it was ready): every request then answers that the
// document could not be parsed.
struct Held {
    std::shared_ptr<const ParsedDocument> parse;
    std::unique_ptr<RenderContext> context; // made before the first render with this parse
    bool shared = false;
};

// The rasteriser's parse; an exception from it counts as bytes that do not parse.
std::shared_ptr<const ParsedDocument> parse_guarded(const Renderer& renderer) {
    try {
        return renderer.parse();
    } catch (const std::exception& e) {
        QV_LOG_ERROR(kLogTarget, "the rasteriser failed while parsing: {}", e.what());
    } catch (...) {
        QV_LOG_ERROR(kLogTarget, "the rasteriser failed while parsing: unknown panic");
    }
    return nullptr;
}

class Worker {
  public:
    explicit Worker(WorkerArgs args) : args_(std::move(args)), s_(*args_.shared) {}

    void run();

  private:
    enum class Next { Continue, End };

    Next step();
    Next handle(const RenderRequest& request);
    std::optional<Held> get_parse(const Token& cancel);
    bool stopping(const Token& cancel) const { return cancel->load() || args_.stop->load(); }
    // Sends a result; End when the queue is closed.
    Next send(RenderedPage page, std::vector<Token> tokens) {
        return s_.queue->send_valid_with_tokens(std::move(page), std::move(tokens))
                   ? Next::End
                   : Next::Continue;
    }

    WorkerArgs args_;
    Shared& s_;
    std::optional<Held> held_;
    WarningSink warnings_;
    // The request between taking it from the queue and sending its result, and whether it
    // holds a busy slot, for the last-resort handler in run().
    std::optional<RenderRequest> current_;
    bool slotted_ = false;
    bool worked_ = false;  // a request was handled since the last trim this worker made
    // The stock of page buffers was trimmed, not freed, when this worker last went idle: it
    // goes if the worker stays idle long.
    bool stock_kept_ = false;
    // Trims the stock of page buffers to what the pool's next job takes, or frees it when the
    // system is short of memory.
    void trim_stock() {
        if (memory::short_of_memory()) {
            pixel_buffers::clear();
            stock_kept_ = false;
        } else {
            pixel_buffers::trim(s_.workers + kBuffersBeyondWorkers);
            stock_kept_ = true;
        }
    }
    void drop_current() {
        current_.reset();
        slotted_ = false;
    }
};

void Worker::run() {
    for (;;) {
        Next next = Next::End;
        try {
            next = step();
        } catch (const std::exception& e) {
            // Only our own code runs outside the rasteriser's guarded call (allocation failures,
            // broken invariants): report the request as failed and keep the thread alive.
            QV_LOG_ERROR(kLogTarget, "render worker {} failed: {}", args_.index, e.what());
            next = Next::Continue;
        } catch (...) {
            QV_LOG_ERROR(kLogTarget, "render worker {} failed: unknown panic", args_.index);
            next = Next::Continue;
        }
        if (next == Next::End) return;
        if (current_) {
            RenderRequest r = *current_;
            bool slotted = slotted_;
            drop_current();
            held_.reset();
            try {
                // An emptied slot means the pool already answered for the request.
                if (slotted && !s_.clear_slot(args_.index)) return;
                if (send(error_page(r, crash_message(r.page_index, "internal error")), {}) ==
                    Next::End) {
                    return;
                }
            } catch (...) {
                return; // out of memory even for an error text: nothing more can be done
            }
        }
    }
}

Worker::Next Worker::step() {
    // 1. A shared parse given up since is dropped.
    if (held_ && held_->shared && !s_.parser.valid->load()) held_.reset();

    // 2. A parse asked for ahead of the first request, made here by the first worker awake. A
    // parse that stalls holds no busy slot: the workers whose requests wait for it time out
    // and give the shared parse up, as when a request's own parse stalls.
    if (!held_ && s_.parse_ahead.exchange(false)) {
        held_ = get_parse(std::make_shared<std::atomic<bool>>(false));
        return Next::Continue;
    }

    // 3. Take the most wanted request, or sleep until woken.
    auto request = s_.queue->pop();
    if (!request) {
        if (!worked_ && stock_kept_) {
            switch (args_.wake->wait_for(s_.stock_idle_limit)) {
            case WakeChannel::Waited::Woken: return Next::Continue;
            case WakeChannel::Waited::Closed: return Next::End;
            case WakeChannel::Waited::TimedOut:
                pixel_buffers::clear();
                stock_kept_ = false;
                return Next::Continue;
            }
        }
        if (!worked_) return args_.wake->wait() ? Next::Continue : Next::End;
        // Idle for a while after rendering: what the renders freed goes back to the system.
        // Not between the frames of a scroll, where the next render reuses it at once.
        switch (args_.wake->wait_for(kIdleBeforeTrim)) {
        case WakeChannel::Waited::Woken: return Next::Continue;
        case WakeChannel::Waited::Closed: return Next::End;
        case WakeChannel::Waited::TimedOut:
            // The parse's caches for later renders go too; a trim skipped because another
            // worker trimmed just now is tried again after the next wait.
            if (held_) {
                if (const auto* idle = dynamic_cast<const IdleRelease*>(held_->parse.get()))
                    idle->release_idle();
            }
            // The page buffers the pool's next job takes stay: fresh ones would cost it more
            // than holding them costs. What else the renders freed goes.
            trim_stock();
            if (memory::release_free_memory()) worked_ = false;
            return Next::Continue;
        }
        return Next::Continue;
    }
    current_ = *request;
    Next next = handle(*request);
    drop_current();
    worked_ = true;
    // A scroll keeps every worker busy for as long as it lasts, and what the renders free stays
    // in their arenas: a trim now and then keeps the peak near what is in use. Rare enough that
    // its walk over the arenas costs the renders nothing measurable.
    if (memory::release_free_memory(kBusyTrimIntervalMs) && memory::short_of_memory()) {
        pixel_buffers::clear();
    }
    return next;
}

Worker::Next Worker::handle(const RenderRequest& request) {
    const std::size_t i = args_.index;
    const Key key = Key::of(request);
    if (s_.queue->cancel_obsolete(key)) return Next::Continue;

    Token cancel = std::make_shared<std::atomic<bool>>(false);
    Token valid = work_queue::make_token();

    if (s_.failed({request.page_index, request.kind})) {
        return send(error_page(request, skipped_message(request.page_index)), {});
    }

    const auto start = s_.now();
    {
        Stage stage =
            !held_ ? Stage::SharedParse : (held_->shared ? Stage::SharedRender : Stage::OwnRender);
        std::lock_guard lock(s_.busy_mutex);
        s_.busy[i] = Busy{request, start, cancel, valid, stage};
    }
    current_ = request;
    slotted_ = true;

    if (s_.queue->cancel_obsolete(key)) {
        drop_current();
        return s_.clear_slot(i) ? Next::Continue : Next::End;
    }

    if (!held_) {
        held_ = get_parse(cancel);
        if (!held_ || stopping(cancel)) {
            drop_current();
            if (!s_.clear_slot(i)) return Next::End;
            s_.queue->retry(request);
            held_.reset();
            return Next::Continue;
        }
    }

    if (!s_.set_busy_stage(i, held_->shared ? Stage::SharedRender : Stage::OwnRender)) {
        return Next::End;
    }
    if (s_.queue->cancel_obsolete(key)) {
        drop_current();
        return s_.clear_slot(i) ? Next::Continue : Next::End;
    }

    if (held_->shared && !s_.parser.valid->load()) {
        drop_current();
        held_.reset();
        if (!s_.clear_slot(i)) return Next::End;
        // The false parser token makes the send put the request back.
        return send(error_page(request, std::string(kParserRetired)), {valid, s_.parser.valid});
    }

    // Render, with no lock held.
    warnings_.take();
    RenderOutcome outcome;
    bool crashed = false;
    if (!held_->parse) {
        outcome.error = std::string(kNotParsed);
    } else {
        RenderHooks hooks{cancel, &warnings_};
        try {
            if (!held_->context) held_->context = s_.renderer->new_context(*held_->parse);
            outcome = s_.renderer->render_page(*held_->parse, *held_->context, request, hooks);
        } catch (const std::exception& e) {
            outcome = RenderOutcome{};
            outcome.error = crash_message(request.page_index, e.what());
            crashed = true;
        } catch (...) {
            outcome = RenderOutcome{};
            outcome.error = crash_message(request.page_index, "unknown panic");
            crashed = true;
        }
    }
    auto warnings = warnings_.take();
    const auto end = s_.now();

    // A record already taken away means the pool timed this render out and answered for it:
    // the late outcome is dropped and this worker (already replaced) ends.
    if (!s_.clear_slot(i)) return Next::End;
    drop_current();

    if (crashed) {
        QV_LOG_ERROR(kLogTarget, "{}", *outcome.error);
        s_.parser.retire();
        s_.add_failure({request.page_index, request.kind});
        held_.reset();
        return send(finish(request, start, end, std::move(outcome), std::move(warnings)), {valid});
    }

    std::vector<Token> tokens{valid};
    if (held_->shared) {
        tokens.push_back(s_.parser.valid);
        if (!s_.parser.valid->load()) held_.reset();
    }
    return send(finish(request, start, end, std::move(outcome), std::move(warnings)),
                std::move(tokens));
}

std::optional<Held> Worker::get_parse(const Token& cancel) {
    using Kind = ParserState::Kind;
    auto& p = s_.parser;
    std::unique_lock lock(p.mutex);
    for (;;) {
        if (stopping(cancel)) return std::nullopt;
        switch (p.state.kind) {
        case Kind::Empty: {
            p.state.kind = Kind::Parsing;
            lock.unlock();
            auto parse = parse_guarded(*s_.renderer);
            lock.lock();
            std::optional<Held> held;
            if (p.state.kind == Kind::Parsing) {
                p.state.kind = Kind::Ready;
                p.state.parse = parse;
                // Holding nothing (parsing failed) counts as a parse of one's own.
                held = Held{std::move(parse), nullptr, p.state.parse != nullptr};
            } else {
                // Retired meanwhile: the finished parse is still sound, kept as this worker's own.
                held = Held{std::move(parse), nullptr, false};
            }
            p.cv.notify_all();
            return held;
        }
        case Kind::Parsing:
            p.cv.wait_for(lock, std::chrono::milliseconds(50));
            continue;
        case Kind::Ready:
            return Held{p.state.parse, nullptr, p.state.parse != nullptr};
        case Kind::Retired:
            break;
        }
        break;
    }
    lock.unlock();
    if (!s_.set_busy_stage(args_.index, Stage::OwnParse)) return std::nullopt;
    return Held{parse_guarded(*s_.renderer), nullptr, false};
}

} // namespace

void worker(WorkerArgs args) {
    try {
        Worker w(std::move(args));
        w.run();
    } catch (...) {
        // Nothing may escape a thread; run() already reports what it can.
    }
}

bool Shared::set_busy_stage(std::size_t i, Stage stage) {
    std::lock_guard lock(busy_mutex);
    if (i >= busy.size() || !busy[i]) return false;
    if (busy[i]->stage != stage) {
        busy[i]->stage = stage;
        busy[i]->stage_start = now();
    }
    return true;
}

bool Shared::clear_slot(std::size_t i) {
    std::lock_guard lock(busy_mutex);
    if (i >= busy.size() || !busy[i]) return false;
    busy[i].reset();
    return true;
}

bool Shared::failed(const RequestFailureKey& key) {
    std::lock_guard lock(failures_mutex);
    return failures.contains(key);
}

void Shared::add_failure(const RequestFailureKey& key) {
    std::lock_guard lock(failures_mutex);
    failures.insert(key);
}

void PoolParser::retire() {
    using Kind = ParserState::Kind;
    std::shared_ptr<const ParsedDocument> dropped;
    {
        std::lock_guard lock(mutex);
        valid->store(false);
        state.kind = Kind::Retired;
        dropped = std::move(state.parse);
    }
    cv.notify_all();
    // `dropped` goes here, outside the lock: the pool's share of a large parse may take a
    // while to free.
}

void WakeChannel::offer() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        pending_ = true;
    }
    cv_.notify_one();
}

void WakeChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    cv_.notify_one();
}

WakeChannel::Waited WakeChannel::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return pending_ || closed_; })) return Waited::TimedOut;
    if (closed_) return Waited::Closed;
    pending_ = false;
    return Waited::Woken;
}

bool WakeChannel::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return pending_ || closed_; });
    if (closed_) return false;
    pending_ = false;
    return true;
}

} // namespace quorvant_render::raster::pool
