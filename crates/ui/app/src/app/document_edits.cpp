// Applying edits to documents with their history, the views' inboxes of queued edits and page
// actions, undo and redo, and the question whether closing a tab would lose work.

#include "editing_texts.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/script_stop.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/page/signature_drag.hpp"
#include "quorvant_ui/editing/plans.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <set>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace e = quorvant_engine::edit;

std::optional<std::size_t> tab_of(const std::vector<canvas::DocView>& docs, DocId id) {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (docs[i].doc == id) return i;
    }
    return std::nullopt;
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}


// The reason of a failed edit as shown: the object move's sentences are ours and translated,
// every other engine text is a sentence already.
std::string failed_text(const quorvant_engine::edit::Edit& edit, std::string_view engine_text) {
    std::string text = editing::failure_text(edit, engine_text);
    if (std::holds_alternative<e::MoveObjects>(edit.value)) return i18n::words(text);
    return text;
}

}  // namespace

namespace {

// An open form editor the user has not typed into shows what the document's field holds now: a
// fill's scripts, a calculation, a twin widget or an undo may have changed it since the editor
// opened, and a Tab from it must not write the older text back.
void reread_form_focus(QuorvantApp& app, DocId id) {
    const auto tab = tab_of(app.docs, id);
    const auto found = app.session.find(id);
    if (!tab || !found || !(*found)->fields) return;
    auto& live = app.docs[*tab].forms.focus;
    if (!live) return;
    if (auto stored = app.services().editing.form_stored_focus(*live, *(*found)->fields)) {
        live->text = std::move(stored->text);
        live->chosen = std::move(stored->chosen);
    }
}

// What follows a successful edit in the window: the tab's tools hear of it, the view refreshes
// the pages or the whole document as the facts kept before say, the selection follows, and
// notices and script output are shown.
void after_applied(QuorvantApp& app, DocId id, const e::Edit& edit, editing::RefreshFacts facts,
                   const std::shared_ptr<const editing::Fields>& fields_before) {
    auto found = app.session.find(id);
    if (!found) return;
    auto& doc = **found;
    const auto tab = tab_of(app.docs, id);
    if (tab) {
        auto& view = app.docs[*tab];
        if (app.ctx) app.ctx->request_repaint();
        view.comments.edit_applied(edit);
        tools::edit_text_ui::edit_done(view, edit, true, &doc, &app.session.services(), app.ctx);
        tools::content_ui::edit_applied(view, edit, doc.changes);
        // A comment placed through the composer or as an attachment hands back to Select.
        if (std::exchange(view.comments.return_to_select, false) &&
            !app.comment_prefs.comment_tool_pinned) {
            app.tool = state::ActiveTool{};
        }
        facts.pages_after = doc.info.pages.size();
        facts.xfa_after = doc.xfa_report.has_value();
        static const editing::Fields kNone;
        auto plan = editing::plan_refresh(edit, facts, fields_before ? *fields_before : kNone,
                                          doc.fields ? *doc.fields : kNone,
                                          app.services().editing.form_edit_pages);
        for (auto& w : plan.widgets) view.changed_widgets.insert(std::move(w));
        if (plan.whole) {
            view.document_changed(doc.info);
        } else {
            for (auto p : plan.pages) view.page_changed(p);
        }
        if (auto sel = editing::selection_after(edit, doc.info.pages.size())) {
            view.select_pages(*sel);
        }
        reread_form_focus(app, id);
    }
    if (!doc.notices.empty()) {
        const auto& n = doc.notices.front();
        const std::string c = editing::utf8(n.ch), code = editing::code_point(n.ch);
        app.notify_fmt(n.field ? texts::kFieldUndrawable : texts::kTextUndrawable,
                   {{"c", c}, {"code", code}});
    }
    app.services().handle_js(app, id, std::exchange(doc.js_output, {}));
}

// Page edits of a document this long run on a worker: reorganising and reopening the page tree
// of a long document takes longer than a frame may.
constexpr std::uint64_t kPagesEditedOnWorker = 300;

// Edits that keep the page tree but, on a document that long, still take several frames: a
// comment's or a turn's update is written over a copy of the whole file, and a comment's list
// of every page's comments and the display copy are made again. These run on a worker there too.
bool long_on_worker(const e::Edit& edit) {
    if (std::holds_alternative<e::RotatePages>(edit.value)) return true;
    return quorvant_engine::history::scope_of(edit) == quorvant_engine::history::Scope::Annots;
}

// Whether the document's tab shows the camera tool, whose turns follow the edit at once.
bool camera_open(const QuorvantApp& app, DocId id) {
    const auto tab = tab_of(app.docs, id);
    return tab && app.docs[*tab].camera.open();
}

// Applies the edit on a worker's copy of the document; the frame takes the edited copy in
// (unless the document changed or closed meanwhile), goes on as after an edit applied here,
// then runs `done`. The job's progress starts at `progress_from`.
// What the worker reads of the edited copy after applying the edit, handing back what the
// frame keeps of it before the view follows the edit.
using ReadOnWorker = std::function<std::function<void(QuorvantApp&)>(
    const quorvant_engine::document::Document&, const quorvant_engine::Services&)>;

void start_worker_edit(QuorvantApp& app, DocJobKind kind, DocId id, e::Edit edit,
                       editing::RefreshFacts facts,
                       std::shared_ptr<const editing::Fields> fields_before, std::uint64_t changes,
                       std::function<void(QuorvantApp&)> done, float progress_from = 0,
                       ReadOnWorker read = nullptr) {
    start_copy_work(
        app, kind, id,
        [id, edit = std::move(edit), facts, fields_before, changes, done = std::move(done), progress_from,
         read = std::move(read)](
            quorvant_engine::Session& worker, DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            float none = 0;
            slot.fraction.compare_exchange_strong(none, progress_from);
            using Edited = quorvant_core::Result<quorvant_engine::document::Document,
                                                 quorvant_engine::EditError>;
            auto edited = std::make_shared<Edited>(quorvant_engine::edit_copy::apply(worker, id, edit));
            std::function<void(QuorvantApp&)> keep;
            if (read && *edited) keep = read(**edited, worker.services());
            slot.fraction = 1.0f;
            return [id, edit, facts, fields_before, changes, edited, done, keep](QuorvantApp& a) {
                // A document closed meanwhile takes nothing in.
                if (!a.session.find(id)) return;
                // A fill that waited here stops showing as working; a refusal gives its typing
                // back below.
                std::optional<tools::forms_ui::Focus> refused_focus;
                if (const auto t = tab_of(a.docs, id)) {
                    if (auto w = std::exchange(a.docs[*t].forms.working, std::nullopt))
                        refused_focus = std::move(w->focus);
                }
                std::optional<quorvant_engine::EditError> failed;
                if (!*edited) {
                    failed = edited->error();
                } else if (auto adopted = quorvant_engine::edit_copy::adopt(
                               a.session, id, std::move(**edited), changes);
                           !adopted) {
                    failed = adopted.error();
                }
                if (failed) {
                    a.notify_fmt(texts::kEditFailed,
                                 {{"label", i18n::edit_label(edit.label())},
                                  {"e", failed_text(edit, failed->message())}});
                    // A refused paragraph edit gives the editor back its typing, a refused fill
                    // its field's; a comment not placed keeps its tool, and the shapes it was to
                    // add are not coming.
                    if (const auto t = tab_of(a.docs, id)) {
                        a.docs[*t].comments.return_to_select = false;
                        a.docs[*t].comments.edit_failed();
                        tools::edit_text_ui::edit_done(a.docs[*t], edit, false, nullptr, nullptr, nullptr);
                        if (refused_focus) {
                            refused_focus->wants_focus = true;
                            a.docs[*t].forms.focus = std::move(refused_focus);
                        }
                    }
                    return;
                }
                if (keep) keep(a);
                after_applied(a, id, edit, facts, fields_before);
                if (done) done(a);
            };
        });
}

// How long the frame waits for a fill's scripts before it goes on and shows them as working:
// the scripts of ordinary forms end within it, and the fill is then taken in as if applied
// here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers slow the scripts and the copy about tenfold.
constexpr std::chrono::milliseconds kScriptsGrace{200};
#else
constexpr std::chrono::milliseconds kScriptsGrace{20};
#endif

// Whether the edit is a fill whose field scripts may run: those run on a worker, so that a
// script that takes long never holds the frame.
bool runs_scripts(QuorvantApp& app, DocId id, const e::Edit& edit) {
    if (app.session.javascript_off || !quorvant_engine::history::uses_scripts(edit)) return false;
    auto found = app.session.find(id);
    if (!found) return false;
    const auto& doc = **found;
    return doc.editor && !doc.scripts_off && doc.fields && !doc.fields->empty();
}

// Applies a fill on a worker's copy with the field scripts stoppable from the frame (the
// job's "Stop scripts", Escape); the frame takes the edited copy in as start_worker_edit
// does. A failure is kept for a caller still waiting, else reported; a script stopped
// meanwhile turns the document's scripts off either way.
struct ScriptWait {
    bool waiting = true;
    std::optional<quorvant_engine::EditError> failed;
};

void start_script_edit(QuorvantApp& app, DocId id, e::Edit edit, editing::RefreshFacts facts,
                       std::shared_ptr<const editing::Fields> fields_before, std::uint64_t changes,
                       std::shared_ptr<ScriptWait> failed) {
    start_copy_work(
        app, DocJobKind::Scripts, id,
        [id, edit = std::move(edit), facts, fields_before, changes, failed](
            quorvant_engine::Session& worker, DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            auto applied = std::make_shared<quorvant_engine::edit_copy::Applied>([&] {
                const quorvant_engine::js::StopScripts stop(&slot.stop_scripts);
                return quorvant_engine::edit_copy::apply_scripted(worker, id, edit);
            }());
            slot.fraction = 1.0f;
            return [id, edit, facts, fields_before, changes, applied, failed](QuorvantApp& a) {
                if (!a.session.find(id)) return;
                // The field stops showing as working; its committed focus comes back below
                // when the value is refused.
                std::optional<tools::forms_ui::Focus> refused_focus;
                if (const auto t = tab_of(a.docs, id)) {
                    if (auto w = std::exchange(a.docs[*t].forms.working, std::nullopt))
                        refused_focus = std::move(w->focus);
                }
                std::optional<quorvant_engine::EditError> error;
                if (!applied->result) {
                    error = applied->result.error();
                    if (applied->document)
                        quorvant_engine::edit_copy::keep_scripts_state(a.session, id,
                                                                       *applied->document);
                    a.handle_js(id, a.session.take_js_output(id));
                } else if (auto adopted = quorvant_engine::edit_copy::adopt(
                               a.session, id, std::move(*applied->document), changes);
                           !adopted) {
                    error = adopted.error();
                }
                if (error) {
                    if (failed->waiting) {
                        failed->failed = std::move(error);
                    } else {
                        a.notify_fmt(texts::kEditFailed,
                                     {{"label", i18n::edit_label(edit.label())},
                                      {"e", failed_text(edit, error->message())}});
                        // The refused value's editor opens again with the user's typing.
                        if (const auto t = tab_of(a.docs, id); t && refused_focus) {
                            refused_focus->wants_focus = true;
                            a.docs[*t].forms.focus = std::move(refused_focus);
                        }
                    }
                    return;
                }
                after_applied(a, id, edit, facts, fields_before);
            };
        });
}

// Whether the edit changes form values or runs the form's scripts: in a form this program laid
// out from XFA, it writes the XFA data, may run scripts for seconds and may lay the form out
// again, which takes longer than a frame may.
bool edits_xfa_values(const e::Edit& edit) {
    if (const auto* batch = std::get_if<e::Batch>(&edit.value))
        return std::any_of(batch->edits.begin(), batch->edits.end(), edits_xfa_values);
    return std::holds_alternative<e::FillIn>(edit.value) ||
           std::holds_alternative<e::ClearForm>(edit.value) ||
           std::holds_alternative<e::SetButtonImage>(edit.value) ||
           std::holds_alternative<e::RunFormScript>(edit.value);
}

// What the view keeps of a document before an edit, to refresh the right part afterwards.
editing::RefreshFacts facts_before(QuorvantApp& app, DocId id,
                                   std::shared_ptr<const editing::Fields>& fields_before) {
    editing::RefreshFacts facts;
    if (auto found = app.session.find(id)) {
        const auto& d = **found;
        fields_before = d.fields;
        facts.pages_before = d.info.pages.size();
        facts.xfa_before = d.xfa_report.has_value();
    } else {
        facts.known_before = false;
    }
    return facts;
}

}  // namespace

