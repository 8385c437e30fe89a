#pragma once
// The window's keyboard shortcuts, once per frame after the menu clicks and before the pending
// edits: the save prompt's keys, the registry's shortcuts, leaving full screen, the tool keys
// and the temporary Hand tool, nudging a selected comment, the page navigation keys, copying
// and pasting. Text fields, menus and dialogs keep their own keys.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::app::keys {

// The selected comment, as the comment tools report it.
struct SelectedComment {
    std::string subtype;  // "Square", "Highlight", …
    bool locked = false;
    bool busy = false;  // being drawn or dragged
};

// The parts of other subsystems the shortcuts reach. An empty one does nothing; the frame
// service fills the save-prompt answer, Select All, the text copy and the paste with the
// application's own.
struct Seams {
    // Answers the save prompt: "Don't save", "Save" or "Cancel".
    std::function<void(QuorvantApp&, std::string_view choice)> resolve_close;
    std::function<bool(const QuorvantApp&)> auto_scrolling;
    std::function<void(QuorvantApp&)> stop_auto_scroll;
    // Select all: the form fields while preparing a form, else the current page's text.
    std::function<void(QuorvantApp&)> select_all;
    std::function<std::optional<SelectedComment>(const QuorvantApp&)> selected_comment;
    // Queues "Move comment" by an offset in screen points (the comment tools convert it).
    std::function<void(QuorvantApp&, quorvant_toolkit::Vec2 offset)> move_comment;
    // Copies the active tab's selected text; whether anything was copied.
    std::function<bool(QuorvantApp&, quorvant_toolkit::Context&)> copy_selected_text;
    // Reads an image from the clipboard and puts it on the page: the window's own copy as the
    // picture it copied, other pixels added as "Pasted image.png".
    std::function<void(QuorvantApp&)> paste_image;
};

// What lives from frame to frame.
struct State {
    bool v_held = false;  // a V press was seen without its release
    std::optional<state::ActiveTool> temporary_tool;  // back to it when Space is released
};

void shortcuts(QuorvantApp& app, quorvant_toolkit::Context& ctx, Seams& seams, State& state);

// The registry rows with a shortcut, most modifiers first (equal counts in registry order).
struct Binding {
    std::string_view id;
    std::string_view key;
    bool command = false, shift = false, control = false;
    bool in_text_fields = true;
};
const std::vector<Binding>& bindings();

// The frame service: shortcuts with their own state and these seams.
std::function<void(QuorvantApp&, quorvant_toolkit::Context&)> make_service(
    std::shared_ptr<Seams> seams = std::make_shared<Seams>());

}  // namespace quorvant_ui::app::keys
