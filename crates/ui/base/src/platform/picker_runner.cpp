// The "file-picker" thread: one per dialog, holding the showing flag through its guard.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace quorvant_ui::platform::pickers {
namespace {

constexpr const char* kPickerRunnerLog = "quorvant_ui::platform::pickers";

std::thread start_thread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

struct Runner::Shared {
    std::mutex mutex;
    MakeBackend make;
    std::shared_ptr<Backend> backend;  // made by the first dialog's thread

    std::shared_ptr<Backend> get() {
        std::lock_guard lock(mutex);
        if (!backend && make) backend = make();
        return backend;
    }
};

std::shared_ptr<Backend> system_backend() {
    if (auto portal = portal_backend()) {
        QV_LOG_INFO(kPickerRunnerLog, "file dialogs: the desktop portal");
        return portal;
    }
    QV_LOG_INFO(kPickerRunnerLog, "file dialogs: zenity");
    return zenity_backend();
}

Runner::Runner(MakeBackend make, ThreadStart start)
    : shared_(std::make_shared<Shared>()), start_(start ? std::move(start) : start_thread) {
    shared_->make = std::move(make);
}

Runner::~Runner() {
    end_dialog();
    if (thread_.joinable()) thread_.join();
}

void Runner::end_dialog() {
    std::shared_ptr<Backend> backend;
    {
        std::lock_guard lock(shared_->mutex);
        backend = shared_->backend;
    }
    if (backend) backend->end();
}

quorvant_core::Result<void, std::string> Runner::spawn_worker(
    Ask ask, Deliver deliver, std::shared_ptr<std::atomic<bool>> showing,
    std::shared_ptr<open_worker::RepaintLink> repaint) {
    // The previous dialog's thread has dropped its guard (the caller could claim the flag), so
    // at most its last instructions are left.
    if (thread_.joinable()) thread_.join();
    auto body = [shared = shared_, ask = std::move(ask), deliver = std::move(deliver),
                 showing = std::move(showing), repaint = std::move(repaint)]() mutable {
        // Declared first so that it is dropped last, after the answer is in the inbox, and
        // even when something below fails.
        Showing guard(showing, repaint);
        try {
            quorvant_core::log::set_thread_name("file-picker");
            pthread_setname_np(pthread_self(), "file-picker");
            Answer answer;
            if (auto backend = shared->get()) {
                answer = backend->show(ask);
                if (answer.kind == Answer::Kind::Failed) {
                    QV_LOG_WARN(kPickerRunnerLog, "the file dialog ({}) failed: {}", backend->name(),
                                answer.error);
                }
            } else {
                answer = Answer::failed("no file dialog is available");
                QV_LOG_WARN(kPickerRunnerLog, "{}", answer.error);
            }
            deliver(std::move(answer.paths));
        } catch (const std::exception& e) {
            // The continuation is dropped on the main thread with the cancelled answer.
            QV_LOG_ERROR(kPickerRunnerLog, "the file dialog stopped unexpectedly: {}", e.what());
            try {
                deliver({});
            } catch (...) {
            }
        } catch (...) {
            QV_LOG_ERROR(kPickerRunnerLog, "the file dialog stopped unexpectedly");
        }
    };
    try {
        thread_ = start_(std::move(body));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

}  // namespace quorvant_ui::platform::pickers
