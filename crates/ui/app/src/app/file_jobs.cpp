// The file workflows' jobs: queued by the frame, run one at a time on the thread
// "quorvant-files", taken in by a later frame.

#include "quorvant_ui/app/file_jobs.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace quorvant_ui::app {
namespace {

// Runs file work off the frame and brings its results back to it. Starting a job puts a record in
// file_jobs and hands a body to the worker; the two sides share a slot, whose mutex guards the
// result and whose control carries progress and cancellation. The body fills the slot and asks for
// a repaint, and a later poll on the frame runs the finish it finds there. file_jobs itself is
// touched by the frame alone, so it needs no lock.
constexpr const char* kFileJobsLog = "quorvant_ui::app::file_jobs";

}  // namespace

void FileJobControl::progress(float share) {
    // A share of 1.2 is stored as 1.0. Relaxed order is enough because the number stands alone:
    // the job's result is published under the slot's mutex.
    fraction_.store(std::clamp(share, 0.0f, 1.0f), std::memory_order_relaxed);
}

FileJobQueue::~FileJobQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Work still waiting is dropped unrun, but work already running is not interrupted, so the
        // join below lasts until it returns.
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileJobQueue::push(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
        // The thread starts with the first push. If it can't, std::system_error leaves here before
        // the work is queued, and start_file_job takes the job back.
        thread_ = std::thread([this] { run(); });
        pthread_setname_np(thread_.native_handle(), std::string(kFileJobThreadName).c_str());
    }
    queue_.push_back(std::move(work));
    wake_.notify_one();
}

void FileJobQueue::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Tested before the queue is read, since a stop also ends the wait with the queue
            // empty.
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // The body catches what its work throws; nothing may leave the thread.
        try {
            // Runs with the mutex released, so the frame can push more work meanwhile.
            work();
        } catch (...) {
            QV_LOG_WARN(kFileJobsLog, "a file job let an exception escape");
        }
    }
}

// Settings are copied one by one, so a new one that jobs depend on must be added here too.
quorvant_engine::Session job_session(const quorvant_engine::Session& main) {
    quorvant_engine::Session w(main.services());
    w.trust = main.trust;
    w.date_format = main.date_format;
    w.date_language = main.date_language;
    w.xfa_time_factor = main.xfa_time_factor;
    w.clock = main.clock;
    w.utc_offset = main.utc_offset;
    w.javascript_off = main.javascript_off;
    w.last_id = main.last_id;
    w.defer_inspection = main.defer_inspection;
    w.defer_signatures = main.defer_signatures;
    return w;
}

bool QuorvantApp::start_file_job(std::string title, FileJobWork work) {
    FileJob job;
    job.title = std::move(title);
    job.started = clock();
    job.slot = std::make_shared<FileJob::Slot>();
    // The session is made here, on the frame, from the settings as they are now.
    auto body = [slot = job.slot, name = job.title, work = std::move(work),
                 w = std::make_shared<quorvant_engine::Session>(job_session(session)),
                 link = repaint_link]() mutable {
        FileJobFinish finish;
        bool failed = false;
        // A job cancelled before its turn skips its work but still marks its slot ended.
        if (!slot->control.cancelled()) {
            try {
                if (worker_fault_hook) worker_fault_hook("files");
                finish = work(*w, slot->control);
            } catch (const std::exception& e) {
                QV_LOG_WARN(kFileJobsLog, "the file job {} failed: {}", name, e.what());
                failed = true;
            } catch (...) {
                QV_LOG_WARN(kFileJobsLog, "the file job {} failed", name);
                failed = true;
            }
        }
        // What the work holds (file bytes, the session) goes with the worker.
        work = nullptr;
        // Released before the slot is marked ended, so large data is freed on the worker and not
        // during a frame.
        w.reset();
        {
            std::lock_guard lock(slot->mutex);
            slot->finish = std::move(finish);
            slot->failed = failed;
            slot->ended = true;
        }
        // Comes after the slot is filled, so the frame this wakes finds the job ended.
        if (link) link->request_repaint();
    };
    file_jobs.push_back(std::move(job));
    try {
        if (services_.run_file_job) {
            services_.run_file_job(std::move(body));
        } else {
            if (!file_queue_) file_queue_ = std::make_unique<FileJobQueue>();
            file_queue_->push(std::move(body));
        }
    } catch (const std::system_error& e) {
        const std::string shown = std::move(file_jobs.back().title);
        // The job was appended just above, so the last entry is the one that failed to start.
        file_jobs.pop_back();
        QV_LOG_WARN(kFileJobsLog, "the file job {} didn't start: {}", shown, e.what());
        notify_fmt("{title}: {reason}", {{"title", shown}, {"reason", e.what()}});
        return false;
    }
    repaint_requested = true;
    return true;
}

void QuorvantApp::cancel_file_jobs() {
    // The worker shares ownership of the slot, so clearing the list is harmless to a job still
    // running; its result is never taken in.
    for (const FileJob& j : file_jobs) j.slot->control.cancel();
    file_jobs.clear();
    // The progress line is shared with other activities and is cleared only if a file job put it
    // there.
    if (file_job_notice) progress.reset();
    file_job_notice = false;
}

void QuorvantApp::poll_file_jobs(quorvant_toolkit::Context* c) {
    // 1. The finished jobs, in the order they came. A finish may queue or cancel jobs, so each
    // leaves the list before it runs.
    while (!file_jobs.empty()) {
        FileJobFinish finish;
        bool failed = false;
        {
            FileJob::Slot& slot = *file_jobs.front().slot;
            std::lock_guard lock(slot.mutex);
            // An unfinished job holds back those behind it: with A running and B ended, B's finish
            // waits for A.
            if (!slot.ended) break;
            finish = std::move(slot.finish);
            failed = slot.failed;
        }
        const FileJob job = std::move(file_jobs.front());
        file_jobs.erase(file_jobs.begin());
        repaint_requested = true;
        // Drops the finish and any failure message alike.
        if (job.slot->control.cancelled()) continue;
        if (failed) {
            notify_fmt("{title}: {reason}", {{"title", job.title},
                                             {"reason", i18n::t(kWorkerFailed)}});
        } else if (finish) {
            finish(*this);
        }
    }
    // 2. The progress line of the oldest job past the delay, never over another activity's.
    if (file_jobs.empty()) {
        if (file_job_notice) progress.reset();
        file_job_notice = false;
        return;
    }
    const FileJob& oldest = file_jobs.front();
    // A job that ends within the delay never shows a line. Once shown, the line is rewritten at
    // each poll with the current fraction.
    if (clock() - oldest.started >= kDocJobNoticeDelay && (!progress || file_job_notice)) {
        progress = ProgressRecord{oldest.title,
                                  oldest.slot->control.fraction(), true};
        file_job_notice = true;
    }
    // Keeps frames coming about 20 times a second while jobs remain, so the delay can run out and
    // the fraction move without user input.
    if (c) c->request_repaint_after(std::chrono::milliseconds(50));
}

}  // namespace quorvant_ui::app
