/*
 * Draws menu rows: an entry that reports whether it was chosen, and a separator that also adds its
 * own node to the access tree.
 */
#include "quorvant_ui/canvas/menu_rows.hpp"

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"

namespace quorvant_ui::canvas::menu_rows {

namespace tk = quorvant_toolkit;

bool entry(tk::Ui& ui, std::string_view label, bool enabled, std::string_view shortcut) {
    bool chosen = false;
    ui.add_enabled_ui(enabled, [&](tk::Ui& row) {
        // A disabled row never counts as chosen, whatever the response says.
        chosen = tk::menu_item(row, label, shortcut).clicked() && enabled;
    });
    return chosen;
}

void separator(tk::Ui& ui) {
    const tk::Response r = ui.separator();
    tk::AccessNode n;
    n.id = r.id;
    // With no access parent set, the node hangs from the root.
    n.parent = ui.access_parent().is_null() ? tk::Id::root() : ui.access_parent();
    n.role = tk::Role::Separator;
    n.bounds = r.rect;
    ui.ctx().access().add(std::move(n));
}

}  // namespace quorvant_ui::canvas::menu_rows
