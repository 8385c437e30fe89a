// Applying a page edit on a worker's copy of a document and taking the edited copy into the
// session's document with its history.

#include "quorvant_engine/edit_copy.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_engine/free_later.hpp"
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

namespace {

// The readers' kept state goes with the copy rather than starting empty in it: what they kept
// of an object holds for any copy of the document while the object reads as it did, so the
// worker's refresh and, once the copy is taken in, the session's next edit read only what the
// edit changed. The session's document, busy while the worker holds the copy, reads nothing
// meanwhile; when the copy's answer is dropped its next refresh reads the objects afresh.
void hand_kept_readers(history::Editor& from, history::Editor& to) {
    to.display_update = std::move(from.display_update);
    to.pending_display = std::move(from.pending_display);
    to.comment_rows = std::move(from.comment_rows);
    to.pending_rows = std::move(from.pending_rows);
    to.non_widgets = std::move(from.non_widgets);
    to.pending_non_widgets = std::move(from.pending_non_widgets);
}

}  // namespace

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
    hand_kept_readers(*doc.editor, *copy.editor);
    return copy;
}

namespace {

// Moves the document out of the worker's session, which ends with it.
quorvant_core::Result<document::Document, EditError> take(session::Session& worker,
                                                          doc_state::DocId id) {
    for (auto it = worker.documents.begin(); it != worker.documents.end(); ++it) {
        if (it->id != id) continue;
        document::Document out = std::move(*it);
        worker.documents.erase(it);
        // An edit that could not keep the recovery snapshot's answer about password fields
        // has it found here, on the worker, rather than on the frame at the next snapshot.
        (void)out.has_password_fields(worker.services());
        // The menus' enabled states read the marker scan in the very frame that takes the copy
        // in; an edit that emptied it (a turn, a comment) has it scanned again here, where a long
        // document's walk of every page costs no frame.
        (void)out.markers(worker.services());
        return out;
    }
    return std::unexpected(EditError::no_such_document());
}

// The session's document becomes `by`; what only the replaced one held (a long document's old
// pools and caches) is freed on the freeing thread, not on the frame that takes the copy in.
void replace(document::Document& doc, document::Document by) {
    auto replaced = std::make_shared<document::Document>(std::move(doc));
    doc = std::move(by);
    free_later::drop(std::move(replaced));
}

}  // namespace

quorvant_core::Result<document::Document, EditError> apply(session::Session& worker,
                                                           doc_state::DocId id, edit::Edit edit) {
    if (auto applied = worker.apply(id, std::move(edit)); !applied)
        return std::unexpected(applied.error());
    return take(worker, id);
}

Applied apply_scripted(session::Session& worker, doc_state::DocId id, edit::Edit edit) {
    Applied out{worker.apply(id, std::move(edit)), std::nullopt};
    if (auto taken = take(worker, id)) out.document = std::move(*taken);
    else if (out.result) out.result = std::unexpected(taken.error());
    return out;
}

Ran run_javascript(session::Session& worker, doc_state::DocId id, const std::string& script,
                   const std::optional<std::string>& button) {
    Ran out{worker.run_javascript(id, script, button), std::nullopt};
    if (auto taken = take(worker, id)) out.document = std::move(*taken);
    else if (out.outcome) out.outcome = std::unexpected(taken.error());
    return out;
}

void keep_scripts_state(session::Session& main, doc_state::DocId id,
                        const document::Document& failed) {
    if (!failed.scripts_off) return;
    if (auto found = main.find(id)) main.turn_scripts_off(**found);
}

quorvant_core::Result<void, EditError> adopt(session::Session& main, doc_state::DocId id,
                                             document::Document edited, std::uint64_t changes) {
    auto found = main.find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (doc.changes != changes || !doc.editor || !edited.editor)
        return std::unexpected(EditError::other(
            "The document changed while the page edit ran; the edit was not kept."));
    // An edit that changed nothing left no step, but what its scripts said is still shown, and
    // a script given up for its time still turns the form's scripts off.
    if (edited.editor->undo.empty()) {
        doc.js_output = std::move(edited.js_output);
        if (edited.scripts_off && !doc.scripts_off) {
            doc.scripts_off = true;
            doc.form_template.reset();
        }
        return {};
    }
    auto& history = doc.editor->undo;
    if (history.size() >= history::kUndoLimit) history.erase(history.begin());
    history.push_back(std::move(edited.editor->undo.back()));
    edited.editor->undo = std::move(history);
    edited.editor->redo.clear();
    // Reading colours chosen while the edit ran are the document's own.
    const bool recolour = !(edited.render_config.reading == doc.render_config.reading);
    edited.render_config.reading = doc.render_config.reading;
    // The old pool and the bytes it holds go as the new ones come, freed off this thread.
    replace(doc, std::move(edited));
    if (recolour) session::Session::show_released(doc);
    derived::trim(*doc.editor);
    return {};
}

