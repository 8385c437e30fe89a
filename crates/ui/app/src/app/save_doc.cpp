// Saving a document to a path: the engine makes and reads back the bytes and the atomic writer
// puts them on disk, on a worker; the frame that takes the answer in rebases the document on
// what was written. Nothing counts as saved before the bytes are on disk and the document
// reopened from them. Reverting goes back to the bytes last saved, reopened on a worker.

#include "quorvant_core/log.hpp"
#include "quorvant_engine/signed_state.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/detached_thread.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/saved_copy.hpp"
#include "quorvant_engine/undo_limit.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/macos_association.hpp"
#include "save_texts.hpp"
#include "texts.hpp"
#include "recent.hpp"

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvant_ui::app {
namespace {

constexpr const char* kSaveDocLog = "quorvant_ui::save";

std::optional<std::size_t> tab_of_saved(const std::vector<canvas::DocView>& docs, DocId id) {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (docs[i].doc == id) return i;
    }
    return std::nullopt;
}

bool holds_signed_signature(const quorvant_engine::document::Document& doc) {
    return quorvant_engine::document::holds_signature(doc);
}

// Sets aside what applying an edit to `doc` would drop.
FlattenHeld set_aside(quorvant_engine::document::Document& doc) {
    FlattenHeld held;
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
void take_back(QuorvantApp& app, DocId id, FlattenHeld held, bool undo) {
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
    if (auto tab = tab_of_saved(app.docs, id)) app.docs[*tab].document_changed(doc.info);
}

// Hands the job's work to the runner; its answer is a failure when the runner could not
// start it or the work let anything escape.
void start_job(QuorvantApp& app, DocJob job, std::function<DocJobAnswer(DocJobSlot&)> work) {
    job.slot = std::make_shared<DocJobSlot>();
    job.started = app.clock();
    auto slot = job.slot;
    const std::string name = job.name;
    // A quit while a save writes waits for the whole save, however long it takes: cutting it
    // off would lose the changes the user asked to keep. The flag is set when the work is let
    // go of: after it ran, or unrun.
    struct Ending {
        std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
        ~Ending() { flag->store(true); }
    };
    auto ending = std::make_shared<Ending>();
    if (job.kind == DocJobKind::Save) {
        quorvant_render::raster::pool::wait_at_exit_until_done(ending->flag);
    }
    auto body = [slot, name, ending, work = std::move(work), link = app.repaint_link]() {
        DocJobAnswer answer;
        try {
            if (worker_fault_hook) worker_fault_hook("document");
            answer = work(*slot);
        } catch (const std::exception& e) {
            QV_LOG_WARN(kSaveDocLog, "the background job on {} failed: {}", name, e.what());
            answer = DocJobAnswer{};
            answer.failure = DocJobAnswer::Failure{name, std::string(kWorkerFailed)};
        } catch (...) {
            QV_LOG_WARN(kSaveDocLog, "the background job on {} failed", name);
            answer = DocJobAnswer{};
            answer.failure = DocJobAnswer::Failure{name, std::string(kWorkerFailed)};
        }
        {
            std::lock_guard lock(slot->mutex);
            slot->answer = std::move(answer);
        }
        link->request_repaint();
    };
    try {
        app.services().run_doc_job(std::move(body));
    } catch (const std::system_error& e) {
        QV_LOG_WARN(kSaveDocLog, "the background job on {} didn't start: {}", name, e.what());
        std::lock_guard lock(slot->mutex);
        if (!slot->answer) {
            slot->answer = DocJobAnswer{};
            slot->answer->failure = DocJobAnswer::Failure{name, e.what()};
        }
    }
    app.doc_jobs.push_back(std::move(job));
}

// The save's own steps on the worker: the bytes (3, 4), their read-back (5), the write (6) and
// the marking of a copy as saved (8), which the frame takes in.
DocJobAnswer save_work(quorvant_engine::Session& w, DocId id, const std::string& target,
                       bool rewrite, const std::string& name, DocJobSlot& slot) {
    DocJobAnswer answer;
    auto bytes = rewrite ? w.save_full_bytes(id) : w.save_bytes(id);
    slot.fraction = 0.4f;
    if (bytes) {
        if (auto checked = w.check_save(id, *bytes); !checked) {
            bytes = std::unexpected(checked.error());
        }
    }
    slot.fraction = 0.8f;
    if (!bytes || !*bytes) {
        const std::string e = bytes ? std::string("no bytes were produced") : bytes.error().message();
        answer.failure = DocJobAnswer::Failure{name, e};
        return answer;
    }
    const auto& data = **bytes;
    if (auto written = editing::save::write_atomically(
            target, std::span<const std::uint8_t>(data.data(), data.size()));
        !written) {
        QV_LOG_WARN(kSaveDocLog, "saving to {} failed: {}", target, written.error().text);
        answer.failure = DocJobAnswer::Failure{target, written.error().text};
        return answer;
    }
    slot.fraction = 0.9f;
    // Marking the bytes saved reads them into a store document and starts a pool over them,
    // which on a long file takes seconds: the copy is marked here and the frame takes it in.
    // Should that fail, the frame marks them itself and reports what went wrong.
    if (auto marked = quorvant_engine::saved_copy::mark(w, id, *bytes, target)) {
        answer.doc = std::move(*marked);
    } else {
        QV_LOG_WARN(kSaveDocLog, "marking {} saved on the worker failed: {}", target,
                    marked.error().message());
    }
    slot.fraction = 1.0f;
    answer.saved = std::move(*bytes);
    return answer;
}

// Takes a finished save in: a failure is reported and takes the flatten back; a success is
// marked on the session's document (7–9) and runs what waited on it.
bool finish_save(QuorvantApp& app, DocJob& job, DocJobAnswer& answer) {
    const DocId id = job.doc;
    if (answer.failure) {
        app.notify_fmt(texts::kCouldntSave, {{"name", answer.failure->name}, {"e", answer.failure->text}});
        if (job.flattened) take_back(app, id, std::move(*job.flattened), true);
        return false;
    }
    auto found = app.session.find(id);
    if (!found) {
        app.notify_tr(texts::kClosedBeforeSaved);
        return false;
    }
    const std::string& target = job.target;
    // 7. The write is ours: the watch must not report it as a change made outside.
    app.services().known_as(app, id, Stamp::at(target));
    // 8. Nothing changes a busy document; should it have changed all the same, it is not
    // rebased on bytes that lack the change, and stays modified.
    if ((*found)->changes != job.changes) {
        QV_LOG_WARN(kSaveDocLog, "{} changed while it was being saved; it stays modified", job.name);
    } else if (auto marked = answer.doc ? quorvant_engine::saved_copy::adopt(
                                              app.session, id, std::move(*answer.doc))
                                        : app.session.mark_saved(id, answer.saved, target);
               !marked) {
        const std::string e = marked.error().message();
        app.notify_fmt(texts::kSavedReopenFailed, {{"e", e}});
        return false;
    }
    // 9.
    platform::macos_association::repair(target);
    app.services().forget_recovery(app, id);
    if (auto tab = tab_of_saved(app.docs, id)) {
        if (auto again = app.session.find(id)) app.docs[*tab].document_changed((*again)->info);
        app.docs[*tab].file_changed = false;
    }
    // 10. The file as it now is on disk heads the recent files, a Save As target as well.
    if (auto again = app.session.find(id)) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(target, ec);
        recent::note(app.recent, state::RecentFile{files::display_name(target), target,
                                                   (*again)->info.pages.size(),
                                                   ec ? 0 : static_cast<std::uint64_t>(bytes)});
    }
    if (app.ctx) app.ctx->request_repaint();
    const std::string shown = editing::save::short_name(target);
    app.notify_fmt(texts::kSaved, {{"name", shown}});
    if (job.then) job.then(app);
    return true;
}

// Puts the reopened version in place of the document when nothing saved or changed it
// meanwhile (else says so with `outdated`). The view of a tab showing it forgets what belonged
// to the dropped version; none when no tab shows it. Nothing when the version was not taken.
std::optional<canvas::DocView*> adopt_reopened(QuorvantApp& app, const DocJob& job,
                                               DocJobAnswer& answer, std::string_view outdated) {
    const DocId id = job.doc;
    auto found = app.session.find(id);
    if (!found) return std::nullopt;
    auto& doc = **found;
    const Bytes saved_now = doc.editor ? doc.editor->saved_bytes : nullptr;
    if (doc.changes != job.changes || saved_now != job.saved_before) {
        app.notify_fmt(outdated, {{"name", job.name}});
        return std::nullopt;
    }
    answer.doc->id = id;
    doc = std::move(*answer.doc);
    auto tab = tab_of_saved(app.docs, id);
    if (!tab) return nullptr;
    auto& view = app.docs[*tab];
    view.document_changed(doc.info);
    // The in-place form filling and every queued change belonged to the dropped version.
    view.forms.focus.reset();
    view.forms.committed.reset();
    view.changed_widgets.clear();
    view.pending_edit.reset();
    if (app.ctx) app.ctx->request_repaint();
    return &view;
}

// Takes a finished revert in: the reopened document replaces the session's when nothing
// saved or changed it since the revert started.
bool finish_revert(QuorvantApp& app, DocJob& job, DocJobAnswer& answer) {
    if (answer.failure || !answer.doc) {
        app.notify_error(answer.failure ? answer.failure->text : std::string(kWorkerFailed));
        return false;
    }
    const auto view = adopt_reopened(app, job, answer, texts::kRevertOutdated);
    if (!view) return false;
    if (*view) app.notify_tr(texts::kReverted);
    return true;
}

// Takes a finished reload in, as a revert is taken in; the watch learns the file as read.
bool finish_reload(QuorvantApp& app, DocJob& job, DocJobAnswer& answer) {
    if (answer.failure || !answer.doc) {
        app.notify_fmt(texts::kCouldntReload,
                       {{"name", job.name},
                        {"e", answer.failure ? answer.failure->text : std::string(kWorkerFailed)}});
        return false;
    }
    const auto stamp = answer.stamp;
    const auto view = adopt_reopened(app, job, answer, texts::kReloadOutdated);
    if (!view) return false;
    app.services().known_as(app, job.doc, stamp);
    // The snapshot held the changes the reload dropped.
    app.services().forget_recovery(app, job.doc);
    if (*view) (*view)->file_changed = false;
    app.handle_js(job.doc, app.session.take_js_output(job.doc));
    return true;
}

// Takes a finished split or extract in: its own step shows what happened.
bool finish_work(QuorvantApp& app, DocJobAnswer& answer) {
    if (answer.failure) {
        app.notify_error(answer.failure->text);
        return false;
    }
    if (answer.finish) answer.finish(app);
    return true;
}

// Takes in the job at `index` when its answer has come, then runs what waited for its
// document once no job of it is left. None while the job still runs.
std::optional<bool> take_in(QuorvantApp& app, std::size_t index) {
    std::optional<DocJobAnswer> answer;
    {
        auto& slot = *app.doc_jobs[index].slot;
        std::lock_guard lock(slot.mutex);
        answer = std::exchange(slot.answer, std::nullopt);
    }
    if (!answer) return std::nullopt;
    DocJob job = std::move(app.doc_jobs[index]);
    app.doc_jobs.erase(app.doc_jobs.begin() + static_cast<std::ptrdiff_t>(index));
    const bool done = job.kind == DocJobKind::Save     ? finish_save(app, job, *answer)
                      : job.kind == DocJobKind::Revert ? finish_revert(app, job, *answer)
                      : job.kind == DocJobKind::Reload ? finish_reload(app, job, *answer)
                                                       : finish_work(app, *answer);
    // A waiting step that starts a new job makes the rest wait for that one.
    while (!app.doc_busy(job.doc)) {
        auto it = std::find_if(app.waiting_for_jobs.begin(), app.waiting_for_jobs.end(),
                               [&](const auto& w) { return w.first == job.doc; });
        if (it == app.waiting_for_jobs.end()) break;
        auto step = std::move(it->second);
        app.waiting_for_jobs.erase(it);
        step(app);
    }
    return done;
}

// The job just started, taken in at once when its runner has answered already (a runner that
// works on the calling thread); else true: it runs.
bool started(QuorvantApp& app) {
    if (app.doc_jobs.empty()) return false;
    return take_in(app, app.doc_jobs.size() - 1).value_or(true);
}

// Saves `id` to `target` with `then` to run after a success (see save_doc_to).
bool start_save(QuorvantApp& app, DocId id, const std::string& target, bool full, SaveThen then) {
    // A document that is being saved or reverted is saved once that has been taken in.
    if (app.doc_busy(id)) {
        app.when_free(id, [id, target, full, then = std::move(then)](QuorvantApp& a) {
            (void)start_save(a, id, target, full, then);
        });
        return true;
    }
    // 1. Typing in progress becomes part of what is saved.
    if (!app.commit_typing_in(id)) return false;

    // 2. Fill-and-sign marks are flattened first when the preference asks for it. The flatten
    // belongs to this save: when the save fails before the file is written it is taken back,
    // and the document and its history are as they were.
    auto& session = app.session;
    std::optional<FlattenHeld> flattened;
    if (app.flatten_fill_sign && session.find(id)) {
        auto& before = **session.find(id);
        const std::uint64_t changes = before.changes;
        FlattenHeld held = set_aside(before);
        if (auto applied = session.apply(id, quorvant_engine::edit::FlattenFillSign{});
            !applied) {
            take_back(app, id, std::move(held), false);
            app.notify_error(applied.error());
            return false;
        }
        if (auto found = session.find(id); found && (*found)->changes != changes) {
            flattened = std::move(held);
            if (auto tab = tab_of_saved(app.docs, id)) app.docs[*tab].document_changed((*found)->info);
        } else {
            take_back(app, id, std::move(held), false);
        }
    }

    // 3.
    auto found = session.find(id);
    if (!found) {
        app.notify_tr(texts::kClosedBeforeSaved);
        if (flattened) take_back(app, id, std::move(*flattened), true);
        return false;
    }
    auto& doc = **found;

    // 4. Signatures stay valid only under an incremental update, and the document's own file
    // is always updated in place. A document with no file behind it (made from images, a photo
    // or the clipboard, never saved) is written whole: an update would keep every state it
    // went through, a replaced photo among them, as earlier revisions of the first file.
    const bool own_file = doc.path && editing::save::same_file(*doc.path, target);
    const bool rewrite = (!doc.path || (full && !own_file)) && !holds_signed_signature(doc);

    // 5, 6. The bytes are made, read back and written on the worker.
    DocJob job;
    job.kind = DocJobKind::Save;
    job.doc = id;
    job.name = doc.name;
    job.target = target;
    job.full = full;
    job.then = std::move(then);
    job.flattened = std::move(flattened);
    job.changes = doc.changes;
    if (doc.editor) job.saved_before = doc.editor->saved_bytes;
    auto w = std::make_shared<quorvant_engine::Session>(worker_session(session, doc, false));
    const std::string name = doc.name;
    start_job(app, std::move(job), [w, id, target, rewrite, name](DocJobSlot& slot) {
        return save_work(*w, id, target, rewrite, name, slot);
    });
    if (app.ctx) app.ctx->request_repaint();
    return started(app);
}

}  // namespace

