// The floating find bar: its frame over the top right of the page column, its row of controls,
// and the requests the frame applies after it (close, search again, step).

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "canvas/find_texts.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/find.hpp"
#include "quorvant_ui/commands.hpp"

namespace quorvant_ui::canvas::find {

namespace {

namespace qt = quorvant_toolkit;

// The frame's place and look.
constexpr float kRightInset = 18;
constexpr float kTopInset = 12;
constexpr float kMarginX = 10;
constexpr float kMarginY = 6;
constexpr float kRadius = 10;
// The row.
constexpr float kIconSide = 16;
constexpr float kFieldWidth = 220;
constexpr float kButton = 26;
constexpr float kGap = 6;
constexpr float kStatusSize = 12;

enum class Icon { Search, ChevronUp, ChevronDown, Settings, Close };

// The look of the bar for one theme. The shadow is built from four numbers rather than with rgb
// because it needs an alpha of its own: 90 on dark, 30 on light.
struct Colors {
    qt::Color surface;
    qt::Color border;
    qt::Color text;
    qt::Color shadow;
};

// Called separately by find_bar, which reads the theme from its ui's style, and by bar_step, which
// is told it by the caller. The two must agree, or the text and icons would clash with the
// surface.
Colors colors(bool dark) {
    if (dark)
        return {qt::Color::rgb(44, 44, 46), qt::Color::rgb(72, 72, 76),
                qt::Color::rgb(235, 235, 240), qt::Color{0, 0, 0, 90}};
    return {qt::Color::rgb(255, 255, 255), qt::Color::rgb(199, 199, 204),
            qt::Color::rgb(28, 28, 30), qt::Color{0, 0, 0, 30}};
}

// The icons are drawn as strokes in the text colour, inside a 16-point square.
void paint_icon(const qt::Painter& p, qt::Vec2 c, Icon icon, qt::Color color) {
    const qt::Stroke s{1.6f, color};
    switch (icon) {
    case Icon::Search:
        p.circle_stroke({c.x - 1.5f, c.y - 1.5f}, 5.0f, s);
        p.line({c.x + 2.2f, c.y + 2.2f}, {c.x + 6.5f, c.y + 6.5f}, s);
        break;
    case Icon::ChevronUp:
    case Icon::ChevronDown: {
        // y grows downwards, so -1 puts the tip above the centre. For ChevronUp both lines start
        // or end at y + 2.5 on the outside and meet at y - 2.5 in the middle.
        const float d = icon == Icon::ChevronUp ? -1.0f : 1.0f;
        p.line({c.x - 5, c.y - 2.5f * d}, {c.x, c.y + 2.5f * d}, s);
        p.line({c.x, c.y + 2.5f * d}, {c.x + 5, c.y - 2.5f * d}, s);
        break;
    }
    case Icon::Settings:
        p.circle_stroke(c, 2.5f, s);
        for (int i = 0; i < 8; ++i) {
            // 0.785398 is a quarter of pi, so the eight teeth stand 45 degrees apart and close the
            // circle.
            const float a = static_cast<float>(i) * 0.785398f;
            p.line({c.x + 4.5f * std::cos(a), c.y + 4.5f * std::sin(a)},
                   {c.x + 7.0f * std::cos(a), c.y + 7.0f * std::sin(a)}, s);
        }
        break;
    case Icon::Close:
        p.line({c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}, s);
        p.line({c.x - 5, c.y + 5}, {c.x + 5, c.y - 5}, s);
        break;
    }
}

// Draws one button of the row and returns its response, from which the caller reads the click. The
// interaction comes first because the background depends on hovering, and the icon is painted last
// so that the background does not cover it. A selected button keeps its selection colour while
// hovered.
qt::Response icon_button(qt::Ui& ui, qt::Rect r, qt::Id id, Icon icon, qt::Color color,
                         std::string_view tip, bool selected) {
    qt::Response resp = ui.interact(r, id, qt::Sense::clicks());
    if (selected)
        ui.painter().rect_filled(r, qt::CornerRadius::same(6), ui.style().visuals.selection_bg);
    else if (resp.hovered)
        ui.painter().rect_filled(r, qt::CornerRadius::same(6), color.faded(0.12f));
    paint_icon(ui.painter(), r.center(), icon, color);
    // The tooltip text doubles as the accessible name, since the button shows no text of its own.
    qt::AccessNode& n = ui.access_node(resp, qt::Role::Button, tip);
    n.selected = selected;
    qt::tooltip(ui, resp, tip);
    return resp;
}

// The tooltip with the label of Ctrl+G, or Shift+Ctrl+G for `shift`.
std::string tip_with(std::string_view tip, bool shift) {
    // The chord is turned into a label at run time, so the tooltip follows whatever form
    // shortcut_label gives it. `tip` must be a format string whose one argument is named `key`.
    const quorvant_engine::commands::Shortcut chord{"G", true, shift, false};
    return fmt::format(fmt::runtime(tip), fmt::arg("key", commands::shortcut_label(chord)));
}

// The row's width for a status of `status_width` points.
float row_width(float status_width) {
    // Must stay in step with the cells find_bar lays out, since the frame is sized from this
    // before the row is drawn. Without a status the sum is 16 + 6 + 220 + 6 + 104 + 18 = 370. A
    // status of 50 points adds itself and one more gap, giving 426.
    return kIconSide + kGap + kFieldWidth + kGap + status_width + (status_width > 0 ? kGap : 0) +
           4 * kButton + 3 * kGap;
}

qt::LabelFont status_font() {
    qt::LabelFont f;
    f.size = kStatusSize;
    return f;
}

// An Enter press of this frame, taken from the input: whether Shift was held.
std::optional<bool> take_enter(qt::InputState& input) {
    std::optional<bool> shift;
    // The predicate records the modifier as it claims the event. Enter releases and other keys
    // yield false and stay in the input. With no Enter press the result is empty, which differs
    // from a press without Shift.
    input.consume_if([&](const qt::Event& e) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (!k || k->key != qt::Key::Enter || !k->pressed) return false;
        shift = k->modifiers.shift;
        return true;
    });
    return shift;
}

}  // namespace

