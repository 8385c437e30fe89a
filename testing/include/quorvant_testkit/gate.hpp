#pragma once
// Holds threads back until a test opens it: a job or a server answer that must wait for the
// test to be ready for it.

#include <condition_variable>
#include <mutex>

namespace quorvant_testkit {

class Gate {
public:
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // Returns once the gate is open (at once when it already is).
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace quorvant_testkit
