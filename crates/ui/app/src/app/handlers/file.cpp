// The file, document and application commands: opening and creating, saving and closing,
// printing and properties, exporting and optimizing, protection, and the application's own
// dialogs.

#include "handlers.hpp"

#include "quorvant_engine/queries.hpp"

namespace quorvant_ui::app::handlers {
namespace {

namespace e = quorvant_engine::edit;

// One row of the table below: the command id, the dialog it opens and the argument handed on to
// it.
struct DialogCommand {
    std::string_view id;
    DialogKind kind;
    // Its meaning depends on the kind: a properties tab for Properties, an export kind for Export.
    // Rows that give none pass 0.
    std::uint8_t argument = 0;
};

// The two overloads turn either enum into the argument byte, and are constexpr so that the table
// can be built at compile time.
constexpr std::uint8_t tab(PropsTab t) { return static_cast<std::uint8_t>(t); }
constexpr std::uint8_t tab(ExportKind k) { return static_cast<std::uint8_t>(k); }

// The commands whose whole effect is opening a dialog.
constexpr DialogCommand kDialogs[] = {
    {"file.revert", DialogKind::Revert},
    {"file.properties", DialogKind::Properties, tab(PropsTab::Description)},
    {"protect.properties", DialogKind::Properties, tab(PropsTab::Security)},
    {"file.word_count", DialogKind::WordCount},
    {"export.image", DialogKind::Export, tab(ExportKind::Image)},
    {"export.text", DialogKind::Export, tab(ExportKind::Text)},
    {"export.all_images", DialogKind::Export, tab(ExportKind::AllImages)},
    {"optimize.advanced", DialogKind::Optimize},
    {"optimize.audit", DialogKind::Properties, tab(PropsTab::SpaceAudit)},
    {"doc.compare", DialogKind::CompareFiles},
    {"app.preferences", DialogKind::Preferences},
    {"help.shortcuts", DialogKind::Shortcuts},
    {"help.about", DialogKind::About},
    {"tools.js_console", DialogKind::JsConsole},
};

// The active document can still be unlocked with its permissions password.
bool restricted(QuorvantApp& app) {
    // With no active document this is false, so the protection commands take their ordinary path
    // and must cope with there being none.
    const auto* doc = active_document(app);
    return doc && quorvant_engine::queries::can_unlock(*doc);
}

}  // namespace

std::optional<bool> file(QuorvantApp& app, std::string_view id, const Pages&) {
    auto& s = app.services().commands;
    // The table is searched before the comparisons below, so an id listed there is finished here
    // and a branch for the same id further down would never run.
    for (const auto& d : kDialogs) {
        if (d.id == id) {
            open_dialog_kind(app, d.kind, d.argument);
            return true;
        }
    }
    // Opening and creating.
    if (id == "file.open" || id == "create.file") {
        s.open_dialog(app);
        return true;
    }
    if (id == "file.open_recent" || id == "file.clear_recent") {
        // Both commands share this check, so clearing an empty list gives the message too. It also
        // ensures that `front()` below has an entry to read.
        if (app.recent.empty()) {
            app.notify_tr("No recent files");
        } else if (id == "file.open_recent") {
            s.open_recent(app, app.recent.front().path);
        } else {
            app.recent.clear();
        }
        return true;
    }
    if (id == "file.pin_folder") {
        s.pin_folder_dialog(app);
        return true;
    }
    if (id == "create.blank") {
        s.create_blank(app);
        return true;
    }
    if (id == "create.multiple" || id == "create.multiple_separate") {
        // Both ids pick files in the same way; only the purpose passed along differs, one PDF from
        // all the files or one PDF for each.
        s.pick_files(app, id == "create.multiple" ? FilePurpose::OnePdf : FilePurpose::PdfPerFile);
        return true;
    }
    if (id == "create.images") {
        s.create_from_images_dialog(app);
        return true;
    }
    if (id == "create.clipboard") {
        s.create_from_clipboard(app);
        return true;
    }
    if (id == "page.combine") {
        app.combine_tab.open = true;
        app.combine_tab.active = true;
        // The combine tab becomes the active one, so no document may stay active beside it.
        // Commands that test `app.active` will then find nothing to work on.
        app.active.reset();
        return true;
    }
    // Saving, closing, printing.
    if (id == "file.save" || id == "file.save_as") {
        // The view is tested before `*app.active` is dereferenced, so with nothing open the
        // command does nothing yet still counts as handled. The last argument is true only for
        // `file.save_as`.
        if (active_view(app)) s.save_then(app, *app.active, id == "file.save_as");
        return true;
    }
    if (id == "file.close") {
        if (active_view(app)) s.request_close_tab(app, *app.active);
        return true;
    }
    if (id == "file.close_all") {
        s.close_all(app);
        return true;
    }
    if (id == "print.dialog") {
        s.open_print(app);
        return true;
    }
    // Exporting and optimizing.
    struct Office {
        std::string_view id, format;
    };
    static constexpr Office kOffice[] = {{"export.docx", "DOCX"},
                                         {"export.pptx", "PPTX"},
                                         {"export.html", "HTML"},
                                         {"export.rtf", "RTF"}};
    // These ids differ only in the format name, so a new format of this sort needs just a row in
    // the table.
    for (const auto& o : kOffice) {
        if (o.id == id) {
            s.export_office_dialog(app, o.format);
            return true;
        }
    }
    if (id == "optimize.reduce") {
        s.reduce_file_size(app);
        return true;
    }
    if (id == "standards.pdfa") {
        // Drops the report of an earlier run, which could belong to another document, before the
        // dialog opens.
        app.pdfa.report.reset();
        open_dialog_kind(app, DialogKind::PdfA);
        return true;
    }
    // Protection: a restricted document asks for its permissions password first and runs the
    // command again once it is unlocked.
    if (id == "protect.password") {
        if (restricted(app)) {
            // The id is passed as a literal, not as the `id` parameter, so the view stays valid
            // however long the request is kept while the password is asked for.
            s.request_unlock(app, std::string_view("protect.password"));
        } else {
            // Inside this block `tab` hides the helper functions of that name. It tells whether
            // the active index points at an open document; if not, `start` receives a null
            // pointer.
            const bool tab = app.active && *app.active < app.docs.size();
            quorvant_ui::dialogs::protect::start(app,
                                                 tab ? app.tab_document(*app.active) : nullptr);
            open_dialog_kind(app, DialogKind::Protect);
        }
        return true;
    }
    if (id == "protect.remove") {
        if (restricted(app)) {
            s.request_unlock(app, std::string_view("protect.remove"));
        } else if (apply(app, e::RemoveSecurity{})) {
            // Shown only when the edit was applied. The edit changes the open document, and the
            // file itself keeps its security until it is saved.
            app.notify_tr("Security will be removed when you save");
        }
        return true;
    }
    if (id == "protect.unlock") {
        // No command is named here, so unlocking is the whole task and nothing is run again
        // afterwards.
        s.request_unlock(app, std::nullopt);
        return true;
    }
    if (id == "protect.remove_hidden") {
        s.open_remove_hidden(app);
        return true;
    }
    // The Action Wizard and document scripts.
    if (id == "actions.wizard" || id == "actions.distribution" || id == "actions.optimize_scans") {
        // Leaves any action that was being edited. The two ids below preselect an action by name,
        // so these strings must match the names the wizard uses; `actions.wizard` keeps the
        // previous choice.
        app.action_wizard.editing.reset();
        if (id == "actions.distribution") app.action_wizard.selected = "Prepare for Distribution";
        if (id == "actions.optimize_scans") app.action_wizard.selected = "Optimize Scanned Documents";
        open_dialog_kind(app, DialogKind::ActionWizard);
        return true;
    }
    if (id == "tools.document_js") {
        // The draft is emptied first, so text left from an earlier use of the dialog isn't carried
        // over.
        app.doc_js_draft = {};
        open_dialog_kind(app, DialogKind::DocumentJs);
        return true;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
