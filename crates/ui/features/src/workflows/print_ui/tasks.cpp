// The thread bodies of printing and the program's own ways of listing, reading, making and
// sending.

#include "quorvant_ui/workflows/print_ui/tasks.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_engine/print_doc.hpp"
#include "quorvant_print/spool.hpp"
#include "quorvant_render/render_pool.hpp"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace quorvant_ui::workflows::print_ui {
namespace {

constexpr const char* kTarget = "quorvant_ui::workflows::print_ui";

// Closes a channel when the thread body that holds it ends, so that a body that ends without
// its message is told apart from one still running.
template <class T> struct CloseOnExit {
    std::shared_ptr<quorvant_core::Channel<T>> channel;
    ~CloseOnExit() {
        if (channel) channel->close();
    }
};

// The process waits a little for these threads as it ends (as for the render workers): a label
// measurement or a print PDF being made is inside the rasteriser, which must not run on while
// the process tears down what it uses.
bool start_detached(std::string_view name, std::function<void()> body) {
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread worker([name = std::string(name), body = std::move(body), done]() mutable {
            if (!name.empty()) {
                quorvant_core::log::set_thread_name(name);
                pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            }
            body();
            // What the body held goes before the exit stops waiting.
            body = nullptr;
            done->store(true);
        });
        quorvant_render::raster::pool::wait_at_exit(std::move(done));
        worker.detach();
        return true;
    } catch (const std::system_error& e) {
        QV_LOG_WARN(kTarget, "a print thread didn't start: {}", e.what());
        return false;
    }
}

} // namespace

std::string printer_label(std::string_view name) {
    return std::string(name);
}

PrintSeams PrintSeams::defaults() {
    PrintSeams s;
    s.read_options = [](const std::string& printer, const std::string& language) {
        return quorvant_print::spool::printer_options_via_within(
            printer, morvo_print::Command{"lpoptions", {}, {}}, language);
    };
    s.submit = [](std::span<const std::uint8_t> pdf, const morvo_print::Job& job,
                  const std::atomic<bool>& stop) {
        return quorvant_print::spool::submit_with_progress(pdf, job, &stop);
    };
    s.make_pdf = [](quorvant_engine::Session& session, quorvant_engine::doc_state::DocId doc,
                    const quorvant_print::Settings& settings,
                    const quorvant_print::Progress& progress) {
        return quorvant_engine::printing::print_pdf(session, doc, settings, progress);
    };
    s.start_thread = &start_detached;
    return s;
}

void read_options_in_background(
    std::string printer, std::string language, WakeOnExit wake,
    std::function<std::vector<morvo_print::PrinterOption>(const std::string&, const std::string&)>
        read,
    std::shared_ptr<quorvant_core::Channel<std::vector<morvo_print::PrinterOption>>> out) {
    (void)wake; // wakes the window after the channel has closed
    CloseOnExit<std::vector<morvo_print::PrinterOption>> close{out};
    try {
        out->send(read(printer, language));
    } catch (const std::exception& e) {
        // The frame sees the channel close without a list and gives the printer an empty one.
        QV_LOG_WARN(kTarget, "reading the options of {} failed: {}", printer, e.what());
    }
}

void send_to_printer(WakeOnExit wake, std::vector<std::uint8_t> pdf, morvo_print::Job job,
                     std::function<quorvant_core::Result<std::string, quorvant_print::PrintError>(
                         std::span<const std::uint8_t>, const morvo_print::Job&,
                         const std::atomic<bool>&)>
                         submit,
                     std::shared_ptr<quorvant_core::Channel<JobNews>> out,
                     std::shared_ptr<PrepareState> state) {
    (void)wake;
    CloseOnExit<JobNews> close{out};
    if (!state) state = std::make_shared<PrepareState>();
    try {
        auto sent = submit(pdf, job, state->stop);
        if (sent) {
            out->send(JobNews::sent(std::move(*sent)));
        } else {
            out->send(JobNews::failed(sent.error().message()));
        }
    } catch (const std::exception& e) {
        // No news: the frame ends the job as one that stopped unexpectedly.
        QV_LOG_WARN(kTarget, "a print job failed: {}", e.what());
    }
}

void cancel_shown_job(PrintTasks& tasks) {
    if (tasks.jobs.empty() || !tasks.jobs.front().state) return;
    tasks.jobs.front().state->stop.store(true);
}

} // namespace quorvant_ui::workflows::print_ui