quorvant_core::Result<void, quorvant_engine::EditError> QuorvantApp::apply_edit_to(
    DocId id, quorvant_engine::edit::Edit edit) {
    // A document being saved or reverted keeps the state the worker works from; the frame's
    // own roads (queued edits, commands, undo) wait for it instead of reaching this.
    if (doc_busy(id)) return std::unexpected(quorvant_engine::EditError::other(std::string(texts::kBusy)));
    // Facts kept before the change decide how much of the view is refreshed afterwards.
    std::shared_ptr<const editing::Fields> fields_before;
    const editing::RefreshFacts facts = facts_before(*this, id, fields_before);

    if (facts.known_before && facts.pages_before >= kPagesEditedOnWorker &&
        (quorvant_engine::edit_copy::is_page_edit(edit) ||
         (long_on_worker(edit) && !camera_open(*this, id)))) {
        const std::uint64_t changes = (*session.find(id))->changes;
        start_worker_edit(*this, DocJobKind::PageEdit, id, std::move(edit), facts,
                          std::move(fields_before), changes, nullptr);
        return {};
    }
    // The frame never waits for an XFA layout: value edits of a laid-out form write its data
    // and may lay it out again.
    if (facts.known_before && facts.xfa_before && edits_xfa_values(edit)) {
        const std::uint64_t changes = (*session.find(id))->changes;
        start_worker_edit(*this, DocJobKind::PageEdit, id, std::move(edit), facts,
                          std::move(fields_before), changes, nullptr);
        return {};
    }
    if (runs_scripts(*this, id, edit)) {
        const std::uint64_t changes = (*session.find(id))->changes;
        auto wait = std::make_shared<ScriptWait>();
        start_script_edit(*this, id, std::move(edit), facts, std::move(fields_before), changes,
                          wait);
        // Still running past the grace: the frame goes on, and the answer comes later.
        const bool answered = take_in_within(*this, id, kScriptsGrace);
        wait->waiting = false;
        if (answered && wait->failed) return std::unexpected(std::move(*wait->failed));
        return {};
    }
    if (auto applied = session.apply(id, edit); !applied) {
        // The comment was not placed: the tool stays, the flag waits for no later edit, and the
        // shapes this edit was to add are not coming.
        if (const auto t = tab_of(docs, id)) {
            docs[*t].comments.return_to_select = false;
            docs[*t].comments.edit_failed();
            tools::edit_text_ui::edit_done(docs[*t], edit, false, nullptr, nullptr, nullptr);
        }
        return std::unexpected(applied.error());
    }

    after_applied(*this, id, edit, facts, fields_before);
    return {};
}

