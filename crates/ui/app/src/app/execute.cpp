// Running a command by its id: the registry row, its enable condition with the explanation of a
// disabled command, the pages it applies to, and the family handler, all inside the guard that
// turns a handler's internal failure into a message.

#include "editing_texts.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {
namespace {

using quorvant_engine::commands::CommandSpec;
using quorvant_engine::commands::Enable;
using quorvant_engine::commands::MarkKind;

}  // namespace

bool QuorvantApp::execute(std::string_view id) {
    auto run = quorvant_engine::doc_state::guard([&]() -> bool {
        const CommandSpec* spec = quorvant_engine::commands::command(id);
        if (!spec) return false;
        if (!command_enabled(*spec)) {
            notify_tr(disabled_message(*spec));
            return false;
        }
        const std::vector<std::uint64_t> pages = target_pages();
        const bool handled = services_.handle_command(*this, spec->id, pages);
        // Part of what a command changes is taken up by the next frame (the theme, a view's
        // move), which the window must draw even when no further input comes.
        if (ctx) ctx->request_repaint();
        return handled;
    });
    if (run) return *run;
    const std::string m = run.error().empty() ? std::string(texts::kUnknownError) : run.error();
    notify_fmt(texts::kHandlerFailed, {{"m", m}});
    return true;
}

void QuorvantApp::dispatch_command(quorvant_toolkit::Context& frame, std::string_view id) {
    if (active && *active < docs.size() && docs[*active].forms.focus) {
        // The typing is committed first; the command runs once that succeeded (run_queued).
        const CommandSpec* spec = quorvant_engine::commands::command(id);
        queued_commands.push_back({spec ? spec->id : id, docs[*active].doc});
        frame.request_repaint();
        return;
    }
    // A document being saved or reverted runs its commands once that has been taken in, all but
    // the view's, which change nothing in it.
    if (active && *active < docs.size() && doc_busy(docs[*active].doc)) {
        const CommandSpec* spec = quorvant_engine::commands::command(id);
        if (!spec || spec->menu != std::optional<std::string_view>("View")) {
            const DocId doc = docs[*active].doc;
            const std::string_view held = spec ? spec->id : id;
            when_free(doc, [doc, held](QuorvantApp& app) {
                if (app.active && *app.active < app.docs.size() && app.docs[*app.active].doc == doc)
                    (void)app.execute(held);
            });
            frame.request_repaint();
            return;
        }
    }
    // On macOS "file.close" without a tab closes the window; this window has a close command of
    // its own in the title bar, so the id runs as any other.
    (void)execute(id);
}

bool QuorvantApp::command_enabled(const CommandSpec& spec) const {
    const bool tab = active && *active < docs.size();
    if (!tab && combine_tab.open && combine_tab.active &&
        (spec.id == "edit.undo" || spec.id == "edit.redo")) {
        // Nothing steps while the unlock prompt is open.
        if (combine_tab.unlock) return false;
        return spec.id == "edit.undo" ? !combine_tab.undo.empty() : !combine_tab.redo.empty();
    }
    std::optional<DocId> doc;
    if (tab) doc = docs[*active].doc;
    if (!quorvant_engine::commands::is_enabled(spec, session, doc)) return false;
    if (spec.id == "edit.copy") {
        if (!tab) return false;
        const auto& v = docs[*active];
        return !v.organize && v.has_selected_text();
    }
    if (spec.id == "view.layout.cover") {
        return tab && docs[*active].layout == canvas::PageLayout::TwoUp;
    }
    if (spec.id == "view.next_view") return tab && !docs[*active].forward.empty();
    if (spec.id == "view.previous_view") return tab && !docs[*active].back.empty();
    return true;
}

std::string QuorvantApp::disabled_message(const CommandSpec& spec) const {
    const Enable kind = spec.enable.kind;
    if (kind == Enable::Undo) return i18n::words(texts::kNothingToUndo);
    if (kind == Enable::Redo) return i18n::words(texts::kNothingToRedo);
    const bool tab = active && *active < docs.size();
    if (!tab || kind == Enable::Always || kind == Enable::HasDocument) {
        return i18n::words(texts::kOpenDocumentFirst);
    }
    switch (kind) {
    case Enable::Assemble:
    case Enable::Modify:
    case Enable::Annotate: return i18n::words(texts::kSecurityNoChange);
    case Enable::Copy: return i18n::words(texts::kSecurityNoCopy);
    case Enable::Print: return i18n::words(texts::kSecurityNoPrint);
    case Enable::FillForm: return i18n::words(texts::kNoFillableFields);
    case Enable::Comments: return i18n::words(texts::kNoCommentsToFlatten);
    case Enable::Fields: return i18n::words(texts::kNoFieldsToFlatten);
    case Enable::Redactions: return i18n::words(texts::kNoRedactionMarks);
    case Enable::Marks: {
        std::string_view what = texts::kMarkHeaderFooter;
        if (spec.enable.mark == MarkKind::Watermark) what = texts::kMarkWatermark;
        if (spec.enable.mark == MarkKind::Background) what = texts::kMarkBackground;
        const std::string kind_text = i18n::words(what);
        return i18n::fmt(i18n::t(texts::kNoMarkToChange), {{"kind", kind_text}});
    }
    case Enable::Protect:
    case Enable::RemoveSecurity: {
        const auto* doc = tab_document(*active);
        if (doc && !quorvant_engine::queries::allows_security_change(*doc)) {
            return i18n::fmt(i18n::t(texts::kReadOnly), {{"name", doc->name}});
        }
        return i18n::words(texts::kNotProtected);
    }
    case Enable::Unlock: return i18n::words(texts::kNoRestrictions);
    case Enable::TwoPageLayout: return i18n::words(texts::kTwoPageFirst);
    case Enable::Always:
    case Enable::HasDocument:
    case Enable::Undo:
    case Enable::Redo: break;
    }
    return i18n::words(texts::kOpenDocumentFirst);
}

std::vector<std::uint64_t> QuorvantApp::target_pages() const {
    if (!active || *active >= docs.size()) return {};
    const auto& v = docs[*active];
    if (!v.selected_pages.empty()) return {v.selected_pages.begin(), v.selected_pages.end()};
    return {v.page};
}

void QuorvantApp::step_tab(bool forward) {
    const std::size_t n = docs.size();
    const std::size_t total = n + (combine_tab.open ? 1 : 0);
    if (total == 0) return;
    std::optional<std::size_t> current;
    if (combine_tab.open && combine_tab.active && !(active && *active < n)) {
        current = n;
    } else if (active && *active < n) {
        current = *active;
    }
    std::size_t target;
    if (current) {
        target = forward ? (*current + 1 == total ? 0 : *current + 1)
                         : (*current == 0 ? total - 1 : *current - 1);
    } else {
        target = forward ? 0 : total - 1;
    }
    if (target < n) {
        active = target;
        combine_tab.active = false;
    } else {
        combine_tab.open = true;
        combine_tab.active = true;
        active.reset();
    }
}

void QuorvantApp::notify_error(std::string text) {
    show_toast(std::move(text));
}

}  // namespace quorvant_ui::app
