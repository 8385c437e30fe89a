/*
 * Draws a combo box button and, while it is open, a popup list whose rows the caller's content
 * function supplies. show_ui draws the button, handles its click and the arrow keys, asks side
 * where the popup goes and max_content_height how tall its list may be, then runs the content in a
 * scroll area. The popup's size is known only after it has been drawn, so it is stored in the
 * context's temporary memory and used for placement in the next frame. Once a size is known, the
 * chosen side is stored as well and kept until the popup closes.
 */
#include "morvo_ui/combo.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/focus_places.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace morvo_ui::combo {

namespace qt = quorvant_toolkit;

namespace {

// The placement kept while the popup is open, and what the last frame that drew it saw.
struct Fixed {
    // Written by side in the first open frame that has a Drawn record, and removed when the popup
    // is closed or has no such record.
    Placement placement;
};
// The popup's outer size, frame included, as show_ui worked it out after drawing.
struct Drawn {
    qt::Vec2 size;
};
qt::Id fixed_key(qt::Id popup) { return popup.with("morvo_ui::combo-placement"); }
qt::Id drawn_key(qt::Id popup) { return popup.with("morvo_ui::combo-drawn"); }

// The height free on the placement's side of the button. With a button from y 100 to 124 on a
// screen from 0 to 600, there are 100 points above and 476 below.
float room(const Placement& p, qt::Rect button, qt::Rect screen) {
    return p.above ? button.min.y - screen.min.y : screen.max.y - button.max.y;
}

// The order sets the priority: disabled beats pressed, and pressed beats hovered or focused.
const qt::WidgetLook& state_look(const qt::Style& st, const qt::Response& r) {
    if (!r.enabled) return st.visuals.noninteractive;
    if (r.is_pressed) return st.visuals.active;
    if (r.hovered || r.has_focus) return st.visuals.hovered;
    return st.visuals.inactive;
}

// Restores the context's style when the popup's content is done with its copy.
class StyleScope {
public:
    // Without a style function nothing is saved, and the destructor then leaves the context's
    // style alone.
    StyleScope(qt::Context& ctx, const std::function<void(qt::Style&)>& f) : ctx_(ctx) {
        if (!f) return;
        saved_ = ctx.style();
        f(ctx.style_mut());
    }
    ~StyleScope() {
        if (saved_) ctx_.style_mut() = *saved_;
    }
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

private:
    qt::Context& ctx_;
    std::optional<qt::Style> saved_;
};

// Up and Down move the keyboard focus between the focusable rows of the open popup (as drawn
// in the last frame), stopping at the first and the last; the focused row is scrolled into view.
void navigate(qt::Context& ctx, qt::Id popup) {
    const auto rows = qt::last_focusables_on(ctx, qt::LayerId{qt::Order::Foreground, popup.value()});
    // With no rows the arrow keys are left unconsumed for other widgets.
    if (rows.empty()) return;
    int step = 0;
    // All plain arrow presses of the frame are summed, so Down twice and Up once moves one row.
    // Presses with a modifier stay in the input.
    ctx.input().consume_if([&](const qt::Event& e) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (!k || !k->pressed || k->modifiers.any()) return false;
        if (k->key == qt::Key::ArrowDown) ++step;
        else if (k->key == qt::Key::ArrowUp) --step;
        else return false;
        return true;
    });
    if (step == 0) return;
    const auto n = static_cast<long>(rows.size());
    long at = -1;
    if (auto f = ctx.focused()) {
        auto it = std::find(rows.begin(), rows.end(), *f);
        if (it != rows.end()) at = it - rows.begin();
    }
    // When no row has focus, Down enters at the top and Up at the bottom: with n = 5, step 1 gives
    // row 0 and step -1 gives row 4. The clamp then stops larger steps at the ends.
    long next = at < 0 ? (step > 0 ? step - 1 : n + step) : at + step;
    next = std::clamp(next, 0L, n - 1);
    const qt::Id row = rows[static_cast<std::size_t>(next)];
    ctx.request_focus(row);
    ctx.queue_access_action(row, qt::AccessAction::ScrollIntoView);
}

}  // namespace

