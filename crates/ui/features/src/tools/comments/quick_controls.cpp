/*
 * Draws the quick bar's controls for one comment tool: pin, colour, fill, opacity and line
 * thickness, with fill and thickness just for tools that have them. Each call looks up the tool's
 * style in the preferences, draws the controls from a copy of it, and lets each control's popup
 * write back through a pointer to the stored entry. A click is handled before the popup call that
 * depends on it. A tool without a stored entry shows a default style and its edits are not kept,
 * though a picked colour is still returned to the caller.
 */
#include "quorvant_ui/tools/comments/quick_controls.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::comments::menu {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kCell = 32;
constexpr float kMenuWidth = 180;
constexpr qt::Color kNoFillStroke = qt::Color::rgb(211, 47, 47);

// The shown style: the tool's first entry, else the fallback (which nothing stores).
struct Shown {
    // A copy, so what the bar shows during one call stays the same after a menu writes to the
    // entry.
    ToolStyle style;
    // Points into prefs.styles and is null for the fallback. It dangles if that vector grows or is
    // replaced while the bar is being drawn.
    ToolStyle* entry = nullptr;
};

// With two entries for one tool the first wins, for display and for edits alike, which agrees with
// CommentPrefs::style.
Shown shown_style(CommentPrefs& prefs, CommentTool tool) {
    for (ToolStyle& s : prefs.styles) {
        if (s.tool == tool) return {s, &s};
    }
    return {ToolStyle{tool}, nullptr};
}

// A menu opened from a control: beside it to the right, tops aligned, closed by a click outside.
void control_menu(qt::Ui& ui, qt::Id id, const qt::Response& anchor, float min_width,
                  const std::function<void(qt::Ui&)>& contents) {
    // Clicks inside leave the popup open, so a slider can be dragged again and again. Contents
    // that should close after a choice do it themselves, as the colour and fill menus do.
    qt::PopupOptions o;
    o.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    o.pos = qt::Vec2{anchor.rect.max.x + 6, anchor.rect.min.y};
    o.min_width = min_width;
    (void)qt::popup(ui, id, anchor, o, contents);
}

void menu_title(qt::Ui& ui, std::string_view english) {
    qt::LabelFont f;
    f.family = "semibold";
    f.size = 12;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    (void)widgets::label_ltr(ui, i18n::t(english), f, t.text.color());
}

qt::Response colour_dot(qt::Ui& ui, const Colour& colour) {
    const qt::Response r = ui.allocate_with_id(ui.make_id("qb-colour"), {kCell, kCell},
                                               qt::Sense::clicks());
    const std::string_view label = i18n::t("Colour");
    ui.access_node(r, qt::Role::Button, label);
    const qt::Painter p = ui.painter();
    p.circle_filled(r.rect.center(), 9, display_form(colour));
    // The translucent outline keeps a pale dot visible on a pale bar.
    p.circle_stroke(r.rect.center(), 9, qt::Stroke{1, qt::Color{0, 0, 0, 50}});
    qt::tooltip(ui, r, label);
    return r;
}

qt::Response fill_square(qt::Ui& ui, const std::optional<Colour>& fill) {
    const qt::Response r = ui.allocate_with_id(ui.make_id("qb-fill"), {kCell, kCell},
                                               qt::Sense::clicks());
    // The label spells out the empty state, because the red diagonal conveys it by picture alone.
    const std::string_view label = i18n::t(fill ? "Fill colour" : "Fill colour: none");
    ui.access_node(r, qt::Role::Button, label);
    const qt::Painter p = ui.painter();
    const qt::Vec2 c = r.rect.center();
    const qt::Rect square{{c.x - 8, c.y - 8}, {c.x + 8, c.y + 8}};
    if (fill) {
        p.rect_filled(square, qt::CornerRadius::same(2), display_form(*fill));
    } else {
        // Runs from bottom left to top right, as y grows downwards on screen.
        p.line({square.min.x, square.max.y}, {square.max.x, square.min.y},
               qt::Stroke{1.5f, kNoFillStroke});
    }
    p.rect_stroke(square, qt::CornerRadius::same(2), qt::Stroke{1, qt::Color{0, 0, 0, 90}},
                  qt::StrokeKind::Inside);
    if (r.hovered) {
        p.rect_stroke(r.rect.expand(-2), qt::CornerRadius::same(6),
                      qt::Stroke{1, qt::Color{0, 0, 0, 40}}, qt::StrokeKind::Inside);
    }
    qt::tooltip(ui, r, label);
    return r;
}

// A click on a control opens its menu, or closes it when open.
void toggle_on_click(qt::Ui& ui, const qt::Response& r, qt::Id menu) {
    if (r.clicked()) ui.ctx().toggle_popup(menu);
}

}  // namespace

ToolControls controls_of(CommentTool tool) {
    // The number is the lower end of the thickness slider. Callout starts at 0, so its line can be
    // turned off, while the other tools with a thickness control start at 0.5.
    switch (tool) {
    case CommentTool::FreeText: return {true, false, 0.5};
    case CommentTool::Ink:
    case CommentTool::Line:
    case CommentTool::Arrow:
    case CommentTool::Polyline: return {false, true, 0.5};
    case CommentTool::Square:
    case CommentTool::Circle:
    case CommentTool::Polygon:
    case CommentTool::Cloud: return {true, true, 0.5};
    case CommentTool::Callout: return {true, true, 0};
    case CommentTool::Note:
    case CommentTool::Highlight:
    case CommentTool::Underline:
    case CommentTool::Strikeout:
    case CommentTool::Squiggly:
    case CommentTool::Caret:
    case CommentTool::Replace:
    case CommentTool::Attach:
    case CommentTool::Eraser: return {false, false, 0.5};
    }
    // Reached just for a value outside the listed tools, which then gets the struct's defaults.
    return {};
}

