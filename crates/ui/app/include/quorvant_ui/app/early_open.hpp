#pragma once
// The document named first at launch, read and prepared on a thread of its own while the window
// starts, so that the first frame doesn't wait for the read and the open. The window takes the
// answer only when nothing that decides it has changed since: the file (its stamp before the
// read against its stamp when the window opens it), the bytes (the very bytes handed out) and
// the open settings (stored preferences may turn scripts off or trust other certificates).
// Otherwise the window opens the file as it always does, and the early answer is dropped.
// Beside the open, the bytes read are inspected whole, for the document's first inspection job.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/inspection_job.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_ui/platform/file_watch.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvant_ui::app {
struct FirstWindow;
}  // namespace quorvant_ui::app

namespace quorvant_ui::app::early_open {

using Bytes = quorvant_engine::doc_state::Bytes;

// The one early open of the process. Starting registers it, so that the window finds it;
// dropping it waits for its thread and withdraws it.
class EarlyOpen {
public:
    // Reads and prepares `path` (absolute) with `context`, on a thread of its own.
    EarlyOpen(std::string path, quorvant_engine::open::OpenContext context);
    ~EarlyOpen();
    EarlyOpen(const EarlyOpen&) = delete;
    EarlyOpen& operator=(const EarlyOpen&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The settings a window's session starts with, before its stored preferences are read.
quorvant_engine::open::OpenContext launch_context();
// The same, for the launch's first file: once the page list is read, the open waits (a short
// while at most) for the window's size and asks for the opening page at the scale that window
// is guessed to show it at (see guess_first_page).
quorvant_engine::open::OpenContext launch_context_for_window();
// The window's size as it is about to be made, or none when it starts maximized (its size is
// then the screen's, known only once it is shown). The first call counts until the next
// launch_context_for_window.
void window_chosen(const std::optional<app::FirstWindow>& window);

// The bytes read early for `path` when an early open of that path is registered and the file's
// stamp now (`stamp`) is the one taken before the read; waits for the read. None otherwise, and
// then the early answer is dropped.
std::optional<Bytes> take_bytes(const std::string& path,
                                const std::optional<platform::file_watch::Stamp>& stamp);

// The early open's answer for exactly `bytes` (those take_bytes handed out), when it was
// prepared with settings equal to `context` (the time aside: it is the moment of the open) and
// no password; waits for it. Taken once; none otherwise.
std::optional<quorvant_engine::open::OpenResult> take_result(
    const Bytes& bytes, const quorvant_engine::open::OpenContext& context);

// Whether an early open is registered whose answer is not in yet, so that opening its file
// now would wait for it.
bool pending();

// How many early answers the window has taken in this process.
std::uint64_t taken();

// Lets go of what the early open holds (once the window has opened its launch files, nothing
// asks for it any more), but for the inspection when the window took the open's answer and
// that document waits for the inspection of the same bytes.
void release();

// The whole inspection of the bytes read early, for `job` when it inspects exactly those bytes
// (the same bytes object) with no password: the answer job.run() gives, tagged with the job's
// document and change count. Waits for it, so call it where the job would run, off the frame.
// Taken once; none otherwise, and then the job runs itself.
std::optional<quorvant_engine::document::InspectionDone> take_inspection(
    const quorvant_engine::document::InspectionJob& job);

// How many early inspections jobs have taken in this process.
std::uint64_t inspections_taken();

// Whether two open settings give the same answer for the same bytes: scripts, form timing,
// deferred inspection and the trusted certificates (by content).
bool same_settings(const quorvant_engine::open::OpenContext& a,
                   const quorvant_engine::open::OpenContext& b);

}  // namespace quorvant_ui::app::early_open
