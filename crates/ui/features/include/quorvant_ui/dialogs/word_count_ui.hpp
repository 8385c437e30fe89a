#pragma once
// The word count dialog's state, kept by the application for the whole run (not saved), and its
// body. A count runs on a thread of its own; the dialog shares with it only a cancel flag, a
// counter of pages read and a one-message mailbox, and never waits for it.

#include "quorvant_engine/word_count.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs
namespace quorvant_ui::services {
class Jobs;
}  // namespace quorvant_ui::services

namespace quorvant_ui::dialogs::word_count_ui {

using Outcome = quorvant_engine::word_count::Outcome;

inline constexpr std::string_view kThreadName = "word-count";
inline constexpr std::string_view kStoppedUnexpectedly = "Word counting stopped unexpectedly.";

// What one count counts. Two keys are equal when every member is.
struct CountKey {
    std::optional<std::uint64_t> page;  // the current page alone; none: every page
    std::uint64_t doc = 0;              // the document's DocId
    std::uint64_t changes = 0;          // the document's change counter
    quorvant_engine::word_count::ExclusionOptions options;
    friend bool operator==(const CountKey&, const CountKey&) = default;
};

// One answer from a worker to the dialog. Either side may go first; the one left keeps it.
class Mailbox {
public:
    // False when the receiver is gone or an answer was already sent.
    bool send(Outcome outcome);
    // The worker's end: after it, an empty mailbox means the worker ended without answering.
    void sender_done();
    void receiver_done();
    // The answer when it came; `ended` tells whether the worker is done without one.
    std::optional<Outcome> take(bool& ended);

private:
    std::mutex mutex_;
    std::optional<Outcome> answer_;
    bool sent_ = false;
    bool sender_gone_ = false;
    bool receiver_gone_ = false;
};

// The running count. Dropping a job cancels it: its worker stops at its next check.
struct Job {
    CountKey key;
    std::shared_ptr<Mailbox> mailbox;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<std::uint64_t>> progress;

    Job() = default;
    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) noexcept;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job();

private:
    void let_go();
};

// Runs the counting run and sends its one answer; tests put a fake in its place.
using Counter = std::function<void(const quorvant_engine::word_count::Run& run,
                                   const std::function<bool(Outcome)>& send)>;
// Starts `work` on a thread of its own that nobody joins; the system's error text when it
// cannot start.
using ThreadStarter = std::function<std::optional<std::string>(std::function<void()> work)>;

// The counting run of the engine on the calling thread.
Counter engine_counter();
// A detached thread named kThreadName with the platform's default stack.
ThreadStarter detached_thread();

struct Draft {
    bool current_page_only = false;
    bool exclude_tables = false;
    bool exclude_code = false;
    bool exclude_images = false;

    std::optional<CountKey> key;  // the count on screen or awaited; none: forgotten
    std::optional<Job> job;
    std::optional<Outcome> result;  // none: nothing to show yet

    Counter counter = engine_counter();
    ThreadStarter start_thread = detached_thread();

    quorvant_engine::word_count::ExclusionOptions options() const {
        return {exclude_tables, exclude_code, exclude_images};
    }

    // Once per frame after the toggles: follows `current`, takes a finished count's answer in
    // and starts a count when none runs and nothing is shown. `source` is asked only to start
    // one; `repaint` wakes the window from the worker.
    void update(const CountKey& current,
                const std::function<quorvant_engine::export_job::ExportSource()>& source,
                std::function<void()> repaint);
    // Cancels a running count and forgets the key and the result; the job stays until its
    // worker has answered.
    void reset();
};

// The host's reset of the application's draft (none: nothing to reset), every frame in which the
// open dialog is not the word count.
void reset(Draft* draft);

// The body over the application's draft: heading, options, the count's progress or its totals,
// for `doc`, the active tab's document (none: nothing but the heading), showing `page` (0-based).
// `jobs` wakes the window when the count answers. Returns true (the host's footer is drawn
// under it).
bool body(quorvant_toolkit::Ui& ui, Draft* draft, const quorvant_engine::document::Document* doc,
          std::uint64_t page, services::Jobs& jobs, Pending& pending);

}  // namespace quorvant_ui::dialogs::word_count_ui
