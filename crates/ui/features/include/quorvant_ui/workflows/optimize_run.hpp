#pragma once
// The optimize job in the window: the record its worker shares with the frame, the running job
// the application keeps (at most one), the seams through which it is prepared and its thread
// started, and the texts of its progress line and of its ending.

#include "quorvant_core/guarded.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_ui/workflows/optimize_ui.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::workflows::optimize_ui {

using quorvant_engine::EditError;
using quorvant_engine::optimizing::OptimizeOutcome;
using quorvant_engine::optimizing::OptimizeStage;
using JobResult = quorvant_core::Result<OptimizeOutcome, EditError>;

// What the worker and the frame share; either side holds the lock only to copy a few words.
struct OptimizeProgress {
    OptimizeStage stage;
    std::optional<JobResult> result;  // none while the job runs
    bool cancel = false;
    // Set when something escaped the worker: the job counts as failed, with no result.
    bool failed = false;
};
using SharedProgress = std::shared_ptr<quorvant_core::Guarded<OptimizeProgress>>;

// A finished job's copy with the detail its message ends with.
struct OptimizedCopy {
    quorvant_engine::doc_state::Bytes bytes;
    std::string detail;
};

// The heavy half of a job, run once on its worker.
using Work = std::function<JobResult(const quorvant_engine::optimizing::Progress&)>;
// Prepares a job on the frame's thread (the engine's refusals come from here).
using Prepare = std::function<quorvant_core::Result<Work, EditError>(
    quorvant_engine::session::Session&, quorvant_engine::doc_state::DocId,
    const quorvant_optimize::OptimizeOptions&, const std::vector<Hidden>&)>;
// Starts `run` on a thread of its own, not joined; throws std::system_error when it cannot.
using Spawn = std::function<void(std::function<void()> run)>;

struct RunningJob {
    SharedProgress progress;
    quorvant_engine::doc_state::DocId doc;
    std::uint8_t mode = kOptimized;
};

struct Optimizer {
    OptimizeDraft draft;
    std::optional<RunningJob> job;
    Prepare prepare = engine_job();
    Spawn spawn = named_thread();

    // The engine's optimize job.
    static Prepare engine_job();
    // A detached thread named "quorvant-optimize".
    static Spawn named_thread();
};

// The worker's whole work: `work` run with its stages stored in `progress` (answering stop
// once a cancel was asked), then its result stored.
void run_worker(Work& work, const SharedProgress& progress);

// The progress line's message and fraction for a stage.
struct StageLine {
    std::string message;
    float fraction = 0;
};
StageLine stage_line(const OptimizeStage& stage);

// "{n} byte(s)" below 1 KiB, else one decimal and " KB" below 1 MiB, else " MB".
std::string size_text(std::uint64_t bytes);
// The file name up to its last ".", then " (optimized).pdf" or " (reduced).pdf".
std::string output_name(std::string_view file_name, std::uint8_t mode);
// "; {n} images optimized, {m} items discarded" with only the parts that are not zero; empty
// when both are.
std::string detail_text(std::uint64_t images, std::uint64_t items);
// "; {n} images left as they were: {k} in a colour space other than grey, RGB or CMYK, …" for
// the images the run would have changed but could not, by why; empty when there are none.
std::string skipped_text(const quorvant_optimize::OptimizeReport& report);
// The detail of a finished job: what was optimized and discarded only from the dialog, what
// was left as it was from every job.
std::string detail_of(const OptimizeOutcome& outcome, std::uint8_t mode);
// "Saved {place}: {before} → {after} ({pct}% smaller){detail}", or "(not smaller)".
std::string saved_text(std::string_view place, std::uint64_t before, std::uint64_t after,
                       std::string_view detail);

}  // namespace quorvant_ui::workflows::optimize_ui
