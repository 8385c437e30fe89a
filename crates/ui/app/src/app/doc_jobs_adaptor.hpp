#pragma once
// The document jobs' service over the application (app/doc_jobs_adaptor.cpp): each member
// forwards to the application's own document-job functions (app/doc_jobs.hpp,
// app/worker_edit.hpp), and a screen's finishing step is handed the workbench when the frame
// takes the answer in. Held by the workbench's adaptors (app/workbench_adaptors.cpp).

#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/services/doc_jobs.hpp"

namespace quorvant_ui::app {

class QuorvantApp;

namespace adaptors {

// A screen's work as the application's: its finishing step, when it hands one back, runs with
// the workbench.
DocWork app_work(services::DocWork work);

class AppDocJobs final : public services::DocJobs {
public:
    explicit AppDocJobs(QuorvantApp& app) : app_(app) {}
    void start(DocJobKind kind, DocId id, services::DocWork work) override;
    void start_copy(DocJobKind kind, DocId id, services::DocWork work) override;
    std::shared_ptr<DocJobSlot> start_reading(DocJobKind kind, DocId id, services::DocWork work,
                                              std::function<bool(services::Workbench&)> wanted)
        override;
    void cancel_oldest() override;
    void cancel(const DocJobSlot& slot) override;
    bool stop_scripts(DocId id) override;
    bool apply_edit(DocJobKind kind, DocId id, quorvant_engine::edit::Edit edit,
                    services::DocFinish done, float progress_from) override;
    bool step(DocId id, bool undo) override;
    bool edit_waiting(DocId id) const override;

private:
    QuorvantApp& app_;
};

}  // namespace adaptors

}  // namespace quorvant_ui::app
