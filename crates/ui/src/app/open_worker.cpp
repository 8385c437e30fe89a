/*
 * Runs queued jobs one at a time on a single thread, so a submitter doesn't wait for the file
 * read. A job's bytes come from the job itself or, failing that, from its path, then go through
 * prepare_open, and the outcome is sent on the job's channel before that channel closes. One mutex
 * guards the queue, the stop flag and the wake callback; the job itself runs outside it.
 */
#include "open_worker.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_ui/app/files.hpp"

#include <pthread.h>

namespace quorvant_ui::app {

ResultMessage run_open_job(OpenJob& job) {
    ResultMessage msg;
    msg.job = job.job;
    Bytes bytes;
    if (job.bytes) {
        bytes = *job.bytes;
    } else if (job.path) {
        auto read = files::read_regular_file(*job.path);
        if (!read) {
            msg.body = ResultMessage::ReadFailure{read.error()};
            return msg;
        }
        bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
    } else {
        msg.body = ResultMessage::OpenFailure{"nothing to open"};
        return msg;
    }
    auto result = job.context.prepare_open(job.name, job.path, bytes, job.password);
    msg.body = ResultMessage::Prepared{std::move(bytes), std::move(result)};
    return msg;
}

OpenWorker::OpenWorker() : thread_([this] { run(); }) {}

OpenWorker::~OpenWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    // The thread has been joined, so the queue is read here without the lock.
    for (auto& j : jobs_) j.tx->close();
}

void OpenWorker::submit(OpenJob job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void OpenWorker::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void OpenWorker::run() {
    auto name = quorvant_render::raster::pool::kernel_thread_name("open-worker");
    ::pthread_setname_np(::pthread_self(), name.c_str());
    while (true) {
        OpenJob job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // Stop is tested before the queue, so jobs still waiting are left for the destructor
            // to close.
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // An exception escaping this thread would end the process: the job answers with it.
        try {
            job.tx->send(run_open_job(job));
        } catch (const std::exception& e) {
            job.tx->send(ResultMessage{job.job, ResultMessage::OpenFailure{e.what()}});
        }
        job.tx->close();
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called outside it, so a callback that calls submit or
            // set_wake doesn't deadlock.
            wake = wake_;
        }
        if (wake) wake();
    }
}

}  // namespace quorvant_ui::app
