#include "quorvant_ui/platform/open_worker.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_engine/links.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <exception>
#include <optional>
#include <thread>

namespace quorvant_ui::platform::open_worker {
namespace {

constexpr const char* kOpenWorkerLog = "quorvant_ui::platform::open_worker";

SharedBytes share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// The job's outcome without the guard.
ResultMessage::Body answer(Job& job, const Prepare& prepare) {
    SharedBytes bytes;
    if (auto* f = std::get_if<Input::FilePath>(&job.input.value)) {
        auto read = app::files::read_regular_file(f->path);
        if (!read) return ResultMessage::ReadFailed{read.error()};
        bytes = share(std::move(*read));
    } else if (auto* l = std::get_if<Input::LinkedPath>(&job.input.value)) {
        auto read = quorvant_engine::links::read_remote_document(l->path);
        if (!read) return ResultMessage::LinkRefused{read.error().message()};
        bytes = share(std::move(*read));
    } else if (auto* s = std::get_if<Input::Snapshot>(&job.input.value)) {
        if (!s->store) return ResultMessage::SnapshotFailed{"crash recovery isn't available yet"};
        auto read = s->store(s->key);
        if (!read) return ResultMessage::SnapshotFailed{read.error()};
        bytes = share(std::move(*read));
    } else if (auto* r = std::get_if<Input::Read>(&job.input.value)) {
        if (!r->read) return ResultMessage::ReadFailed{"nothing to read", r->name};
        auto read = r->read();
        // What the reader holds (the bytes of the document it reads from) goes before the
        // prepare step.
        r->read = nullptr;
        if (!read) return ResultMessage::ReadFailed{std::move(read.error()), r->name};
        bytes = share(std::move(*read));
    } else {
        bytes = std::get<Input::Bytes>(job.input.value).bytes;
        if (!bytes) bytes = share({});
    }
    // The PDF signature wins over the name; a kind the classifier does not know is prepared
    // as a PDF, whose error then says what is wrong.
    if (const auto& create = job.context.services.create) {
        if (auto kind = create->source_kind(job.name, bytes);
            kind && *kind != quorvant_create::SourceKind::Pdf) {
            return ResultMessage::NotPdf{std::move(bytes)};
        }
    }
    // Cancel reaches the longest part of an open, the layout of a dynamic XFA form.
    if (!job.context.xfa_layout.cancel)
        job.context.xfa_layout.cancel = std::shared_ptr<const std::atomic<bool>>(job.state, &job.state->cancelled);
    // ... and the row's bar follows that layout's progress.
    if (!job.context.xfa_layout.progress)
        job.context.xfa_layout.progress = std::shared_ptr<std::atomic<float>>(job.state, &job.state->fraction);
    auto result = prepare(job.context, job.name, job.path, bytes, job.password);
    return ResultMessage::Prepared{std::move(bytes), std::move(result)};
}

// Whether a waiting thread may take the front job: none is in work, or the newest in work has
// held the queue for kHandOff already.
bool may_take(const OpenWorker::Shared& shared, std::chrono::steady_clock::time_point now) {
    if (shared.queue.jobs.empty()) return false;
    return shared.working == 0 || now - shared.newest_start >= kHandOff;
}

void worker_loop(std::shared_ptr<OpenWorker::Shared> shared, std::size_t index) {
    ::pthread_setname_np(::pthread_self(), "quorvant-open");
    while (true) {
        Job job;
        {
            // The thread counts as idle from its start and from the end of each job (see
            // OpenWorker::submit), so a job queued in the moment before it waits again finds
            // it counted.
            std::unique_lock lock(shared->mutex);
            while (true) {
                if (shared->queue.closed) {
                    --shared->idle;
                    return;
                }
                const auto now = std::chrono::steady_clock::now();
                if (may_take(*shared, now)) break;
                if (shared->queue.jobs.empty()) {
                    shared->cv.wait(lock);
                } else {
                    // Held behind a job in work: look again once its hand-off time is up.
                    shared->cv.wait_until(lock, shared->newest_start + kHandOff);
                }
            }
            --shared->idle;
            job = std::move(shared->queue.jobs.front());
            shared->queue.jobs.pop_front();
            shared->busy[index] = true;
            ++shared->working;
            shared->newest_start = std::chrono::steady_clock::now();
        }
        job.state->started = true;
        // A job cancelled in the moment it was taken is not read at all.
        std::optional<ResultMessage> message;
        if (!job.state->cancelled) message = run_job(job, shared->prepare);
        {
            // What is left of the job is quick: quitting may wait for it from here on.
            std::lock_guard lock(shared->mutex);
            shared->busy[index] = false;
            --shared->working;
            ++shared->idle;
        }
        // The next waiting job need not wait out this one's hand-off time.
        shared->cv.notify_all();
        // Nothing may leave the thread, the reply's hand-over included: a reply that could not
        // be sent closes the job's channel, which the window reports as a failed open. A
        // cancelled job's answer (its document with it) is dropped here, on the worker.
        if (message && !job.state->cancelled) {
            try {
                job.reply.send(std::move(*message));
            } catch (...) {
                QV_LOG_ERROR(kOpenWorkerLog, "open job {}: the reply could not be sent", job.id);
            }
        }
        message.reset();
        // The job (and with it its channel's sending end) ends before the window wakes.
        job = Job{};
        std::shared_ptr<RepaintLink> ctx;
        {
            std::lock_guard lock(shared->mutex);
            ctx = shared->queue.ctx;
        }
        if (ctx) ctx->request_repaint();
    }
}

}  // namespace

struct OpenWorker::Thread {
    std::vector<std::thread> handles;
};

void RepaintLink::request_repaint() {
    std::lock_guard lock(mutex_);
    if (ctx_) ctx_->request_repaint();
}

ResultMessage run_job(Job& job, const Prepare& prepare) {
    ResultMessage message;
    message.job = job.id;
    try {
        if (app::worker_fault_hook) app::worker_fault_hook("open");
        message.body = answer(job, prepare);
    } catch (const std::exception& e) {
        QV_LOG_ERROR(kOpenWorkerLog, "open job {} failed: {}", job.id, e.what());
        message.body = ResultMessage::Panicked{kPanicked};
    } catch (...) {
        QV_LOG_ERROR(kOpenWorkerLog, "open job {} failed", job.id);
        message.body = ResultMessage::Panicked{kPanicked};
    }
    return message;
}

quorvant_core::Result<std::unique_ptr<OpenWorker>, std::string> OpenWorker::start(
    Prepare prepare) {
    if (!prepare) {
        prepare = [](const quorvant_engine::open::OpenContext& c, std::string name,
                     std::optional<std::string> path, SharedBytes bytes,
                     std::optional<std::string> password) {
            return c.prepare_open(std::move(name), std::move(path), std::move(bytes),
                                  std::move(password));
        };
    }
    auto shared = std::make_shared<Shared>();
    shared->prepare = std::move(prepare);
    shared->busy.push_back(false);
    shared->idle = 1;
    auto thread = std::make_unique<Thread>();
    try {
        thread->handles.emplace_back(worker_loop, shared, std::size_t{0});
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format(fmt::runtime(kCouldntStart), e.code().message()));
    }
    return std::unique_ptr<OpenWorker>(new OpenWorker(std::move(shared), std::move(thread)));
}