bool apply_edit_on_worker(QuorvantApp& app, DocJobKind kind, DocId id, e::Edit edit,
                          std::function<void(QuorvantApp&)> done, float progress_from) {
    auto found = app.session.find(id);
    if (!found) return false;
    std::shared_ptr<const editing::Fields> fields_before;
    const editing::RefreshFacts facts = facts_before(app, id, fields_before);
    const std::size_t jobs = app.doc_jobs.size();
    start_worker_edit(app, kind, id, std::move(edit), facts, std::move(fields_before),
                      (*found)->changes, std::move(done), progress_from);
    // The notice may read the job before its worker runs: it shows the start at once.
    if (app.doc_jobs.size() > jobs && app.doc_jobs.back().doc == id && app.doc_jobs.back().kind == kind) {
        float none = 0;
        app.doc_jobs.back().slot->fraction.compare_exchange_strong(none, progress_from);
    }
    return true;
}

bool step_on_worker(QuorvantApp& app, DocId id, bool undo) {
    auto found = app.session.find(id);
    if (!found || !(*found)->editor) return false;
    const auto& stack = undo ? (*found)->editor->undo : (*found)->editor->redo;
    if (stack.empty()) return false;
    const std::string label = i18n::edit_label(stack.back().label);
    const std::uint64_t changes = (*found)->changes;
    start_step_work(
        app, DocJobKind::PageEdit, id, undo,
        [id, undo, label, changes](quorvant_engine::Session& worker,
                                   DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            using Stepped = quorvant_core::Result<quorvant_engine::document::Document,
                                                  quorvant_engine::EditError>;
            auto stepped =
                std::make_shared<Stepped>(quorvant_engine::edit_copy::step(worker, id, undo));
            slot.fraction = 1.0f;
            return [id, undo, label, changes, stepped](QuorvantApp& a) {
                // A document closed meanwhile takes nothing in.
                if (!a.session.find(id)) return;
                if (!*stepped) {
                    a.notify_error(stepped->error());
                    return;
                }
                if (auto adopted = quorvant_engine::edit_copy::adopt_step(
                        a.session, id, std::move(**stepped), changes, undo);
                    !adopted) {
                    a.notify_error(adopted.error());
                    return;
                }
                if (const auto tab = tab_of(a.docs, id)) {
                    if (a.ctx) a.ctx->request_repaint();
                    a.docs[*tab].document_changed((*a.session.find(id))->info);
                    reread_form_focus(a, id);
                }
                a.notify_fmt(undo ? texts::kUndid : texts::kRedid, {{"label", label}});
            };
        });
    return true;
}

