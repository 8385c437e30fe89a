// The page-range chooser's row: the range field with the current page as its placeholder and
// the button whose menu picks a preset page list.

#include <algorithm>
#include <string>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/page_selection_ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::page_selection_ui {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kMenuButton = 26;

// The toolkit id the field had when it was last drawn, kept under the caller's field identity.
struct FieldId {
    // Can differ from the caller's identity, since the text field makes its own id from its parent
    // and salt. Focus has to be asked for with this one.
    qt::Id id;
};

}  // namespace

// Draws the row and reports a submission or a picked preset. It edits the text in place but leaves
// parsing and changing the selection to the caller.
PageSelectionInput::Shown PageSelectionInput::show(qt::Ui& ui, qt::Id field, std::uint64_t current_page,
                                                   std::span<const Choice> choices, bool escaped) {
    Shown out;
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const qt::Id menu_id = field.with("choices");
    // Enter ends the entry: the field lets go of the keyboard, which submits it.
    const FieldId* before = ctx.memory().get_temp<FieldId>(field);
    // Uses the id stored by an earlier frame, because the field has not been drawn yet; on the
    // first frame there is none and this is false.
    const bool had_focus = before && ctx.has_focus(before->id);
    // Enter is consumed before the field is drawn, and only if the field had the focus; otherwise
    // the key stays available to others.
    const bool enter = had_focus && !escaped &&
                       ctx.input().consume_key(qt::Modifiers::none(), qt::Key::Enter) > 0;
    ui.horizontal([&](qt::Ui& row) {
        // Leaves 32 points for the 26-point button and a gap, but never goes below 40: a 240-point
        // row gives a 208-point field.
        const float width = std::max(row.available_size().x - 32, 40.0f);
        const std::string_view name = i18n::t("Selected pages");
        const qt::TextEditOutput edit = qt::TextEdit::single_line(text)
                                            .id_salt("organize-page-range")
                                            .label(name)
                                            .char_limit(kMaxTextBytes)
                                            .desired_width(width)
                                            .show(row);
        ctx.memory().insert_temp(field, FieldId{edit.response.id});
        if (text.empty()) {
            // The page the operations act on while nothing is chosen.
            const std::string placeholder = std::to_string(current_page + 1);
            widgets::paint_left(row, edit.response.rect.min.x + 6, edit.response.rect.center().y, placeholder,
                                qt::LabelFont{}, t.text_muted.color(), std::max(1.0f, width - 12));
        }
        if (enter) ctx.surrender_focus(edit.response.id);
        // Also compares the focus before and after, which catches a loss that the response itself
        // does not report.
        const bool left = edit.response.lost_focus() || (had_focus && !ctx.has_focus(edit.response.id));
        // Enter and leaving the field both submit; Escape suppresses either.
        out.submitted = !escaped && (enter || left);
        const qt::Response b = widgets::icons::button(row, "chevron-down", false, i18n::t("Select pages"),
                                                      kMenuButton);
        if (b.clicked()) ctx.toggle_popup(menu_id);
        qt::PopupOptions po;
        po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
        po.min_width = 180;
        // Lines up the menu's right edge with the button's, given the 180-point width.
        po.pos = qt::Vec2{b.rect.max.x - 180, b.rect.max.y + 4};
        qt::popup(row, menu_id, b, po, [&](qt::Ui& m) {
            for (const Choice& c : choices) {
                if (!qt::menu_item(m, i18n::t(c.english)).clicked()) continue;
                // An empty list is still a pick, distinct from no pick at all, so "None" reaches
                // the caller.
                out.picked = c.pages ? c.pages() : std::vector<std::uint64_t>{};
                // The popup closes by itself on outside clicks, so a pick has to close it here.
                m.ctx().close_popup(menu_id);
            }
        });
    });
    return out;
}

// False until the field has been drawn once, as no id is stored before that.
bool field_has_focus(qt::Context& ctx, qt::Id field) {
    const FieldId* f = ctx.memory().get_temp<FieldId>(field);
    return f && ctx.has_focus(f->id);
}

void field_give_up_focus(qt::Context& ctx, qt::Id field) {
    if (const FieldId* f = ctx.memory().get_temp<FieldId>(field)) ctx.surrender_focus(f->id);
}

// Returns a reference into the context's memory, creating an empty entry on first use. The
// document id is part of the key, so every document keeps its own text and error.
PageSelectionInput& page_range(qt::Context& ctx, quorvant_engine::doc_state::DocId doc) {
    return ctx.memory().get_temp_mut_or_insert<PageSelectionInput>(
        qt::Id::root().with("organize-page-range-input").with(doc.value), PageSelectionInput{});
}

}  // namespace quorvant_ui::panels::page_selection_ui
