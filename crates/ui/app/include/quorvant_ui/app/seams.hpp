#pragma once
// Members of the application whose owners are not built yet. Each is the smallest value the
// frame needs to carry it; its owner gives it its contents and replaces the frame's stub calls.

#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/dialogs/body_states.hpp"
#include "quorvant_ui/dialogs/page_drafts.hpp"
#include "quorvant_ui/persist/recovery.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"
#include "quorvant_ui/tools/redact_ui/prefs.hpp"
#include "quorvant_ui/tools/redact_ui/state.hpp"
#include "quorvant_ui/workflows/js_state.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

// A place in a linked PDF to show once it is open (the linked-PDF prompt).
using RemoteDestination = quorvant_render::inspect::RemoteDestination;

// The crash-recovery snapshot an open restores.
using RecoveryMeta = persist::recovery::RecoveryMeta;

// The one open dialog (its kinds and arguments live with the dialog host's state).
using Dialog = state::Dialog;
using DialogKind = state::DialogKind;
using PropsTab = state::PropsTab;
using ExportKind = state::ExportKind;

// The prompt for the password that removes a document's restrictions (the dialog host).
struct UnlockPrompt {
    std::string name;
    std::string typed;                   // never logged or shown
    std::optional<std::string> error;    // "Incorrect password. Try again." after a wrong one
    quorvant_engine::doc_state::DocId doc;
    std::optional<std::string_view> command;  // a registry command id to run once unlocked
};

// The page marks: 0 header and footer, 1 watermark, 2 background.
using MarkKind = quorvant_engine::commands::MarkKind;

// The page dialogs' drafts (dialogs/page_drafts.hpp), by their old names.
using RotateDraft = dialogs::RotateDraft;
using NumberDraft = dialogs::NumberDraft;
using ReplaceDraft = dialogs::ReplaceDraft;
using ExtractDraft = dialogs::ExtractDraft;
// The redaction marks' look, and what the redaction dialogs edit.
using RedactPrefs = tools::redact_ui::RedactPrefs;
using RedactFind = tools::redact_ui::RedactFind;
using RedactPagesChoice = tools::redact_ui::RedactPagesChoice;
using HiddenChoice = tools::redact_ui::HiddenChoice;
// The Duplicate Field dialog's choice: the field's full name and the pages (counted from 1) to
// copy it onto, the whole document or a range.
using DuplicateDraft = dialogs::DuplicateDraft;
// A saved signature or initials, and the signature dialog's draft.
using SavedSig = tools::fill_sign::SavedSig;
using SigDraft = tools::fill_sign::SigDraft;
// A running job's progress, shown in the progress notice while it exists: the job's title,
// the share done (nominally 0…1) and whether its notice offers Cancel.
struct ProgressRecord {
    std::string title;
    float fraction = 0;
    bool cancellable = false;
    // The button's label when it is not "Cancel".
    std::string action;
};

}  // namespace quorvant_ui::app
