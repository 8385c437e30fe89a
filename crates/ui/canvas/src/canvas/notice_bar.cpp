// The notice strip widget: a 28-point band with an icon, one line of text and its buttons.

#include <algorithm>
#include <cmath>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/notices.hpp"

namespace quorvant_ui::canvas::bars {

namespace {

namespace qt = quorvant_toolkit;

constexpr float kBand = 28;
constexpr float kMarginX = 14;
constexpr float kMarginY = 7;
constexpr float kIcon = 16;
// The dismiss cell is a fixed square; the other buttons get their width from the measured label.
constexpr float kDismissSide = 22;
constexpr float kGap = 6;
constexpr float kMinWrap = 120;

struct Tokens {
    qt::Color fill;
    qt::Color text;
    qt::Color accent_text;
};

Tokens tokens(const qt::Style& style) {
    // Any theme other than Dark gets the light palette.
    if (style.visuals.theme == qt::Theme::Dark)
        return {qt::Color::rgb(51, 32, 24), qt::Color::rgb(244, 244, 245),
                qt::Color::rgb(255, 159, 110)};
    return {qt::Color::rgb(255, 239, 230), qt::Color::rgb(28, 25, 23), qt::Color::rgb(194, 65, 12)};
}

// The icon as a glyph of its own: a ring in the icon colour, reported under the icon's name.
void paint_icon(qt::Ui& ui, qt::Rect cell, const std::string& name, qt::Color color, qt::Id id) {
    // The ring is centred in the whole cell, which is as tall as the text, so with wrapped text it
    // sits level with the middle of the paragraph and not with its first line.
    const qt::Vec2 c = cell.center();
    ui.painter().circle_stroke(c, kIcon / 2 - 1.5f, {1.75f, color});
    ui.painter().circle_filled(c, 2.0f, color);
    qt::AccessNode n;
    n.id = id;
    // A null access parent means no enclosing group was set, so the node hangs from the root.
    // Inside a bar the parent is the strip's group, set before this call.
    n.parent = ui.access_parent().is_null() ? qt::Id::root() : ui.access_parent();
    n.role = qt::Role::Image;
    n.label = name;
    n.bounds = cell;
    ui.ctx().access().add(std::move(n));
}

// The dismiss button: a 22-point "x" with the tooltip "Dismiss".
qt::Response dismiss_button(qt::Ui& ui, qt::Rect r, qt::Id id, qt::Color color) {
    // Interaction comes before painting because the hover fill depends on its result, and the fill
    // must lie under the two strokes of the cross.
    qt::Response resp = ui.interact(r, id, qt::Sense::clicks());
    if (resp.hovered) ui.painter().rect_filled(r, qt::CornerRadius::same(4), color.faded(0.12f));
    const float k = 5;
    const qt::Vec2 c = r.center();
    ui.painter().line({c.x - k, c.y - k}, {c.x + k, c.y + k}, {1.5f, color});
    ui.painter().line({c.x - k, c.y + k}, {c.x + k, c.y - k}, {1.5f, color});
    // The flag only changes the FieldToggle label, so false has no effect here.
    const std::string label = button_label(Button::Dismiss, false);
    ui.access_node(resp, qt::Role::Button, label);
    qt::tooltip(ui, resp, label);
    return resp;
}

}  // namespace

std::vector<Button> notice_bar(qt::Ui& ui, qt::Id id, const Notice& notice) {
    const Tokens tk = tokens(ui.style());
    // Only the cursor and the width matter here; the height stays 0 until the text has been
    // measured.
    const qt::Rect avail = qt::Rect::from_min_size(ui.cursor(), {ui.available_size().x, 0});
    const float left = avail.min.x + kMarginX;
    const float right = avail.max.x - kMarginX;
    const float top = avail.min.y + kMarginY;

    // Buttons first, from the right edge leftwards, each sized to its label.
    qt::LabelFont font;
    font.size = ui.style().body_size;
    struct Placed {
        Button button;
        qt::Rect rect;
        std::string label;
    };
    std::vector<Placed> placed;
    float x = right;
    const qt::Vec2 pad = ui.style().spacing.button_padding;
    // At least 22 points, more if the style asks for taller controls. A height above 28 makes the
    // offset in the rect below negative, so the button stays centred on the band and grows both
    // ways.
    const float button_h = std::max(ui.style().spacing.interact_height, kBand - 6);
    // The first button in the list lands furthest right. With a bar 600 wide starting at 0, x
    // begins at 586: Dismiss takes 564 to 586 and x becomes 558, which is the right edge of the
    // next button.
    for (Button b : notice.buttons) {
        std::string label = button_label(b, notice.field_toggle_on);
        float w = kDismissSide;
        if (b != Button::Dismiss) w = ui.ctx().labels().measure(label, font, 0).x + pad.x * 2 + 8;
        const float h = b == Button::Dismiss ? kDismissSide : button_h;
        placed.push_back({b, qt::Rect::from_min_size({x - w, top + (kBand - h) / 2}, {w, h}),
                          std::move(label)});
        // The gap is taken off after the last button too, so x already leaves 6 points between the
        // text and the leftmost button.
        x -= w + kGap;
    }

    // The text in the width left of the buttons: wrapped only when at least 120 points remain.
    const float text_left = left + kIcon + kGap;
    // Long labels can push x past the start of the text; the width then stops at 0 instead of
    // going negative.
    const float text_w = std::max(0.0f, x - text_left);
    const bool wrap = text_w >= kMinWrap;
    // Measured before anything is painted, since the height of the fill depends on it. A width of
    // 0 asks for a single unwrapped line, and the paint call below must pass the same value or the
    // drawn text would not match the measured height.
    const qt::Vec2 ts = ui.ctx().labels().measure(notice.text, font, wrap ? text_w : 0);
    // Only wrapped text can make the band taller. The smallest bar is 7 + 28 + 7 = 42 points, and
    // wrapped text 50 high gives 64. The buttons were placed against the fixed 28, so they stay at
    // the top when the bar grows.
    const float band = std::max(kBand, wrap ? ts.y : kBand);
    const qt::Rect bar{avail.min, {avail.max.x, top + band + kMarginY}};
    ui.painter().rect_filled(bar, qt::CornerRadius{}, tk.fill);

    qt::Ui strip = ui.child_ui(bar, qt::Flow::RightToLeft, id);
    strip.set_clip_rect(ui.clip_rect().intersect(bar));
    {
        qt::AccessNode n;
        n.id = id;
        n.parent = ui.access_parent().is_null() ? qt::Id::root() : ui.access_parent();
        n.role = qt::Role::Group;
        n.label = notice.text;
        n.bounds = bar;
        ui.ctx().access().add(std::move(n));
        // Has to come before the icon and the buttons are made, because they take their
        // accessibility parent from the strip.
        strip.set_parent_access(id);
    }

    const qt::Color icon_color = notice.color.value_or(tk.accent_text);
    const float row = std::max(ts.y, kIcon);
    // Centres the row in the 28-point band and rounds the offset to 1/32 point. A row of 17.3
    // gives 5.35, which becomes 171/32 = 5.34375. Rows taller than the band start at its top.
    const float line_top = top + std::round(std::max(0.0f, (kBand - row) / 2) * 32) / 32;
    paint_icon(strip, qt::Rect::from_min_size({left, line_top}, {kIcon, row}), notice.icon,
               icon_color, id.with("icon"));

    const qt::Rect text_rect = qt::Rect::from_min_size({text_left, line_top}, {text_w, ts.y});
    {
        // Clipping to the text rect cuts off an unwrapped line that is too long before it can run
        // under the buttons.
        const qt::Painter p = strip.painter().with_clip(strip.clip_rect().intersect(text_rect));
        strip.ctx().labels().paint(p, text_rect.min, notice.text, font, tk.text,
                                   wrap ? text_w : 0);
        qt::AccessNode n;
        n.id = id.with("text");
        n.parent = id;
        n.role = qt::Role::Label;
        n.label = notice.text;
        n.bounds = text_rect;
        strip.ctx().access().add(std::move(n));
    }

    std::vector<Button> clicked;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& pb = placed[i];
        // The id comes from the kind of button and not its position, so a button keeps its
        // identity when others appear or vanish beside it. A list must therefore not hold the same
        // button twice.
        const qt::Id bid = id.with("button").with(static_cast<std::uint64_t>(pb.button));
        qt::Response r;
        if (pb.button == Button::Dismiss) {
            r = dismiss_button(strip, pb.rect, bid, tk.text);
        } else {
            strip.put(pb.rect, [&](qt::Ui& cell) {
                // Close, Unlock and a switched-on field toggle are drawn in the primary style.
                const bool marked = pb.button == Button::Close || pb.button == Button::Unlock ||
                                    (pb.button == Button::FieldToggle && notice.field_toggle_on);
                r = cell.button_id(bid, pb.label,
                                   marked ? qt::ButtonClass::Primary : qt::ButtonClass::Normal);
            });
        }
        if (r.clicked()) clicked.push_back(pb.button);
    }
    // Claims the whole bar, margins included, in the parent; the next bar starts at the parent's
    // cursor.
    ui.advance(bar);
    return clicked;
}