quorvant_engine::Session worker_session(const quorvant_engine::Session& main,
                                        quorvant_engine::document::Document& doc,
                                        bool with_history) {
    quorvant_engine::Session w = job_session(main);
    if (with_history || !doc.editor) {
        w.documents.push_back(doc);
        return w;
    }
    // The stacks step aside while the copy is made, and the copy's inspection keeps only what
    // the read-back check reads (the page count).
    auto undo = std::move(doc.editor->undo);
    auto redo = std::move(doc.editor->redo);
    auto info = std::move(doc.info);
    doc.editor->undo.clear();
    doc.editor->redo.clear();
    doc.info = {};
    doc.info.pages = info.pages;
    w.documents.push_back(doc);
    doc.editor->undo = std::move(undo);
    doc.editor->redo = std::move(redo);
    doc.info = std::move(info);
    return w;
}

void start_document_work(QuorvantApp& app, DocJobKind kind, DocId id, DocWork work) {
    if (app.doc_busy(id)) {
        app.when_free(id, [kind, id, work = std::move(work)](QuorvantApp& a) mutable {
            start_document_work(a, kind, id, std::move(work));
        });
        return;
    }
    auto found = app.session.find(id);
    if (!found) return;
    auto& doc = **found;
    DocJob job;
    job.kind = kind;
    job.doc = id;
    job.name = doc.name;
    job.changes = doc.changes;
    auto w = std::make_shared<quorvant_engine::Session>(worker_session(app.session, doc, false));
    start_job(app, std::move(job), [w, work = std::move(work)](DocJobSlot& slot) {
        DocJobAnswer answer;
        answer.finish = work(*w, slot);
        return answer;
    });
    (void)started(app);
}

