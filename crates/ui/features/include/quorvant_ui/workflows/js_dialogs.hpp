#pragma once
// The bodies of the JavaScript Console and the Document JavaScripts dialog, drawn by the dialog
// host. Each draws its own buttons; they change the application's state in
// the frame the user acts and ask the host only to close.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::services {
class Tabs;
}  // namespace quorvant_ui::services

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

struct JsConsole;
struct DocJsDraft;
struct DocJsList;

// What the console is handed: its input and output, whether scripts are turned off, and the
// step that runs the input on the active document.
struct ConsoleFrame {
    JsConsole& console;
    bool javascript_off = false;
    std::function<void()> run;
};

// What the Document JavaScripts dialog is handed: its draft, the active document's scripts as
// last read, and the tabs (the active document, and the road by which its scripts are set).
struct DocumentJsFrame {
    DocJsDraft& draft;
    DocJsList& list;
    services::Tabs& tabs;
};

// Both return false: the host draws no footer under them.
bool console_body(quorvant_toolkit::Ui& ui, const ConsoleFrame& screen, dialogs::Pending& pending);
bool document_js_body(quorvant_toolkit::Ui& ui, const DocumentJsFrame& screen, dialogs::Pending& pending);

}  // namespace quorvant_ui::workflows::js_ui