// Draws the bars top to bottom and returns at most one action. Bar ids come from the notice kind,
// so a list should hold each kind once, as the lists from notices_for do.
std::optional<Clicked> notices(qt::Ui& ui, qt::Id id, const std::vector<Notice>& list) {
    std::optional<Clicked> action;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Notice& n = list[i];
        const std::vector<Button> hit =
            notice_bar(ui, id.with(static_cast<std::uint64_t>(n.kind)), n);
        // Tested after the bar is drawn, so later bars still appear once an action is found; the
        // first bar with a click wins.
        if (hit.empty() || action) continue;
        // Several buttons of one bar clicked in one frame: one action, by a fixed order.
        static constexpr Button kOrder[] = {
            Button::Details,       Button::JavaScriptConsole, Button::Unlock,
            Button::DontShowAgain, Button::SecuritySettings,  Button::FieldToggle,
            Button::Dismiss,       Button::Reload,            Button::Close,
            Button::SignaturePanel};
        // If Dismiss and Unlock both report a click, Unlock is taken because it comes earlier in
        // the order. A button left out of the order would have its click dropped.
        for (Button b : kOrder) {
            if (std::find(hit.begin(), hit.end(), b) != hit.end()) {
                action = Clicked{n.kind, b};
                break;
            }
        }
        // Closing the snapshot ends the pass at once, so the bars below it are not drawn in this
        // frame.
        if (n.kind == NoticeKind::Snapshot && action && action->button == Button::Close) break;
    }
    return action;
}

}  // namespace quorvant_ui::canvas::bars