std::shared_ptr<DocJobSlot> start_reading_work(QuorvantApp& app, DocJobKind kind, DocId id,
                                               DocWork work,
                                               std::function<bool(const QuorvantApp&)> wanted) {
    if (app.doc_busy(id)) return nullptr;
    auto found = app.session.find(id);
    if (!found) return nullptr;
    auto& doc = **found;
    DocJob job;
    job.kind = kind;
    job.doc = id;
    job.name = doc.name;
    job.changes = doc.changes;
    job.reads_only = true;
    job.wanted = std::move(wanted);
    auto w = std::make_shared<quorvant_engine::Session>(worker_session(app.session, doc, false));
    start_job(app, std::move(job), [w, work = std::move(work)](DocJobSlot& slot) {
        DocJobAnswer answer;
        answer.finish = work(*w, slot);
        return answer;
    });
    std::shared_ptr<DocJobSlot> slot = app.doc_jobs.back().slot;
    (void)started(app);
    const bool runs = std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                                  [&](const DocJob& j) { return j.slot == slot; });
    return runs ? slot : nullptr;
}

namespace {

using MakeCopy = std::function<quorvant_core::Result<quorvant_engine::document::Document,
                                                     quorvant_engine::EditError>(QuorvantApp&)>;

// Runs `work` as a job of `kind` on the copy `make` takes of document `id` once the document is
// free, in a session of its own.
void start_on_copy(QuorvantApp& app, DocJobKind kind, DocId id, MakeCopy make, DocWork work) {
    if (app.doc_busy(id)) {
        app.when_free(id, [kind, id, make = std::move(make), work = std::move(work)](
                              QuorvantApp& a) mutable {
            start_on_copy(a, kind, id, std::move(make), std::move(work));
        });
        return;
    }
    auto found = app.session.find(id);
    if (!found) return;
    auto copy = make(app);
    if (!copy) return;
    DocJob job;
    job.kind = kind;
    job.doc = id;
    job.name = (*found)->name;
    job.changes = (*found)->changes;
    auto w = std::make_shared<quorvant_engine::Session>(job_session(app.session));
    w->documents.push_back(std::move(*copy));
    start_job(app, std::move(job), [w, work = std::move(work)](DocJobSlot& slot) {
        DocJobAnswer answer;
        answer.finish = work(*w, slot);
        return answer;
    });
    (void)started(app);
}

}  // namespace

