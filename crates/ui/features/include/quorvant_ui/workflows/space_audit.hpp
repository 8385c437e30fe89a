#pragma once
// The space audit the application keeps: the rows measured for one state of one document, the
// job measuring it (on a worker's copy, so the document stays free) and the state the user
// stopped. The Properties dialog's tab and the Space Audit dialog draw the same rows.

#include "quorvant_optimize/audit.hpp"
#include "quorvant_ui/state/doc_key.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::app {
struct DocJobSlot;
}  // namespace quorvant_ui::app

namespace quorvant_ui::services {
class DocJobs;
}  // namespace quorvant_ui::services

namespace quorvant_ui::workflows::optimize_ui {

// The state of the document an audit measures.
using AuditKey = state::DocKey;
using state::key_of;

struct AuditCache {
    std::optional<AuditKey> rows_key;  // the state `rows` were measured for
    std::vector<quorvant_optimize::audit::SpaceRow> rows;
    // The state the last refresh was for; none when no document was active. The Space Audit
    // dialog shows this one while it stays open.
    std::optional<AuditKey> asked;
    // The job measuring `job_key`, while it runs. `generation` counts the jobs started: only
    // the newest one's answer is taken in.
    std::shared_ptr<app::DocJobSlot> job;
    std::optional<AuditKey> job_key;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point started;
    // The state whose measuring the user stopped (or whose job failed): shown as stopped until
    // the user asks again or the document changes.
    std::optional<AuditKey> stopped;
};

// What the audit's view is handed each frame.
struct AuditFrame {
    AuditCache& cache;
    // The frame's time, for the notice delay.
    std::chrono::steady_clock::time_point now;
    // How long a job runs before its progress shows.
    std::chrono::milliseconds notice_delay{};
    // The running job's share done so far (0…1); asked only while `cache.job` is set.
    std::function<float()> progress;
    // The active tab's document; null when none is active.
    const quorvant_engine::document::Document* active = nullptr;
    // Stops the measuring job.
    services::DocJobs& jobs;
    // Brings the rows up to date for the active document (measured on a worker).
    std::function<void()> refresh;
};

// The rows for the state last refreshed: the table once they are in, else (past the notice
// delay) the measuring line with its progress and "Stop measuring", or the stopped line with
// "Measure again".
void audit_view(quorvant_toolkit::Ui& ui, const AuditFrame& frame);

}  // namespace quorvant_ui::workflows::optimize_ui
