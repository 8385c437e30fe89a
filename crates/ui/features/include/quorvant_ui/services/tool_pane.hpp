#pragma once
// What the Tools pane's bodies (the list of tool groups, a group's detail, the Edit panel, the
// stamp palette, the organizer's panel) show and set of the workspace, and the steps they ask
// the application for, among them the sections the tools draw there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::catalog {
struct ToolGroup;
}
namespace quorvant_engine::commands {
struct CommandSpec;
}
namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_edit::added::types {
struct TextContent;
}
namespace quorvant_ui::platform::pickers {
struct Ask;
}
namespace quorvant_ui::state {
struct ActiveTool;
struct LeftPanel;
struct Mode;
}  // namespace quorvant_ui::state
namespace quorvant_ui::theme {
struct Tokens;
}
namespace quorvant_ui::tools::edit_text_ui {
struct LineEditor;
}

namespace quorvant_ui::services {

enum class Readiness : std::uint8_t;

class ToolPane {
public:
    virtual ~ToolPane() = default;

    // ---- the workspace, read and set in place ----
    virtual state::Mode& mode() = 0;
    virtual state::LeftPanel& left_panel() = 0;
    virtual bool& left_panel_open() = 0;
    virtual bool& all_tools_expanded() = 0;
    // The pane lists every tool group, not only the first few.
    virtual bool& more_tools_shown() = 0;
    virtual state::ActiveTool& tool() = 0;
    // The form is tried as people filling it in see it.
    virtual bool& form_preview() = 0;
    // The style the add-text tool gives its next box.
    virtual quorvant_edit::added::types::TextContent& text_style() = 0;

    // ---- commands ----
    virtual bool command_enabled(const quorvant_engine::commands::CommandSpec& spec) const = 0;
    virtual void run_command(std::string_view id) = 0;
    // Whether the command does its work today (services/readiness.hpp).
    virtual Readiness readiness(std::string_view command) = 0;
    // Some tool of the group is ready.
    virtual bool any_ready(const quorvant_engine::catalog::ToolGroup& group) = 0;
    // The tool groups fill the window ("Expand all tools").
    virtual void expand_all_tools() = 0;
    // Asks the window for another pass; nothing without a window.
    virtual void request_repaint() = 0;

    // ---- the editing tools' steps ----
    // Ends the in-place text edit of the current tab, applying what was typed.
    virtual void put_down_edit_text() = 0;
    // Applies the open paragraph editor's copy to tab `tab`; false when nothing was applied.
    virtual bool apply_line_format(std::size_t tab, tools::edit_text_ui::LineEditor editor,
                                   quorvant_toolkit::Context* ctx) = 0;
    // Asks for a picture that replaces added item `item` of `page`.
    virtual void replace_image(std::uint64_t page, std::uint64_t item) = 0;
    // Asks for a font file for the paragraph on `page` of document `doc`; the answer is used
    // only while that document is the current tab's and unchanged.
    virtual void ask_source_font(platform::pickers::Ask ask, quorvant_engine::doc_state::DocId doc,
                                 std::uint64_t page) = 0;
    // Reads the font file at `path` off the frame for the paragraph on `page`.
    virtual void use_source_font(std::uint64_t page, const std::string& path) = 0;

    // ---- the sections the tools draw in the pane ----
    // The custom stamps' section under the built-in stamps.
    virtual void custom_stamps(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens) = 0;
    // The saved signature's and initials' rows; the registry command a row chose, if any.
    virtual std::optional<std::string_view> signature_entries(quorvant_toolkit::Ui& ui,
                                                              const theme::Tokens& tokens) = 0;
    // The measuring tool's panel.
    virtual void measure_panel(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens) = 0;
    // The form's calculation order.
    virtual void calculation_order(quorvant_toolkit::Ui& ui) = 0;
};

}  // namespace quorvant_ui::services
