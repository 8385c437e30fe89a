/*
 * Turns command ids, shortcuts and menu names into the text that menus and tooltips show, and some
 * of that text back into names the program knows. Labels and tooltips go through the translation
 * functions, while the tables hold English text and fixed ids. An id is looked up among the
 * engine's commands first and then among the rows that only menus have. The lookups scan small
 * constant tables from the top and return an empty optional for an unknown name.
 */
#include "quorvant_ui/commands.hpp"

#include "quorvant_ui/i18n/i18n.hpp"

#include <array>

namespace quorvant_ui::commands {

using quorvant_engine::commands::Shortcut;

// On a Mac the symbols stand before the key with nothing between them, in the order control,
// shift, command. Elsewhere command and control both become one "Ctrl+". Command, shift and S give
// "⇧⌘S" on a Mac and, untranslated, "Ctrl+Shift+S" elsewhere.
std::string shortcut_label(const Shortcut& shortcut, bool mac) {
    const std::string key(i18n::tc("key", shortcut.key));
    if (mac) {
        std::string out;
        if (shortcut.control) out += "\u2303";
        if (shortcut.shift) out += "\u21e7";
        if (shortcut.command) out += "\u2318";
        return out + key;
    }
    std::string out;
    if (shortcut.command || shortcut.control) out += std::string(i18n::tc("key", "Ctrl")) + "+";
    if (shortcut.shift) out += std::string(i18n::tc("key", "Shift")) + "+";
    return out + key;
}

// The tip is translated before its `key` placeholder is filled, so a translation must keep that
// name. An unknown id or a command without a shortcut fills in an empty text.
std::string command_tip(std::string_view tip, std::string_view id, bool mac) {
    std::string key;
    if (const auto* spec = quorvant_engine::commands::command(id); spec && spec->shortcut) {
        key = shortcut_label(*spec->shortcut, mac);
    }
    return i18n::fmt(i18n::t(tip), {{"key", key}});
}

} // namespace quorvant_ui::commands

namespace quorvant_ui::menus {
namespace {

using quorvant_engine::commands::Shortcut;

constexpr Shortcut cmd(std::string_view key, bool shift = false) {
    return Shortcut{key, true, shift, false};
}

// Zoom out and the counterclockwise turn use the minus sign U+2212 as their key, not the hyphen,
// so a comparison with "-" does not match them.
const std::array<MenuOnly, 13> kExtra{{
    {"edit.cut", "Cut", cmd("X")},
    {"edit.paste", "Paste", cmd("V")},
    {"edit.delete", "Delete", Shortcut{"Delete", false, false, false}},
    {"edit.select_all", "Select all", cmd("A")},
    {"file.no_recent", "No recent files", std::nullopt},
    {"view.zoom.actual_size", "Actual size", cmd("1")},
    {"view.zoom.page_level", "Zoom to page level", cmd("0")},
    {"view.zoom.fit_width", "Fit to width", cmd("2")},
    {"view.zoom.fit_height", "Fit to height", std::nullopt},
    {"view.zoom.in", "Zoom in", cmd("+")},
    {"view.zoom.out", "Zoom out", cmd("\u2212")},
    {"view.rotate.cw", "Rotate view clockwise", std::nullopt},
    {"view.rotate.ccw", "Rotate view counterclockwise", cmd("\u2212", true)},
}};

constexpr std::array<std::pair<std::string_view, state::RightPanel::Value>, 11> kPanels{{
    {"comments", state::RightPanel::Comments},
    {"bookmarks", state::RightPanel::Bookmarks},
    {"pages", state::RightPanel::Pages},
    {"fields", state::RightPanel::Fields},
    {"layers", state::RightPanel::Layers},
    {"attachments", state::RightPanel::Attachments},
    {"signatures", state::RightPanel::Signatures},
    {"accessibility", state::RightPanel::Accessibility},
    {"tags", state::RightPanel::Tags},
    {"search", state::RightPanel::Search},
    {"compare", state::RightPanel::Compare},
}};

// The size is written out: a longer list does not compile, and a shorter one leaves empty titles
// at its end that `english_title` would also compare.
constexpr std::array<std::string_view, 19> kTitles{
    "File",   "Edit",      "View",         "Pages",        "Sign",          "Window",
    "Help",   "Open Recent", "Create",     "Export",       "Protect",       "Zoom",
    "Rotate view", "Page navigation", "Page display", "Side panels", "Display theme",
    "Tools",  "Fill & Sign",
};

} // namespace

std::optional<MenuOnly> extra(std::string_view id) {
    for (const auto& row : kExtra) {
        if (row.id == id) return row;
    }
    return std::nullopt;
}

std::optional<state::RightPanel> panel_named(std::string_view name) {
    for (const auto& [text, panel] : kPanels) {
        if (text == name) return state::RightPanel(panel);
    }
    return std::nullopt;
}

// Works backwards by translating each title and comparing, so `label` must be in the language `t`
// gives now. When two titles translate alike, the earlier one in the table wins.
std::optional<std::string_view> english_title(std::string_view label) {
    for (const auto title : kTitles) {
        if (i18n::t(title) == label) return title;
    }
    return std::nullopt;
}

// An id that is in both places gets the engine's label.
std::optional<std::string_view> english_item(std::string_view id) {
    if (const auto* spec = quorvant_engine::commands::command(id)) return spec->label;
    if (const auto row = extra(id)) return row->label;
    return std::nullopt;
}

} // namespace quorvant_ui::menus
