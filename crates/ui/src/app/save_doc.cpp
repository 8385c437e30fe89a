// Saving a document to a path: the engine makes and reads back the bytes, the atomic writer puts
// them on disk, and the document is rebased on what was written. Nothing counts as saved
// before the bytes are on disk and the document reopened from them. Reverting goes back to the
// bytes last saved.

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_engine/undo_limit.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/platform/macos_association.hpp"
#include "save_texts.hpp"
#include "texts.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace quorvant_ui::app {
namespace {

constexpr const char* kTarget = "quorvant_ui::save";

std::optional<std::size_t> tab_showing(const std::vector<canvas::DocView>& docs, DocId id) {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (docs[i].doc == id) return i;
    }
    return std::nullopt;
}

bool holds_signed_signature(const quorvant_engine::document::Document& doc) {
    if (!doc.signatures) return false;
    return std::any_of(doc.signatures->begin(), doc.signatures->end(),
                       [](const auto& s) { return s.is_signed; });
}

// What a save's flatten of fill-and-sign marks changes beside the document: the history that
// applying it drops (the redo stack, the oldest entry of a full history) and the modified flag.
struct Flattened {
    bool modified = false;
    std::vector<quorvant_engine::history::UndoEntry> redo;
    std::optional<quorvant_engine::history::UndoEntry> oldest;
};

// Sets aside what applying an edit to `doc` would drop.
Flattened set_aside(quorvant_engine::document::Document& doc) {
    Flattened held;
    held.modified = doc.modified;
    if (!doc.editor) return held;
    auto& editor = *doc.editor;
    held.redo = std::move(editor.redo);
    editor.redo.clear();
    if (editor.undo.size() >= quorvant_engine::history::kUndoLimit) {
        held.oldest = std::move(editor.undo.front());
        editor.undo.erase(editor.undo.begin());
    }
    return held;
}

// Gives back what `held` holds, undoing the flatten first when `undo`: a save that failed
// leaves the document and its history as they were.
void take_back(QuorvantApp& app, DocId id, Flattened held, bool undo) {
    auto found = app.session.find(id);
    if (!found) return;
    auto& doc = **found;
    if (undo && app.session.undo(id) && doc.editor) doc.editor->redo.clear();
    if (doc.editor) {
        doc.editor->redo = std::move(held.redo);
        if (held.oldest) doc.editor->undo.insert(doc.editor->undo.begin(), std::move(*held.oldest));
    }
    doc.modified = held.modified;
    if (!undo) return;
    if (auto tab = tab_showing(app.docs, id)) app.docs[*tab].document_changed(doc.info);
}

}  // namespace

bool QuorvantApp::save_doc_to(DocId id, const std::string& target, bool full) {
    // 1. Typing in progress becomes part of what is saved.
    if (!commit_typing_in(id)) return false;

    // 2. Fill-and-sign marks are flattened first when the preference asks for it. The flatten
    // belongs to this save: when the save fails before the file is written it is taken back,
    // and the document and its history are as they were.
    std::optional<Flattened> flattened;
    if (flatten_fill_sign && session.find(id)) {
        auto& before = **session.find(id);
        const std::uint64_t changes = before.changes;
        Flattened held = set_aside(before);
        if (auto applied = session.apply(id, quorvant_engine::edit::FlattenFillSign{});
            !applied) {
            take_back(*this, id, std::move(held), false);
            notify_error(applied.error());
            return false;
        }
        if (auto found = session.find(id); found && (*found)->changes != changes) {
            flattened = std::move(held);
            if (auto tab = tab_showing(docs, id)) docs[*tab].document_changed((*found)->info);
        } else {
            take_back(*this, id, std::move(held), false);
        }
    }
    const auto fail = [&] {
        if (flattened) take_back(*this, id, std::move(*flattened), true);
        return false;
    };

    // 3.
    auto found = session.find(id);
    if (!found) {
        notify_tr(texts::kClosedBeforeSaved);
        return fail();
    }
    const std::string name = (*found)->name;

    // 4. Signatures stay valid only under an incremental update, and the document's own file
    // is always updated in place.
    const auto& doc = **found;
    const bool own_file = doc.path && files::same_file(*doc.path, target);
    const bool rewrite = full && !own_file && !holds_signed_signature(doc);
    auto bytes = rewrite ? session.save_full_bytes(id) : session.save_bytes(id);

    // 5. The bytes are read back before anything is written.
    if (bytes) {
        if (auto checked = session.check_save(id, *bytes); !checked) {
            bytes = std::unexpected(checked.error());
        }
    }
    if (!bytes || !*bytes) {
        const std::string e = bytes ? std::string("no bytes were produced") : bytes.error().message();
        notify_fmt(texts::kCouldntSave, {{"name", name}, {"e", e}});
        return fail();
    }

    // 6.
    const auto& data = **bytes;
    if (auto written = editing::save::write_atomically(
            target, std::span<const std::uint8_t>(data.data(), data.size()));
        !written) {
        QV_LOG_WARN(kTarget, "saving to {} failed: {}", target, written.error().text);
        notify_fmt(texts::kCouldntSave, {{"name", target}, {"e", written.error().text}});
        return fail();
    }

    // 7. The write is ours: the watch must not report it as a change made outside.
    services_.known_as(*this, id, Stamp::at(target));

    // 8.
    if (auto marked = session.mark_saved(id, *bytes, target); !marked) {
        const std::string e = marked.error().message();
        notify_fmt(texts::kSavedReopenFailed, {{"e", e}});
        return false;
    }

    // 9.
    platform::macos_association::repair(target);
    services_.forget_recovery(*this, id);
    if (auto tab = tab_showing(docs, id)) {
        if (auto again = session.find(id)) docs[*tab].document_changed((*again)->info);
        docs[*tab].file_changed = false;
    }
    if (ctx) ctx->request_repaint();
    const std::string shown = editing::save::short_name(target);
    notify_fmt(texts::kSaved, {{"name", shown}});
    return true;
}

bool QuorvantApp::save_doc_to_then(DocId id, const std::string& target, bool full,
                                   SaveThen then) {
    // 1. Replacing a file someone else changed since it was read needs the user's word.
    if (auto found = session.find(id)) {
        const auto& doc = **found;
        if (doc.path && files::same_file(*doc.path, target) &&
            services_.disk_differs(*this, id, target)) {
            pending_overwrite = PendingOverwrite{target, id, full, std::move(then)};
            dialog = Dialog(DialogKind::OverwriteChanged);
            return false;
        }
    }
    // 2.
    if (!save_doc_to(id, target, full)) return false;
    if (then) then(*this);
    return true;
}

void QuorvantApp::revert_active() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    if (auto reverted = session.revert(id); !reverted) {
        notify_error(reverted.error());
        return;
    }
    auto found = session.find(id);
    if (!found) return;
    auto tab = tab_showing(docs, id);
    if (!tab) return;
    auto& view = docs[*tab];
    view.document_changed((*found)->info);
    // The in-place form filling and every queued change belonged to the dropped version.
    view.form_focus.reset();
    view.queued_focus.reset();
    view.changed_widgets.clear();
    view.pending_edit.reset();
    notify_tr(texts::kReverted);
}

}  // namespace quorvant_ui::app
