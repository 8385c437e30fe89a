#pragma once
// The field properties panel's Options, Format, Validate, Calculate and Actions tabs. Each edits
// only the draft, inside the panel's locked scope; what they set reaches the document through
// `FieldDraft::props` when the dialog is accepted. Main thread only.

#include "quorvant_ui/tools/prepare/draft.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::prepare::tabs {

using draft::FieldDraft;

void options_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft, const theme::Tokens& tokens);
void format_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft, const theme::Tokens& tokens);
void validate_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft);
void calculate_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft, const theme::Tokens& tokens);
void actions_tab(quorvant_toolkit::Ui& ui, FieldDraft& draft, const theme::Tokens& tokens);

// The sample the Format tab's example formats for `format` ("-1234.5", "10/1/2026", "14:05",
// "5551234567" or "123456789"); empty for the none and mask forms.
std::string_view format_sample(const quorvant_forms::af::Format& format);

// The Actions tab's steps on the draft, as its buttons take them.
// "Add": the editor's action joins its trigger's list after the actions it has (the list
// sorted stably by trigger); "Update": the edited row takes the editor's script. Then the
// editor is emptied and back to adding; or the editor's message (English).
std::optional<std::string> add_action(FieldDraft& draft);
// "Discard": an empty JavaScript editor for mouse up, adding.
void discard_action(FieldDraft& draft);
// "Edit" on the JavaScript row of `trigger`.
void edit_action(FieldDraft& draft, std::size_t row);
// "Delete" of row `row`; resets the editor first when it edits that row's trigger.
void delete_action(FieldDraft& draft, std::size_t row);
// The description of row `row` with the chain suffix ("then {n} more action(s)") on a
// trigger's first row; a later row of the same trigger reads "then {action}".
std::string action_line(const FieldDraft& draft, std::size_t row);

}  // namespace quorvant_ui::tools::prepare::tabs
