/*
 * Draws the "Set status" and "Colour" entries of a comment's menu and turns a choice into an edit
 * request. Nothing is changed here: the edit goes into the caller's action, which keeps its
 * earlier value when no choice is made. The status list is an ordinary menu, while the colour list
 * uses a popup that survives clicks inside it and is therefore closed explicitly after a pick.
 */
#include "quorvant_ui/tools/comments/style_block.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"

namespace quorvant_ui::tools::comments::menu {

namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
using quorvant_annot::ReviewState;

// The label is the English text, translated when the menu is drawn, so the table can stay
// constexpr.
struct StatusRow {
    std::string_view label;
    ReviewState state;
};
// The menu's order; the stored codes are the states' own (None 0, Accepted 1, Rejected 2,
// Cancelled 3, Completed 4).
constexpr std::array<StatusRow, 5> kStatuses{{{"None", ReviewState::None},
                                              {"Accepted", ReviewState::Accepted},
                                              {"Cancelled", ReviewState::Cancelled},
                                              {"Completed", ReviewState::Completed},
                                              {"Rejected", ReviewState::Rejected}}};

CanvasAction apply(ed::Edit edit) {
    // The edit is held by a shared pointer to const, so copies of the action share one edit that
    // cannot be altered.
    return CanvasAction{CanvasAction::ApplyEdit{std::make_shared<const ed::Edit>(std::move(edit))}};
}

// A sub-menu title like the toolkit's menu button whose popup closes only on a click outside it
// (or by its caller): the colour body's own controls — "Other colour…", the picker, "Apply" —
// are used without closing it.
void sub_menu_keeping_clicks(qt::Ui& ui, std::string_view text,
                             const std::function<void(qt::Ui&)>& contents) {
    // The popup id is derived from the button's, which ties the open state to this title. Taking
    // an automatic id makes it depend on the widgets drawn before it.
    const qt::Id id = ui.next_auto_id();
    const qt::Id popup = id.with("menu");
    // Read before the click is handled, so the button's look follows a toggle one pass later.
    const bool open = ui.ctx().is_popup_open(popup);
    const qt::Response r =
        ui.button_id(id, text, open ? qt::ButtonClass::ComboBoxOpen : qt::ButtonClass::Frameless);
    if (r.clicked()) ui.ctx().toggle_popup(popup);
    // Set from inside the popup, so it tells whether the contents really ran in this pass,
    // whatever is_popup_open said earlier.
    bool shown = false;
    // Beside the menu, level with its title, so that it covers none of the menu's entries.
    const qt::Vec2 beside{ui.max_rect().max.x + 6, r.rect.min.y};
    qt::popup(ui, popup, r, qt::PopupOptions{qt::PopupCloseBehavior::CloseOnClickOutside, beside},
              [&](qt::Ui& inner) {
                  shown = true;
                  qt::AccessNode n;
                  n.id = popup;
                  n.parent = id;
                  n.role = qt::Role::Menu;
                  n.label = std::string(text);
                  // The menu node is added first and then made the parent, so that the widgets
                  // drawn by contents are attached beneath it.
                  inner.ctx().access().add(std::move(n));
                  inner.set_parent_access(popup);
                  contents(inner);
              });
    // Replaces the plain button description that button_id gave this id. It has to wait until
    // after the popup call, when shown is known.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(id)) {
        n->role = qt::Role::MenuItem;
        n->has_popup = true;
        n->expanded = shown;
    }
}

}  // namespace

void style_block(qt::Ui& ui, bool enabled, std::optional<CanvasAction>& action,
                 const quorvant_render::inspect::Annotation& comment, const std::string& author) {
    // Page and index identify the comment, the same pair PageCx::adjusted_rect compares to
    // recognise a pending edit.
    const ed::AnnotAddress target{comment.page, comment.index};
    ui.add_enabled_ui(enabled, [&](qt::Ui& block) {
        qt::menu_button(block, i18n::t("Set status"), [&](qt::Ui& m) {
            for (const StatusRow& row : kStatuses) {
                // The flag is tested again beside the click, so a disabled block yields no action
                // even if a click is reported from the popup.
                if (qt::menu_item(m, i18n::t(row.label)).clicked() && enabled)
                    action = apply(ed::SetReviewState{author, target, row.state});
            }
        });
        sub_menu_keeping_clicks(block, i18n::t("Colour"), [&](qt::Ui& m) {
            // Stays empty for a comment without a colour, and then no swatch is marked. Small
            // rounding differences from the cast do not matter, as matches() allows a tolerance.
            std::optional<Colour> current;
            if (comment.color) {
                const auto& c = *comment.color;
                current = Colour{static_cast<double>(c[0]), static_cast<double>(c[1]),
                                 static_cast<double>(c[2])};
            }
            if (auto picked = swatch_grid(m, current); picked && enabled) {
                // Only the colour is set, leaving the other parts of the change at their defaults.
                quorvant_annot::StyleChange change;
                change.color = *picked;
                action = apply(ed::SetCommentStyle{change, target});
                // Closes the enclosing menu too; the colour popup would otherwise remain open
                // after the pick.
                m.ctx().close_all_popups();
            }
        });
    });
}

}  // namespace quorvant_ui::tools::comments::menu
