#pragma once
// Pieces of the Tools pane that the Edit panel shares with the tool detail: the menu of a row
// that stands for several commands, and the palette of built-in stamps.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
struct LabelFont;
struct Response;
}  // namespace quorvant_toolkit

namespace quorvant_annot::types {
class StampKind;
}

namespace quorvant_ui::services {
struct Workbench;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::panels::edit {

// Marks `row` with a small downward triangle centred on `centre`, painted in `colour`, and
// attaches to it a drop-down menu (at least 180 points wide) of the `actions` commands: each
// registry row's translated label, enabled when no tab is active or when the tool pane's
// service says the command is enabled; ids the registry lacks are left out. A click on the row opens or closes
// the menu. The command id chosen this frame (a registry id, static), if any; the caller runs it.
std::optional<std::string_view> actions_menu(quorvant_toolkit::Ui& ui, services::Workbench& bench,
                                             const quorvant_toolkit::Response& row,
                                             std::span<const std::string_view> actions,
                                             quorvant_toolkit::Color colour,
                                             quorvant_toolkit::Vec2 centre);

// Where a built-in stamp shows in the palette.
enum class StampSection : std::uint8_t { StandardBusiness, SignHere, Dynamic };
struct StampLook {
    StampSection section;
    std::string_view label;  // as it stands on the stamp, never translated
    quorvant_toolkit::Color colour;
};
// The look of each built-in stamp, by its kind.
StampLook stamp_look(quorvant_annot::types::StampKind kind);

// The built-in stamps in three headed sections (Dynamic, Sign Here, Standard Business), one
// tile each that makes the stamp tool with that stamp the active tool; then the custom stamps'
// section.
void stamp_palette(quorvant_toolkit::Ui& ui, services::Workbench& bench, const theme::Tokens& tokens);

// `text` cut to fit `width` in `font`: whole when it fits (and has at most 160 characters),
// else the longest prefix of its first 160 characters followed by "…", else "…" alone; none
// when not even that fits or the width is not a positive finite number.
std::optional<std::string> fit_text(quorvant_toolkit::Context& ctx, std::string_view text,
                                    const quorvant_toolkit::LabelFont& font, float width);

}  // namespace quorvant_ui::panels::edit
