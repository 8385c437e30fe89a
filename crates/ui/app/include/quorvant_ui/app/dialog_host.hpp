#pragma once
// The dialog host: once per frame, after the rest of the window, it draws every modal thing the
// application has pending (the password prompts, the save prompt of a close, the link and
// full-screen prompts, the update window and the one open dialog) and then carries out what the
// dialog's body asked for. A body never changes a document while it draws: it records requests
// in the frame's `Pending`, and `finish_dialog` applies them in one fixed order after the frame.

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs {

using app::QuorvantApp;
// The frame's requests (`Pending`), the Split plan and a hosted panel's answer are
// services/dialog_pending.hpp's; the dialog kinds and the update prompt's outcome are
// dialogs/dialog_parts.hpp's.

// The calls the host makes into subsystems that are built later. Each default says in the
// toast that its part isn't available yet (the updater: no outcome and no window); tests
// install recorders.
struct Services {
    template <class... A>
    using Fn = std::function<void(QuorvantApp&, A...)>;

    // A body for a kind: true when the host is to draw the common footer below it. None: no
    // body is built for the kind yet (the host says so and closes the dialog).
    std::function<std::optional<bool>(quorvant_toolkit::Ui&, QuorvantApp&, Dialog, Pending&)>
        body;
    std::function<bool(Dialog)> has_body;
    Fn<std::string /*recovery key*/> recover, discard_recovered;
    Fn<> replace_pages;
    std::function<bool(QuorvantApp&)> print_now;  // false: printing did not start
    Fn<> summarize_comments, start_optimize, extract_selection, rotate_with_draft;
    Fn<> pick_word_list;
    Fn<> redact_pages;
    std::function<std::uint64_t(QuorvantApp&)> redact_search;  // the number of marks made
    // The redaction marks of the active document (0 without one).
    std::function<std::uint64_t(QuorvantApp&)> redaction_marks;
    // The remove-hidden-information edit of the ticked categories and their item count; none
    // when there is nothing to remove or no draft.
    std::function<std::optional<std::pair<quorvant_engine::edit::Edit, std::uint64_t>>(
        QuorvantApp&)>
        remove_hidden_edit;
    // Applying redactions, removing hidden information and sanitizing, which can take seconds:
    // the edit goes to the active document's job worker and `done` runs on the frame once the
    // result is in the document (never after a failure, which the edit path reports). False
    // when nothing started.
    std::function<bool(QuorvantApp&, quorvant_engine::edit::Edit, std::function<void(QuorvantApp&)>)>
        apply_long_edit;
    Fn<> bulk_field_props, field_props, comment_props;
    // The field properties panel and the shared-properties form, each drawn on its draft in
    // the application. A stand-in (the default) has no draft, and its dialog cannot be shown.
    std::function<PanelAnswer(QuorvantApp&, quorvant_toolkit::Ui&)> field_props_panel,
        bulk_fields_panel;
    Fn<state::ExportKind> start_export;
    Fn<SplitPlan> split_active;
    Fn<std::uint64_t> open_revision;
    Fn<> alt_text, create_stamp, create_images, start_ocr, run_compare;
    // The update prompt, told whether every document is saved (the updater's by default).
    std::function<std::optional<UpdaterOutcome>(quorvant_toolkit::Context&, QuorvantApp&,
                                                bool all_saved)>
        updater_show_if;

    // Out of line: making, copying and dropping the calls is compiled once, not in every
    // source that holds them.
    Services();
    Services(const Services&);
    Services(Services&&) noexcept;
    Services& operator=(const Services&);
    Services& operator=(Services&&) noexcept;
    ~Services();

    static Services defaults();
};

// The host's services of `app` (its defaults until something installed others).
Services& services(QuorvantApp& app);

// The per-frame entry point, called last in the window's frame.
void show(QuorvantApp& app, quorvant_toolkit::Context& ctx);
// Everything of `show` but the permissions-password prompt, which `show` draws last.
void dialogs(QuorvantApp& app, quorvant_toolkit::Context& ctx);
// The open dialog's body: true when the host is to draw the common footer below it.
bool dialog_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, DialogKind kind,
                 std::uint8_t argument, Pending& pending);
// The common footer: OK/Cancel, Close, Split, Recover/Discard by kind.
void dialog_footer(quorvant_toolkit::Ui& ui, QuorvantApp& app, DialogKind kind,
                   Pending& pending);
// The edits the Properties drafts would make to their document, in order; none when the
// drafts are missing or their document is no longer open.
std::optional<std::vector<quorvant_engine::edit::Edit>> draft_changes(const QuorvantApp& app);
// Rebuilds the three Properties drafts from the active document when they are missing or
// belong to another document.
void prepare_properties_drafts(QuorvantApp& app);
// Carries out one frame's requests of the open dialog `kind`/`argument`, then closes it, keeps
// it, or replaces it by `pending.next_dialog`.
void finish_dialog(QuorvantApp& app, DialogKind kind, std::uint8_t argument, bool dismissed,
                   Pending& pending);
// Whether the host can draw `dialog`: its body is built here or installed. One it cannot draw
// closes at once with "{what} isn't available yet".
bool can_show(QuorvantApp& app, Dialog dialog);
// What a dialog does, as the subject of "{what} isn't available yet".
std::string_view dialog_subject(Dialog dialog);

}  // namespace quorvant_ui::dialogs