void start_copy_work(QuorvantApp& app, DocJobKind kind, DocId id, DocWork work) {
    start_on_copy(
        app, kind, id,
        [id](QuorvantApp& a) { return quorvant_engine::edit_copy::copy_without_history(a.session, id); },
        std::move(work));
}

void start_step_work(QuorvantApp& app, DocJobKind kind, DocId id, bool undo, DocWork work) {
    start_on_copy(
        app, kind, id,
        [id, undo](QuorvantApp& a) { return quorvant_engine::edit_copy::copy_for_step(a.session, id, undo); },
        std::move(work));
}

namespace {

// The job whose notice shows: the oldest one, leaving out the space audit, whose tab shows
// its progress and its stop inside the properties dialog (the notice lies under the dialog,
// where nothing takes a click), the Apply dialog's count and the PDF/A dialog's verification,
// which those dialogs show.
std::optional<std::size_t> noticed_job(const QuorvantApp& app) {
    for (std::size_t i = 0; i < app.doc_jobs.size(); ++i) {
        const DocJobKind kind = app.doc_jobs[i].kind;
        if (kind != DocJobKind::SpaceAudit && kind != DocJobKind::TextLeft && kind != DocJobKind::PdfaVerify)
            return i;
    }
    return std::nullopt;
}

// Cancels the job at `index`: the worker stops at its next check and its answer is dropped.
void cancel_job_at(QuorvantApp& app, std::size_t index) {
    const bool noticed = noticed_job(app) == index;
    DocJob job = std::move(app.doc_jobs[index]);
    app.doc_jobs.erase(app.doc_jobs.begin() + static_cast<std::ptrdiff_t>(index));
    job.slot->cancelled.store(true);
    if (noticed) {
        if (app.doc_job_notice) app.progress.reset();
        app.doc_job_notice = false;
    }
    // What waited for the document runs now, as after an answer.
    while (!app.doc_busy(job.doc)) {
        auto it = std::find_if(app.waiting_for_jobs.begin(), app.waiting_for_jobs.end(),
                               [&](const auto& w) { return w.first == job.doc; });
        if (it == app.waiting_for_jobs.end()) break;
        auto step = std::move(it->second);
        app.waiting_for_jobs.erase(it);
        step(app);
    }
}

// Cancels, oldest first, the jobs whose screen no longer waits for them.
void cancel_unwanted(QuorvantApp& app) {
    for (std::size_t i = 0; i < app.doc_jobs.size();) {
        const DocJob& job = app.doc_jobs[i];
        if (job.wanted && !job.wanted(app)) {
            job.slot->unwanted.store(true);
            cancel_job_at(app, i);
            i = 0;  // what waited may have started or ended jobs
        } else {
            ++i;
        }
    }
}

}  // namespace