void paint_default_icon(const qt::Painter& painter, qt::Rect icon, const qt::WidgetLook& look) {
    const qt::Vec2 c = icon.center();
    const float w = icon.width() * 0.7f, h = icon.height() * 0.45f;
    // A box 0.7 of the icon's width and 0.45 of its height, centred in it; the triangle spans its
    // top edge and points down to the middle of its bottom edge.
    const qt::Rect r{{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
    const qt::Vec2 tri[] = {r.min, {r.max.x, r.min.y}, {c.x, r.max.y}};
    painter.path(tri, true, look.fg_stroke.color, {});
}

// Returns the placement and whether it is settled. In the first open frame no size is known, so
// the answer is below and unsettled; in the next frame the measured height decides, and that
// choice is repeated until the popup closes.
Side side(qt::Context& ctx, qt::Id popup, qt::Rect button, qt::Rect screen, bool mirrored) {
    const Placement preferred{false, false};
    const Placement alternative{true, mirrored};
    qt::Memory& mem = ctx.memory();
    const Drawn* drawn = mem.get_temp<Drawn>(drawn_key(popup));
    // The toolkit's choice: below when the last known height fits there, else above when it
    // fits there, else below.
    Placement best = preferred;
    if (drawn && room(preferred, button, screen) < drawn->size.y &&
        room(alternative, button, screen) >= drawn->size.y) {
        best = alternative;
    }
    // Forgetting the side here lets the next opening choose afresh. The size is dropped only when
    // the popup is closed, since its content may differ next time.
    if (!ctx.is_popup_open(popup) || !drawn) {
        mem.remove(fixed_key(popup));
        if (!ctx.is_popup_open(popup)) mem.remove(drawn_key(popup));
        return {best, false};
    }
    // The stored side wins even if the popup's height or the button's position has changed, so an
    // open list does not jump across the button.
    if (const Fixed* f = mem.get_temp<Fixed>(fixed_key(popup))) return {f->placement, true};
    Placement chosen = best;
    Placement flipped = best;
    flipped.above = !best.above;
    flipped.align_right = flipped.above && mirrored;
    // Reached with neither side fitting, this takes the roomier one. For a height of 300 with 200
    // below and 250 above, best is below, and the popup goes above. On a tie it stays where it
    // was.
    if (room(best, button, screen) < drawn->size.y &&
        room(flipped, button, screen) > room(best, button, screen)) {
        chosen = flipped;
    }
    // The stored side also makes max_content_height limit the list to the room there from this
    // frame on.
    mem.insert_temp(fixed_key(popup), Fixed{chosen});
    return {chosen, true};
}

float max_content_height(const qt::Style& style, float height, const Side& s, qt::Rect button,
                         qt::Rect screen) {
    // Until the side is settled the whole screen height is the limit, so the first measurement is
    // not cut short by the room on one side.
    const float available = s.fixed ? room(s.placement, button, screen) : screen.height();
    const float frame = 2 * style.spacing.menu_margin + 2 * style.visuals.window_stroke.width;
    const float h = std::min(height, available) - frame;
    // The height is for the content alone, without margins and border. With a height of 200, a
    // margin of 6 and a border of 1, the frame takes 14 and 186 remain. A non-finite result
    // becomes 0, as does a negative one.
    return std::isfinite(h) ? std::max(h, 0.0f) : 0.0f;
}

// The salt must differ between combo boxes under one parent, or they share an id and with it the
// popup and its stored placement.
qt::Id ComboBox::button_id(qt::Id parent, std::string_view id_salt) { return parent.with(id_salt); }
qt::Id ComboBox::popup_id(qt::Id button) { return button.with("popup"); }

ComboBox ComboBox::with(std::string_view id_salt, std::string_view label) {
    ComboBox c;
    c.id_salt_ = std::string(id_salt);
    c.label_ = std::string(label);
    return c;
}

// The order matters: the click is handled before navigation and placement, so a popup opened by it
// is laid out in the same frame, and side must run before the stored size is read.
ComboResponse ComboBox::show_ui(qt::Ui& ui, const std::function<void(qt::Ui&)>& content) const {
    qt::Context& ctx = ui.ctx();
    const qt::Style& st = ctx.style();
    const qt::Id id = button_id(ui.id(), id_salt_);
    const qt::Id popup = popup_id(id);
    // Read before the click is handled, so the button's look and its expanded state change one
    // frame after the popup is toggled.
    const bool open = ctx.is_popup_open(popup);
    const qt::ButtonClass cls = open ? qt::ButtonClass::ComboBoxOpen : qt::ButtonClass::ComboBox;

    ComboResponse out;
    qt::Response button;
    auto draw_button = [&](qt::Ui& row) {
        qt::LabelFont font;
        font.size = st.body_size;
        const qt::Vec2 pad = st.spacing.button_padding;
        const float icon_w = st.spacing.icon_width;
        const float min_w = width_.value_or(st.spacing.combo_width);
        // The text wraps at what the minimum width leaves beside the icon: 100 wide with padding
        // 4, icon 14 and spacing 8 gives 70. The floor of 1 keeps a narrow button from reaching 0,
        // which is the value used for no wrapping.
        const float wrap_at = wrap_.value_or(false)
                                  ? std::max(min_w - 2 * pad.x - icon_w - st.spacing.item_spacing.x, 1.0f)
                                  : 0.0f;
        const qt::Vec2 ts = ctx.labels().measure(selected_, font, wrap_at);
        // The button grows past its minimum width for long unwrapped text, and past the interact
        // height for several lines.
        const qt::Vec2 size{std::max(min_w, ts.x + st.spacing.item_spacing.x + icon_w + 2 * pad.x),
                            std::max(ts.y + 2 * pad.y, st.spacing.interact_height)};
        button = row.allocate_with_id(id, size, qt::Sense::clicks());
        qt::WidgetLook look = st.look_for(cls, open ? st.visuals.open : state_look(st, button));
        const qt::Painter p = row.painter();
        const qt::Rect r = button.rect;
        p.rect(r.expand(look.expansion), look.rounding, look.weak_bg_fill, look.bg_stroke,
               qt::StrokeKind::Inside);
        const bool mirrored = st.combo_mirrored;
        const float icon_x = mirrored ? r.min.x + pad.x : r.max.x - pad.x - icon_w;
        const qt::Rect icon{{icon_x, r.center().y - icon_w / 2}, {icon_x + icon_w, r.center().y + icon_w / 2}};
        const float text_x = mirrored ? icon.max.x + st.spacing.item_spacing.x : r.min.x + pad.x;
        ctx.labels().paint(p, {text_x, r.center().y - ts.y / 2}, selected_, font,
                           look.fg_stroke.color, wrap_at);
        if (icon_) icon_(p, icon, look, open);
        else paint_default_icon(p, icon, look);
        if (button.has_focus) {
            p.rect_stroke(r, qt::CornerRadius::same(3), {1.5f, st.visuals.focus_ring},
                          qt::StrokeKind::Outside);
        }
        qt::AccessNode& n = row.access_node(button, qt::Role::ComboBox, label_);
        n.value_text = selected_;
        n.has_popup = true;
        n.expanded = open;
    };
    // With a label, the caller gets the united response of button and label, but the popup is
    // toggled by and anchored to the button alone.
    if (label_.empty()) {
        draw_button(ui);
        out.response = button;
    } else {
        ui.horizontal([&](qt::Ui& row) {
            draw_button(row);
            qt::Response l = row.label(label_);
            out.response = button.united(l);
        });
    }
    if (button.clicked()) ctx.toggle_popup(popup);
    if (ctx.is_popup_open(popup)) navigate(ctx, popup);

    const qt::Rect screen = ctx.input().screen_rect;
    const Side s = side(ctx, popup, button.rect, screen, st.combo_mirrored);
    const float max_h = max_content_height(st, height_.value_or(st.spacing.combo_height), s,
                                           button.rect, screen);
    // Looked up again after side, which removes the record when the popup is closed.
    const Drawn* drawn = ctx.memory().get_temp<Drawn>(drawn_key(popup));
    // Before the first measurement the button's width and a height of 0 stand in.
    const qt::Vec2 last = drawn ? drawn->size : qt::Vec2{button.rect.width(), 0};
    qt::PopupOptions po;
    po.behavior = close_ == CloseBehavior::AnyClick       ? qt::PopupCloseBehavior::CloseOnClick
                  : close_ == CloseBehavior::ClickOutside ? qt::PopupCloseBehavior::CloseOnClickOutside
                                                          : qt::PopupCloseBehavior::IgnoreClicks;
    // Right alignment puts the popup's right edge on the button's: with the button ending at x 300
    // and a popup 120 wide, it starts at 180. The button's width is the least used, matching
    // min_width below. A popup above is raised by its last height.
    po.pos = qt::Vec2{s.placement.align_right ? button.rect.max.x - std::max(last.x, button.rect.width())
                                              : button.rect.min.x,
                      s.placement.above ? button.rect.min.y - last.y : button.rect.max.y};
    po.min_width = button.rect.width();
    // Tab and Shift+Tab leave the list for the controls around the combo box, as from the
    // closed box: the arrow keys move between its rows.
    po.tab_leaves = true;
    qt::ScrollOutput scrolled;
    auto shown = qt::popup(ui, popup, button, po, [&](qt::Ui& inner) {
        // Scoped to this callback, so the popup style covers the content and is undone before
        // show_ui goes on, even if the content throws.
        StyleScope scope(ctx, popup_style_);
        qt::AccessNode n;
        n.id = popup;
        n.parent = id;
        n.role = qt::Role::Menu;
        n.label = label_;
        ctx.access().add(std::move(n));
        inner.set_parent_access(popup);
        qt::ScrollOptions so;
        so.id = popup.with("scroll");
        so.max_height = max_h;
        scrolled = qt::scroll_area(inner, so, [&](qt::Ui& list) {
            // Lets the caller tell a frame in which the rows were built from one in which the
            // popup was closed.
            out.content_ran = true;
            content(list);
        });
    });
    if (shown) {
        // The menu's node was added before the popup's rectangle was known, so its bounds are
        // filled in afterwards.
        if (qt::AccessNode* n = ctx.access().get_mut(popup)) n->bounds = *shown;
        // The popup's height once its content is known: a scroll area takes all the room it
        // may in the first frame, before it has measured what it holds.
        const float frame = shown->height() - scrolled.inner_rect.height();
        const qt::Vec2 size{shown->width(), frame + std::min(scrolled.content_size.y, max_h)};
        // Placement reads this size in the next frame, so a new or changed size asks for that
        // frame at once. The old record has to be compared before it is overwritten below.
        if (!drawn || !(drawn->size == size)) ctx.request_repaint();
        ctx.memory().insert_temp(drawn_key(popup), Drawn{size});
    }
    return out;
}

}  // namespace morvo_ui::combo
