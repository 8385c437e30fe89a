#pragma once
// The Keyboard shortcuts dialog: the keys of every registry command that has one, then the keys
// and gestures that are not commands.

#include <string>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs::shortcuts {

struct Row {
    std::string keys;
    std::string description;
    friend bool operator==(const Row&, const Row&) = default;
};

// The registry's commands with a shortcut, in registry order (labels translated, trailing "…"
// removed), then the fifteen fixed rows; `mac` words keys as macOS does. Rebuilt on every call.
std::vector<Row> rows(bool mac);

// Draws the dialog's body; true: the host draws its common footer.
bool body(quorvant_toolkit::Ui& ui);

}  // namespace quorvant_ui::dialogs::shortcuts