OpenWorker::OpenWorker(std::shared_ptr<Shared> shared, std::unique_ptr<Thread> thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

OpenWorker::~OpenWorker() {
    std::deque<Job> dropped;
    std::vector<bool> busy;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->queue.closed = true;
        dropped.swap(shared_->queue.jobs);
        shared_->queue.ctx.reset();
        busy = shared_->busy;
    }
    shared_->cv.notify_all();
    // An idle thread only has to see the queue closed: waiting for it is short, and a thread
    // still ending as the process exits can fault there. A busy one may be held for as long as
    // its file takes to read: it ends by itself once its job is done. A thread seen idle takes
    // no job after the queue closed, so it never turns busy while it is joined.
    for (std::size_t i = 0; i < thread_->handles.size(); ++i) {
        if (busy[i]) {
            thread_->handles[i].detach();
        } else {
            thread_->handles[i].join();
        }
    }
    // The dropped jobs close their channels here, outside the lock.
}

void OpenWorker::set_context(std::shared_ptr<RepaintLink> ctx) {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.ctx = std::move(ctx);
}

quorvant_core::Result<void, std::string> OpenWorker::submit(Job job) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->queue.closed) return std::unexpected(std::string(kStopped));
        if (shared_->queue.jobs.size() + shared_->working >= kMaxWaiting + 1) {
            return std::unexpected(std::string(kTooMany));
        }
        shared_->queue.jobs.push_back(std::move(job));
        // A job that finds no idle thread left for it gets a thread of its own to wait on,
        // which takes it when the newest job in work outlasts its hand-off time. An idle thread
        // takes one job, and several jobs can be queued before it wakes to take the first: the
        // waiting jobs are counted against the idle threads, so that a later job of a burst
        // never waits for an earlier one to end. A thread that cannot be started leaves the job
        // to the threads there are.
        if (shared_->idle < shared_->queue.jobs.size() && thread_->handles.size() < kMaxThreads) {
            const std::size_t index = thread_->handles.size();
            shared_->busy.push_back(false);
            ++shared_->idle;
            try {
                thread_->handles.emplace_back(worker_loop, shared_, index);
            } catch (const std::system_error& e) {
                --shared_->idle;
                shared_->busy.pop_back();
                QV_LOG_ERROR(kOpenWorkerLog, "another open thread could not start: {}",
                             e.code().message());
            }
        }
    }
    shared_->cv.notify_all();
    return {};
}

void OpenWorker::cancel(std::uint64_t id) {
    std::optional<Job> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        auto& jobs = shared_->queue.jobs;
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            if (it->id != id) continue;
            it->state->cancelled = true;
            dropped = std::move(*it);
            jobs.erase(it);
            break;
        }
    }
    // The dropped job closes its channel here, outside the lock.
}

}  // namespace quorvant_ui::platform::open_worker
