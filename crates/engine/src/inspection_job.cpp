// The whole inspection made on a worker and taken in on the main thread (see inspection_job.hpp).

#include "quorvant_engine/inspection_job.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "quorvant_engine/open.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "derived_state.hpp"

namespace quorvant_engine::document {

InspectionDone InspectionJob::run() const {
    InspectionDone out;
    out.id = id;
    out.changes = changes;
    out.bytes = bytes;
    std::optional<std::string> text;
    if (password) text = std::string(password->text());
    auto inspected =
        doc_state::guard([&] { return quorvant_render::inspect::core::inspect(bytes, text); });
    if (!inspected) {
        out.info = std::unexpected(quorvant_render::OpenError::unreadable(
            "reading it failed unexpectedly (" + inspected.error() + ")"));
    } else {
        out.info = std::move(*inspected);
    }
    return out;
}

}  // namespace quorvant_engine::document

namespace quorvant_engine::session {

std::optional<document::InspectionJob> Session::inspection_job(DocId id) {
    auto found = find(id);
    if (!found) return std::nullopt;
    const document::Document& doc = **found;
    if ((doc.info_current && !doc.info_pending) || !doc.bytes) return std::nullopt;
    document::InspectionJob job;
    job.id = id;
    job.changes = doc.changes;
    job.bytes = doc.bytes;
    job.password = doc.password;
    return job;
}

document::InspectionTaken Session::adopt_inspection(document::InspectionDone done) {
    using document::InspectionTaken;
    auto found = find(done.id);
    if (!found) return InspectionTaken::Gone;
    document::Document& doc = **found;
    if (doc.changes != done.changes || doc.bytes.get() != done.bytes.get())
        return InspectionTaken::Stale;
    if (doc.info_current && !doc.info_pending) return InspectionTaken::Taken;
    if (!done.info) {
        // The page list read these bytes and the whole inspection did not: the document keeps
        // what it has, and no job of this state is asked for again.
        doc.info.notes.push_back("the comments, links and outline could not be read (" +
                                 done.info.error().message() + ")");
    } else {
        auto info = std::move(*done.info);
        // The user's layer choices survive.
        for (auto& layer : info.layers) {
            for (const auto& old : doc.info.layers) {
                if (old.id == layer.id) {
                    layer.visible = old.visible;
                    break;
                }
            }
        }
        // Notes the open made on the way (repairs) stay after the inspection's own.
        for (auto& note : doc.info.notes)
            if (std::find(info.notes.begin(), info.notes.end(), note) == info.notes.end())
                info.notes.push_back(std::move(note));
        if (doc.editor)
            document::fill_info_fields(info, doc.editor->doc, services_, doc.info_from_open);
        // An open keeps the inspection's Info fields where the store has none, and turns its
        // notes into form notes.
        if (doc.info_from_open) quorvant_js::note_warnings(doc.form_notes, info.notes);
        doc.info = std::move(info);
        doc.index_stale = false;
    }
    doc.info_pending = false;
    doc.info_current = true;
    doc.info_from_open = false;
    // The open's drawing of missing appearances, long done by now: the repairs it noted come
    // with the inspection's.
    if (doc.editor) doc.editor->take_display_update();
    // What the bytes last saved gave, for revert, when these are they.
    if (doc.editor && doc.bytes.get() == doc.editor->saved_bytes.get() &&
        (!doc.editor->saved_derived || !doc.editor->saved_derived->info_current))
        doc.editor->saved_derived = std::make_shared<const history::Derived>(derived::keep(doc));
    return InspectionTaken::Taken;
}

void Session::complete_inspection(DocId id) {
    if (auto job = inspection_job(id)) (void)adopt_inspection(job->run());
}

}  // namespace quorvant_engine::session
