#pragma once
// The quick bar: the floating tool column in the document area's top-left corner (select,
// hand, the three comment groups, edit text, Fill & Sign) and, below its buttons, the options of
// the active tool: the Fill & Sign text size or the active comment tool's style. Drawn once a
// frame on the main thread; it keeps nothing between frames but the toolkit's menu state. The
// application's form of the bar is in app/quick_bar_host.hpp.

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit
namespace quorvant_ui::services {
class Commands;
class Tabs;
class ToolPane;
} // namespace quorvant_ui::services
namespace quorvant_ui::state {
struct ActiveTool;
struct Mode;
} // namespace quorvant_ui::state
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
} // namespace quorvant_ui::tools::comments
namespace quorvant_ui::theme {
struct Tokens;
} // namespace quorvant_ui::theme
namespace quorvant_render::inspect {
struct Annotation;
} // namespace quorvant_render::inspect

namespace quorvant_ui::canvas::bars {

// What the bar reads and changes, handed in per frame: the active tool, the workspace mode and
// whether the window is full screen, the comment tools' preferences and the Fill & Sign text
// size, and the services through which it runs commands, edits the current tab's document and
// ends the text edit (the Tools pane's, which also draws the saved signature's rows).
struct QuickBarHost {
    state::ActiveTool& tool;
    const state::Mode& mode;
    bool full_screen;
    tools::comments::CommentPrefs& comment_prefs;
    double& fill_text_size;
    services::Commands& commands;
    services::Tabs& tabs;
    services::ToolPane& pane;
};

// The parts of the bar that other tools draw. Empty: the program's own.
struct QuickBarSeams {
    // The saved signature and initials rows of the Fill & Sign menu; the command chosen.
    std::function<std::optional<std::string_view>(quorvant_toolkit::Ui&, const theme::Tokens&)>
        signature_entries;
};

// Draws the bar with its top-left corner at `corner`; nothing in the Read mode or full screen.
void quick_bar(quorvant_toolkit::Ui& ui, QuickBarHost host, quorvant_toolkit::Vec2 corner,
               const QuickBarSeams& seams = {});

// Every icon name the bar, its menus and the comment style controls paint.
std::vector<std::string_view> quick_bar_icons();

// The option rows below the bar's buttons.
// "Font size:" and a drag field over the Fill & Sign text size; a committed size also resizes
// the selected Fill & Sign text mark.
void text_size_row(quorvant_toolkit::Ui& ui, QuickBarHost host);
// A divider and the comment tool's style controls; a picked colour also recolours the
// selected comment of that kind.
void comment_style_row(quorvant_toolkit::Ui& ui, QuickBarHost host, std::uint8_t tool);

// The selected comment of the current tab that `accepts` takes, when the document lets comments
// be changed (no security handler, owner access or the annotation permission) and its
// inspection is there; the first annotation at that place that passes. None otherwise.
std::optional<quorvant_engine::edit::AnnotAddress>
selected_target(services::Tabs& tabs,
                const std::function<bool(const quorvant_render::inspect::Annotation&)>& accepts);

} // namespace quorvant_ui::canvas::bars
