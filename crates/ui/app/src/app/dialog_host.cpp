// The dialog host's frame: every pending prompt and the open dialog, in a fixed order, each in
// a modal of its own; the toolkit stacks them in the order they were first shown.

#include "quorvant_ui/dialogs/field_dialogs.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_ui/dialogs/signature_body.hpp"
#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/app/optimize_forms.hpp"
#include "quorvant_ui/app/stand_in.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/redact_host.hpp"
#include "quorvant_ui/dialogs/about.hpp"
#include "quorvant_ui/dialogs/comment_props.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/dialogs/loss_guards.hpp"
#include "quorvant_ui/dialogs/marks_ui.hpp"
#include "quorvant_ui/dialogs/page_dialogs.hpp"
#include "quorvant_ui/dialogs/pageboxes.hpp"
#include "quorvant_ui/dialogs/print.hpp"
#include "quorvant_ui/dialogs/protect.hpp"
#include "quorvant_ui/dialogs/shortcuts.hpp"
#include "quorvant_ui/dialogs/standards_ui.hpp"
#include "quorvant_ui/dialogs/prompts.hpp"
#include "quorvant_ui/dialogs/properties.hpp"
#include "quorvant_ui/dialogs/summarize.hpp"
#include "quorvant_ui/dialogs/word_count_ui.hpp"
#include "quorvant_ui/services/dialog_requests.hpp"
#include "quorvant_ui/services/jobs.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/tools/field_table_ui.hpp"
#include "quorvant_ui/tools/link_ui.hpp"
#include "quorvant_ui/tools/redact_ui/dialogs.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"
#include "quorvant_ui/workflows/action_wizard.hpp"
#include "quorvant_ui/workflows/js_dialogs.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"
#include "quorvant_ui/workflows/export_ui.hpp"
#include "quorvant_ui/workflows/ocr_ui.hpp"
#include "quorvant_ui/workflows/optimize_ui.hpp"
#include "quorvant_ui/dialogs/updates.hpp"
#include "quorvant_ui/app/stamps_host.hpp"
#include "morvo_update/updater.hpp"

#include <utility>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;
using K = DialogKind;
using app::CloseAnswer;
using app::CloseRequest;

// What a dialog body asks of the application while it draws, made for the body that asks.
class AppDialogRequests final : public services::DialogRequests {
public:
    // Keeps a plain reference and owns nothing, so an object of this class must not outlive the
    // application. The Signature case makes one on the stack for a single call.
    explicit AppDialogRequests(QuorvantApp& app) : app_(app) {}
    void pick_signature_file() override { app_.pick_signature_file(); }
    // Replaces the current tool at once, while the body is still drawing, and removes the toast on
    // show so that an old message doesn't stay beside the new tool.
    void arm_tool(const state::ActiveTool& tool) override {
        app_.tool = tool;
        app_.toast.reset();
    }

private:
    QuorvantApp& app_;
};

// The active tab's page count; 1 without a document, or for one of no pages.
std::uint64_t active_page_count(QuorvantApp& app) {
    // An index past the end of `docs` counts as no document.
    if (!app.active || *app.active >= app.docs.size()) return 1;
    const auto* doc = app.tab_document(*app.active);
    return doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
}

// The name of the open document `id` (empty for none, or one no longer open).
std::string document_name_of(const QuorvantApp& app, std::optional<state::DocId> id) {
    if (!id) return {};
    // Searches the session's documents rather than the tabs. An id that isn't found gives the same
    // empty name as no id at all.
    for (const auto& d : app.session.documents) {
        if (d.id == *id) return d.name;
    }
    return {};
}

// Gives English text that link_steps passes through i18n::t, so these strings serve as translation
// keys.
std::string_view requester_label(app::UrlRequester r) {
    switch (r) {
    case app::UrlRequester::Link: return "A link";
    case app::UrlRequester::Button: return "A button";
    case app::UrlRequester::Script: return "A script";
    }
    // Reaching this is undefined behaviour, so a new requester needs a case above before it is
    // used.
    std::unreachable();
}

