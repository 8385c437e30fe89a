/*
 * Gathers quit requests and opened documents in one mutex-guarded queue and wakes a consumer,
 * which empties it through the function that connect returns. A dedicated thread turns termination
 * signals into Quit events. Callbacks are copied or moved out under the lock and run after it is
 * released, so they may drain the queue or call back into this class without deadlocking.
 */
#include "quorvant/apple_events.hpp"

#include "quorvant_core/log.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <deque>

namespace quorvant::apple_events {
namespace {

sigset_t quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

struct AppleEvents::Pending {
    std::mutex mutex;
    std::deque<Event> queue;
    std::function<void()> wake;
    std::function<void()> end_modal;
    std::function<void()> on_stop_taking;
    bool taking_documents = true;
    std::atomic<bool> stopping{false};
};

// Call this before other threads start, because they inherit the mask. A signal sent to the
// process may land on a thread that does not block it, and its default action would end the
// process before sigwait sees it.
void block_quit_signals() {
    sigset_t set = quit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

AppleEvents::AppleEvents() : pending_(std::make_shared<Pending>()) {}

AppleEvents::~AppleEvents() {
    if (signal_thread_.joinable()) {
        // The flag is set before the signal is sent, so the thread waking from sigwait sees it and
        // returns instead of queueing a Quit.
        pending_->stopping.store(true);
        pthread_kill(signal_thread_.native_handle(), SIGHUP);
        signal_thread_.join();
    }
}

void AppleEvents::listen_for_signals() {
    if (signal_thread_.joinable()) return;
    // The thread starts with the signals blocked, whatever the caller's mask, so that sigwait
    // takes them and the stop request below cannot end the process.
    sigset_t set = quit_signals(), old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    signal_thread_ = std::thread([this] {
        try {
            quorvant_core::log::set_thread_name("quorvant-signals");
            pthread_setname_np(pthread_self(), "quorvant-signal");
            sigset_t wanted = quit_signals();
            while (true) {
                int sig = 0;
                if (sigwait(&wanted, &sig) != 0) continue;
                if (pending_->stopping.load()) return;
                QV_LOG_INFO("quorvant::apple_events", "signal {}: quitting", sig);
                // This runs wake and end_modal on the signal thread, so both must cope with being
                // called from there.
                queue(Quit{});
            }
        } catch (...) {
            // Out of memory while queueing: the signal is lost, the process goes on.
        }
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void AppleEvents::disconnect() {
    std::lock_guard lock(pending_->mutex);
    pending_->wake = nullptr;
}

Drain AppleEvents::connect(std::function<void()> wake) {
    {
        std::lock_guard lock(pending_->mutex);
        pending_->wake = std::move(wake);
    }
    // The returned function shares ownership of the queue and so works even after this object is
    // gone. Events queued before connect do not trigger the new wake; they come out with the first
    // drain.
    return [pending = pending_]() {
        std::lock_guard lock(pending->mutex);
        std::vector<Event> out(std::make_move_iterator(pending->queue.begin()),
                               std::make_move_iterator(pending->queue.end()));
        pending->queue.clear();
        return out;
    };
}

void AppleEvents::set_end_modal(std::function<void()> end_modal) {
    std::lock_guard lock(pending_->mutex);
    pending_->end_modal = std::move(end_modal);
}

void AppleEvents::queue(Event event) {
    std::function<void()> wake, end_modal;
    {
        std::lock_guard lock(pending_->mutex);
        end_modal = pending_->end_modal;
        wake = pending_->wake;
    }
    // A modal loop is told to end before the Quit is queued, and wake comes last so that the
    // consumer it rouses finds the event.
    if (std::holds_alternative<Quit>(event) && end_modal) end_modal();
    {
        std::lock_guard lock(pending_->mutex);
        pending_->queue.push_back(std::move(event));
    }
    if (wake) wake();
}

bool AppleEvents::offer_documents(OpenDocuments documents) {
    std::function<void()> wake;
    {
        std::lock_guard lock(pending_->mutex);
        // The test and the push share one lock, so no document can slip in once
        // stop_taking_documents has cleared the flag. False tells the caller that the documents
        // were not taken.
        if (!pending_->taking_documents) return false;
        pending_->queue.emplace_back(std::move(documents));
        wake = pending_->wake;
    }
    if (wake) wake();
    return true;
}

void AppleEvents::stop_taking_documents() {
    std::function<void()> fn;
    {
        std::lock_guard lock(pending_->mutex);
        if (!pending_->taking_documents) return;
        pending_->taking_documents = false;
        // Moving the function out makes it run at most once. It must be set before this point, as
        // later calls return early.
        fn = std::move(pending_->on_stop_taking);
        pending_->on_stop_taking = nullptr;
    }
    if (fn) fn();
}

void AppleEvents::set_on_stop_taking(std::function<void()> fn) {
    std::lock_guard lock(pending_->mutex);
    pending_->on_stop_taking = std::move(fn);
}

}  // namespace quorvant::apple_events
