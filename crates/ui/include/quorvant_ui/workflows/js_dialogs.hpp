#pragma once
// The bodies of the JavaScript Console and the Document JavaScripts dialog, drawn by the dialog
// host. Each draws its own buttons; they change the application's state in
// the frame the user acts and ask the host only to close.

#include <initializer_list>
#include <optional>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::workflows::js_ui {

inline constexpr float kConsoleWidth = 640;
inline constexpr float kDocumentJsWidth = 640;

// A row of pill buttons at the right end: the primary one (marked) rightmost, the others to its
// left in the order given. Labels are English and shown translated; the answer is the English
// label of the button clicked in this frame.
std::optional<std::string_view> buttons(quorvant_toolkit::Ui& ui, std::string_view primary,
                                        std::initializer_list<std::string_view> others);

// Both return false: the host draws no footer under them.
bool console_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending);
bool document_js_body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending);

}  // namespace quorvant_ui::workflows::js_ui
