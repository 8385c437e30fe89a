#pragma once
// The background preparation of documents: one thread that reads and prepares each job in
// turn and answers on the job's own channel, then wakes the window.

#include "quorvant_engine/open.hpp"
#include "quorvant_ui/app/intake.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorvant_ui::app {

struct OpenJob {
    std::uint64_t job = 0;
    std::string name;
    std::optional<std::string> path;
    std::optional<Bytes> bytes;  // none: read from the path on the worker
    std::optional<std::string> password;
    quorvant_engine::open::OpenContext context;
    std::shared_ptr<ResultChannel> tx;
};

class OpenWorker {
public:
    OpenWorker();
    ~OpenWorker();  // ends the thread; jobs not started close their channels unanswered
    OpenWorker(const OpenWorker&) = delete;
    OpenWorker& operator=(const OpenWorker&) = delete;

    void submit(OpenJob job);
    // Called when a job has answered (any thread); the frame sets it to wake the window.
    void set_wake(std::function<void()> wake);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<OpenJob> jobs_;
    std::function<void()> wake_;
    bool stop_ = false;
    std::thread thread_;
};

// One job's work, on whatever thread calls it.
ResultMessage run_open_job(OpenJob& job);

}  // namespace quorvant_ui::app
