// The XFA script session and its worker. The two threads share nothing but two queues: the
// script channel carries each moved `Script` to the worker, the reply channel carries `Ready`,
// `Started` and `Done` back.

#include "quorvant_js/xfa_session.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <fmt/format.h>

#include "quorvant_core/log.hpp"
#include "quorvant_core/thread_name.hpp"
#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/run.hpp"
#include "quorvant_js/xfa/host.hpp"
#include "quorvant_js/xfa/run.hpp"

namespace quorvant_js::xfa_session {

namespace detail {

using Clock = std::chrono::steady_clock;

// An unbounded first-in first-out queue that knows when all its senders or its receiver are
// gone.
template <class T>
struct Queue {
    // Guards the other members; both ends lock it before they read or change them.
    std::mutex lock;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver = true;
};

// One counted sending end. Assignment is deleted, so that `senders` changes only when an end is
// made or destroyed.
template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<Queue<T>> q) : q_(std::move(q)) {
        const std::scoped_lock hold(q_->lock);
        ++q_->senders;
    }
    // Delegates so that the copy is counted too; a defaulted copy would share the queue without
    // raising `senders`, and the count would then fall once too often.
    Sender(const Sender& other) : Sender(other.q_) {}
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
        {
            const std::scoped_lock hold(q_->lock);
            --q_->senders;
        }
        // Wakes a receiver that waits without a deadline, which would otherwise sleep on after the
        // last sender had gone. When other senders remain, its predicate sends it back to sleep.
        q_->ready.notify_all();
    }
    // False when the receiver is gone; the item is dropped then.
    bool send(T item) {
        {
            const std::scoped_lock hold(q_->lock);
            if (!q_->receiver) return false;
            q_->items.push_back(std::move(item));
        }
        q_->ready.notify_one();
        return true;
    }

private:
    std::shared_ptr<Queue<T>> q_;
};

// `closed` means that the queue is empty and no sender is left; items sent before the last sender
// went are handed out first.
enum class Got : std::uint8_t { item, closed, timeout };

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<Queue<T>> q) : q_(std::move(q)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        const std::scoped_lock hold(q_->lock);
        q_->receiver = false;
        // Frees undelivered items now, rather than when the last pointer to the queue goes.
        q_->items.clear();
    }
    // Waits until `deadline` (none: without limit).
    Got receive(T& out, std::optional<Clock::time_point> deadline) {
        std::unique_lock hold(q_->lock);
        auto have = [&] { return !q_->items.empty() || q_->senders == 0; };
        if (deadline) {
            // The wait returns the predicate's final value, so an item that is there when the
            // deadline passes is still delivered.
            if (!q_->ready.wait_until(hold, *deadline, have)) return Got::timeout;
        } else {
            q_->ready.wait(hold, have);
        }
        if (q_->items.empty()) return Got::closed;
        out = std::move(q_->items.front());
        q_->items.pop_front();
        return Got::item;
    }

private:
    std::shared_ptr<Queue<T>> q_;
};

using ScriptBox = std::unique_ptr<Script>;

// Turns a limit into a deadline. A negative limit gives the present moment, so that a wait takes
// just what is already queued; one beyond the clock's range gives none, which `receive` treats as
// no limit.
inline std::optional<Clock::time_point> after(std::chrono::nanoseconds d) {
    const auto now = Clock::now();
    if (d.count() < 0) return now;
    // Compares with the room that is left, because adding first would overflow.
    if (d > Clock::time_point::max() - now) return std::nullopt;
    return now + std::chrono::duration_cast<Clock::duration>(d);
}

// The script the worker runs now, for the session to stop when it gives the script up.
struct InFlight {
    // Guards `stop`, which the worker sets and clears while the session may read it from its own
    // thread.
    std::mutex lock;
    std::shared_ptr<xfa::run::Stop> stop;
};

// The session's two ends. Dropping them closes the script queue, which ends the worker's loop, and
// makes the worker's next reply fail.
struct Channels {
    Sender<ScriptBox> scripts;
    Receiver<Reply> replies;
};