float width_of(DialogKind kind) {
    // The width goes to the column that holds both body and footer in dialog_step. A kind without
    // a case gets 520, so a new dialog needs an entry only when that doesn't suit it.
    switch (kind) {
    case K::Properties: return 640;
    case K::Preferences: return 600;
    case K::About: return 780;
    case K::FieldProps:
    case K::BulkFieldProps: return 600;
    case K::Print: return 820;
    case K::LinkProps: return tools::link_ui::kDialogWidth;
    case K::RedactApply: return tools::redact_ui::kApplyWidth;
    case K::RedactSearch: return tools::redact_ui::kSearchWidth;
    case K::Sanitize: return tools::redact_ui::kSanitizeWidth;
    case K::RemoveHidden: return tools::redact_ui::kHiddenWidth;
    case K::RedactProps: return tools::redact_ui::kPropsWidth;
    case K::Sign: return tools::sign_ui::dialog::kWidth;
    case K::JsConsole: return workflows::js_ui::kConsoleWidth;
    case K::DocumentJs: return workflows::js_ui::kDocumentJsWidth;
    case K::ActionWizard: return workflows::actions_ui::kWizardWidth;
    case K::CertificateViewer: return 700;
    case K::Export: return 600;
    case K::Marks: return 720;
    case K::Optimize: return 640;
    case K::AuditSpace: return 560;
    // The restriction lists' longest entries want their whole width.
    case K::Protect: return 680;
    default: return 520;
    }
}

// The kinds whose bodies this file draws when no service supplies one.
bool built_here(DialogKind kind) {
    // Keep this list in step with the switch in dialog_body. A kind with a case there but missing
    // here is closed as unavailable unless a service has a body for it; one listed here without a
    // case opens a modal and lands in the default branch. The field panels and the field table are
    // left out because can_show decides them itself.
    return kind == K::Properties || kind == K::Preferences || kind == K::About ||
           kind == K::Shortcuts || kind == K::Revert || kind == K::OverwriteChanged ||
           kind == K::ReplaceValues ||
           kind == K::Recovery || kind == K::SummarizeComments || kind == K::CommentProps ||
           kind == K::LinkProps || kind == K::NumberPages || kind == K::RotatePages ||
           kind == K::ReplacePages || kind == K::Extract || kind == K::Split ||
           kind == K::CreateStamp || kind == K::CreateImages || kind == K::Signature ||
           kind == K::Print || kind == K::RedactPages || kind == K::RedactApply ||
           kind == K::Sanitize || kind == K::RemoveHidden || kind == K::RedactSearch ||
           kind == K::RedactProps ||
           kind == K::DuplicateField || kind == K::Sign || kind == K::JsConsole ||
           kind == K::DocumentJs || kind == K::ActionWizard || kind == K::CertificateViewer || kind == K::CompareFiles ||
           kind == K::PdfA || kind == K::WordCount || kind == K::Export || kind == K::Protect ||
           kind == K::PageBoxes || kind == K::Marks || kind == K::Optimize || kind == K::AuditSpace ||
           kind == K::AccessibilityOptions || kind == K::AltText || kind == K::RecognizeText;
}

// The certificate viewer on the application's state; trusting and exporting leave it open.
bool certificate_viewer_body(qt::Ui& ui, QuorvantApp& app, Pending& pending) {
    // With no certificate to show, the dialog asks to be closed. The false result means that no
    // shared footer is drawn.
    if (!app.cert_viewer) {
        pending.close = true;
        return false;
    }
    // A copy: trusting changes the session's list after the viewer drew from it.
    const auto store = app.session.trust ? *app.session.trust : quorvant_sign::TrustStore{};
    // Held by value, so the viewer's input stays in place even if one of the calls below changes
    // the application's own slot.
    const auto viewer = app.cert_viewer;
    const auto answer = tools::sign_ui::panel::cert_viewer(ui, *viewer, store.certificates,
                                                           theme::Tokens::get(ui.ctx()), store.end_entities);
    if (answer.ok) pending.close = true;
    if (answer.trust) tools::sign_ui::panel::trust(app, *answer.trust, answer.as_authority);
    if (answer.export_certificate) app.export_certificate(*answer.export_certificate);
    return false;
}

bool document_open(QuorvantApp& app, state::DocId id) { return app.session.find(id).has_value(); }

// 2.
void password_step(QuorvantApp& app, qt::Context& ctx) {
    // Shows the prompt on each frame until it is answered. The typed text and the error live in
    // the application's prompt, so they last from one frame to the next.
    if (!app.password_prompt) return;
    app::PasswordPrompt& p = *app.password_prompt;
    std::string message = i18n::fmt(
        i18n::t("\u201c{name}\u201d is protected. Enter a password to open it."), {{"name", p.name}});
    switch (prompts::password_modal(ctx, "password", i18n::t("Password required"),
                                    std::move(message), p.typed, p.error, i18n::t("Open"))) {
    // The typed text is copied into a new string because `p` refers into the prompt that
    // submit_password works on.
    case prompts::Outcome::Confirm: app.submit_password(std::string(p.typed)); break;
    case prompts::Outcome::Cancel: {
        // The file stays unopened; the user is told so, by name.
        const std::string name = p.name;
        app.submit_password(std::nullopt);
        app.notify_fmt("{name} wasn't opened", {{"name", name}});
        break;
    }
    case prompts::Outcome::Open: break;
    }
}

