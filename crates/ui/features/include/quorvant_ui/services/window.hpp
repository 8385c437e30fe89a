#pragma once
// The window as the menu bar sees it: the open tabs and their views, the workspace choices it
// shows checked, and the few steps a menu command takes that are not a registry command.

#include "quorvant_toolkit/event.hpp"
#include "quorvant_ui/state/workspace.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Context;
}
namespace quorvant_engine::commands {
struct CommandSpec;
}
namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_engine::session {
class Session;
}
namespace quorvant_ui::canvas {
struct DocView;
}
namespace quorvant_ui::state {
enum class Theme : std::uint8_t;
}

namespace quorvant_ui::services {

class Window {
  public:
    virtual ~Window() = default;

    // ---- the tabs ----
    // One view per open tab, in the tabs' order.
    virtual std::vector<canvas::DocView>& views() = 0;
    virtual const std::vector<canvas::DocView>& views() const = 0;
    // The current tab; none on the home screen or the Combine-files tab. Checked against
    // views() before use.
    virtual std::optional<std::size_t>& active() = 0;
    virtual std::optional<std::size_t> active() const = 0;
    // The session's document shown by `tab`; null when it is gone.
    virtual const quorvant_engine::document::Document* tab_document(std::size_t tab) const = 0;
    // The name a tab shows; none for a tab whose document is gone.
    virtual std::optional<std::string> tab_label(std::size_t tab) const = 0;
    virtual const quorvant_engine::session::Session& session() const = 0;
    // The recent files, newest first.
    virtual const std::vector<state::RecentFile>& recent() const = 0;
    // Opens the file at `path`, or brings its tab forward when it is open already.
    virtual void open_path(const std::string& path) = 0;

    // ---- the workspace ----
    virtual state::Mode mode() const = 0;
    virtual std::optional<state::RightPanel> right_panel() const = 0;
    // Shows a panel on the right (none hides it), remembering that the user closed one.
    virtual void choose_right_panel(std::optional<state::RightPanel> panel) = 0;
    virtual bool left_panel_open() const = 0;
    virtual bool full_screen() const = 0;
    virtual state::Theme theme() const = 0;
    // Pages were cut or copied in the page organizer.
    virtual bool has_page_clipboard() const = 0;
    // The Combine-files tab is open and the one shown.
    virtual bool combine_showing() const = 0;
    // A dialog or prompt, or the command palette, takes the input.
    virtual bool is_modal() const = 0;
    virtual bool palette_open() const = 0;

    // ---- commands ----
    // Whether the command runner would run `spec` now (it also asks the view).
    virtual bool command_enabled(const quorvant_engine::commands::CommandSpec& spec) const = 0;
    // Hands a registry command to the command runner, as a shortcut does.
    virtual void dispatch(quorvant_toolkit::Context& ctx, std::string_view id) = 0;
    // Queues `event` as if the keyboard or the clipboard had sent it, for the next frame.
    virtual void inject(quorvant_toolkit::Event event) = 0;
};

}  // namespace quorvant_ui::services
