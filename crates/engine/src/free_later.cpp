// The thread that frees replaced documents for the thread that replaced them.

#include "quorvant_engine/free_later.hpp"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvant_engine::free_later {

namespace {

class Freeing {
public:
    // Waits for the worker, which frees everything still queued before it ends.
    ~Freeing() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void drop(std::shared_ptr<void> held) {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // Without a thread the caller frees the object itself. The lock goes first, as a
                // destructor that called drop again would otherwise block on this same mutex.
                lock.unlock();
                held.reset();
                return;
            }
        }
        queue_.push_back(std::move(held));
        lock.unlock();
        wake_.notify_one();
    }

private:
    void run() {
        (void)pthread_setname_np(pthread_self(), "quorvant-free");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Being told to stop is not enough to leave: the loop returns only once the queue is
            // empty.
            if (queue_.empty()) return;
            // The whole queue is taken at once and destroyed unlocked, so a long destruction does
            // not hold up callers of drop.
            std::vector<std::shared_ptr<void>> batch = std::exchange(queue_, {});
            lock.unlock();
            batch.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<void>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

Freeing& freeing() {
    static Freeing f;
    return f;
}

}  // namespace

void drop(std::shared_ptr<void> held) {
    if (!held) return;
    freeing().drop(std::move(held));
}

}  // namespace quorvant_engine::free_later