// 3.
void close_request_step(QuorvantApp& app, qt::Context& ctx) {
    if (!app.close_request) return;
    // A copy, because resolve_close works on the application's request while this function may
    // still be using it.
    const CloseRequest request = *app.close_request;
    std::optional<std::size_t> tab;
    // The search stops at the first match. A request for one document looks for that document; the
    // other kind takes the first tab with unsaved work, so with tabs 1 and 3 unsaved the question
    // is about tab 1.
    for (std::size_t i = 0; i < app.docs.size() && !tab; ++i) {
        const bool wanted = request.kind == CloseRequest::Kind::Document
                                ? app.docs[i].doc == request.doc
                                : app.has_unsaved_work(i);
        if (wanted) tab = i;
    }
    const auto* doc = tab ? app.tab_document(*tab) : nullptr;
    // Covers both a search that found no tab and a tab whose document can't be found.
    if (!doc) {
        // Nothing left to ask about: closing goes on as after "Don't save".
        app.resolve_close(&ctx, CloseAnswer::DontSave);
        return;
    }
    const std::string name = prompts::shorten_name(quorvant_engine::queries::display_name(*doc));
    // No answer means the prompt is still open; the request stays and the question is drawn again
    // on the next frame.
    if (auto answer = prompts::save_prompt(ctx, name, app.close_prompt_focus)) {
        app.resolve_close(&ctx, *answer);
    }
}

// 4.–6. Each request is removed before its answer is applied.
void link_steps(QuorvantApp& app, qt::Context& ctx) {
    // The three prompts here share one code: 2 means still open, 1 means yes, and another value
    // means no. They are tested one after another, not as alternatives, so more than one can show
    // in a frame.
    if (app.address_prompt) {
        const std::string who(i18n::t(requester_label(app.address_prompt->requester)));
        const std::uint8_t answer = prompts::link_prompt(ctx, app.address_prompt->address, who);
        if (answer != 2) {
            // The address is moved out before the reset, which destroys the prompt that held it.
            // Removing the prompt first also means that opening the address starts with no
            // question pending.
            const std::string address = std::move(app.address_prompt->address);
            app.address_prompt.reset();
            if (answer == 1) app.open_url(address);
        }
    }
    if (app.linked_pdf_prompt) {
        const std::uint8_t answer = prompts::remote_link_prompt(ctx, app.linked_pdf_prompt->path);
        // Unlike the address prompt, a refusal is passed on too, so the request is settled in one
        // place for both answers.
        if (answer != 2) app.resolve_pending_remote_link(answer == 1);
    }
    if (app.full_screen_request) {
        const state::DocId id = *app.full_screen_request;
        // The request names a document, not a tab. If that document has closed in the meantime,
        // the request is dropped without asking.
        if (!document_open(app, id)) {
            app.full_screen_request.reset();
        } else if (const std::uint8_t answer = prompts::full_screen_prompt(ctx); answer != 2) {
            app.full_screen_request.reset();
            // The document is looked up again after the prompt has run, so full screen isn't
            // entered for one that is no longer open. A refusal has already been dealt with by the
            // reset above.
            if (answer == 1 && document_open(app, id)) app.set_full_screen(ctx, true);
        }
    }
}

// 7.
void updates_step(QuorvantApp& app, qt::Context& ctx) {
    // Read once and used for both the updater and the branches below, so the action taken matches
    // what the updater was told about unsaved work.
    const bool all_saved = !app.any_unsaved_work();
    // The outcome is either a page to open or a wish to quit. Quitting with unsaved work goes
    // through the usual save questions; with all work saved the window is closed directly.
    if (auto outcome = services(app).updater_show_if(ctx, app, all_saved)) {
        if (outcome->kind == UpdaterOutcome::Kind::OpenPage) {
            app.open_url(outcome->address);
        } else if (!all_saved) {
            app.close_request = CloseRequest::quit();
            // close_request_step has already run in this frame, so the new request can show its
            // prompt only in the next one. Without the repaint that frame might not come until the
            // next input.
            ctx.request_repaint();
        } else {
            app.services().shutdown_recovery(app);
            // Set before the close command is sent, so the confirmation is in place by the time
            // the close is handled.
            app.quit_confirmed = true;
            ctx.send_command(qt::WindowCommand::close());
        }
    }
    // The window beneath takes no input while the prompt shows.
    app.updater_prompt_showing = app.updater && app.updater->prompt && app.updater->prompt->open;
    platform::updates::dialog(ctx, app);
}