// One source for the salt, because find_bar computes the field's id from it before the field
// exists and TextEdit computes it again. If the two differed, focus requests would go to an id
// that no widget has.
std::string_view field_salt() {
    return "find-field";
}

// Draws the row into `ui` and edits the query and options in place. Closing and stepping are
// merely noted in `out`, since the caller must not drop or change the search while `find` is still
// in use here. In `out.step`, true means forward, false means back, and empty means no step.
void find_bar(qt::Ui& ui, Find& find, BarRequests& out, std::uint64_t searched,
              std::uint64_t total) {
    qt::Context& ctx = ui.ctx();
    const Colors c = colors(ui.style().visuals.theme == qt::Theme::Dark);
    const qt::Rect row = ui.max_rect();
    const float mid = row.center().y;
    float x = row.min.x;
    // Hands out the next rectangle, centred on the row's middle line, and moves x past it and a
    // gap. Each call has this side effect, so cells must be asked for in the order they appear,
    // once per control.
    const auto cell = [&](float w, float h) {
        const qt::Rect r{{x, mid - h / 2}, {x + w, mid + h / 2}};
        x += w + kGap;
        return r;
    };

    // 1. The search icon.
    const qt::Rect icon = cell(kIconSide, kIconSide);
    paint_icon(ui.painter(), icon.center(), Icon::Search, c.text);

    // 2. The field. Its id is the one TextEdit derives from the salt inside the field's ui.
    const qt::Rect field_rect = cell(kFieldWidth, kButton);
    qt::Ui field_ui = ui.child_ui(field_rect, qt::Flow::LeftToRight, ui.id().with("field"));
    const qt::Id field_id = field_ui.id().with(field_salt());
    // A one-time request: it is cleared at once, or the field would take the focus back in every
    // frame.
    if (find.focus) {
        ctx.request_focus(field_id);
        find.focus = false;
    }
    // Read before the field is shown, because handling Enter may make the field give up its focus
    // during show. Together with lost_focus below, this still recognises an Enter that was meant
    // for the field.
    const bool had_focus = ctx.has_focus(field_id);
    const qt::TextEditOutput edit = qt::TextEdit::single_line(find.query)
                                        .id_salt(field_salt())
                                        .label(texts::kFieldHint)
                                        .desired_width(kFieldWidth)
                                        .show(field_ui);
    // The hint is painted by hand at the place where the text would start, and goes as soon as the
    // query has a character.
    if (find.query.empty() && edit.galley)
        ctx.labels().paint(ui.painter(), edit.galley_pos, texts::kFieldHint, qt::LabelFont{},
                           ui.style().visuals.weak_text, 0);
    const bool focused = ctx.has_focus(field_id);
    if (focused || had_focus || edit.response.lost_focus()) {
        if (auto shift = take_enter(ctx.input())) {
            // Enter steps forward and Shift+Enter back. The focus is asked for again so that
            // repeated presses keep stepping through the matches.
            out.step = !*shift;
            ctx.request_focus(field_id);
        }
    }
    // Escape is consumed just while the field has the focus; otherwise it stays for whoever else
    // handles it.
    if (focused && ctx.input().consume_key(qt::Modifiers::none(), qt::Key::Escape) > 0)
        out.close = true;

    // 3. The status.
    const std::string status = status_text(find, searched, total);
    // An empty status takes no cell, which matches the gap that row_width leaves out for it.
    if (!status.empty()) {
        const qt::Vec2 size = ctx.labels().measure(status, status_font(), 0);
        const qt::Rect r = cell(size.x, size.y);
        ctx.labels().paint(ui.painter(), r.min, status, status_font(), c.text, 0);
        qt::AccessNode n;
        n.id = ui.id().with("status");
        // This node is added directly, without a widget, so its parent has to be set here, with
        // the root as fallback.
        n.parent = ui.access_parent().is_null() ? qt::Id::root() : ui.access_parent();
        n.role = qt::Role::Label;
        n.label = status;
        n.bounds = r;
        ctx.access().add(std::move(n));
    }

    // 4–7. Previous, next, options, close.
    if (icon_button(ui, cell(kButton, kButton), ui.id().with("previous"), Icon::ChevronUp, c.text,
                    tip_with(texts::kPrevious, true), false)
            .clicked())
        out.step = false;
    if (icon_button(ui, cell(kButton, kButton), ui.id().with("next"), Icon::ChevronDown, c.text,
                    tip_with(texts::kNext, false), false)
            .clicked())
        out.step = true;
    const qt::Id menu_id = ui.id().with("options-menu");
    // The button looks selected while either option is on, so a narrowed search is visible with
    // the menu closed.
    const qt::Response options =
        icon_button(ui, cell(kButton, kButton), ui.id().with("options"), Icon::Settings, c.text,
                    texts::kOptions, find.whole_words || find.case_sensitive);
    if (options.clicked()) ctx.toggle_popup(menu_id);
    // The menu opens below the button, right-aligned with it: the bar sits at the window's edge.
    constexpr float kMenuWidth = 180;
    qt::PopupOptions po;
    // Clicks inside the menu leave it open, so both options can be changed in one visit.
    po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    po.pos = qt::Vec2{options.rect.max.x - kMenuWidth, options.rect.max.y + 4};
    po.min_width = kMenuWidth;
    qt::popup(ui, menu_id, options, po, [&](qt::Ui& menu) {
        // Forgetting the searched text makes it differ from a non-empty query, which is what
        // bar_step takes as the sign to search again. The query itself has not changed, so without
        // this the old matches would stay.
        if (menu.checkbox(find.whole_words, texts::kWholeWords).changed()) find.searched.clear();
        if (menu.checkbox(find.case_sensitive, texts::kCaseSensitive).changed())
            find.searched.clear();
    });
    if (icon_button(ui, cell(kButton, kButton), ui.id().with("close"), Icon::Close, c.text,
                    texts::kClose, false)
            .clicked())
        out.close = true;
}