namespace {

// What the worker starts with. Its reply sender is made before the thread starts, so that the
// session never sees the reply channel without senders while the worker is starting.
struct Worker {
    std::shared_ptr<InFlight> in_flight;
    std::shared_ptr<Queue<ScriptBox>> scripts;
    std::unique_ptr<Sender<Reply>> replies;
    xfa::model::HostInfo info;
};

// Runs one FormCalc script. `Started` goes out before the length check and the parse, so both
// count against the script's own limit and not the start limit.
xfa::model::XfaOutcome run_formcalc(Script& s, const xfa::model::HostInfo& info,
                                    Sender<Reply>& reply) {
    xfa::model::XfaOutcome out;
    (void)reply.send(Reply{Reply::Kind::Started, nullptr});
    if (s.source.size() > kMaxFormCalcBytes) {
        // Sizes are whole KiB rounded down, so a script just over the limit can be reported with
        // the same figure as the limit.
        out.error = fmt::format("the script is too long ({} KiB; the limit is {} KiB)",
                                s.source.size() / 1024, kMaxFormCalcBytes / 1024);
        return out;
    }
    auto parsed = formcalc::parser::parse(s.source);
    if (!parsed) {
        out.error = std::move(parsed).error();
        return out;
    }
    xfa::host::XHost host(std::move(s.root), s.event.som, info);
    formcalc::Interp interp(host, s.event, s.loop_limit, s.recursion_limit, s.limit);
    interp.set_script_objects(std::move(s.objects));
    auto ran = interp.block(*parsed);
    if (!ran) {
        out.error = std::move(ran).error();
    } else {
        const auto value = interp.deref(ran->last);
        out.result = interp.to_str(value);
        // A null result leaves `verdict` untouched, so that no answer stays distinct from a false
        // one.
        if (!interp.is_null(value)) out.verdict = interp.truthy(value);
    }
    // Collected after a failed run as well, so that what the script did before its error is still
    // reported.
    out.notes = host.notes();
    out.effects = std::move(host.effects);
    out.console_lines = std::move(host.console_lines);
    xfa::model::clip_result(out);
    return out;
}

// The thread's entry. It owns the `Worker` behind `p` from here on, so the session must not touch
// that pointer once the thread has been created.
void* worker_main(void* p) {
    std::unique_ptr<Worker> w(static_cast<Worker*>(p));
    quorvant_core::log::set_thread_name(kThreadName);
    Receiver<ScriptBox> scripts(std::move(w->scripts));
    Sender<Reply>& replies = *w->replies;
    try {
        xfa::run::warm_up();
    } catch (...) {
        // A warm-up that fails leaves the first script to find out.
    }
    // Fails when the session has stopped waiting for the start and dropped its receiver; the
    // thread then has nobody to work for.
    if (!replies.send(Reply{Reply::Kind::Ready, nullptr})) return nullptr;
    for (;;) {
        ScriptBox script;
        if (scripts.receive(script, std::nullopt) != Got::item) break;
        xfa::model::XfaOutcome out;
        {
            Sender<Reply> reply(replies);
            try {
                if (script->formcalc) {
                    out = run_formcalc(*script, w->info, reply);
                } else if (auto why = refuse(script->source)) {
                    (void)reply.send(Reply{Reply::Kind::Started, nullptr});
                    out.error = std::move(*why);
                } else {
                    // Made anew for this run and published before it begins, so that the session
                    // can reach it in time and a late request can't hit the next script.
                    auto stop = std::make_shared<xfa::run::Stop>();
                    {
                        const std::scoped_lock hold(w->in_flight->lock);
                        w->in_flight->stop = stop;
                    }
                    // `Started` is sent by the callback, so whatever happens before the call back
                    // counts against the start limit.
                    out = xfa::run::run_here(
                        script->source, script->event, w->info, std::move(script->root),
                        script->loop_limit, script->recursion_limit,
                        [&] { (void)reply.send(Reply{Reply::Kind::Started, nullptr}); }, stop,
                        script->objects);
                    const std::scoped_lock hold(w->in_flight->lock);
                    w->in_flight->stop.reset();
                }
            } catch (...) {
                // The exception becomes this script's outcome, and the worker lives on for the
                // next one.
                out = {};
                out.error = "the script stopped with an internal error";
            }
        }
        // Releases the script before `Done` is sent, so the session doesn't get its answer while
        // the worker still holds the script's data.
        script.reset();
        if (!replies.send(
                Reply{Reply::Kind::Done, std::make_unique<xfa::model::XfaOutcome>(std::move(out))}))
            break;
    }
    return nullptr;
}

// `abandoned` marks the outcomes of a session that has given up and runs no further scripts.
xfa::model::XfaOutcome failure(std::string error, bool abandoned = false) {
    xfa::model::XfaOutcome out;
    out.error = std::move(error);
    out.abandoned = abandoned;
    return out;
}

// Zero `decimals` gives whole seconds and any other value gives one decimal: 1500 ms reads "2" or
// "1.5".
std::string seconds(std::chrono::nanoseconds d, int decimals) {
    const double s = std::chrono::duration<double>(d).count();
    return decimals == 0 ? fmt::format("{:.0f}", s) : fmt::format("{:.1f}", s);
}

}  // namespace

}  // namespace detail

std::string start_text(std::chrono::nanoseconds start_limit) {
    return fmt::format("the script engine took longer than {} s to start",
                       detail::seconds(start_limit, 0));
}

std::string overrun_text(std::chrono::nanoseconds limit) {
    return fmt::format("the script ran longer than {} s and was abandoned",
                       detail::seconds(limit, 1));
}

