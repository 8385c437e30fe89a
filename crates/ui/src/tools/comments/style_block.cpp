/*
 * Draws the status and colour submenus for one comment and turns a click into an edit. Nothing is
 * changed here: the chosen edit is wrapped in a canvas action and left in the caller's variable,
 * which stays as it was when nothing is picked. The comment is addressed by page and index, so the
 * action has to be applied while that index still names the same comment.
 */
#include "quorvant_ui/tools/comments/style_block.hpp"

#include <array>
#include <memory>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"

namespace quorvant_ui::tools::comments::menu {

namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
using quorvant_annot::ReviewState;

// The label is both the English text and the key handed to the translation, so rewording one
// affects its lookup.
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

// The edit is moved into a shared constant object, so copies of the action share it and can't
// alter it.
CanvasAction apply(ed::Edit edit) {
    return CanvasAction{CanvasAction::ApplyEdit{std::make_shared<const ed::Edit>(std::move(edit))}};
}

}  // namespace

void style_block(qt::Ui& ui, bool enabled, std::optional<CanvasAction>& action,
                 const quorvant_render::inspect::Annotation& comment, const std::string& author) {
    const ed::AnnotAddress target{comment.page, comment.index};
    ui.add_enabled_ui(enabled, [&](qt::Ui& block) {
        qt::menu_button(block, i18n::t("Set status"), [&](qt::Ui& m) {
            for (const StatusRow& row : kStatuses) {
                // The enabled flag is tested again at the click, so a disabled block never yields
                // an action.
                if (qt::menu_item(m, i18n::t(row.label)).clicked() && enabled)
                    action = apply(ed::SetReviewState{author, target, row.state});
            }
        });
        qt::menu_button(block, i18n::t("Colour"), [&](qt::Ui& m) {
            // Stays empty for a comment without a colour, which hands the grid no current swatch.
            std::optional<Colour> current;
            if (comment.color) {
                const auto& c = *comment.color;
                current = Colour{static_cast<double>(c[0]), static_cast<double>(c[1]),
                                 static_cast<double>(c[2])};
            }
            if (auto picked = swatch_grid(m, current); picked && enabled) {
                quorvant_annot::StyleChange change;
                // Only the colour is set; the other fields of the change keep their defaults.
                change.color = *picked;
                action = apply(ed::SetCommentStyle{change, target});
                m.ctx().close_all_popups();
            }
        });
    });
}

}  // namespace quorvant_ui::tools::comments::menu
