// Applying a page edit on a worker's copy of a document and taking the edited copy into the
// session's document with its history.

#include "quorvant_engine/edit_copy.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "quorvant_engine/session.hpp"
#include "quorvant_engine/undo_limit.hpp"
#include "derived_state.hpp"

namespace quorvant_engine::edit_copy {

bool is_page_edit(const edit::Edit& e) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            return std::is_same_v<T, edit::DeletePages> || std::is_same_v<T, edit::MovePages> ||
                   std::is_same_v<T, edit::ReversePages> ||
                   std::is_same_v<T, edit::DuplicatePages> ||
                   std::is_same_v<T, edit::InsertBlankPage> ||
                   std::is_same_v<T, edit::InsertPagesFromFile> ||
                   std::is_same_v<T, edit::ReplacePages>;
        },
        e.value);
}

quorvant_core::Result<document::Document, EditError> copy_without_history(session::Session& main,
                                                                          doc_state::DocId id) {
    auto found = main.find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (!doc.editor) return doc;
    auto undo = std::move(doc.editor->undo);
    auto redo = std::move(doc.editor->redo);
    doc.editor->undo.clear();
    doc.editor->redo.clear();
    document::Document copy = doc;
    doc.editor->undo = std::move(undo);
    doc.editor->redo = std::move(redo);
    return copy;
}

quorvant_core::Result<document::Document, EditError> apply(session::Session& worker,
                                                           doc_state::DocId id, edit::Edit edit) {
    if (auto applied = worker.apply(id, std::move(edit)); !applied)
        return std::unexpected(applied.error());
    for (auto it = worker.documents.begin(); it != worker.documents.end(); ++it) {
        if (it->id != id) continue;
        document::Document out = std::move(*it);
        worker.documents.erase(it);
        return out;
    }
    return std::unexpected(EditError::no_such_document());
}

quorvant_core::Result<void, EditError> adopt(session::Session& main, doc_state::DocId id,
                                             document::Document edited, std::uint64_t changes) {
    auto found = main.find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (doc.changes != changes || !doc.editor || !edited.editor)
        return std::unexpected(EditError::other(
            "The document changed while the page edit ran; the edit was not kept."));
    // An edit that changed nothing left no step.
    if (edited.editor->undo.empty()) return {};
    auto& history = doc.editor->undo;
    if (history.size() >= history::kUndoLimit) history.erase(history.begin());
    history.push_back(std::move(edited.editor->undo.back()));
    edited.editor->undo = std::move(history);
    edited.editor->redo.clear();
    // Reading colours chosen while the edit ran are the document's own.
    const bool recolour = !(edited.render_config.reading == doc.render_config.reading);
    edited.render_config.reading = doc.render_config.reading;
    // The old pool and the bytes it holds go as the new ones come.
    doc = std::move(edited);
    if (recolour) session::Session::show_released(doc);
    derived::trim(*doc.editor);
    return {};
}

}  // namespace quorvant_engine::edit_copy