// 10.
void dialog_step(QuorvantApp& app, qt::Context& ctx) {
    // Draws the open dialog in four stages: bring its data up to date, draw the body, draw the
    // footer if the body wants one, then hand the recorded answers to finish_dialog.
    if (!app.dialog) return;
    // A copy, since the body or finish_dialog may replace or clear `app.dialog`. The answers are
    // then still applied to the dialog that was drawn.
    const Dialog shown = *app.dialog;
    if (shown.kind == K::Properties) {
        prepare_properties_drafts(app);
        // The font list may be stale after a content edit; it is read again only then.
        if (shown.props_tab() == state::PropsTab::Fonts && app.active && *app.active < app.docs.size()) {
            // This has to come before the modal is drawn, or the Fonts tab would show the old list
            // for one more frame.
            quorvant_engine::session::refresh_fonts(app.session, app.docs[*app.active].doc);
        }
    }
    // New on each frame. Body and footer mostly record what the user chose here, and finish_dialog
    // acts on it after the modal has been drawn, so the dialog isn't torn down while its widgets
    // are still being laid out.
    Pending pending;
    const bool dismissed = widgets::show_modal(ctx, "dialog", [&](qt::Ui& ui) {
        parts::column(ui, width_of(shown.kind), [&](qt::Ui& col) {
            // A body taller than the window scrolls; the footer stays below it.
            bool footer = false;
            // The reserve keeps room for the footer, whose presence isn't known until the body has
            // been drawn and has returned its result.
            widgets::fit_window_height(col, col.make_id("body"), widgets::kDialogFooterReserve,
                                       [&](qt::Ui& body) {
                                           footer = dialog_body(body, app, shown.kind,
                                                                shown.argument, pending);
                                       });
            // A body that returns false brings its own buttons or needs none, and the gap is left
            // out together with the footer.
            if (footer) {
                col.add_space(16);
                dialog_footer(col, app, shown.kind, pending);
            }
        });
    });
    // Called on each frame the dialog is drawn, including those with no answer, so it has to cope
    // with a Pending that is still empty.
    finish_dialog(app, shown.kind, shown.argument, dismissed, pending);
}

constexpr float kTableWindowWidth = 440;

// The draft's document as the window may still change it, or none when the draft must go.
const quorvant_engine::document::Document* table_document(QuorvantApp& app,
                                                         const tools::field_table_ui::FieldTableDraft& d) {
    // The checks run from cheap to specific, and failing one of them makes table_window discard
    // the draft. The draft must belong to the active tab, the document must be open and unchanged,
    // the page must exist, form preparation must be on, and the document must allow changes.
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    if (!(app.docs[*app.active].doc == d.document)) return nullptr;
    const quorvant_engine::document::Document* doc = app.session.find(d.document).value_or(nullptr);
    // The stamp ties the draft to one state of the document. A draft stamped 7 is dropped once the
    // change count reads 8, even if the change was on another page, because its layout was worked
    // out against the earlier content.
    if (!doc || doc->changes != d.stamp || d.page >= doc->info.pages.size()) return nullptr;
    if (!app.is_preparing()) return nullptr;
    if (!canvas::permission_switches(canvas::document_access(*doc)).may_modify) return nullptr;
    return doc;
}

