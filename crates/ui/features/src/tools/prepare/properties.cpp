// The field properties panel's frame: the title by kind, the wrapping tab strip, the locked
// notice and scope, the "Locked" toggle and the buttons; the General tab and the flag toggles
// the Options tab shares.

#include "quorvant_ui/tools/prepare/properties.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/prepare/tabs.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include "panel_parts.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quorvant_ui::tools::prepare::properties {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_forms::FieldKind;
using T = FieldTab;

// Draws the field properties panel over a FieldDraft that the caller keeps between frames. In each
// pass body draws the title, the tab strip, the selected tab, the Locked box and the buttons, in
// that order, and returns whether the user accepted or cancelled. The widgets write straight into
// the draft, so a tab click or an edit shows at once, while applying or dropping the draft is left
// to the caller. The kind of field decides the title and the tabs offered, and a locked field has
// its tab content disabled.
constexpr float kTitleSize = 18;
constexpr float kTabFontSize = 13.5f;
// tab_strip adds this to a label's text width to foresee the room its tab takes, before the tab is
// drawn.
constexpr float kTabPadding = 22;

// The order here is the order in the strip. The shorter lists below keep it, so a tab does not
// change places between kinds.
constexpr std::array<T, 8> kAllTabs{T::General, T::Appearance, T::Position, T::Options,
                                    T::Format,  T::Validate,   T::Calculate, T::Actions};
constexpr std::array<T, 5> kButtonTabs{T::General, T::Appearance, T::Position, T::Options,
                                       T::Actions};
// Lacks Options as well as the three tabs that kButtonTabs leaves out.
constexpr std::array<T, 4> kSignatureTabs{T::General, T::Appearance, T::Position, T::Actions};

void title_line(qt::Ui& ui, std::string_view text, const theme::Tokens& t) {
    qt::LabelFont font;
    font.size = kTitleSize;
    font.family = "semibold";
    widgets::wrapped_text(ui, text, font, t.text.color(), false);
}

// The mode tabs of the kind, wrapped onto further rows where the panel's width runs out. A
// click selects the tab at once, so its content shows in the same frame.
void tab_strip(qt::Ui& ui, FieldDraft& d) {
    qt::LabelFont font;
    font.size = kTabFontSize;
    font.family = "semibold";  // the widest a tab gets, when selected
    const float gap = ui.spacing().x;
    const std::span<const T> offered = tabs(d.kind);
    // Lives outside both loops, so each new row goes on with the tab that did not fit in the one
    // before.
    std::size_t i = 0;
    while (i < offered.size()) {
        ui.horizontal([&](qt::Ui& row) {
            float used = 0;
            bool first = true;
            for (; i < offered.size(); ++i) {
                const std::string_view label = i18n::t(tab_label(offered[i]));
                const float w = widgets::text_width(row.ctx(), label, font) + kTabPadding;
                // The first tab of a row is placed even when it is wider than the panel. Without
                // that exception i would not advance and the outer loop would not end.
                if (!first && used + gap + w > kWidth) break;
                used += (first ? 0 : gap) + w;
                first = false;
                if (widgets::mode_tab(row, label, d.tab == offered[i]).clicked()) d.tab = offered[i];
            }
        });
    }
}

// Only the General tab is handed accept, because Enter in its name box confirms the whole panel.
void tab_content(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens, bool& accept) {
    switch (d.tab) {
    case T::General: general_tab(ui, d, accept); break;
    case T::Appearance: appearance_tab(ui, d); break;
    case T::Position: position_tab(ui, d, tokens); break;
    case T::Options: tabs::options_tab(ui, d, tokens); break;
    case T::Format: tabs::format_tab(ui, d, tokens); break;
    case T::Validate: tabs::validate_tab(ui, d); break;
    case T::Calculate: tabs::calculate_tab(ui, d, tokens); break;
    case T::Actions: tabs::actions_tab(ui, d, tokens); break;
    }
}

}  // namespace

// The texts are the keys that body passes to i18n::t. Each kind needs a case here and in tabs:
// falling out of the switch reaches std::unreachable, which is undefined behaviour.
std::string_view title(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return "Text Field Properties";
    case FieldKind::CheckBox: return "Check Box Properties";
    case FieldKind::Radio: return "Radio Button Properties";
    case FieldKind::PushButton: return "Button Properties";
    case FieldKind::Combo: return "Dropdown Properties";
    case FieldKind::List: return "List Box Properties";
    case FieldKind::Signature: return "Digital Signature Properties";
    }
    std::unreachable();
}

// The spans point at constants with static storage, so a caller may keep them.
std::span<const FieldTab> tabs(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Combo: return kAllTabs;
    case FieldKind::CheckBox:
    case FieldKind::Radio:
    case FieldKind::PushButton:
    case FieldKind::List: return kButtonTabs;
    case FieldKind::Signature: return kSignatureTabs;
    }
    std::unreachable();
}

std::string_view tab_label(FieldTab tab) {
    switch (tab) {
    case T::General: return "General";
    case T::Appearance: return "Appearance";
    case T::Position: return "Position";
    case T::Options: return "Options";
    case T::Format: return "Format";
    case T::Validate: return "Validate";
    case T::Calculate: return "Calculate";
    case T::Actions: return "Actions";
    }
    std::unreachable();
}

// True only if the field was locked when the draft was made and the box is still ticked. Ticking
// Locked on an unlocked field therefore does not disable the panel being edited, and a draft
// without a baseline does not count as locked. Unticking the box opens the tabs again.
bool locked(const FieldDraft& d) { return d.baseline && d.baseline->locked && d.locked; }