bool QuorvantApp::apply_edit(quorvant_engine::edit::Edit edit) {
    if (!active || *active >= docs.size()) return false;
    const DocId id = docs[*active].doc;
    const auto label = edit.label();
    auto done = apply_edit_to(id, edit);
    if (done) return true;
    const std::string e = failed_text(edit, done.error().message());
    const std::string shown = i18n::edit_label(label);
    notify_fmt(texts::kEditFailed, {{"label", shown}, {"e", e}});
    return false;
}

namespace {

std::optional<std::uint64_t> newest_annotation(quorvant_engine::Session& session, DocId id,
                                               std::uint64_t page) {
    const auto found = session.find(id);
    if (!found || !*found || !(*found)->editor) return std::nullopt;
    const auto& doc = (*found)->editor->doc;
    const auto pages = quorvant_annot::lookup::page_refs(doc);
    if (!pages || page >= pages->size()) return std::nullopt;
    const auto entries = quorvant_annot::lookup::annots(doc, (*pages)[page]);
    std::optional<std::uint64_t> best;
    std::uint64_t best_num = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto ref = entries[i].as_ref();
        if (ref && (!best || ref->num > best_num)) {
            best = i;
            best_num = ref->num;
        }
    }
    return best;
}

}  // namespace

namespace {

bool scripts_still_run(const QuorvantApp& app, DocId id) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(), [&](const DocJob& j) {
        return j.doc == id && j.kind == DocJobKind::Scripts;
    });
}

