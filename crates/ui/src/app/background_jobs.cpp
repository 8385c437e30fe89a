// The panels' and tools' jobs on workers: started by the frame, finished by a later frame.

#include "quorvant_ui/app/background_jobs.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_guard.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace quorvant_ui::app {

namespace {

constexpr std::string_view kTarget = "quorvant_ui::app::background_jobs";

}  // namespace

bool QuorvantApp::background_job_running(std::string_view kind, std::optional<DocId> doc) const {
    return std::any_of(background_jobs.begin(), background_jobs.end(), [&](const BackgroundJob& j) {
        return j.kind == kind && (!doc || j.doc == doc);
    });
}

bool QuorvantApp::start_background_job(std::string kind, std::string title,
                                       std::optional<DocId> doc, JobWork work) {
    if (background_job_running(kind, doc)) return false;
    BackgroundJob job;
    job.kind = std::move(kind);
    job.title = std::move(title);
    job.doc = doc;
    job.started = clock();
    job.slot = std::make_shared<BackgroundJob::Slot>();
    auto body = [slot = job.slot, name = job.kind, work = std::move(work),
                 link = repaint_link]() mutable {
        JobFinish finish;
        bool failed = false;
        try {
            if (worker_fault_hook) worker_fault_hook(name);
            finish = work(slot->control);
        } catch (const std::exception& e) {
            QV_LOG_WARN(kTarget, "the background job {} failed: {}", name, e.what());
            failed = true;
        } catch (...) {
            QV_LOG_WARN(kTarget, "the background job {} failed", name);
            failed = true;
        }
        // What the work captured goes with the worker, not with the frame that takes the result.
        work = nullptr;
        {
            std::lock_guard lock(slot->mutex);
            slot->finish = std::move(finish);
            slot->failed = failed;
            slot->ended = true;
        }
        link->request_repaint();
    };
    try {
        services().run_doc_job(std::move(body));
    } catch (const std::system_error& e) {
        QV_LOG_WARN(kTarget, "the background job {} didn't start: {}", job.kind, e.what());
        return false;
    }
    background_jobs.push_back(std::move(job));
    if (ctx) ctx->request_repaint();
    return true;
}

void QuorvantApp::cancel_background_jobs(std::optional<DocId> doc) {
    for (const BackgroundJob& j : background_jobs)
        if (!doc || j.doc == doc) j.slot->control.cancel();
    std::erase_if(background_jobs, [&](const BackgroundJob& j) { return !doc || j.doc == doc; });
}

void QuorvantApp::background_jobs_step(quorvant_toolkit::Context* c) {
    // 1. Jobs of documents no longer open stop and go; nothing of theirs is taken in.
    for (const BackgroundJob& j : background_jobs)
        if (j.doc && !session.find(*j.doc)) j.slot->control.cancel();
    std::erase_if(background_jobs, [&](const BackgroundJob& j) {
        return j.doc && !session.find(*j.doc);
    });
    // 2. The finished jobs, in the order they started. A finish may start or end jobs, so each
    // is taken out of the list before it runs.
    for (std::size_t i = 0; i < background_jobs.size();) {
        JobFinish finish;
        bool failed = false;
        {
            BackgroundJob::Slot& slot = *background_jobs[i].slot;
            std::lock_guard lock(slot.mutex);
            if (!slot.ended) {
                ++i;
                continue;
            }
            finish = std::move(slot.finish);
            failed = slot.failed;
        }
        const BackgroundJob job = std::move(background_jobs[i]);
        background_jobs.erase(background_jobs.begin() + static_cast<std::ptrdiff_t>(i));
        if (failed) {
            notify_fmt("{title}: {reason}", {{"title", job.title}, {"reason", std::string(kWorkerFailed)}});
        } else if (finish && !job.slot->control.cancelled()) {
            finish(*this);
        }
        repaint_requested = true;
    }
    // 3. The notice of the oldest job past the delay, unless another job's notice shows.
    if (background_jobs.empty()) {
        if (background_notice) progress.reset();
        background_notice = false;
        return;
    }
    const BackgroundJob& oldest = background_jobs.front();
    if (clock() - oldest.started >= kDocJobNoticeDelay && (!progress || background_notice)) {
        progress = ProgressRecord{oldest.title, oldest.slot->control.fraction(), true};
        background_notice = true;
    }
    if (c) c->request_repaint_after(std::chrono::milliseconds(50));
}

}  // namespace quorvant_ui::app