void table_window(QuorvantApp& app, qt::Context& ctx) {
    namespace ft = tools::field_table_ui;
    // The draft is kept in the toolkit's memory, not in the application. This reference works on
    // that slot directly, so resetting it closes the window.
    std::optional<ft::FieldTableDraft>& slot = ft::draft(ctx.memory());
    if (!slot) return;
    const quorvant_engine::document::Document* doc = table_document(app, *slot);
    // Checked before anything is drawn, so an outdated draft disappears without showing once more
    // or being added to the document.
    if (!doc) {
        slot.reset();
        return;
    }
    // Static so that the reference below stays valid when the document has no field list; a
    // temporary would not serve both branches.
    static const std::vector<quorvant_forms::Field> kNoFields;
    const std::vector<quorvant_forms::Field>& fields = doc->fields ? *doc->fields : kNoFields;
    const auto frame = ft::page_frame(doc->info.pages[static_cast<std::size_t>(slot->page)]);
    const theme::Tokens t = theme::Tokens::get(ctx);
    // These three are declared outside the drawing callback and set inside it. They are acted on
    // after the area is complete, because resetting the slot earlier would destroy the draft being
    // drawn.
    ft::TableChoice choice = ft::TableChoice::None;
    std::shared_ptr<const ft::Laid> laid;
    bool closed = false;
    qt::AreaOptions o;
    o.id = qt::Id::root().with("field_table_window");
    o.order = qt::Order::Middle;
    const qt::Rect screen = ctx.input().screen_rect;
    // Places the window 72 from the right edge and 96 below the top. On a screen from 0 to 1280, x
    // is 1280 - 440 - 72 = 768. On one 400 wide the sum would be -112, so the left edge, 0, is
    // used instead.
    o.pos = {std::max(screen.min.x, screen.max.x - kTableWindowWidth - 72), screen.min.y + 96};
    (void)qt::area(ctx, o, [&](qt::Ui& ui) {
        // Announces the area to assistive technology as a window of its own. The node is added
        // before set_parent_access, so the widgets drawn next have a parent to hang from.
        qt::AccessNode n;
        n.id = o.id;
        n.parent = qt::Id::root();
        n.role = qt::Role::Window;
        n.label = std::string(i18n::t("Text Field Table"));
        ctx.access().add(std::move(n));
        ui.set_parent_access(o.id);
        parts::column(ui, kTableWindowWidth, [&](qt::Ui& col) {
            col.horizontal([&](qt::Ui& row) {
                parts::title(row, i18n::t("Text Field Table"), 15);
                parts::buttons(row, [&](qt::Ui& right) {
                    closed = right.button_id(right.make_id("close"), "\u00d7").clicked();
                });
            });
            col.add_space(10);
            // `show` gives both the button pressed and the table as laid out in this frame; the
            // edit added below comes from that same layout.
            std::tie(choice, laid) = ft::show(col, *slot, frame, fields, t);
        });
    });
    // The order matters: the key is consumed only when no widget wants the keyboard. While a text
    // box has the focus, Escape is left for it and the window stays open.
    const bool escape = !ctx.wants_keyboard_input() &&
                        ctx.input().consume_key(qt::Modifiers{}, qt::Key::Escape) > 0;
    // Tested before Add, so closing wins if both are reported in one frame.
    if (closed || escape || choice == ft::TableChoice::Cancel) {
        slot.reset();
        return;
    }
    // Add does nothing when the layout is missing or carries no edit. The draft is dropped only if
    // the edit is accepted; after a refusal the window stays with its settings, so the user can
    // try again.
    if (choice == ft::TableChoice::Add && laid && laid->edit) {
        if (app.apply_edit(*laid->edit)) slot.reset();
    }
}

void unavailable_body(QuorvantApp& app, Dialog d, Pending& pending) {
    // Tells the user which dialog was asked for, then requests closing through Pending, so the
    // caller finishes it the same way as a dialog that was drawn.
    app.notify_fmt("{what} isn't available yet", {{"what", i18n::t(dialog_subject(d))}});
    pending.close = true;
}

}  // namespace

void show(QuorvantApp& app, qt::Context& ctx) {
    // This call has early returns of its own. With the unlock prompt handled here instead of in
    // there, it is drawn even on a frame in which the dialog was closed before being shown.
    dialogs(app, ctx);
    // 11. Drawn last, so that it lies over a dialog it was asked from.
    if (app.unlock_prompt) {
        app::UnlockPrompt& p = *app.unlock_prompt;
        std::string message = i18n::fmt(
            i18n::t("\u201c{name}\u201d has security restrictions. Enter its permissions password "
                    "to lift them."),
            {{"name", p.name}});
        switch (prompts::password_modal(ctx, "unlock", i18n::t("Permissions password"),
                                        std::move(message), p.typed, p.error, i18n::t("Unlock"))) {
        case prompts::Outcome::Confirm: app.submit_unlock(std::string(p.typed)); break;
        // No value stands for cancelling, which keeps it apart from an empty password that was
        // confirmed.
        case prompts::Outcome::Cancel: app.submit_unlock(std::nullopt); break;
        case prompts::Outcome::Open: break;
        }
    }
}