// Whether an edit of the document was sent to its worker (a fill of a laid-out XFA form, an
// edit of a long document).
bool fill_on_worker(const QuorvantApp& app, DocId id) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(), [&](const DocJob& j) {
        return j.doc == id && j.kind == DocJobKind::PageEdit;
    });
}

// A finished paragraph editor's edit: laying the paragraph out, embedding what it draws with
// and reading the page again take longer than a frame may on a long paragraph, so it is
// applied on the document's worker while the editor's text stays over the page. False, doing
// nothing, for any other edit.
bool rewrite_on_worker(QuorvantApp& app, std::size_t tab, const e::Edit& edit) {
    if (!std::holds_alternative<e::RewriteParagraph>(edit.value) || tab >= app.docs.size()) return false;
    const DocId id = app.docs[tab].doc;
    auto found = app.session.find(id);
    if (!found || !(*found)->editor) return false;
    std::shared_ptr<const editing::Fields> fields_before;
    const editing::RefreshFacts facts = facts_before(app, id, fields_before);
    tools::edit_text_ui::edit_queued(app.docs[tab], edit);
    auto others = tools::edit_text_ui::pages_read_near(*app.docs[tab].edit_text, (*found)->changes,
                                                        std::get<e::RewriteParagraph>(edit.value).block.first);
    start_worker_edit(app, DocJobKind::RewriteText, id, edit, facts, std::move(fields_before), (*found)->changes,
                      nullptr, 0,
                      [id, edit, others = std::move(others)](
                          const quorvant_engine::document::Document& doc,
                          const quorvant_engine::Services& services) -> std::function<void(QuorvantApp&)> {
                          auto read = tools::edit_text_ui::read_after(edit, doc, services, others);
                          if (!read) return nullptr;
                          return [id, read = std::move(*read)](QuorvantApp& a) mutable {
                              if (const auto t = tab_of(a.docs, id))
                                  a.docs[*t].edit_text->read_after_edit = std::move(read);
                          };
                      });
    if (app.ctx) app.ctx->request_repaint();
    return true;
}

}  // namespace

