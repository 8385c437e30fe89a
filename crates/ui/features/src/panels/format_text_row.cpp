// The Format text panel's second row (font size, colour, the planned list buttons and the
// alignment) and its numeric field with a menu of presets.

#include <algorithm>
#include <cmath>

#include "format_text_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/format_text_ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/widgets/icons.hpp"

namespace quorvant_ui::panels::format_text_ui {

namespace qt = quorvant_toolkit;
namespace swatches = quorvant_ui::tools::comments::menu;
using morvo_ui::combo::ComboBox;

namespace {

// The position in the table below is the number stored as the alignment: 0 left, 1 centre, 2
// right, 3 justify. `text` is the untranslated key, passed through i18n::t() when the menu is
// drawn.
struct Alignment {
    std::string_view icon;
    std::string_view text;
};
constexpr std::array<Alignment, 4> kAlignments{{
    {"align-left", "Align left"},
    {"align-center", "Centre"},
    {"align-right", "Align right"},
    {"align-justify", "Justify"},
}};

// Writes a chosen preset straight into `size`; nothing is reported back, as panel() finds the
// change by comparing values.
void size_chooser(qt::Ui& ui, double& size) {
    bool picked = false;
    const qt::Response r = ComboBox::with("format-size", "")
                               .selected_text(number(size))
                               .width(64)
                               .show_ui(ui,
                                        [&](qt::Ui& menu) {
                                            for (std::size_t i = 0; i < kSizePresets.size(); ++i) {
                                                const double p = kSizePresets[i];
                                                // Marked only on exact equality, while number()
                                                // rounds to two decimals: a size of 12.001 reads
                                                // "12" on the button but wouldn't mark a preset of
                                                // 12.
                                                if (parts::choice(menu, number(p), size == p, i)) {
                                                    size = p;
                                                    picked = true;
                                                }
                                            }
                                        })
                               .response;
    // The popup is closed after the combo box is done. Its id is rebuilt from this Ui and the same
    // "format-size" key given to ComboBox::with, so the two strings must change together.
    if (picked) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), "format-size")));
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(i18n::t("Font size"));
    qt::tooltip(ui, r, i18n::t("Font size"));
}

// Draws a 20 unit square in a 28 unit click area and opens the swatch menu from it. `colour` is
// written only when the grid returns a pick.
void colour_swatch(qt::Ui& ui, const theme::Tokens& t, std::array<double, 3>& colour) {
    const qt::Response r = ui.allocate({28, 28}, qt::Sense::clicks());
    const std::string_view name = i18n::t("Colour");
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, name);
    node.value_text = swatches::hex_label(colour);
    node.has_popup = true;
    const qt::Rect square = r.rect.expand(-4);
    const qt::Painter p = ui.painter();
    // Drawn clamped; the stored value changes only when the user picks a colour.
    p.rect_filled(square, qt::CornerRadius::same(2), swatches::display_form(colour));
    p.rect_stroke(square, qt::CornerRadius::same(2), {1, (r.hovered ? t.text : t.border).color()},
                  qt::StrokeKind::Outside);
    // The ring goes round the whole click area, four units out from the square, so it stays apart
    // from the square's own border.
    if (r.has_focus)
        p.rect_stroke(r.rect, qt::CornerRadius::same(3), {1.5f, ui.style().visuals.focus_ring}, qt::StrokeKind::Outside);
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    const qt::Id popup = r.id.with("colour-menu");
    // The tooltip is left out while the menu is open, so the two don't compete for the same place.
    if (!ui.ctx().is_popup_open(popup)) qt::tooltip(ui, r, name);
    if (r.clicked()) ui.ctx().toggle_popup(popup);
    qt::PopupOptions o;
    // Clicks inside the menu leave it open, which is why a pick has to close it explicitly below.
    o.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    (void)qt::popup(ui, popup, r, o, [&](qt::Ui& menu) {
        if (auto picked = swatches::swatch_grid(menu, colour)) {
            colour = *picked;
            menu.ctx().close_popup(popup);
        }
    });
}

// The line is inset by 3 at both ends, so a 26 high cell gets a 20 long line.
void divider(qt::Ui& ui, const theme::Tokens& t) {
    const qt::Response r = ui.allocate({9, 26}, qt::Sense::hover());
    const float x = r.rect.center().x;
    ui.painter().line({x, r.rect.min.y + 3}, {x, r.rect.max.y - 3}, {1, t.divider.color()});
}

void alignment(qt::Ui& ui, const theme::Tokens& t, std::uint8_t& align) {
    // The clamp affects only what the button shows. A stored 7 shows the justify icon but stays 7
    // until the user picks, and the menu, which compares the raw value, marks no entry.
    const Alignment& current = kAlignments[std::min<std::size_t>(align, 3)];
    const qt::Response r = widgets::icons::button(ui, current.icon, false, i18n::t("Alignment"), 30);
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) {
        n->value_text = std::string(current.icon);
        n->has_popup = true;
    }
    const qt::Rect b = r.rect;
    // A small triangle in the lower right corner marks the button as one that opens a menu.
    const qt::Vec2 tri[] = {{b.max.x - 3, b.max.y - 3}, {b.max.x - 8, b.max.y - 3}, {b.max.x - 3, b.max.y - 8}};
    ui.painter().path(tri, true, t.text_muted.color(), {});
    const qt::Id popup = r.id.with("alignment-menu");
    if (r.clicked()) ui.ctx().toggle_popup(popup);
    qt::PopupOptions o;
    o.behavior = qt::PopupCloseBehavior::CloseOnClick;
    (void)qt::popup(ui, popup, r, o, [&](qt::Ui& menu) {
        // Shared by both layout directions. Only the drawing order is mirrored for right-to-left;
        // the index written to `align` means the same in both.
        const auto buttons = [&](qt::Ui& line) {
            for (std::size_t i = 0; i < kAlignments.size(); ++i) {
                if (widgets::icons::button(line, kAlignments[i].icon, align == i, i18n::t(kAlignments[i].text), 30)
                        .clicked()) {
                    align = static_cast<std::uint8_t>(i);
                    line.ctx().close_popup(popup);
                }
            }
        };
        if (menu.style().right_to_left) menu.horizontal_rtl(buttons);
        else menu.horizontal(buttons);
    });
}

}  // namespace