namespace {

// The label templates of the page edits, for one page and for several.
const std::vector<std::string>& page_edit_templates() {
    static const std::vector<std::string> templates = [] {
        std::vector<std::string> out;
        for (const edit::Pages& pages : {edit::Pages{0}, edit::Pages{0, 1}}) {
            const edit::Edit edits[] = {
                edit::Edit{edit::DeletePages{pages}},
                edit::Edit{edit::MovePages{pages, 0}},
                edit::Edit{edit::ReversePages{pages}},
                edit::Edit{edit::DuplicatePages{std::nullopt, pages}},
                edit::Edit{edit::InsertBlankPage{}},
                edit::Edit{edit::InsertPagesFromFile{}},
                edit::Edit{edit::ReplacePages{pages, {}, pages, {}}},
            };
            for (const auto& e : edits) out.emplace_back(e.label().template_text);
        }
        return out;
    }();
    return templates;
}

}  // namespace

bool steps_page_edit(const document::Document& doc, bool undo) {
    if (!doc.editor) return false;
    const auto& stack = undo ? doc.editor->undo : doc.editor->redo;
    if (stack.empty()) return false;
    const auto& templates = page_edit_templates();
    return std::find(templates.begin(), templates.end(), stack.back().label.template_text) !=
           templates.end();
}

quorvant_core::Result<document::Document, EditError> copy_for_step(session::Session& main,
                                                                   doc_state::DocId id,
                                                                   bool undo) {
    auto found = main.find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    const auto none = undo ? EditError::nothing_to_undo() : EditError::nothing_to_redo();
    if (!doc.editor) return std::unexpected(none);
    auto& editor = *doc.editor;
    if ((undo ? editor.undo : editor.redo).empty()) return std::unexpected(none);
    auto undos = std::move(editor.undo);
    auto redos = std::move(editor.redo);
    editor.undo.clear();
    editor.redo.clear();
    document::Document copy = doc;
    editor.undo = std::move(undos);
    editor.redo = std::move(redos);
    hand_kept_readers(editor, *copy.editor);
    (undo ? copy.editor->undo : copy.editor->redo).push_back((undo ? editor.undo : editor.redo).back());
    return copy;
}

quorvant_core::Result<document::Document, EditError> step(session::Session& worker,
                                                          doc_state::DocId id, bool undo) {
    if (auto stepped = undo ? worker.undo(id) : worker.redo(id); !stepped)
        return std::unexpected(stepped.error());
    return take(worker, id);
}

quorvant_core::Result<void, EditError> adopt_step(session::Session& main, doc_state::DocId id,
                                                  document::Document stepped,
                                                  std::uint64_t changes, bool undo) {
    auto found = main.find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    const auto changed = EditError::other(
        undo ? "The document changed while the undo ran; nothing was undone."
             : "The document changed while the redo ran; nothing was redone.");
    if (doc.changes != changes || !doc.editor || !stepped.editor)
        return std::unexpected(changed);
    auto& from = undo ? doc.editor->undo : doc.editor->redo;
    auto& to = undo ? doc.editor->redo : doc.editor->undo;
    auto& arrived = undo ? stepped.editor->redo : stepped.editor->undo;
    if (from.empty() || arrived.empty()) return std::unexpected(changed);
    from.pop_back();
    to.push_back(std::move(arrived.back()));
    stepped.editor->undo = std::move(doc.editor->undo);
    stepped.editor->redo = std::move(doc.editor->redo);
    // Reading colours chosen while the step ran are the document's own.
    const bool recolour = !(stepped.render_config.reading == doc.render_config.reading);
    stepped.render_config.reading = doc.render_config.reading;
    replace(doc, std::move(stepped));
    if (recolour) session::Session::show_released(doc);
    derived::trim(*doc.editor);
    return {};
}

}  // namespace quorvant_engine::edit_copy
