// The document jobs' service: the application's document-job functions, with a screen's
// finishing step handed the workbench instead of the application.

#include "doc_jobs_adaptor.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/services/workbench.hpp"

#include <utility>

namespace quorvant_ui::app::adaptors {

// Lets screens start document jobs without knowing the application: their work is wrapped so that
// its finishing step gets the workbench, and the call goes on to the application's job functions.
// The work itself runs first, with the job's session and slot; the step it returns runs later,
// with the application the frame passes in.
DocWork app_work(services::DocWork work) {
    return [work = std::move(work)](quorvant_engine::Session& session,
                                    DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
        services::DocFinish finish = work(session, slot);
        // An empty step has to stay empty: wrapped, it would look callable and throw when called.
        if (!finish) return nullptr;
        return [finish = std::move(finish)](QuorvantApp& app) { finish(app.workbench()); };
    };
}

void AppDocJobs::start(DocJobKind kind, DocId id, services::DocWork work) {
    start_document_work(app_, kind, id, app_work(std::move(work)));
}

void AppDocJobs::start_copy(DocJobKind kind, DocId id, services::DocWork work) {
    start_copy_work(app_, kind, id, app_work(std::move(work)));
}

std::shared_ptr<DocJobSlot> AppDocJobs::start_reading(
    DocJobKind kind, DocId id, services::DocWork work,
    std::function<bool(services::Workbench&)> wanted) {
    std::function<bool(const QuorvantApp&)> asked;
    if (wanted)
        // The frame asks with the application it holds; the services it hands out are its own.
        asked = [wanted = std::move(wanted)](const QuorvantApp& app) {
            return wanted(const_cast<QuorvantApp&>(app).workbench());
        };
    return start_reading_work(app_, kind, id, app_work(std::move(work)), std::move(asked));
}

void AppDocJobs::cancel_oldest() { cancel_document_work(app_); }

void AppDocJobs::cancel(const DocJobSlot& slot) { cancel_document_job(app_, slot); }

bool AppDocJobs::stop_scripts(DocId id) { return stop_document_scripts(app_, id); }

bool AppDocJobs::apply_edit(DocJobKind kind, DocId id, quorvant_engine::edit::Edit edit,
                            services::DocFinish done, float progress_from) {
    // Stays empty without a done, as the worker edit tests it before calling.
    std::function<void(QuorvantApp&)> after;
    if (done) after = [done = std::move(done)](QuorvantApp& app) { done(app.workbench()); };
    return apply_edit_on_worker(app_, kind, id, std::move(edit), std::move(after), progress_from);
}

// False when the document isn't open, has no editor or has nothing to undo or redo.
bool AppDocJobs::step(DocId id, bool undo) { return step_on_worker(app_, id, undo); }

// The app:: is needed: inside the class, the bare name finds this member, which takes only an id.
bool AppDocJobs::edit_waiting(DocId id) const { return app::edit_waiting(app_, id); }

}  // namespace quorvant_ui::app::adaptors
