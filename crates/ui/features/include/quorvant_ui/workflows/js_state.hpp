#pragma once
// What the JavaScript dialogs and the Action Wizard keep between frames and openings: the
// console's input and output, the document-script draft, and the wizard's selection, its open
// edit and the step kind to add.

#include "quorvant_engine/actions.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::workflows::js_ui {

// The console's input, kept between runs and openings, and every line it showed until "Clear".
struct JsConsole {
    std::string input;
    std::vector<std::string> output;
};

// The Document JavaScripts dialog's draft: the name and code being edited.
struct DocJsDraft {
    std::string name;
    std::string code;
};

// The document's scripts as last read, kept while the document and its change count stay the
// same: reading them walks the name tree and decodes every script.
struct DocJsList {
    std::uint64_t doc = 0;
    std::uint64_t changes = 0;
    bool read = false;
    std::vector<std::pair<std::string, std::string>> scripts;
};

}  // namespace quorvant_ui::workflows::js_ui

namespace quorvant_ui::workflows::actions_ui {

// The Action Wizard's state, kept while the dialog is closed. `editing` holds the stored name of
// the user action being edited (none for a new one) and the action as edited; while it is set
// the dialog shows the editor.
struct Wizard {
    std::optional<std::string> selected;
    std::optional<std::pair<std::optional<std::string>, quorvant_engine::actions::Action>> editing;
    std::size_t add_choice = 0;
};

}  // namespace quorvant_ui::workflows::actions_ui
