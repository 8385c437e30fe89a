#pragma once
// The print work the window runs off the frame: the listing of the printers, the driver-option
// reads, the making of the print PDF and the jobs that send it. Each runs on a short-lived
// thread that owns what it uses and reports through a channel the frame polls without waiting;
// every thread wakes the window when it ends.

#include "morvo_print/print.hpp"
#include "quorvant_core/channel.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_print/error.hpp"
#include "quorvant_print/progress.hpp"
#include "quorvant_print/settings.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/workflows/print_ui/draft.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::workflows::print_ui {

// The label shown for a destination: the queue name itself.
std::string printer_label(std::string_view name);

// What a job thread tells the window; exactly one per job.
struct JobNews {
    enum class Kind : std::uint8_t { Sent, Failed };
    Kind kind = Kind::Sent;
    std::string text;  // Sent: the spooler's job message (may be empty); Failed: the error text

    static JobNews sent(std::string message) { return {Kind::Sent, std::move(message)}; }
    static JobNews failed(std::string text) { return {Kind::Failed, std::move(text)}; }
    friend bool operator==(const JobNews&, const JobNews&) = default;
};

// Asks the window for a repaint when the thread body that holds it ends, however it ends, so
// that the frame collects the result without waiting for input. The link is cleared when the
// window goes away; without one nothing happens.
class WakeOnExit {
public:
    explicit WakeOnExit(std::shared_ptr<platform::open_worker::RepaintLink> link)
        : link_(std::move(link)) {}
    ~WakeOnExit() {
        if (link_) link_->request_repaint();
    }
    WakeOnExit(WakeOnExit&&) = default;
    WakeOnExit(const WakeOnExit&) = delete;
    WakeOnExit& operator=(const WakeOnExit&) = delete;
    WakeOnExit& operator=(WakeOnExit&&) = delete;

private:
    std::shared_ptr<platform::open_worker::RepaintLink> link_;
};

// One driver-options read in progress.
struct OptionRead {
    std::string printer;
    std::shared_ptr<quorvant_core::Channel<std::vector<morvo_print::PrinterOption>>> list;
};

// How the print PDF came out of its thread.
struct Prepared {
    enum class Kind : std::uint8_t {
        Sending,  // made; the same thread now sends it to the printer
        Pdf,      // made for "Save as PDF": the bytes come back to the frame
        Failed,   // not made: the engine's error text
    };
    Kind kind = Kind::Failed;
    std::vector<std::uint8_t> pdf;  // Pdf only
    std::string text;               // Failed only
};

// What the making thread and the frame share besides the channels.
struct PrepareState {
    std::atomic<bool> stop{false};  // set by the frame; the making ends before its next page
    std::atomic<std::uint64_t> done{0}, total{0};  // the steps the making reported
};

// One started job.
struct PrintJob {
    std::string printer;  // the queue the job went to
    std::shared_ptr<quorvant_core::Channel<JobNews>> news;
    // Its thread's state: `stop` set once it sends ends lp (none: the job can't be cancelled).
    std::shared_ptr<PrepareState> state;
};

struct PrintTasks;

// Cancels the job the progress line names (the oldest): its lp is ended and the job ends as
// failed with "the print job was cancelled".
void cancel_shown_job(PrintTasks& tasks);

// The print PDF being made for the open dialog.
struct Preparation {
    std::optional<std::string> printer;  // absent: "Save as PDF"
    std::string title;
    std::shared_ptr<quorvant_core::Channel<Prepared>> prepared;
    // The job's channel, which the frame takes over once the thread starts sending.
    std::shared_ptr<quorvant_core::Channel<JobNews>> news;
    // 0 while the PDF is made; the thread moves it to 1 before it sends, the frame to 2 when
    // the dialog went away or the making was stopped first (the thread then drops the PDF).
    std::shared_ptr<std::atomic<std::uint8_t>> phase;
    std::shared_ptr<PrepareState> state = std::make_shared<PrepareState>();
};

// What the print work calls outside the window; tests give their own.
struct PrintSeams {
    // The printing system's destinations (the program: morvo_print::listed_printers), nothing
    // when the printing system could not be asked. Empty: no listing, the destination is
    // "Save as PDF".
    std::function<std::optional<std::vector<morvo_print::Printer>>()> list_printers;
    // A destination's driver options for the interface language.
    std::function<std::vector<morvo_print::PrinterOption>(const std::string& printer,
                                                          const std::string& language)>
        read_options;
    // Sends a print PDF; the job message or the error. `stop` turning true ends the sending.
    std::function<quorvant_core::Result<std::string, quorvant_print::PrintError>(
        std::span<const std::uint8_t> pdf, const morvo_print::Job& job,
        const std::atomic<bool>& stop)>
        submit;
    // Makes the print PDF of a document of `session`, reporting its steps to `progress` and
    // stopping when it asks.
    std::function<quorvant_core::Result<std::vector<std::uint8_t>, quorvant_engine::EditError>(
        quorvant_engine::Session& session, quorvant_engine::doc_state::DocId doc,
        const quorvant_print::Settings& settings, const quorvant_print::Progress& progress)>
        make_pdf;
    // Runs `body` on a new thread called `name` (empty: unnamed); false when none started.
    std::function<bool(std::string_view name, std::function<void()> body)> start_thread;

    // The program's: the printing system's tools, the engine, detached threads; no listing
    // until start-up installs one.
    static PrintSeams defaults();
};

// The print work of one application.
struct PrintTasks {
    std::vector<PrintJob> jobs;                // in start order
    std::vector<OptionRead> option_reads;      // in start order
    bool showing_progress = false;             // the shared progress line is print's
    // The printer listing running on its thread.
    std::shared_ptr<quorvant_core::Channel<std::vector<morvo_print::Printer>>> listing;
    // At least one listing has come in during the run.
    bool listed = false;
    std::optional<Preparation> preparation;
    // Makings told to stop whose threads have not ended yet (their channels still open): the
    // next print waits for them, so that two makings never run side by side.
    std::vector<std::shared_ptr<quorvant_core::Channel<Prepared>>> stopping;
    PrintSeams seams = PrintSeams::defaults();
};

// Thread bodies. Each owns its arguments; a send to a window that has gone is ignored.
// One driver-options read: the list `read` gives goes to `out`.
void read_options_in_background(
    std::string printer, std::string language, WakeOnExit wake,
    std::function<std::vector<morvo_print::PrinterOption>(const std::string&, const std::string&)>
        read,
    std::shared_ptr<quorvant_core::Channel<std::vector<morvo_print::PrinterOption>>> out);
// One job: the spooler's answer for `pdf` sent as `job` goes to `out` as one JobNews; the
// sending ends when `state->stop` turns true.
void send_to_printer(
    WakeOnExit wake, std::vector<std::uint8_t> pdf, morvo_print::Job job,
    std::function<quorvant_core::Result<std::string, quorvant_print::PrintError>(
        std::span<const std::uint8_t>, const morvo_print::Job&, const std::atomic<bool>&)>
        submit,
    std::shared_ptr<quorvant_core::Channel<JobNews>> out, std::shared_ptr<PrepareState> state);

}  // namespace quorvant_ui::workflows::print_ui