std::optional<Colour> quick_bar_controls(qt::Ui& ui, CommentTool tool, CommentPrefs& prefs) {
    const ToolControls has = controls_of(tool);
    // Must be looked up again on each call: the entry pointer is not meant to outlive the pass.
    const Shown shown = shown_style(prefs, tool);
    ToolStyle* entry = shown.entry;
    std::optional<Colour> picked;

    // 1: keep the tool selected.
    const bool pinned = prefs.comment_tool_pinned;
    // The old value is read once, so the icon state and the tooltip agree in this pass; the flip
    // shows in the next one.
    if (widgets::icons::button(ui, "pin", pinned,
                               i18n::t(pinned ? "Keep tool selected: on" : "Keep tool selected"),
                               kCell)
            .clicked())
        prefs.comment_tool_pinned = !pinned;

    // 2: the colour.
    const qt::Response dot = colour_dot(ui, shown.style.colour);
    const qt::Id colour_menu = ui.make_id("qb-colour-menu");
    toggle_on_click(ui, dot, colour_menu);
    control_menu(ui, colour_menu, dot, 0, [&](qt::Ui& m) {
        // No clamping is needed here, since swatch_grid hands out palette colours, clamped recent
        // ones, or 8-bit values divided by 255.
        if (auto c = swatch_grid(m, shown.style.colour)) {
            if (entry) entry->colour = *c;
            // Set even when there is no entry, so the caller learns of the choice although the
            // preferences did not change.
            picked = *c;
            m.ctx().close_popup(colour_menu);
        }
    });

    // 3: the fill.
    if (has.fill) {
        const qt::Response square = fill_square(ui, shown.style.fill);
        const qt::Id fill_menu = ui.make_id("qb-fill-menu");
        toggle_on_click(ui, square, fill_menu);
        control_menu(ui, fill_menu, square, 0, [&](qt::Ui& m) {
            menu_title(m, "Fill colour");
            const FillChoice choice = fill_picker(m, shown.style.fill);
            // No click in this pass, so the menu stays open and the entry is untouched.
            if (choice.kind == FillChoice::Kind::Nothing) return;
            // Without an entry nothing is stored, yet the menu still closes on a choice.
            if (entry) {
                if (choice.kind == FillChoice::Kind::NoFill) {
                    entry->fill.reset();
                } else {
                    Colour c = choice.colour;
                    // A component that is not finite becomes 0 before clamping, because std::clamp
                    // would pass a NaN through.
                    for (double& v : c) v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
                    entry->fill = c;
                }
            }
            m.ctx().close_popup(fill_menu);
        });
    }

    // 4: the opacity, in percent.
    const qt::Response blend =
        widgets::icons::button(ui, "blend", false, i18n::t("Opacity"), kCell);
    const qt::Id opacity_menu = ui.make_id("qb-opacity-menu");
    toggle_on_click(ui, blend, opacity_menu);
    control_menu(ui, opacity_menu, blend, kMenuWidth, [&](qt::Ui& m) {
        menu_title(m, "Opacity");
        // The slider value is rebuilt from the style on each pass, so without an entry a dragged
        // slider falls back to the default. An opacity that is not finite is shown as 100 %.
        const double start = std::isfinite(shown.style.opacity) ? shown.style.opacity : 1.0;
        // Rounded to a whole percent, then held to the slider's range: 0.426 shows as 43, and 0.05
        // gives 5 and shows as 10.
        double percent = std::clamp(std::round(start * 100), 10.0, 100.0);
        qt::SliderOptions o;
        o.min = 10;
        o.max = 100;
        o.step = 5;
        o.suffix = " %";
        // The style is written on a change only, so opening the menu does not replace a stored
        // 0.05 with the clamped value on show.
        if (qt::slider(m, i18n::t("Opacity"), percent, o).changed() && entry)
            entry->opacity = std::clamp(percent / 100, 0.1, 1.0);
    });

    // 5: the line thickness.
    if (has.thickness) {
        const qt::Response lines = widgets::icons::button(ui, "sliders-horizontal", false,
                                                          i18n::t("Line thickness"), kCell);
        const qt::Id width_menu = ui.make_id("qb-width-menu");
        toggle_on_click(ui, lines, width_menu);
        control_menu(ui, width_menu, lines, kMenuWidth, [&](qt::Ui& m) {
            menu_title(m, "Line thickness");
            const double start = std::isfinite(shown.style.width) ? shown.style.width : 1.0;
            // std::clamp needs its lower bound to be no greater than the upper one, so
            // lowest_width must stay at or below 12. A stored width of 0 shows as 0.5 for a line,
            // but as 0 for a callout.
            double width = std::clamp(start, has.lowest_width, 12.0);
            qt::SliderOptions o;
            o.min = has.lowest_width;
            o.max = 12;
            o.step = 0.5;
            o.suffix = " pt";
            if (qt::slider(m, i18n::t("Line thickness"), width, o).changed() && entry)
                entry->width = std::clamp(width, has.lowest_width, 12.0);
        });
    }
    // Empty unless a swatch or a custom colour was chosen during this very call; fill, opacity and
    // thickness changes are not reported.
    return picked;
}

}  // namespace quorvant_ui::tools::comments::menu
