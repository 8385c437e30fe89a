// The form commands (clearing, data, detection, flattening, tab and calculation order, form
// preparation with its field-placing tools) and the signing commands (the fill-and-sign tools,
// the saved signature and initials, digital signing and validation).

#include "handlers.hpp"

#include "../texts.hpp"
#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

namespace quorvant_ui::app::handlers {
namespace {

namespace e = quorvant_engine::edit;
using state::ActiveTool;
using Tool = ActiveTool::Kind;

// The fill-and-sign tools' kinds of the signature and the initials.
constexpr std::uint32_t kSignatureTool = 6, kInitialsTool = 7;
// The signature-area tool's payload: 1 when it certifies.
constexpr std::uint32_t kCertify = 1;

// Gives the number the Fill tool carries as its payload. An id that names no fill-and-sign tool
// yields none, and form() then falls through to its own "not one of mine" answer.
std::optional<std::uint32_t> fill_tool(std::string_view id) {
    const auto tool = tools::fill_sign::FillTool::from_command(id);
    if (!tool) return std::nullopt;
    return static_cast<std::uint32_t>(tool->value);
}

// Does nothing when no tab is active, so callers need no check of their own.
void drop_form_focus(QuorvantApp& app) {
    if (canvas::DocView* v = active_view(app)) v->forms.focus.reset();
}

// Arms the Field tool with the kind of field as payload; no field is made here. The form section
// is shown beside it, and the focus leaves any form field so that the next click belongs to the
// tool.
void place_field(QuorvantApp& app, tools::prepare::FieldTool tool) {
    app.tool = ActiveTool{Tool::Field, static_cast<std::uint32_t>(tool.value)};
    show_tool_section(app, "form");
    drop_form_focus(app);
    app.notify_fmt("Click on the page to add a {tool}, or drag to set its size",
                   {{"tool", i18n::in_sentence(i18n::t(tool.display_name()))}});
}

// One flag picks both the saved mark and the kind of draft. A saved mark is loaded into the draft,
// so a change starts from what is there; with none saved, a new draft is made with the author name
// from the comment preferences.
void signature_dialog(QuorvantApp& app, bool initials) {
    const auto& saved = initials ? app.saved_initials : app.saved_signature;
    app.sig_draft = saved ? SigDraft::from_saved(initials, *saved) : SigDraft::make(initials, app.comment_prefs.author);
    open_dialog_kind(app, DialogKind::Signature);
}

// The edit wants its pages named one by one, so the whole document is spelled out as zero-based
// indices: three pages give {0, 1, 2}. Without an active document the list stays empty.
void tab_order(QuorvantApp& app, std::uint8_t order) {
    Pages all;
    if (const auto* doc = active_document(app)) {
        all.resize(doc->info.pages.size());
        for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
    }
    apply(app, e::SetTabOrder{std::move(all), order});
}

// A field list that is absent counts the same as an empty one.
bool has_fields(const quorvant_engine::document::Document& doc) {
    return doc.fields && !doc.fields->empty();
}

}  // namespace

std::optional<bool> form(QuorvantApp& app, std::string_view id, const Pages&) {
    auto& s = app.services().commands;
    // Form data and filling.
    if (id == "form.clear") {
        drop_form_focus(app);
        // Values the user filled in are replaced only once the user says so.
        const auto* doc = active_document(app);
        // With no document the count is 0, which skips the question and goes on to the plain clear
        // below.
        const std::size_t n = doc ? fills_cleared(*doc) : 0;
        if (n > 0 && app.active && *app.active < app.docs.size()) {
            // The document's id is kept for the callback, not the tab index: tabs can be closed or
            // switched before the user answers, and the index could then mean another document.
            const DocId asked = app.docs[*app.active].doc;
            app.pending_replace = PendingReplace{asked, n, [asked](QuorvantApp& a) {
                if (a.active && *a.active < a.docs.size() && a.docs[*a.active].doc == asked)
                    apply(a, e::ClearForm{std::nullopt});
            }};
            // The command counts as handled here although nothing is cleared yet; the clear
            // happens when the callback stored above runs. That callback edits only if the active
            // tab still holds the document that was asked about, and otherwise does nothing.
            app.dialog = Dialog(DialogKind::ReplaceValues);
            return true;
        }
        // Reached when no filled-in value would be lost, so no question is asked.
        apply(app, e::ClearForm{std::nullopt});
        return true;
    }
    if (id == "form.import_data") {
        s.import_data_dialog(app);
        return true;
    }
    if (id == "form.export_data") {
        s.export_data_dialog(app, false);
        return true;
    }
    if (id == "form.merge_data") {
        s.merge_data_dialog(app);
        return true;
    }
    if (id == "form.flatten") {
        // A value still being typed has to reach its field before the fields are flattened. When
        // commit_form_typing answers false, the flattening is dropped and the command still counts
        // as handled.
        if (app.commit_form_typing()) apply(app, e::Flatten{false, true});
        return true;
    }
    if (id == "form.tab_order.row" || id == "form.tab_order.column" ||
        id == "form.tab_order.structure") {
        // The order goes out as a number: row 0, column 1, structure 2. The test above lets only
        // these three ids in, so the last branch can only be structure.
        tab_order(app, id == "form.tab_order.row" ? 0 : id == "form.tab_order.column" ? 1 : 2);
        return true;
    }
    // Form preparation.
    if (id == "form.prepare") {
        show_tool_section(app, "form");
        menus::choose_right_panel(app, state::RightPanel::Fields);
        const auto* doc = active_document(app);
        // Detection starts by itself only for an editable document that has no fields yet; fields
        // already there are left as they are. form.detect below has no such condition.
        if (doc && !has_fields(*doc) && doc->editor) s.detect_fields(app);
        return true;
    }
    if (id == "form.detect") {
        s.detect_fields(app);
        return true;
    }
    if (id == "form.calculation_order") {
        // The calculation order lives in the left panel. If the side panels are not drawn, opening
        // it would show nothing, so the user is told instead.
        if (!s.side_panels_drawn) {
            app.notify_tr(texts::kSidePanelsUnavailable);
            return true;
        }
        app.left_panel = state::LeftPanel::calculation_order();
        // Preview and the page organizer are both switched off, so that the fields can be worked
        // on in the page view while the panel is open.
        app.form_preview = false;
        if (canvas::DocView* v = active_view(app)) v->organize = false;
        app.left_panel_open = true;
        return true;
    }
    if (id == "form.field.properties") {
        // With no current field there is nothing to open, and the command ends quietly as handled.
        // The pair holds the field's name and its widget number, in the order open_field_props
        // takes them.
        if (canvas::DocView* v = active_view(app); v && v->prepare.current) {
            s.open_field_props(app, v->prepare.current->first, v->prepare.current->second);
        }
        return true;
    }
    // Digital signatures.
    if (id == "sign.digital" || id == "sign.certify") {
        app.tool = ActiveTool{Tool::Sign, id == "sign.certify" ? kCertify : 0};
        app.notify_tr("Drag to draw the area where the signature should appear.");
        return true;
    }
    if (id == "sign.certify_invisible") {
        const canvas::DocView* v = active_view(app);
        // No area has to be drawn, so signing starts at once instead of arming the Sign tool.
        // Without a view, page 0 is passed.
        app.start_signing(v ? v->page : 0, std::nullopt, std::nullopt, true, 2);
        return true;
    }
    if (id == "sign.validate") {
        // The session's own list again: every open document is validated anew.
        s.apply_trusted_certificates(app, app.session.trust ? app.session.trust->certificates
                                                            : std::vector<std::vector<std::uint8_t>>{});
        menus::choose_right_panel(app, state::RightPanel::Signatures);
        return true;
    }
    // The last stage, in its order: field tools, the saved signature and initials, then the
    // fill-and-sign tools.
    if (auto tool = tools::prepare::FieldTool::from_command(id)) {
        place_field(app, *tool);
        return true;
    }
    if (id == "sign.fill.signature.change" || id == "sign.fill.initials.change") {
        signature_dialog(app, id == "sign.fill.initials.change");
        return true;
    }
    if (id == "sign.fill.signature.remove") {
        // The next choice of the signature tool finds nothing saved and opens the signature dialog
        // again, through the test further down.
        app.saved_signature.reset();
        return true;
    }
    if (id == "sign.fill.initials.remove") {
        app.saved_initials.reset();
        return true;
    }
    if (auto k = fill_tool(id)) {
        app.tool = ActiveTool{Tool::Fill, *k};
        // Only these two tools place a saved mark, so only they need the dialog first. The tool is
        // already active at this point: kind 7 with no saved initials keeps the initials tool and
        // opens a new draft for initials.
        if ((*k == kSignatureTool && !app.saved_signature) ||
            (*k == kInitialsTool && !app.saved_initials)) {
            app.sig_draft = SigDraft::make(*k == kInitialsTool, app.comment_prefs.author);
            open_dialog_kind(app, DialogKind::Signature);
        }
        return true;
    }
    // None, unlike false, tells run() to offer the id to the next family.
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