Answer body(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    Answer out;
    const qt::Vec2 at = ui.cursor();
    // The column gets a height far beyond any real content, so the layout is not limited by it;
    // the height really used is claimed from the parent at the end.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {kWidth, 1e6f}), qt::Flow::TopDown,
                             ui.make_id("field-properties"));
    title_line(col, i18n::t(title(d.kind)), tokens);
    col.add_space(6);
    tab_strip(col, d);
    col.separator();
    col.add_space(6);
    // Read once, before the Locked box is drawn further down, so the notice and the disabled
    // content agree within a pass. Unticking the box shows its effect in the next one.
    const bool is_locked = locked(d);
    if (is_locked) {
        widgets::wrapped_text(col, i18n::t("This field is locked. Unlock it to change its properties."),
                              qt::LabelFont{}, tokens.text_secondary.color(), false);
        col.add_space(6);
    }
    // The tabs' content keeps the height of the tallest tab shown since the panel opened, so
    // that switching to a shorter one moves neither the buttons nor the dialog.
    qt::Memory& memory = col.ctx().memory();
    const qt::Id tallest_id = col.make_id("tallest-tab");
    const std::uint64_t pass = col.ctx().pass_number();
    struct Tallest {
        float height = 0;
        std::uint64_t pass = 0;
    };
    // With nothing stored yet, the current pass is filled in, which leaves the height at 0 and
    // skips the reset below.
    Tallest tallest = memory.get_temp_or<Tallest>(tallest_id, Tallest{0, pass});
    // Stored in pass 10, the height still holds in pass 11, but in pass 15 it starts again from 0.
    if (tallest.pass + 1 < pass) tallest.height = 0;  // not drawn in the pass before: opened anew
    const float content_top = col.cursor().y;
    col.push_id("tab-content", [&](qt::Ui& scope) {
        // Only the tab content is disabled. The Locked box stays outside this scope, or a locked
        // field could not be unlocked.
        scope.add_enabled_ui(!is_locked, [&](qt::Ui& in) { tab_content(in, d, tokens, out.accept); });
    });
    const float content_height = col.cursor().y - content_top;
    // With a tallest tab of 300 and a current one of 220, 80 are added. This must follow the
    // measuring, or the padding would count as content.
    if (content_height < tallest.height) col.add_space(tallest.height - content_height);
    // Written in every pass, even when the height is unchanged, since the stored pass number is
    // what shows that the panel stayed open.
    memory.insert_temp(tallest_id, Tallest{std::max(tallest.height, content_height), pass});
    col.add_space(8);
    (void)widgets::check_box(col, d.locked, i18n::t("Locked"));
    col.add_space(6);
    col.horizontal_rtl([&](qt::Ui& row) {
        row.set_spacing({8, 0});
        if (widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked()) out.accept = true;
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) out.cancel = true;
    });
    const float bottom = std::max(at.y, col.min_rect().max.y);
    // Moves the parent past the part in use, not past the huge column.
    ui.advance(qt::Rect{at, {at.x + kWidth, bottom}});
    return out;
}

// Edits one bit and leaves the others as they are, writing only when the box changes. With
// inverted the box shows the opposite of the bit: a set bit shows unticked, and ticking the box
// clears it.
void flag_box(qt::Ui& ui, std::uint32_t& flags, std::uint32_t bit, bool inverted,
              std::string_view label) {
    bool shown = inverted != ((flags & bit) != 0);
    if (widgets::check_box(ui, shown, label).changed()) {
        if (shown != inverted) flags |= bit;
        else flags &= ~bit;
    }
}

void general_tab(qt::Ui& ui, FieldDraft& d, bool& accept) {
    const std::string_view name_label = i18n::t("Name:");
    const std::string_view tip_label = i18n::t("Tooltip:");
    const std::array<std::string_view, 2> labels{name_label, tip_label};
    // Both labels are measured together, so the two text boxes start at the same x.
    const float lw = parts::label_column(ui, labels);
    ui.push_id("general", [&](qt::Ui& grid) {
        grid.set_spacing({12, 10});
        parts::grid_row(grid, name_label, lw, 12, [&](qt::Ui& row) {
            const qt::Response r = qt::TextEdit::single_line(d.name)
                                       .id_salt("field-name")
                                       .label(name_label)
                                       .desired_width(340)
                                       .show(row)
                                       .response;
            // Enter ends the typing in the box (a single-line box keeps its focus on Enter
            // here, so the frame's press stands for the focus leaving) and accepts, as OK does.
            if ((r.has_focus || r.lost_focus()) && row.ctx().input().key_pressed(qt::Key::Enter)) {
                // Only ever set here, not cleared, so it adds to the OK button's answer in body.
                accept = true;
            }
        });
        parts::grid_row(grid, tip_label, lw, 12, [&](qt::Ui& row) {
            (void)qt::TextEdit::single_line(d.tooltip)
                .id_salt("field-tooltip")
                .label(tip_label)
                .desired_width(340)
                .show(row);
        });
    });
    ui.add_space(12);
    widgets::section_title(ui, "Common Properties");
    (void)widgets::check_box(ui, d.read_only, i18n::t("Read Only"));
    (void)widgets::check_box(ui, d.required, i18n::t("Required"));
}

}  // namespace quorvant_ui::tools::prepare::properties
