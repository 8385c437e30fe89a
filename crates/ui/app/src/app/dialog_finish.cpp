// Carrying out one frame's requests of the open dialog, in a fixed order, then closing it,
// keeping it or switching to the kind it asked for. Work that belongs to parts built later goes
// through the host's services; edits go through the application's `apply_edit`, which reports
// its own failures.

#include "quorvant_engine/conversion.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/dialogs/marks_ui.hpp"
#include "quorvant_ui/dialogs/pageboxes.hpp"
#include "quorvant_ui/dialogs/protect.hpp"
#include "quorvant_ui/dialogs/summarize.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/app/field_props.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

#include <utility>

namespace quorvant_ui::dialogs {
namespace {

namespace e = quorvant_engine::edit;
using K = DialogKind;

bool has_active_tab(const QuorvantApp& app) {
    return app.active && *app.active < app.docs.size();
}

std::optional<std::size_t> tab_of(const QuorvantApp& app, state::DocId id) {
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        if (app.docs[i].doc == id) return i;
    }
    return std::nullopt;
}

// Every edit of a dialog goes the way a command's edits go (the application's apply_edit).
bool apply(QuorvantApp& app, e::Edit edit) {
    return app.services().commands.apply_edit(app, std::move(edit));
}

void close_dialog(QuorvantApp& app) {
    app.dialog.reset();
    app.info_draft.reset();
    app.view_draft.reset();
    app.custom_draft.reset();
    app.comment_props_draft.reset();
    app.duplicate_draft.reset();
    // A field draft not taken by an accepted dialog is dropped unapplied.
    tools::prepare::draft::drop(app);
}

}  // namespace

