#pragma once
// Running the registry's commands and choosing a tool, as a screen asks for them.

#include <string_view>

namespace quorvant_ui::services {

class Commands {
public:
    virtual ~Commands() = default;
    // Runs a registry command by id; false when it is unknown or not enabled now.
    virtual bool execute(std::string_view id) = 0;
    // Opens a tool group of the catalogue by id.
    virtual void select_tool(std::string_view id) = 0;
    // A dialog, the close prompt, a password prompt or a consent prompt is showing: the
    // screens under it take no input.
    virtual bool is_modal() const = 0;
};

}  // namespace quorvant_ui::services
