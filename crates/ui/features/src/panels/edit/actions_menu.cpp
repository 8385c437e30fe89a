// The menu of a tool row that stands for a family of commands (add, update, remove of a page
// mark): a drop-down mark on the row and the commands' entries, each enabled by the registry.

#include <algorithm>
#include <optional>
#include <string_view>

#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/edit.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"

namespace quorvant_ui::panels::edit {

namespace qt = quorvant_toolkit;

std::optional<std::string_view> actions_menu(qt::Ui& ui, services::Workbench& bench,
                                             const qt::Response& row,
                                             std::span<const std::string_view> actions,
                                             qt::Color colour, qt::Vec2 c) {
    // 1. Seven points wide and four and a half high, pointing down.
    const qt::Vec2 tri[] = {{c.x - 3.5f, c.y - 2}, {c.x + 3.5f, c.y - 2}, {c.x, c.y + 2.5f}};
    ui.painter().path(tri, true, colour, {});
    // 2. The toolkit remembers against the row's id whether the menu is open.
    const qt::Id popup = row.id.with("actions");
    if (row.clicked()) ui.ctx().toggle_popup(popup);
    // 3.
    const std::optional<std::size_t> active = bench.tabs.active();
    const bool tab = active && *active < bench.tabs.views().size();
    std::optional<std::string_view> chosen;
    qt::PopupOptions o;
    o.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    o.min_width = 180;
    // Below the row where there is room, else above it: the size is the one it had last time.
    qt::Memory& memory = ui.ctx().memory();
    const qt::Vec2 size = memory.get_temp_or<qt::Vec2>(popup.with("size"), {0, 0});
    const qt::Rect screen = ui.ctx().input().screen_rect;
    if (size.y > 0 && row.rect.max.y + size.y > screen.max.y && row.rect.min.y - size.y >= screen.min.y) {
        const float x = ui.right_to_left() ? row.rect.max.x - std::max(size.x, row.rect.width())
                                           : row.rect.min.x;
        o.pos = qt::Vec2{x, row.rect.min.y - size.y};
    }
    const std::optional<qt::Rect> shown = qt::popup(ui, popup, row, o, [&](qt::Ui& m) {
        for (std::string_view id : actions) {
            const quorvant_engine::commands::CommandSpec* spec = quorvant_engine::commands::command(id);
            if (!spec) continue;  // an id the registry lacks is left out
            const bool enabled = !tab || bench.tool_pane.command_enabled(*spec);
            m.add_enabled_ui(enabled, [&](qt::Ui& e) {
                if (qt::menu_item(e, i18n::menu_label(spec->id, spec->label)).clicked()) {
                    chosen = spec->id;
                    e.ctx().close_popup(popup);
                }
            });
        }
    });
    if (shown) memory.insert_temp(popup.with("size"), shown->size());
    // 4.
    return chosen;
}

}  // namespace quorvant_ui::panels::edit