void finish_dialog(QuorvantApp& app, DialogKind kind, std::uint8_t argument, bool dismissed,
                   Pending& p) {
    Services& s = services(app);
    // 1.
    if (p.recover) {
        // Every listed entry, taken first: each call takes its entry off the list.
        std::vector<std::string> keys;
        for (const auto& offer : app.recovery_offers) keys.push_back(offer.key);
        for (auto& key : keys) {
            if (*p.recover) s.recover(app, std::move(key));
            else s.discard_recovered(app, std::move(key));
        }
    }
    // 2.
    if (p.replace_pages) s.replace_pages(app);
    // 3. A print that did not start keeps the Print dialog open with its settings.
    if (p.print && !s.print_now(app)) p.close = false;
    // 4.
    if (p.revert) app.revert_active();
    // 5.
    if (p.overwrite && app.pending_overwrite) {
        app::PendingOverwrite o = std::move(*app.pending_overwrite);
        app.pending_overwrite.reset();
        // What waited for the save (closing the tab, quitting) belongs to the save: it runs
        // only when the written file has been taken in, never when the save merely started.
        (void)app.save_doc_to(o.doc, o.target, o.full, std::move(o.then));
    }
    // 6.
    if (p.overwrite_other && app.pending_overwrite) {
        app::PendingOverwrite o = std::move(*app.pending_overwrite);
        app.pending_overwrite.reset();
        if (app.commit_typing_in(o.doc)) {
            if (auto tab = tab_of(app, o.doc)) app.save_then(*tab, true, std::move(o.then));
        }
    }
    // 6b. The Clear form or Import data that waited for the user's word.
    if (p.replace_values && app.pending_replace) {
        app::PendingReplace r = std::move(*app.pending_replace);
        app.pending_replace.reset();
        if (r.go) r.go(app);
    }
    if (kind == K::ReplaceValues && (p.close || dismissed)) app.pending_replace.reset();
    // 7. Closing the question drops the save that waited for it, unrun.
    if (kind == K::OverwriteChanged && (p.close || dismissed)) app.pending_overwrite.reset();
    // Closing the redaction properties other than with "OK" puts back what they were when the
    // dialog opened, as "Cancel" does.
    if (kind == K::RedactProps && dismissed && app.redact_props_backup) {
        app.redact_prefs = *std::exchange(app.redact_props_backup, std::nullopt);
    }
    // 8.
    if (p.summarize) s.summarize_comments(app);
    // 9.
    if (p.optimize) s.start_optimize(app);
    // 10.
    if (p.field_edit) {
        e::Edit edit = std::move(*p.field_edit);
        p.field_edit.reset();
        (void)apply(app, std::move(edit));
    }
    // 11.
    if (p.extract) s.extract_selection(app);
    // 12.
    if (p.link_edit) {
        e::Edit edit = std::move(*p.link_edit);
        p.link_edit.reset();
        (void)apply(app, std::move(edit));
    }
    // 13.
    if (p.rotate) s.rotate_with_draft(app);
    // 14.
    if (p.pick_files) s.pick_word_list(app);
    // 15.
    if (p.finish) {
        const Dialog finish = *std::exchange(p.finish, std::nullopt);
        switch (finish.kind) {
        case K::RedactPages: s.redact_pages(app); break;
        case K::RedactSearch: (void)s.redact_search(app); break;
        case K::RedactApply: {
            // The toasts follow once the worker's result is in the document.
            const std::uint64_t n = has_active_tab(app) ? s.redaction_marks(app) : 0;
            (void)s.apply_long_edit(app, e::ApplyRedactions{}, [n](QuorvantApp& a) {
                a.show_toast(i18n::trn(
                    n, "Applied {n} redaction mark. Save to remove the content from the file.",
                    "Applied {n} redaction marks. Save to remove the content from the file."));
            });
            break;
        }
        case K::RemoveHidden:
            if (auto edit = s.remove_hidden_edit(app)) {
                const std::uint64_t n = edit->second;
                (void)s.apply_long_edit(app, std::move(edit->first), [n](QuorvantApp& a) {
                    a.show_toast(i18n::trn(n,
                                           "Removed {n} hidden item. Save to remove them from the file.",
                                           "Removed {n} hidden items. Save to remove them from the file."));
                });
            }
            break;
        case K::Sanitize:
            (void)s.apply_long_edit(app, e::SanitizeDocument{}, [](QuorvantApp& a) {
                a.notify_tr("Document sanitized. Save to finish: saving rewrites the whole file.");
            });
            break;
        default: break;
        }
    }
    // 16, 17. The field drafts belong to the form tools; their steps keep the dialog open
    // until those tools say otherwise.
    if (p.bulk_field_props) {
        s.bulk_field_props(app);
        p.close = false;
    }
    if (p.field_props) s.field_props(app);
    // 18.
    if (p.comment_props) s.comment_props(app);
    // 19. Copying out of the document needs its permission.
    if (p.export_ && kind == K::Export && app.commit_form_typing() && has_active_tab(app) &&
        app.may_copy(app.docs[*app.active].doc)) {
        s.start_export(app, Dialog::with(kind, argument).export_kind());
    }
    // 20.
    if (p.marks && kind == K::Marks && has_active_tab(app)) {
        marks_ui::apply(app, Dialog::with(kind, argument).mark_kind());
    }
    // 21.
    if (p.page_boxes && has_active_tab(app)) pageboxes::apply(app);
    // 22.
    if (p.protect && apply(app, app.protect_draft.edit())) {
        protect::remember_applied(app,
                                  has_active_tab(app) ? app.tab_document(*app.active) : nullptr);
        app.protect_draft.reset();
        app.notify_tr("Password protection will be applied when you save");
    }
    // 23.
    if (p.number_pages && p.number_edit) {
        e::Edit edit = std::move(*p.number_edit);
        p.number_edit.reset();
        (void)apply(app, std::move(edit));
    }
    // 24.
    if (p.split) s.split_active(app, *std::exchange(p.split, std::nullopt));
    // 25. One batch, so one undo step.
    if (p.ok) {
        if (auto changes = draft_changes(app); changes && !changes->empty()) {
            (void)apply(app, e::Batch{"Change document properties", std::move(*changes)});
        }
    }
    // 26. The command runs after the decision, so a command that opens a dialog of its own
    // ("protect.password" opens Protect) keeps it open.
    const bool closing = dismissed || p.close || p.open_revision ||
                         (p.command && p.command->starts_with("protect."));
    if (closing) {
        // The sign dialog's draft, with the password typed into it, goes with the dialog.
        if (kind == K::Sign) app.sign_draft.reset();
        if (kind == K::CertificateViewer) app.cert_viewer.reset();
        // Nothing needs the typed password once its dialog is gone; the choices stay.
        if (kind == K::Protect) app.protect_draft.forget_passwords();
        close_dialog(app);
    } else {
        app.dialog = p.next_dialog ? *p.next_dialog : Dialog::with(kind, argument);
    }
    if (p.command) (void)app.execute(*p.command);
    if (p.open_revision) s.open_revision(app, *p.open_revision);
    // 27.
    if (p.alt_text) s.alt_text(app);
    // 28.
    if (p.create_stamp) s.create_stamp(app);
    // 29.
    if (p.create_images) {
        s.create_images(app);
    } else if (kind == K::CreateImages && closing) {
        app.image_import.reset();  // closed without "Create"
    }
    // 30.
    if (p.recognize) s.start_ocr(app);
    // 31.
    if (p.compare) s.run_compare(app);
    // 32.
    if (p.check_accessibility) {
        // Starting from the options counts the active document's skipped rules again.
        auto& skipped = workflows::a11y_ui::records(app).skipped_rules;
        if (app.active && *app.active < app.docs.size()) {
            const auto id = app.docs[*app.active].doc;
            std::erase_if(skipped, [id](const auto& entry) { return entry.first == id; });
        }
        app.services().commands.run_accessibility_check(app);
    }
}

}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::app {

// The summary the Summarize Options dialog asks for: the comments of the active tab written into
// a new PDF by the engine, opened as a new unsaved tab.
void QuorvantApp::summarize_comments() {
    if (!active || *active >= docs.size()) return;
    const DocId doc = docs[*active].doc;
    std::string stem;
    if (auto found = session.find(doc); found && (*found)->path) {
        stem = dialogs::summary_stem(*(*found)->path);
    }
    auto bytes = quorvant_engine::sources::summarize_comments(session, doc, summary_sort);
    if (!bytes) {
        const std::string e = quorvant_engine::error::to_string(bytes.error());
        notify_fmt("Couldn't summarize comments: {e}", {{"e", e}});
        return;
    }
    open_created(std::move(*bytes),
                 i18n::fmt(i18n::t("Summary of comments on {stem}.pdf"), {{"stem", stem}}),
                 "Created a comment summary");
}

}  // namespace quorvant_ui::app
