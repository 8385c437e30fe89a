// The signature listings of documents, made on a worker: after an edit, a save or a change of
// the trusted certificates the session keeps the verdicts it had, marked pending, and the
// frame takes the new ones in while the document is still in the state they were made from.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace quorvant_ui::app {
namespace {

constexpr const char* kSignaturesLog = "quorvant_ui::app::signatures";

}  // namespace

void QuorvantApp::signatures_step() {
    // 1. Finished runs, taken in or dropped.
    for (std::size_t i = 0; i < signature_runs.size();) {
        std::optional<quorvant_engine::document::SignaturesDone> done;
        {
            std::lock_guard lock(signature_runs[i].slot->mutex);
            done = std::move(signature_runs[i].slot->done);
        }
        if (!done) {
            ++i;
            continue;
        }
        const SignatureRun run = std::move(signature_runs[i]);
        signature_runs.erase(signature_runs.begin() + static_cast<std::ptrdiff_t>(i));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock() - run.started);
        auto found = session.find(run.doc);
        if (!found) continue;
        using Taken = quorvant_engine::document::SignaturesTaken;
        if (session.adopt_signatures(std::move(*done)) != Taken::Taken) {
            QV_LOG_DEBUG(kSignaturesLog, "dropped the signature listing of {}: it changed meanwhile",
                         (*found)->name);
            continue;
        }
        QV_LOG_INFO(kSignaturesLog, "validated the {} signatures of {} in {} ms",
                    (*found)->signatures ? (*found)->signatures->size() : 0, (*found)->name,
                    ms.count());
        repaint_requested = true;
    }
    // 2. A run for each document whose verdicts are pending and that has none in flight.
    for (const auto& d : session.documents) {
        if (!d.signatures_pending) continue;
        const DocId id = d.id;
        if (std::any_of(signature_runs.begin(), signature_runs.end(),
                        [&](const SignatureRun& r) { return r.doc == id; }))
            continue;
        auto job = session.signature_job(id);
        if (!job) continue;
        SignatureRun run;
        run.doc = id;
        run.started = clock();
        run.slot = std::make_shared<SignatureRun::Slot>();
        auto body = [slot = run.slot, job = std::move(*job), link = repaint_link]() {
            quorvant_engine::document::SignaturesDone done;
            try {
                if (worker_fault_hook) worker_fault_hook("signatures");
                done = job.run();
            } catch (...) {
                // Taken in as a failed listing (no verdicts), so that no other run of this
                // state is asked for.
                done = quorvant_engine::document::SignaturesDone{};
                done.id = job.id;
                done.changes = job.changes;
                done.bytes = job.bytes;
                done.trust = job.trust;
            }
            {
                std::lock_guard lock(slot->mutex);
                slot->done = std::move(done);
            }
            link->request_repaint();
        };
        try {
            services().run_doc_job(std::move(body));
        } catch (const std::system_error& e) {
            QV_LOG_WARN(kSignaturesLog, "the signature listing of {} didn't start: {}", d.name,
                        e.what());
            continue;
        }
        signature_runs.push_back(std::move(run));
    }
}

}  // namespace quorvant_ui::app
