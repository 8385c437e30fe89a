#pragma once
// Opening and confirming field properties: the application's field draft, the opening from the
// page, the command and the side panels, the dialog host's panel slot and its confirming step.
// Main thread only.

#include "quorvant_ui/tools/prepare/draft.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs {
enum class PanelAnswer : std::uint8_t;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::tools::bulk_fields {
struct Draft;
}  // namespace quorvant_ui::tools::bulk_fields

namespace quorvant_ui::tools::prepare::draft {

// The application's field draft while the field properties dialog is open; empty otherwise.
std::shared_ptr<FieldDraft>& field_draft(app::QuorvantApp& app);

// Opens the properties of widget `widget` of the field `name` in the active tab: the shared
// properties of several fields when the field is part of the Prepare-a-form tool's multiple
// selection, else the field properties dialog over a new draft. Nothing without an active
// tab, or when the document or field is gone; a toast when the shared dialog's document is.
void open_field_props(app::QuorvantApp& app, const std::string& name, std::uint64_t widget);

// The dialog host's panel slot: the panel over the field draft; NoDraft without one, Ok or
// Cancel for the panel's buttons, else Shown.
dialogs::PanelAnswer field_panel(app::QuorvantApp& app, quorvant_toolkit::Ui& ui);

// The host's step for an accepted dialog: the draft is taken out and its change set, if any,
// applied as one "Change field properties" edit; when that succeeds the field stays current
// under its new full name and the toast counts the calculations that now use that name.
void confirm(app::QuorvantApp& app);

// Drops the field draft and the shared-properties draft unapplied (the dialog was cancelled
// or dismissed).
void drop(app::QuorvantApp& app);

// The application's shared-properties draft while that dialog is open; empty otherwise.
std::shared_ptr<bulk_fields::Draft>& bulk_draft(app::QuorvantApp& app);

// The host's slot for the shared-properties dialog: NoDraft without a draft, Ok or Cancel for
// its buttons, else Shown.
dialogs::PanelAnswer bulk_panel(app::QuorvantApp& app, quorvant_toolkit::Ui& ui);

// The host's step for OK in the shared-properties dialog: the edits of the checked rows as
// one "Change field properties" batch. The dialog closes when they apply or there are none;
// otherwise it stays open with the message in the draft's error.
void bulk_confirm(app::QuorvantApp& app);

}  // namespace quorvant_ui::tools::prepare::draft
