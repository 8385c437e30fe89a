// The Keyboard shortcuts dialog: rebuilt from the registry every frame, so it always shows the
// keys in force.

#include "quorvant_ui/dialogs/shortcuts.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>

namespace quorvant_ui::dialogs::shortcuts {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::commands::Shortcut;

// Lists the keyboard shortcuts as two aligned columns, keys and description. rows() gathers them
// in two stages: first each command in the engine's table that has a shortcut, then a fixed set of
// gestures and keys written out here. body() calls it anew on every frame, measures the widest key
// label and draws the rows in a scrolling list.
constexpr std::string_view kEllipsis = "\u2026";

// Turns a menu label such as "Open…" into "Open". The ellipsis takes several bytes in UTF-8, so
// its full length is removed each time; three plain dots are left alone.
std::string without_trailing_ellipses(std::string_view s) {
    while (s.ends_with(kEllipsis)) s.remove_suffix(kEllipsis.size());
    return std::string(s);
}

std::string pair(const Shortcut& a, const Shortcut& b, bool mac) {
    return commands::shortcut_label(a, mac) + " / " + commands::shortcut_label(b, mac);
}

// Only the key and the shift flag vary among the shortcuts built here; the other two flags are
// fixed.
Shortcut cmd(std::string_view key, bool shift = false) { return Shortcut{key, true, shift, false}; }

}  // namespace

std::vector<Row> rows(bool mac) {
    std::vector<Row> out;
    for (const auto& spec : quorvant_engine::commands::table()) {
        // Commands without a shortcut get no row, and the dereference below depends on this check.
        if (!spec.shortcut) continue;
        out.push_back({commands::shortcut_label(*spec.shortcut, mac),
                       without_trailing_ellipses(i18n::t(spec.label))});
    }
    // Takes the keys ready for display but the description in English, which it translates.
    // Passing a translated description would look it up a second time.
    auto add = [&](std::string keys, std::string_view english) {
        out.push_back({std::move(keys), std::string(i18n::t(english))});
    };
    // Key names are looked up under the context "key", so that a word like "Home" or "Delete" can
    // be translated differently as a key than elsewhere.
    auto key = [](std::string_view english) { return std::string(i18n::tc("key", english)); };
    // The rows from here on do not come from the command table, so a change to one of these keys
    // has to be repeated here by hand.
    add(pair(cmd("G"), cmd("G", true), mac), "Next / previous match");
    add(commands::shortcut_label(cmd("C"), mac), "Copy selected text");
    add(std::string(i18n::t("Double-click")), "Select a word");
    add(key("Esc"), "Clear selection / close find");
    add(commands::shortcut_label(cmd("1"), mac), "Actual size");
    add(commands::shortcut_label(cmd("0"), mac), "Zoom to page level");
    add(commands::shortcut_label(cmd("2"), mac), "Fit to width");
    const std::string modifier = mac ? std::string("\u2318") : key("Ctrl");
    // Bypasses add() because the placeholder must be filled after translation. With Ctrl as the
    // modifier, the English text ends in "(also pinch or Ctrl-scroll)".
    out.push_back({pair(cmd("+"), cmd("\u2212"), mac),
                   i18n::fmt(i18n::t("Zoom in / out (also pinch or {key}-scroll)"),
                             {{"key", modifier}})});
    add(commands::shortcut_label(cmd("\u2212", true), mac), "Rotate view counterclockwise");
    add(key("Home") + " / " + key("End"), "First / last page");
    add("\u2190 / \u2192, " + pair(cmd("\u2190"), cmd("\u2192"), mac), "Previous / next page");
    add(std::string(i18n::t("V")), "Select (V)");
    add(std::string(i18n::t("H / Space (hold)")), "Hand (H)");
    add(key("Delete"), "Delete selected pages (Organize)");
    add(commands::shortcut_label(cmd("A"), mac), "Select all pages (Organize)");
    return out;
}

bool body(qt::Ui& ui) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    parts::title(ui, i18n::t("Keyboard shortcuts"), 18);
    ui.add_space(8);
    const auto all = rows(false);
    const qt::LabelFont mono{.size = 12.5f, .family = "monospace"};
    float key_width = 0;
    // The widest label sets the width of the key cell in every row, which makes all descriptions
    // start at the same position.
    for (const auto& r : all) key_width = std::max(key_width, widgets::text_width(ctx, r.keys, mono));
    qt::ScrollOptions o;
    o.id = ui.id().with("shortcuts_list");
    o.max_height = 460;
    qt::scroll_area(ui, o, [&](qt::Ui& list) {
        list.set_spacing({24, 6});
        for (std::size_t i = 0; i < all.size(); ++i) {
            // The index serves as the id because it is unique even if two rows have the same text.
            list.push_id(std::to_string(i), [&](qt::Ui& line) {
                line.horizontal([&](qt::Ui& row) {
                    const qt::Response cell = row.allocate({key_width, 18}, qt::Sense::hover());
                    widgets::row_text(row, all[i].keys, mono, t.text.color(), cell.rect.min.x,
                                      cell.rect.center().y, key_width + 1);
                    // The keys are drawn into a bare cell, so their text is handed to
                    // accessibility separately.
                    row.access_node(cell, qt::Role::Label, all[i].keys);
                    row.label(all[i].description);
                });
            });
        }
    });
    return true;
}

}  // namespace quorvant_ui::dialogs::shortcuts
