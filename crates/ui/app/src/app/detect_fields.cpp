// "Detect form fields": the proposals are found on a file-job worker from a copy of the document
// (every page is rendered, scanned ones twice), and the frame adds them as one undo step when
// they arrive, unless the document changed meanwhile.

#include "quorvant_engine/field_detection.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/app/detect_fields.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

namespace {

namespace fd = quorvant_engine::field_detection;

constexpr std::string_view kDetecting = "Detecting form fields in {name}\u2026";
constexpr std::string_view kDetectedOne = "Detected 1 form field";
constexpr std::string_view kDetectedMany = "Detected {n} form fields";
constexpr std::string_view kNoneDetected = "No form fields were detected";
constexpr std::string_view kChangedMeanwhile =
    "{name} changed while its form fields were being detected, so none were added.";

// What the frame does with the proposals: apply them and say how many fields came of them.
void take_in(QuorvantApp& app, DocId id, std::uint64_t changes, const std::vector<fd::Proposal>& proposals) {
    auto found = app.session.find(id);
    if (!found) return;
    if ((*found)->changes != changes) {
        app.notify_fmt(kChangedMeanwhile, {{"name", (*found)->name}});
        return;
    }
    if (proposals.empty()) {
        app.notify_tr(kNoneDetected);
        return;
    }
    if (auto applied = app.apply_edit_to(id, fd::batch_of(proposals)); !applied) {
        app.notify_error(applied.error());
        return;
    }
    // Every page may have gained widgets: the views take the document's new state whole.
    if (auto now = app.session.find(id))
        for (auto& view : app.docs)
            if (view.doc == id) view.document_changed((*now)->info);
    if (proposals.size() == 1) {
        app.notify_tr(kDetectedOne);
    } else {
        // Plain digits: a count is not a quantity to group.
        const std::string n = std::to_string(proposals.size());
        app.notify_fmt(kDetectedMany, {{"n", n}});
    }
}

}  // namespace

void detect_fields(QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return;
    const DocId id = app.docs[*app.active].doc;
    auto found = app.session.find(id);
    if (!found) return;
    auto& doc = **found;
    const std::uint64_t changes = doc.changes;
    // The worker reads a copy without its history; the document itself stays free to edit.
    auto copy = std::make_shared<quorvant_engine::Session>(worker_session(app.session, doc, false));
    const std::string title = i18n::fmt(i18n::t(kDetecting), {{"name", doc.name}});
    (void)app.start_file_job(
        title, [copy, id, changes](quorvant_engine::Session&, FileJobControl& control) -> FileJobFinish {
            auto proposals = fd::detect_fields_turned(*copy, id, {});
            control.progress(1.0f);
            return [id, changes, proposals = std::move(proposals)](QuorvantApp& a) {
                take_in(a, id, changes, proposals);
            };
        });
}

}  // namespace quorvant_ui::app
