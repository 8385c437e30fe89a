#pragma once
// The file workflows' background work: reading picked files, making new PDFs from them and
// preparing the result for a tab. One thread runs the queued jobs one at a time, in the order
// they came, so that the frame never waits for a file or a conversion. Each job's work runs in
// a session of its own (the main session's services and settings, no documents) and hands back
// what the frame is to do with the result; the frame does it once, in
// `QuorvantApp::poll_file_jobs`. A cancelled job's answer is dropped unseen.

#include "quorvant_engine/session.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/intake.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quorvant_ui::app {

class QuorvantApp;

inline constexpr std::string_view kFileJobThreadName = "quorvant-files";

// What a job's work sees of its job: whether it was cancelled (read between files) and where its
// share done goes. Shared by the frame and the worker.
class FileJobControl {
public:
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    // The share done so far, 0…1 (clamped).
    void progress(float share);
    float fraction() const { return fraction_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<float> fraction_{0};
};

// What the frame does with a finished job's result, on the frame's thread, once. Empty: nothing.
using FileJobFinish = std::function<void(QuorvantApp&)>;
// The work, on the worker, in the job's own session.
using FileJobWork =
    std::function<FileJobFinish(quorvant_engine::Session& session, FileJobControl& control)>;

// One queued or running job, owned by the frame.
struct FileJob {
    std::string title;  // the progress line's text
    MonoClock::time_point started;
    struct Slot {
        FileJobControl control;
        std::mutex mutex;
        bool ended = false;
        bool failed = false;  // the work let an exception escape: its result is lost
        FileJobFinish finish;
    };
    std::shared_ptr<Slot> slot;
};

// An open that the worker answered is no PDF (an image or a text file): its conversion's job,
// and, once that job answered, what makes the tab. The open keeps its place in its request
// meanwhile, so that the tab comes in the order asked.
struct ConvertingOpen {
    std::shared_ptr<FileJob::Slot> job;
    FileJobFinish tab;  // set on the frame when the job's answer is taken in
};

// The one thread of the file jobs, started with the first job. Its destructor drops the jobs
// not yet started and waits for the one running (whose work reads its cancel flag).
class FileJobQueue {
public:
    FileJobQueue() = default;
    ~FileJobQueue();
    FileJobQueue(const FileJobQueue&) = delete;
    FileJobQueue& operator=(const FileJobQueue&) = delete;

    // Queues `work` behind the others. Throws std::system_error when the thread cannot start.
    void push(std::function<void()> work);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// A session for work off the frame: the main session's services and settings, no documents.
quorvant_engine::Session job_session(const quorvant_engine::Session& main);

// A job session holding a copy of one document. The copy shares the store's caches and bytes;
// the history goes along only when asked, and without it the copy's inspection keeps only the
// page list.
quorvant_engine::Session worker_session(const quorvant_engine::Session& main,
                                        quorvant_engine::document::Document& doc,
                                        bool with_history);

}  // namespace quorvant_ui::app