namespace parts {

bool choice(qt::Ui& ui, std::string_view text, bool selected, std::uint64_t index) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x + 4;
    // The entry fills the menu's width but never gets narrower than its text and padding. With a
    // button padding of 4, `pad` is 8 and a 60 wide text asks for at least 76.
    const qt::Vec2 size{std::max(ui.available_size().x, ts.x + 2 * pad),
                        std::max(ts.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height)};
    // The id rests on `index`, not on the text, so entries with equal names stay apart as long as
    // the caller gives them different numbers.
    const qt::Response r = ui.allocate_with_id(ui.make_id("choice").with(index), size, qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    // Selection takes precedence over hover, so the current entry keeps its accent while the
    // pointer is on it.
    if (selected || r.hovered)
        p.rect_filled(r.rect, qt::CornerRadius::same(4), (selected ? t.accent_wash : t.hover).color());
    // Text painting takes a left edge, so for right-to-left the text width is subtracted as well
    // as the padding.
    const float x = ui.right_to_left() ? r.rect.max.x - pad - ts.x : r.rect.min.x + pad;
    ui.ctx().labels().paint(p, {x, r.rect.center().y - ts.y / 2}, text, font,
                            (selected ? t.accent_strong : t.text).color(), 0);
    qt::AccessNode& n = ui.access_node(r, qt::Role::MenuItem, text);
    n.selected = selected;
    // A click on a disabled entry doesn't count as a choice.
    return r.clicked() && r.enabled;
}

void cell(qt::Ui& row, qt::Vec2 size, const std::function<void(qt::Ui&)>& contents) {
    // The row is charged the full height but only `size.x` of width. In a 30 high row a 26 high
    // box then starts 2 below the top.
    const qt::Rect slot = row.allocate_space({size.x, row.max_rect().height()});
    const qt::Rect box = qt::Rect::from_min_size({slot.min.x, slot.center().y - size.y / 2}, size);
    row.put(box, contents);
}

float control_height(const qt::Ui& ui) { return ui.style().spacing.interact_height; }

}  // namespace parts

void size_colour_row(qt::Ui& ui, const theme::Tokens& t, double& size, std::array<double, 3>& colour,
                     std::uint8_t& align) {
    // Read inside the row on purpose: row() may raise the control height for as long as its
    // contents are being drawn, and the cell has to match the control.
    const float h = parts::control_height(ui);
    parts::cell(ui, {64, h}, [&](qt::Ui& c) { size_chooser(c, size); });
    parts::cell(ui, {28, 28}, [&](qt::Ui& c) { colour_swatch(c, t, colour); });
    parts::cell(ui, {9, 26}, [&](qt::Ui& c) { divider(c, t); });
    parts::cell(ui, {30, 30}, [&](qt::Ui& c) { planned(c, "list", i18n::t("Bulleted list")); });
    parts::cell(ui, {30, 30}, [&](qt::Ui& c) { planned(c, "list-ordered", i18n::t("Numbered list")); });
    parts::cell(ui, {30, 30}, [&](qt::Ui& c) { alignment(c, t, align); });
}

// Returns the response of the number field alone, which lets scale_row() ask whether it is being
// dragged; clicks on the chevron or a preset don't show in it.
qt::Response number_with_presets(qt::Ui& ui, NumberSpec spec, const std::array<double, 8>& presets, const qt::Response& label,
                         std::string_view label_text, float width) {
    qt::Response out;
    ui.horizontal([&](qt::Ui& f) {
        f.set_spacing({2, f.spacing().y});
        qt::DragNumber d;
        d.speed = spec.step;
        d.step = spec.step;
        d.min = spec.range[0];
        d.max = spec.range[1];
        d.suffix = spec.unit;
        // Leaves room for the 22 wide chevron and the spacing of 2. A width of 100 gives a field
        // of 76; below 54 the field stays at 30.
        d.width = std::max(width - 24, 30.0f);
        d.step_decimals = true;
        const qt::Response field = qt::drag_number(f, spec.value, d);
        // Handed out through `out`, since the field exists only inside this layout callback.
        out = field;
        // Announced under the name of the icon that labels it.
        (void)label;
        if (qt::AccessNode* n = f.ctx().access().get_mut(field.id)) n->label = std::string(label_text);
        const qt::Response chevron = widgets::icons::button(f, "chevron-down", false, label_text, 22);
        const qt::Id popup = chevron.id.with("presets");
        if (chevron.clicked()) f.ctx().toggle_popup(popup);
        qt::PopupOptions o;
        o.behavior = qt::PopupCloseBehavior::CloseOnClick;
        o.min_width = 60;
        (void)qt::popup(f, popup, chevron, o, [&](qt::Ui& menu) {
            for (std::size_t i = 0; i < presets.size(); ++i) {
                if (parts::choice(menu, number(presets[i]), spec.value == presets[i], i)) {
                    // A preset is assigned directly, without passing the field's limits, so each
                    // preset list must lie within `spec.range`.
                    spec.value = presets[i];
                    menu.ctx().close_popup(popup);
                }
            }
        });
    });
    return out;
}

}  // namespace quorvant_ui::panels::format_text_ui