void cancel_document_work(QuorvantApp& app) {
    const auto noticed = noticed_job(app);
    if (!noticed || !cancellable(app.doc_jobs[*noticed].kind)) return;
    // A fill's scripts stop; the fill itself is still taken in.
    if (app.doc_jobs[*noticed].kind == DocJobKind::Scripts) {
        app.doc_jobs[*noticed].slot->stop_scripts.store(true);
        return;
    }
    cancel_job_at(app, *noticed);
}

void cancel_document_job(QuorvantApp& app, const DocJobSlot& slot) {
    for (std::size_t i = 0; i < app.doc_jobs.size(); ++i) {
        if (app.doc_jobs[i].slot.get() == &slot) {
            cancel_job_at(app, i);
            return;
        }
    }
}

bool stop_document_scripts(QuorvantApp& app, DocId id) {
    bool stopped = false;
    for (auto& job : app.doc_jobs) {
        if (job.doc != id || job.kind != DocJobKind::Scripts) continue;
        job.slot->stop_scripts.store(true);
        stopped = true;
    }
    return stopped;
}

bool take_in_within(QuorvantApp& app, DocId id, std::chrono::milliseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    for (;;) {
        std::optional<std::size_t> newest;
        for (std::size_t i = 0; i < app.doc_jobs.size(); ++i)
            if (app.doc_jobs[i].doc == id) newest = i;
        if (!newest) return true;
        bool answered = false;
        {
            auto& slot = *app.doc_jobs[*newest].slot;
            std::lock_guard lock(slot.mutex);
            answered = slot.answer.has_value();
        }
        if (answered) {
            (void)take_in(app, *newest);
            continue;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool QuorvantApp::doc_busy(DocId id) const {
    return std::any_of(doc_jobs.begin(), doc_jobs.end(),
                       [&](const DocJob& j) { return j.doc == id && !j.reads_only; });
}

void QuorvantApp::when_free(DocId id, std::function<void(QuorvantApp&)> step) {
    if (!doc_busy(id)) {
        step(*this);
        return;
    }
    waiting_for_jobs.emplace_back(id, std::move(step));
}

void QuorvantApp::doc_jobs_step(quorvant_toolkit::Context& c) {
    // 1. The answers that came, in the order the jobs started.
    for (std::size_t i = 0; i < doc_jobs.size();) {
        if (take_in(*this, i)) {
            i = 0;  // what ran may have ended or started jobs
        } else {
            ++i;
        }
    }
    cancel_unwanted(*this);
    // A field shown as working whose run is gone (its answer dropped) works no more.
    for (auto& view : docs) {
        if (!view.forms.working) continue;
        const bool runs = std::any_of(doc_jobs.begin(), doc_jobs.end(), [&](const DocJob& j) {
            return j.doc == view.doc && j.kind == DocJobKind::Scripts;
        });
        if (!runs) view.forms.working.reset();
    }
    // 2. The notice of the oldest job that runs longer than the delay; the frames keep coming
    // while any job runs, so that the notice shows in time.
    const auto noticed = noticed_job(*this);
    if (!noticed) {
        if (doc_job_notice) progress.reset();
        doc_job_notice = false;
        if (!doc_jobs.empty()) c.request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    const DocJob& oldest = doc_jobs[*noticed];
    const auto age = clock() - oldest.started;
    if (age >= kDocJobNoticeDelay && (!progress || doc_job_notice)) {
        const auto text = oldest.kind == DocJobKind::Save           ? texts::kSaving
                          : oldest.kind == DocJobKind::Revert       ? texts::kReverting
                          : oldest.kind == DocJobKind::Reload       ? texts::kReloading
                          : oldest.kind == DocJobKind::Split        ? texts::kSplitting
                          : oldest.kind == DocJobKind::RedactSearch ? texts::kFindingToRedact
                          : oldest.kind == DocJobKind::HiddenScan   ? texts::kScanningHidden
                          : oldest.kind == DocJobKind::ExportData   ? texts::kExportingData
                          : oldest.kind == DocJobKind::Sign         ? texts::kSigning
                          : oldest.kind == DocJobKind::FindUrls     ? texts::kFindingAddresses
                          : oldest.kind == DocJobKind::PageEdit     ? texts::kEditingPages
                          : oldest.kind == DocJobKind::ApplyRedactions ? texts::kApplyingRedactions
                          : oldest.kind == DocJobKind::RemoveHidden ? texts::kRemovingHidden
                          : oldest.kind == DocJobKind::Sanitize     ? texts::kSanitizing
                          : oldest.kind == DocJobKind::AttachFile   ? texts::kAttachingFile
                          : oldest.kind == DocJobKind::Scripts      ? texts::kRunningScripts
                          : oldest.kind == DocJobKind::PdfaConvert  ? texts::kConvertingPdfa
                          : oldest.kind == DocJobKind::ExportOffice ? texts::kExportingOffice
                          : oldest.kind == DocJobKind::BookmarksFromStructure ? texts::kBookmarksFromTags
                          : oldest.kind == DocJobKind::PageMarks    ? texts::kAddingMarks
                          : oldest.kind == DocJobKind::Accessibility ? texts::kCheckingAccessibility
                          : oldest.kind == DocJobKind::AutoTagText  ? texts::kTaggingText
                          : oldest.kind == DocJobKind::TagFormFields ? texts::kTaggingFields
                          : oldest.kind == DocJobKind::TagList      ? texts::kCheckingAccessibility
                          : oldest.kind == DocJobKind::RewriteText  ? texts::kRewritingText
                                                                    : texts::kExtracting;
        progress = ProgressRecord{i18n::fmt(i18n::t(text), {{"name", oldest.name}}),
                                  oldest.slot->fraction.load(), cancellable(oldest.kind)};
        if (oldest.kind == DocJobKind::Scripts) progress->action = std::string(texts::kStopScripts);
        doc_job_notice = true;
    }
    c.request_repaint_after(std::chrono::milliseconds(50));
}

bool QuorvantApp::save_doc_to(DocId id, const std::string& target, bool full, SaveThen then) {
    return start_save(*this, id, target, full, std::move(then));
}

bool QuorvantApp::save_doc_to_then(DocId id, const std::string& target, bool full,
                                   SaveThen then) {
    // 1. Replacing a file someone else changed since it was read needs the user's word.
    if (auto found = session.find(id)) {
        const auto& doc = **found;
        if (doc.path && editing::save::same_file(*doc.path, target) &&
            services_.disk_differs(*this, id, target)) {
            pending_overwrite = PendingOverwrite{target, id, full, std::move(then)};
            dialog = Dialog(DialogKind::OverwriteChanged);
            return false;
        }
    }
    // 2.
    return start_save(*this, id, target, full, std::move(then));
}

void QuorvantApp::revert_active() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    if (doc_busy(id)) {
        when_free(id, [id](QuorvantApp& app) {
            if (app.active && *app.active < app.docs.size() && app.docs[*app.active].doc == id)
                app.revert_active();
        });
        return;
    }
    auto found = session.find(id);
    if (!found) return;
    auto& doc = **found;
    if (!doc.editor) {
        notify_error(quorvant_engine::EditError::not_editable(doc.load_error.value_or("")));
        return;
    }
    DocJob job;
    job.kind = DocJobKind::Revert;
    job.doc = id;
    job.name = doc.name;
    job.changes = doc.changes;
    job.saved_before = doc.editor->saved_bytes;
    // The revert reads the keys of the history, so the copy takes the history along.
    auto w = std::make_shared<quorvant_engine::Session>(worker_session(session, doc, true));
    start_job(*this, std::move(job), [w, id](DocJobSlot& slot) {
        slot.fraction = 0.5f;
        DocJobAnswer answer;
        auto reverted = w->revert(id);
        if (!reverted) {
            answer.failure = DocJobAnswer::Failure{"", reverted.error().message()};
            return answer;
        }
        answer.doc = std::move(w->documents.front());
        w->documents.clear();
        slot.fraction = 1.0f;
        return answer;
    });
    if (ctx) ctx->request_repaint();
    (void)started(*this);
}

void QuorvantApp::reload_doc(DocId id) {
    if (doc_busy(id)) {
        when_free(id, [id](QuorvantApp& app) { app.reload_doc(id); });
        return;
    }
    auto found = session.find(id);
    if (!found || !(*found)->path) return;
    auto& doc = **found;
    DocJob job;
    job.kind = DocJobKind::Reload;
    job.doc = id;
    job.name = doc.name;
    job.changes = doc.changes;
    if (doc.editor) job.saved_before = doc.editor->saved_bytes;
    auto w = std::make_shared<quorvant_engine::Session>(worker_session(session, doc, false));
    const std::string path = *doc.path;
    start_job(*this, std::move(job), [w, id, path](DocJobSlot& slot) {
        DocJobAnswer answer;
        // The stamp comes before the read: a change made while reading shows as a change.
        answer.stamp = Stamp::at(path);
        auto data = files::read_regular_file(path);
        slot.fraction = 0.3f;
        if (!data) {
            answer.failure = DocJobAnswer::Failure{"", data.error()};
            return answer;
        }
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
        if (auto reloaded = w->reload(id, std::move(bytes)); !reloaded) {
            answer.failure = DocJobAnswer::Failure{"", reloaded.error().message()};
            return answer;
        }
        answer.doc = std::move(w->documents.front());
        w->documents.clear();
        slot.fraction = 1.0f;
        return answer;
    });
    if (ctx) ctx->request_repaint();
    (void)started(*this);
}

}  // namespace quorvant_ui::app
