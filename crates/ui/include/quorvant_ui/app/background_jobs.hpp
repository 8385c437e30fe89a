#pragma once
// Work the window runs on a worker while the frames go on: a whole-document search, a scan of
// every page, a measurement of the whole file. The frame starts a job with the work to run; the
// worker runs it and hands back what the frame is to do with the result, which the frame does
// once, in a later frame. A job that runs longer than the notice delay shows the progress notice,
// whose Cancel asks the work to stop; a job of a document that closes is cancelled and dropped
// (the worker holds shared copies of what it reads, so it ends on its own and its result is
// never taken in). Jobs that belong to no document leave the document out.

#include "quorvant_ui/app/intake.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvant_ui::app {

class QuorvantApp;

// What a job's work sees of it: whether it was cancelled, and where its progress goes.
class JobControl {
  public:
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The share done so far, 0…1.
    void progress(float share) { fraction_.store(share, std::memory_order_relaxed); }
    float fraction() const { return fraction_.load(std::memory_order_relaxed); }
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

  private:
    std::atomic<bool> cancelled_{false};
    std::atomic<float> fraction_{0};
};

// What the frame does with a finished job's result, on the frame's thread, once. Empty: nothing
// (the work was cancelled, or had nothing to hand back).
using JobFinish = std::function<void(QuorvantApp&)>;
// The work, on the worker; it asks `control` whether to stop between steps.
using JobWork = std::function<JobFinish(JobControl&)>;

struct BackgroundJob {
    std::string kind;            // what the job is, for telling one of a kind is running
    std::string title;           // the progress notice's text
    std::optional<DocId> doc;    // the document the job reads, if any
    MonoClock::time_point started;
    struct Slot {
        JobControl control;
        std::mutex mutex;
        bool ended = false;
        bool failed = false;  // the work threw: its result is lost
        JobFinish finish;
    };
    std::shared_ptr<Slot> slot;
};

}  // namespace quorvant_ui::app