// Runs the bar for one frame: measures it, draws it in its own area over the column, then applies
// the requests. Nothing is drawn when there is no search or when the search is shown in the panel.
void bar_step(qt::Ui& ui, DocView& view, qt::Rect column, bool dark) {
    if (!view.find || view.find->in_panel) return;
    qt::Context& ctx = ui.ctx();
    const Colors c = colors(dark);
    const std::uint64_t held = view.render.pages_searched();
    // Pages still pending are taken off the count. The min keeps the unsigned subtraction from
    // wrapping: 10 held and 4 pending give 6, while 3 held and 5 pending give 0.
    const std::uint64_t searched = held - std::min<std::uint64_t>(held, pages_pending(*view.find));
    const std::uint64_t total = view.page_count;
    const std::string status = status_text(*view.find, searched, total);
    const float status_w = status.empty() ? 0 : ctx.labels().measure(status, status_font(), 0).x;
    const qt::Vec2 size{row_width(status_w) + 2 * kMarginX, kButton + 2 * kMarginY};
    const qt::Vec2 top_right{column.max.x - kRightInset, column.min.y + kTopInset};

    qt::AreaOptions o;
    // The document's value is part of the id, so bars of different documents keep separate widget
    // state.
    o.id = qt::Id::root().with("find-bar").with(view.doc.value);
    o.order = qt::Order::Middle;
    // The right edge is fixed, so a longer status makes the bar grow to the left.
    o.pos = {top_right.x - size.x, top_right.y};
    o.size = size;
    o.frame = false;
    BarRequests requests;
    qt::area(ctx, o, [&](qt::Ui& layer) {
        const qt::Rect frame = qt::Rect::from_min_size(o.pos, size);
        qt::Shadow shadow;
        shadow.offset = {0, 4};
        shadow.blur = 16;
        shadow.color = c.shadow;
        layer.painter().shadow(frame, qt::CornerRadius::same(kRadius), shadow);
        layer.painter().rect(frame, qt::CornerRadius::same(kRadius), c.surface,
                             qt::Stroke{1.0f, c.border}, qt::StrokeKind::Inside);
        const qt::Rect inner{{frame.min.x + kMarginX, frame.min.y + kMarginY},
                             {frame.max.x - kMarginX, frame.max.y - kMarginY}};
        qt::Ui row = layer.child_ui(inner, qt::Flow::LeftToRight, o.id.with("row"));
        {
            // The group is registered before the row is filled, and the row is then given it as
            // parent, so that the controls hang below it in the accessibility tree.
            qt::AccessNode n;
            n.id = o.id;
            n.parent = qt::Id::root();
            n.role = qt::Role::Group;
            n.label = "find-bar";
            n.bounds = frame;
            ctx.access().add(std::move(n));
            row.set_parent_access(o.id);
        }
        find_bar(row, *view.find, requests, searched, total);
    });
    // Applied after the area, because the closure works on *view.find and reset destroys it.
    // Closing wins over a step or new query of the same frame, and the return keeps the lines
    // below from reading an empty view.find.
    if (requests.close) {
        view.find.reset();
        return;
    }
    if (view.find->query != view.find->searched) {
        view.search_in_background();
        ctx.request_repaint();  // the status shows the new count
    }
    // Tests whether a step was asked for, not its direction: a request to go back holds false and
    // still has to run. It follows the search check, so a changed query has its search started
    // first.
    if (requests.step) view.find_step(*requests.step);
}

}  // namespace quorvant_ui::canvas::find