namespace native {

using detail::Got;

XfaSession::XfaSession(std::string title, std::uint32_t page, std::uint32_t page_count,
                       std::chrono::nanoseconds start_limit)
    : title_(std::move(title)), page_(page), page_count_(page_count), start_limit_(start_limit) {}

// Doesn't wait for the worker, which is detached and ends by itself when it finds its queue
// closed.
XfaSession::~XfaSession() = default;

// Runs one script and blocks until its outcome is there. The worker is started on demand: a failed
// start or a closed channel leaves `channels_` empty, so the next call tries again, while a script
// that timed out sets `dead_` for good.
xfa::model::XfaOutcome XfaSession::run(Script script) {
    if (dead_) return detail::failure(*dead_, true);
    const std::string start_message = start_text(start_limit_);
    if (!channels_) {
        auto scripts = std::make_shared<detail::Queue<detail::ScriptBox>>();
        auto replies = std::make_shared<detail::Queue<Reply>>();
        auto channels = std::unique_ptr<detail::Channels>(new detail::Channels{
            detail::Sender<detail::ScriptBox>(scripts), detail::Receiver<Reply>(replies)});
        in_flight_ = std::make_shared<detail::InFlight>();
        auto* worker = new detail::Worker{
            in_flight_, scripts, std::make_unique<detail::Sender<Reply>>(replies), {title_, page_, page_count_}};
        scripts.reset();
        replies.reset();
        pthread_attr_t attr;
        int rc = pthread_attr_init(&attr);
        if (rc == 0) {
            // Pthread attributes are used because `std::thread` has no way to set a stack size; 1
            // << 30 bytes is 1 GiB.
            rc = pthread_attr_setstacksize(&attr, std::size_t{1} << 30);
            // Joining would wait for a script that has been given up, so the thread is detached.
            if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            pthread_t thread{};
            if (rc == 0) rc = pthread_create(&thread, &attr, detail::worker_main, worker);
            if (rc == 0) {
                const std::string kernel = quorvant_core::log::kernel_thread_name(kThreadName);
                (void)pthread_setname_np(thread, kernel.c_str());
            }
            (void)pthread_attr_destroy(&attr);
        }
        if (rc != 0) {
            // No thread took the `Worker` over, so it is still owned here.
            delete worker;
            char buf[256];
            // This is the GNU `strerror_r`, which returns the text and may leave `buf` unused.
            const char* text = strerror_r(rc, buf, sizeof buf);
            return detail::failure(std::string("the script engine could not start: ") + text);
        }
        Reply first;
        // `channels` is still local here, so every failing branch drops it and a worker that comes
        // up late finds its receiver gone.
        switch (channels->replies.receive(first, detail::after(start_limit_))) {
        case Got::item:
            if (first.kind != Reply::Kind::Ready)
                return detail::failure("the script engine answered out of turn");
            channels_ = std::move(channels);
            break;
        case Got::closed:
            return detail::failure("the script engine stopped with an internal error");
        case Got::timeout:
            return detail::failure(start_message);
        }
    }

    // Read now, because the script is moved away in the next step.
    const std::chrono::nanoseconds limit = script.limit;
    if (!channels_->scripts.send(std::make_unique<Script>(std::move(script)))) {
        channels_.reset();
        return detail::failure("the script engine stopped with an internal error");
    }
    // The start limit holds until `Started` arrives, then the script's limit is counted afresh.
    // With limits of 10 s and 2 s, a script that starts after 3 s has until 5 s.
    auto deadline = detail::after(start_limit_);
    bool started = false;
    for (;;) {
        Reply reply;
        switch (channels_->replies.receive(reply, deadline)) {
        case Got::item:
            // A second `Started` must not move the deadline again, or the script would gain time.
            if (reply.kind == Reply::Kind::Started && !started) {
                started = true;
                deadline = detail::after(limit);
            } else if (reply.kind == Reply::Kind::Done) {
                if (reply.outcome) return std::move(*reply.outcome);
                return {};
            }
            break;
        case Got::closed:
            channels_.reset();
            return detail::failure("the script stopped with an internal error");
        case Got::timeout: {
            std::string message = started ? overrun_text(limit) : start_message;
            dead_ = message;
            channels_.reset();
            // The given-up script is stopped at its next instruction, so that its worker ends
            // soon instead of running it to its end. A stop that races the interpreter's own
            // countdown may be undone: it is asked a few times.
            std::shared_ptr<xfa::run::Stop> stop;
            {
                // The copied pointer keeps the `Stop` alive if the worker clears its own
                // meanwhile. A FormCalc run publishes none.
                const std::scoped_lock hold(in_flight_->lock);
                stop = in_flight_->stop;
            }
            if (stop) {
                for (int k = 0; k < 3; ++k) {
                    stop->request();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            return detail::failure(std::move(message), true);
        }
        }
    }
}

}  // namespace native

}  // namespace quorvant_js::xfa_session
