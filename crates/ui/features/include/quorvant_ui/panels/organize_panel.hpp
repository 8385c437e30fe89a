#pragma once
// The "Organize pages" panel of the Tools pane while a tab shows its page grid: the page
// chooser, the page operations and the page rows. It changes no document: each frame it yields
// at most one action (an edit, a page request or a command) and the Back and Close flags, which
// its host applies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Ui;
struct Response;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}
namespace quorvant_ui::canvas {
struct DocView;
}
namespace quorvant_ui::services {
struct Workbench;
}

namespace quorvant_ui::panels::organize_panel {

// What one click of the panel asks for.
struct OrganizeAction {
    // A page request for the shell: the page action's value and its arguments.
    struct Request {
        std::uint8_t action = 0;
        canvas::PageActionArgs args;
    };
    struct Edit {
        std::shared_ptr<const quorvant_engine::edit::Edit> edit;
    };
    struct Command {
        std::string id;
    };
    std::variant<Request, Edit, Command> value;
};

// The panel's outcome of one frame.
struct Outcome {
    bool back = false;   // "Back to all tools"
    bool close = false;  // "Close panel"
    std::optional<OrganizeAction> action;  // the last one clicked this frame
};

struct PanelInput {
    canvas::DocView& view;
    const quorvant_render::inspect::DocInfo& info;
    bool can_organize = false;  // the document allows page assembly
};

// Draws the panel into `ui`'s region.
Outcome panel(quorvant_toolkit::Ui& ui, const PanelInput& in);

// One row: the icon, the label and, with `flyout`, a small triangle after it. A `planned` row is
// muted, takes no click and says "Planned" on hover.
quorvant_toolkit::Response row(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                               std::string_view icon, std::string_view label, bool planned,
                               bool flyout);

// A hairline between groups of rows, with 6 points of space on either side.
void divider(quorvant_toolkit::Ui& ui, theme::Rgba colour);

// The size of the blank page inserted after `anchor`: its unturned box, each side at least 1
// point; 612 × 792 when the page is not inspected.
std::pair<float, float> blank_page_size(const quorvant_render::inspect::DocInfo& info,
                                        std::uint64_t anchor);

// The host: draws the panel for the active tab (nothing when its document is not open) and
// applies the outcome — Close and Back close the grid and move the pane, then the action goes
// into the tab's slots or runs as a command, then Back returns to all tools.
void host(quorvant_toolkit::Ui& ui, services::Workbench& bench);

}  // namespace quorvant_ui::panels::organize_panel
