#pragma once
// The quick bar: the floating tool column in the document area's top-left corner (select,
// hand, the three comment groups, edit text, Fill & Sign) and, below its buttons, the options of
// the active tool: the Fill & Sign text size or the active comment tool's style. Drawn once a
// frame on the main thread; it keeps nothing between frames but the toolkit's menu state.

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit
namespace quorvant_ui::app {
class QuorvantApp;
} // namespace quorvant_ui::app
namespace quorvant_ui::theme {
struct Tokens;
} // namespace quorvant_ui::theme
namespace quorvant_render::inspect {
struct Annotation;
} // namespace quorvant_render::inspect

namespace quorvant_ui::canvas::bars {

// The parts of the bar that other tools draw. Empty: the program's own.
struct QuickBarSeams {
    // The saved signature and initials rows of the Fill & Sign menu; the command chosen.
    std::function<std::optional<std::string_view>(quorvant_toolkit::Ui&, app::QuorvantApp&,
                                                  const theme::Tokens&)>
        signature_entries;
};

// Draws the bar with its top-left corner at `corner`; nothing in the Read mode or full screen.
void quick_bar(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Vec2 corner,
               const QuickBarSeams& seams = {});

// Every icon name the bar, its menus and the comment style controls paint.
std::vector<std::string_view> quick_bar_icons();

// The option rows below the bar's buttons.
// "Font size:" and a drag field over the Fill & Sign text size; a committed size also resizes
// the selected Fill & Sign text mark.
void text_size_row(quorvant_toolkit::Ui& ui, app::QuorvantApp& app);
// A divider and the comment tool's style controls; a picked colour also recolours the
// selected comment of that kind.
void comment_style_row(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, std::uint8_t tool);

// The selected comment of the current tab that `accepts` takes, when the document lets comments
// be changed (no security handler, owner access or the annotation permission) and its
// inspection is there; the first annotation at that place that passes. None otherwise.
std::optional<quorvant_engine::edit::AnnotAddress>
selected_target(const app::QuorvantApp& app,
                const std::function<bool(const quorvant_render::inspect::Annotation&)>& accepts);

} // namespace quorvant_ui::canvas::bars