void dialogs(QuorvantApp& app, qt::Context& ctx) {
    // 1. The window under a modal shows the plain arrow; widgets drawn later may set another.
    if (app.dialog || app.close_request || app.password_prompt || app.unlock_prompt ||
        app.address_prompt || app.linked_pdf_prompt || app.updater_prompt_showing ||
        ctx.modal_was_on_top()) {
        ctx.set_cursor(qt::CursorIcon::Default);
    }
    // Each step tests its own state and returns when it has nothing to show, so several may draw
    // in one frame. The toolkit stacks modals by when they first appeared; the call order decides
    // which of those appearing together goes first.
    password_step(app, ctx);
    close_request_step(app, ctx);
    link_steps(app, ctx);
    updates_step(app, ctx);
    // 8. A count runs only while its dialog is open: closing cancels it and forgets the totals.
    if (!app.dialog || app.dialog->kind != K::WordCount) word_count_ui::reset(app.word_count.get());
    // 9. The text-field table has a window of its own, shown while a table draft exists; the
    // dialog kind alone has nothing to show.
    table_window(app, ctx);
    // The table window above depends on its draft, not on this kind, so clearing the dialog
    // doesn't close it.
    if (app.dialog && app.dialog->kind == K::FieldTable) {
        app.dialog.reset();
        return;
    }
    // A kind whose body is not built closes before its empty frame would show.
    if (app.dialog && !can_show(app, *app.dialog)) {
        // A copy, because finish_dialog still needs the kind and argument while it clears or
        // replaces the application's dialog.
        const Dialog d = *app.dialog;
        Pending pending;
        unavailable_body(app, d, pending);
        // `dismissed` is false since no modal was shown; the close comes from the flag that
        // unavailable_body set in Pending.
        finish_dialog(app, d.kind, d.argument, false, pending);
        return;
    }
    dialog_step(app, ctx);
}

// Tells whether a modal for this dialog would have a body. `dialogs` asks before drawing, and a
// false answer leads to the notice that the dialog isn't available.
bool can_show(QuorvantApp& app, Dialog dialog) {
    if (dialog.kind == K::FieldTable) return false;
    const Services& s = services(app);
    // The field dialogs frame panels of the form tools: they show once those are installed.
    if (dialog.kind == K::FieldProps && !app::stands_in(s.field_props_panel)) return true;
    if (dialog.kind == K::BulkFieldProps && !app::stands_in(s.bulk_fields_panel)) return true;
    // A service can supply a body for a kind that isn't listed here. The two field dialogs also
    // end up here while their panels aren't installed, and are then shown only if a service has a
    // body for them.
    return built_here(dialog.kind) || s.has_body(dialog);
}

