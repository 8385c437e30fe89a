#pragma once
// The command registry: every command the program offers, with its menu, label, icon, shortcut
// and enable condition. Menus, the shortcut dispatcher, the palette, the shortcuts dialog and
// the control channel all iterate this one table; running a command belongs to the shell.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_engine/doc_state.hpp"

namespace quorvant_engine::session { class Session; }

namespace quorvant_engine::commands {

// The kinds of page mark that the marker scan tells apart.
enum class MarkKind : std::uint8_t { HeaderFooter = 0, Watermark = 1, Background = 2 };

enum class Enable : std::uint8_t {
    Always,
    HasDocument,
    Assemble,
    Modify,
    Annotate,
    Copy,
    Print,
    FillForm,
    Comments,
    Fields,
    Redactions,
    Marks,
    Protect,
    RemoveSecurity,
    Unlock,
    Undo,
    Redo,
    TwoPageLayout,
};

struct EnableCondition {
    Enable kind = Enable::Always;
    MarkKind mark = MarkKind::HeaderFooter;  // only for Enable::Marks
    friend constexpr bool operator==(EnableCondition, EnableCondition) = default;
};

struct Shortcut {
    std::string_view key;  // "O", "3", "[", "Tab", "F4", …
    bool command = false;  // Command on macOS, Ctrl elsewhere
    bool shift = false;
    bool control = false;  // the Control key

    // "⌃⇧⌘Z" style when `mac`, else "Ctrl+Shift+Z" (one "Ctrl" for command and control both).
    std::string label(bool mac) const;
};

struct CommandSpec {
    std::optional<std::string_view> menu;  // "File", "Edit", "View", "Pages", "Help"
    std::string_view id;
    std::string_view label;  // English
    std::string_view icon;   // a file name (without ".svg") of the program's icon set
    std::optional<Shortcut> shortcut;
    EnableCondition enable;
    bool in_text_fields = true;  // false: a focused text field keeps the keys for its own use
};

// The whole table in row order.
std::span<const CommandSpec> table();

// The row with exactly this id. Allocates nothing.
const CommandSpec* command(std::string_view id);

// Whether the row is enabled for the active document of the session. Allocates nothing.
bool is_enabled(const CommandSpec& spec, const session::Session& session,
                std::optional<doc_state::DocId> active);

// The label to show now: "Undo {}" / "Redo {}" with the newest history entry's text, else the
// row's own label.
std::string current_label(const CommandSpec& spec, const session::Session& session,
                          std::optional<doc_state::DocId> active);

}  // namespace quorvant_engine::commands