bool edit_waiting(const QuorvantApp& app, DocId id) {
    return std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                       [&](const DocJob& j) { return j.doc == id && j.kind == DocJobKind::RewriteText; });
}

bool QuorvantApp::apply_queued_edit(std::size_t tab) {
    if (tab >= docs.size()) return true;
    if (auto refused = std::exchange(docs[tab].pending_notice, std::nullopt)) notify_tr(*refused);
    // The view's edit waits in its inbox while the document is saved or reverted.
    if (doc_busy(docs[tab].doc)) return true;
    auto pending = std::exchange(docs[tab].pending_edit, nullptr);
    if (!pending) return true;
    canvas::signature_drag::hold_for(docs[tab], *pending);
    auto select_after = std::exchange(docs[tab].select_after_queued, std::nullopt);
    auto focus = std::exchange(docs[tab].forms.committed, std::nullopt);
    const auto* fill = std::get_if<e::FillIn>(&pending->value);
    // A click on a list row that committed typing carries that typing first in one batch.
    if (const auto* batch = std::get_if<e::Batch>(&pending->value); batch && !batch->edits.empty())
        fill = std::get_if<e::FillIn>(&batch->edits.front().value);
    const bool fills_focus = fill && focus && fill->field == focus->field_name;
    const DocId id = docs[tab].doc;

    // The edit applies to this tab's document, which the active-tab road serves only when the
    // tab is active.
    bool ok;
    if (rewrite_on_worker(*this, tab, *pending)) {
        ok = true;
    } else if (active && *active == tab) {
        ok = apply_edit(*pending);
    } else {
        auto done = apply_edit_to(id, *pending);
        ok = done.has_value();
        if (!ok) {
            notify_fmt(texts::kEditFailed,
                       {{"label", i18n::edit_label(pending->label())},
                        {"e", failed_text(*pending, done.error().message())}});
        }
    }
    const auto now = tab_of(docs, id);
    if (ok && now && fill && (scripts_still_run(*this, id) || fill_on_worker(*this, id))) {
        // The fill's scripts run on past the frame's wait: the field shows as working until
        // their answer is taken in.
        docs[*now].forms.working =
            tools::forms_ui::Working{fill->field, fills_focus ? std::move(focus) : std::nullopt};
    }
    if (ok) {
        if (select_after && now) {
            // The mark just placed: the page's annotation with the highest object number. One
            // placed on the document's worker is there once taken in (the change count then
            // moved on; a refusal leaves it).
            const auto found = session.find(id);
            const std::uint64_t changes = found ? (*found)->changes : 0;
            const bool queued = fill_on_worker(*this, id);
            auto select = [id, page = *select_after, changes, queued](QuorvantApp& a) {
                const auto t = tab_of(a.docs, id);
                const auto doc = a.session.find(id);
                if (!t || !doc || (queued && (*doc)->changes == changes)) return;
                if (auto index = newest_annotation(a.session, id, page))
                    a.docs[*t].selected_comment = canvas::SelectedComment{page, *index};
            };
            if (queued)
                when_free(id, std::move(select));
            else
                select(*this);
            tool = state::ActiveTool{};
        }
        return true;
    }
    if (fills_focus && now) {
        // The refused value's editor opens again with the user's typing.
        focus->wants_focus = true;
        docs[*now].forms.focus = std::move(focus);
    }
    return false;
}