// Draws the body and returns whether dialog_footer should add the shared buttons below it. False
// is for bodies that draw their own buttons or close at once.
bool dialog_body(qt::Ui& ui, QuorvantApp& app, DialogKind kind, std::uint8_t argument,
                 Pending& pending) {
    const Dialog d = Dialog::with(kind, argument);
    // A service's body takes precedence over the ones below. The test asks whether there is a
    // result, not what it says: a result holding false still means the body was drawn, and that it
    // wants no footer.
    if (auto drawn = services(app).body(ui, app, d, pending)) return *drawn;
    switch (kind) {
    case K::Properties: {
        // The tab contents draw into the drafts; without a document there is nothing to show.
        if (!app.active || *app.active >= app.docs.size()) {
            pending.close = true;
            return false;
        }
        return dialog_properties(ui, app, d.props_tab(), pending);
    }
    case K::Preferences:
        if (workflows::js_ui::preferences_dialog(ui, app.preferences())) pending.close = true;
        // A theme change runs after the modal has put the window's own style back.
        if (auto id = workflows::js_ui::take_after_frame(ui.ctx())) pending.command = std::move(*id);
        return false;
    case K::About: return about::body(ui);
    case K::Shortcuts: return shortcuts::body(ui);
    case K::Revert: {
        std::optional<state::DocId> doc;
        // Without a usable tab no id is passed on, and the body gets an empty name.
        if (app.active && *app.active < app.docs.size()) doc = app.docs[*app.active].doc;
        revert_body(ui, document_name_of(app, doc), pending);
        return false;
    }
    case K::OverwriteChanged: {
        std::optional<state::DocId> doc;
        // The name comes from the document whose save is waiting, which needn't be the active tab.
        if (app.pending_overwrite) doc = app.pending_overwrite->doc;
        overwrite_body(ui, document_name_of(app, doc), pending);
        return false;
    }
    case K::ReplaceValues: {
        std::optional<std::size_t> count;
        // No pending replacement gives no count, which the body can tell apart from a count of 0.
        if (app.pending_replace) count = app.pending_replace->count;
        replace_values_body(ui, count, pending);
        return false;
    }
    // Returns true so that the footer adds its Recover and Discard buttons.
    case K::Recovery: recovery_body(ui, app.recovery_offers, wall_secs()); return true;
    case K::SummarizeComments: dialog_summarize_comments(ui, app, pending); return false;
    case K::CommentProps:
        return comment_props::body(ui, app.comment_props_draft.get(),
                                   app.active ? app.tab_document(*app.active) : nullptr, pending);
    case K::LinkProps: {
        // The draft shows only while its document is the active one.
        const bool current = app.link_draft && app.active && *app.active < app.docs.size() &&
                             app.docs[*app.active].doc == app.link_draft_doc;
        // The page count starts at 1 and is raised to at least 1 for a document without pages, so
        // a page range built from it isn't empty.
        std::uint64_t pages = 1;
        if (current) {
            if (auto doc = app.session.find(app.link_draft_doc)) {
                pages = std::max<std::uint64_t>((*doc)->info.pages.size(), 1);
            }
        }
        // A draft made for another document is passed as null, so switching tabs can't change a
        // link through the wrong document's settings.
        tools::link_ui::body(ui, current ? &*app.link_draft : nullptr, pages, pending);
        return false;
    }
    case K::NumberPages: return dialog_number_pages(ui, app, pending);
    case K::RotatePages: return dialog_rotate_pages(ui, app, pending);
    case K::ReplacePages: return dialog_replace_pages(ui, app, pending);
    case K::Extract: return dialog_extract_pages(ui, app, pending);
    case K::Split: return dialog_split(ui, app, pending);
    case K::CreateStamp: return tools::stamps_ui::create_body(ui, app, pending);
    case K::Signature: {
        // Lives for this one call, so the body must not keep a reference to it.
        AppDialogRequests requests(app);
        return signature_body(ui, app, app.workbench().jobs, requests, pending);
    }
    case K::Sign: return tools::sign_ui::dialog::body(ui, app, pending);
    case K::CertificateViewer: return certificate_viewer_body(ui, app, pending);
    case K::CompareFiles:
        workflows::compare_ui::body(ui, app.workbench().tabs, app.compare_choice, pending);
        return false;
    case K::AccessibilityOptions:
        workflows::a11y_ui::options_body(ui, app.workbench().tabs, workflows::a11y_ui::records(app),
                                         pending);
        return false;
    case K::AltText:
        workflows::a11y_ui::alt_body(ui, app.workbench().tabs, app.workbench().jobs,
                                     workflows::a11y_ui::records(app), pending);
        return false;
    case K::RecognizeText:
        workflows::ocr_ui::body(ui, app.workbench().tabs, workflows::ocr_ui::state(app), pending);
        return false;
    case K::PdfA: return standards_ui::body(ui, app, pending);
    case K::WordCount: {
        // Worked out once for the two arguments below, so a missing tab gives a null document
        // together with page 0.
        const bool tab = app.active && *app.active < app.docs.size();
        return word_count_ui::body(ui, app.word_count.get(),
                                   tab ? app.tab_document(*app.active) : nullptr,
                                   tab ? app.docs[*app.active].page : 0, app.workbench().jobs,
                                   pending);
    }
    case K::Protect: return protect::body(ui, app.protect_draft, pending);
    case K::PageBoxes: return pageboxes::body(ui, app, pending);
    case K::Marks: return marks_ui::body(ui, app, d.mark_kind(), pending);
    case K::Print: return dialog_print(ui, app, pending);
    case K::JsConsole:
        return workflows::js_ui::console_body(
            ui, {app.js_console, app.session.javascript_off, [&app] { app.run_console(); }}, pending);
    case K::DocumentJs:
        return workflows::js_ui::document_js_body(
            ui, {app.doc_js_draft, app.doc_js_list, app.workbench().tabs}, pending);
    case K::ActionWizard: {
        // The wizard reports closing through a plain flag, merged with `or` below so that it can't
        // undo a close already asked for.
        bool close = false;
        if (app.action_wizard.editing) {
            workflows::actions_ui::edit_body(ui, app.action_wizard, app.saved_actions, close);
        } else {
            workflows::actions_ui::body(
                ui, app.action_wizard, app.saved_actions,
                [&app](const quorvant_engine::actions::Action& a) { app.start_selected_action(a); },
                close);
        }
        pending.close = pending.close || close;
        return false;
    }
    case K::RedactPages: return tools::redact_ui::pages_body(ui, tools::redact_ui::redact_host(app), pending);
    case K::RedactApply: return tools::redact_ui::apply_body(ui, tools::redact_ui::redact_host(app), pending);
    case K::Sanitize: return tools::redact_ui::sanitize_body(ui, tools::redact_ui::redact_host(app), pending);
    case K::RemoveHidden: return tools::redact_ui::hidden_body(ui, tools::redact_ui::redact_host(app), pending);
    case K::RedactSearch: return tools::redact_ui::search_body(ui, tools::redact_ui::redact_host(app), pending);
    case K::RedactProps: return tools::redact_ui::props_body(ui, tools::redact_ui::redact_host(app), pending);
    case K::FieldProps:
        // The panel is looked up when it is drawn, through a callback, so the dialog supplies the
        // frame and the form tools the contents.
        return fields::properties_body(
            ui, [&](qt::Ui& in) { return services(app).field_props_panel(app, in); }, pending);
    case K::BulkFieldProps:
        return fields::bulk_properties_body(
            ui, [&](qt::Ui& in) { return services(app).bulk_fields_panel(app, in); }, pending);
    case K::DuplicateField:
        return fields::duplicate_body(ui, app, active_page_count(app), pending);
    // The text-field table has a window of its own; a modal frame for it only closes.
    case K::FieldTable: pending.close = true; return true;
    case K::Export: {
        const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
        // Here a missing document gives 0, unlike active_page_count, which gives 1. The export
        // body can therefore tell that there is nothing to export.
        const std::uint64_t page_count = doc ? doc->info.pages.size() : 0;
        const auto asked =
            workflows::export_ui::body(ui, d.export_kind(), *app.export_settings, page_count);
        if (asked.export_requested) {
            // Both flags are set: `ok` marks the dialog as confirmed and `export_` says which
            // action was confirmed. Closing is asked for separately, so a request to export
            // doesn't close the dialog by itself.
            pending.ok = true;
            pending.export_ = true;
        }
        pending.close = pending.close || asked.close_requested;
        return false;
    }
    case K::Optimize: return app::optimize_body(ui, app, pending);
    case K::AuditSpace: return app::audit_body(ui, app, pending);
    case K::CreateImages: {
        // The body works on the pending import itself, so with none there is nothing to draw and
        // the dialog closes.
        if (!app.image_import) {
            pending.close = true;
            return false;
        }
        const auto asked = workflows::create_ui::image_import_body(ui, *app.image_import);
        pending.create_images = asked.create;
        pending.close = pending.close || asked.close;
        return false;
    }
    // Reached by a kind that has no case and for which no service drew a body; the user gets the
    // notice and the dialog closes.
    default: unavailable_body(app, d, pending); return false;
    }
}

