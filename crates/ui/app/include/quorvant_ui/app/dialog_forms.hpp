#pragma once
// The dialog bodies as the application draws them: each builds what its body is handed from
// the application and draws the body of the same name (for the dialog host, the handlers, the
// tests and the benches).

#include <cstdint>
#include <span>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::app {
class QuorvantApp;
}
namespace quorvant_engine::commands {
enum class MarkKind : std::uint8_t;
}
namespace quorvant_ui::state {
enum class PropsTab : std::uint8_t;
}
namespace quorvant_ui::dialogs::marks_ui {
using MarkKind = quorvant_engine::commands::MarkKind;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::dialogs {

struct Pending;

bool dialog_print(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
bool dialog_number_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
bool dialog_rotate_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
bool dialog_replace_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
bool dialog_extract_pages(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
bool dialog_split(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
// The Properties body; its drafts' steps over the application are the host's (dialogs.hpp).
bool dialog_properties(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, state::PropsTab tab,
                       Pending& pending);

}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::pageboxes {

bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);
// The host's finishing step for OK: applies the edit to the active document and marks the
// margins to be read again.
void apply(app::QuorvantApp& app);

}  // namespace quorvant_ui::dialogs::pageboxes

namespace quorvant_ui::dialogs::marks_ui {

bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, MarkKind kind, Pending& pending);
// The host's finishing step for OK: the edit goes to the active document's job worker.
void apply(app::QuorvantApp& app, MarkKind kind);

}  // namespace quorvant_ui::dialogs::marks_ui

namespace quorvant_ui::dialogs::standards_ui {

// Whether a verification or a conversion of the dialog is running.
bool busy(const app::QuorvantApp& app);
bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, Pending& pending);

}  // namespace quorvant_ui::dialogs::standards_ui

namespace quorvant_ui::dialogs::comment_props {

// The host's finish after OK: takes the draft, applies its edits through `apply_edit` and then,
// with the toggle on and an editable look, makes the edited look the default.
void finish(app::QuorvantApp& app);

}  // namespace quorvant_ui::dialogs::comment_props

namespace quorvant_ui::dialogs::appearance {

void appearance_mode_row(quorvant_toolkit::Ui& ui, app::QuorvantApp& app);
void theme_cards(std::span<quorvant_toolkit::Ui* const> columns, app::QuorvantApp& app,
                 const theme::Tokens& tokens);

}  // namespace quorvant_ui::dialogs::appearance