bool QuorvantApp::process_pending_edits() {
    if (!active || *active >= docs.size()) return true;
    const std::size_t tab = *active;
    const bool ok = apply_queued_edit(tab);
    if (!ok) queued_commands.clear();
    if (!active || *active >= docs.size()) return ok;
    auto& view = docs[*active];
    const auto action = std::exchange(view.page_action, std::nullopt);
    if (!action) return ok;
    const auto args = std::exchange(view.page_action_args, {});
    namespace pa = canvas::page_action;
    switch (*action) {
    case pa::kExtract: services_.commands.open_extract_dialog(*this); break;
    case pa::kInsertFiles:
    case pa::kInsertFilesAt:
    case pa::kReplacePages: {
        if (services_.page_dialog) {
            services_.page_dialog(*this, *action, args.at);
            break;
        }
        std::string_view id = *action == pa::kReplacePages ? "page.replace" : "page.insert";
        const auto* spec = quorvant_engine::commands::command(id);
        std::string label(spec ? spec->label : id);
        if (label.ends_with("\u2026")) label.resize(label.size() - 3);
        notify_fmt(texts::kNotAvailable, {{"label", i18n::words(label)}});
        break;
    }
    case pa::kSave: (void)execute("file.save"); break;
    case pa::kSplitByPages: split_mode = workflows::files::SplitMode::BeforeSelected; [[fallthrough]];
    case pa::kSplit: dialog = Dialog(DialogKind::Split); break;
    case pa::kCopyPages: copy_pages(args.flag); break;
    case pa::kPastePages: paste_pages(); break;
    case pa::kEnhanceCamera: enhance_camera(tab); break;
    case pa::kCloseCamera:
    case pa::kCloseCameraThen:
        view.camera_selection.reset();
        view.camera.mode = canvas::CameraSession::kClosed;
        if (tool.kind == state::ActiveTool::Kind::EnhanceCamera) tool = state::ActiveTool{};
        if (*action == pa::kCloseCameraThen && !args.command.empty()) (void)execute(args.command);
        break;
    case pa::kTurnCamera: {
        if (!view.camera.open()) break;
        const std::int64_t angle = args.flag ? 90 : -90;
        const DocId id = view.doc;
        const bool turned = apply_edit(e::RotatePages{{view.camera.page}, angle});
        if (auto t = tab_of(docs, id); turned && t && docs[*t].camera.open()) {
            docs[*t].camera.turn += angle;
            docs[*t].camera.steps += 1;
        }
        break;
    }
    case pa::kCameraLevel: camera_level(tab); break;
    default: break;
    }
    return ok;
}

void QuorvantApp::undo() {
    if (!(active && *active < docs.size()) && combine_tab.open && combine_tab.active) {
        combine_history_step(true);
        return;
    }
    history_step(true);
}

void QuorvantApp::redo() {
    if (!(active && *active < docs.size()) && combine_tab.open && combine_tab.active) {
        combine_history_step(false);
        return;
    }
    history_step(false);
}

void QuorvantApp::history_step(bool undo) {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    if (doc_busy(id)) {
        when_free(id, [id, undo](QuorvantApp& app) {
            if (app.active && *app.active < app.docs.size() && app.docs[*app.active].doc == id)
                app.history_step(undo);
        });
        return;
    }
    // Undoing or redoing a page edit of a long document rewrites and reopens its page tree as
    // the edit did: it runs on the document's worker like the edit itself.
    // A step of a comment or a turn stays here: it swaps back what the step kept, where the
    // worker's copy of the step would copy the document's whole inspection twice on the frame.
    if (auto found = session.find(id); found && (*found)->editor &&
                                       quorvant_engine::edit_copy::steps_page_edit(**found, undo)) {
        const auto& doc = **found;
        const auto& entry = (undo ? doc.editor->undo : doc.editor->redo).back();
        const std::size_t other = entry.derived ? entry.derived->info.pages.size() : 0;
        if (std::max(doc.info.pages.size(), other) >= kPagesEditedOnWorker &&
            step_on_worker(*this, id, undo))
            return;
    }
    auto stepped = undo ? session.undo(id) : session.redo(id);
    if (!stepped) {
        notify_error(stepped.error());
        return;
    }
    if (auto found = session.find(id)) {
        docs[*active].document_changed((*found)->info);
        reread_form_focus(*this, id);
    }
    const std::string label = i18n::edit_label(*stepped);
    notify_fmt(undo ? texts::kUndid : texts::kRedid, {{"label", label}});
}

bool QuorvantApp::has_unsaved_work(std::size_t tab) const {
    const auto* doc = tab_document(tab);
    if (!doc) return false;
    const auto& view = docs[tab];
    const auto& seams = services_.editing;
    if (doc->modified) return true;
    if (view.pending_edit || edit_waiting(*this, view.doc)) return true;
    if (view.content.draft && seams.undrawable(view.content)) return true;
    if (view.forms.focus) {
        static const editing::Fields kNone;
        if (seams.form_draft_edit(*view.forms.focus, doc->fields ? *doc->fields : kNone)) {
            return true;
        }
    }
    if (view.fill_text && !blank(view.fill_text->text)) return true;
    if (const auto& d = view.content.draft; d && !d->editing && !blank(d->text)) return true;
    if (const auto& open = view.edit_text->open; open && open->changes_with(open->text)) return true;
    return false;
}

}  // namespace quorvant_ui::app