// Adds the shared buttons for bodies that returned true. A click is only recorded in Pending;
// finish_dialog carries it out. Recovery, Split, CommentProps and NumberPages have their own sets,
// and other kinds get buttons according to the Properties drafts.
void dialog_footer(qt::Ui& ui, QuorvantApp& app, DialogKind kind, Pending& pending) {
    // The button that changes nothing (Cancel, Close; Recover, which keeps every snapshot)
    // takes the keyboard's focus when the dialog opens.
    auto pill = [&](qt::Ui& row, std::string_view english, bool primary) {
        const qt::Response r = widgets::pill_button_marked(row, i18n::t(english), primary, false);
        // Compares the English text, not the translated label, so the focus goes to the same
        // button in every language. Renaming one of these buttons at its call means changing it
        // here too.
        if (english == "Cancel" || english == "Close" || english == "Recover") {
            row.ctx().give_initial_focus(r.id);
        }
        return r.clicked();
    };
    parts::buttons(ui, [&](qt::Ui& row) {
        switch (kind) {
        case K::Recovery:
            if (pill(row, "Recover", true)) {
                pending.recover = true;
                pending.close = true;
            }
            if (pill(row, "Discard", false)) {
                pending.recover = false;
                pending.close = true;
            }
            return;
        case K::Split:
            // The body records a preview while drawing, earlier in the same frame. Pending starts
            // empty each time, so a frame whose settings give no preview disables the button.
            row.add_enabled_ui(pending.split_preview.has_value(), [&](qt::Ui& in) {
                if (pill(in, "Split", true)) {
                    // The preview becomes the confirmed split, so what is carried out is what the
                    // body worked out in this frame.
                    pending.split = pending.split_preview;
                    pending.close = true;
                }
            });
            if (pill(row, "Cancel", false)) pending.close = true;
            return;
        case K::CommentProps:
            if (pill(row, "OK", true)) {
                // Sets a flag of its own instead of `ok`, which the shared buttons below use for
                // the Properties drafts. NumberPages does the same.
                pending.comment_props = true;
                pending.close = true;
            }
            if (pill(row, "Cancel", false)) pending.close = true;
            return;
        case K::NumberPages:
            if (pill(row, "OK", true)) {
                pending.number_pages = true;
                pending.close = true;
            }
            if (pill(row, "Cancel", false)) pending.close = true;
            return;
        default: break;
        }
        // Two pending edits show OK and Cancel; none, or no value at all, leaves a single Close.
        // As this is worked out on each frame, the buttons change as soon as the first draft
        // differs.
        const auto changes = draft_changes(app);
        if (changes && !changes->empty()) {
            if (pill(row, "OK", true)) {
                pending.ok = true;
                pending.close = true;
            }
            if (pill(row, "Cancel", false)) pending.close = true;
        } else if (pill(row, "Close", true)) {
            pending.close = true;
        }
    });
}

}  // namespace quorvant_ui::dialogs
