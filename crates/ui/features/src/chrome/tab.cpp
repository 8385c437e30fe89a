// One tab of the tab strip: its name fitted to the strip's cap, the washes, the icon, the close
// control or the modified dot, the focus outline and the hover text.

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/chrome/chrome.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>

namespace quorvant_ui::chrome {
namespace {

namespace qt = quorvant_toolkit;

// Counted in characters, not bytes, and the ellipsis is one of the 28.
constexpr std::size_t kNameChars = 28;
// On the left the icon takes 6 to 22 and the text starts at 28. On the right the close control
// spans 26 to 6 from the edge, so text that fits ends 10 short of it. The offsets in paint_tab and
// tab have to change along with this sum.
constexpr float kChrome = 64;  // 28 left of the text, 36 right of it for the close control
constexpr std::string_view kEllipsis = "…";

qt::LabelFont name_font() { return qt::LabelFont{13, "", false}; }

// Where each Unicode scalar value of valid or damaged UTF-8 starts; a stray continuation
// byte counts as a character of its own.
std::vector<std::size_t> char_starts(std::string_view s) {
    // A lead byte says how long its character should be, but only the continuation bytes that
    // really follow are taken. A cut-off sequence thus ends early and the next byte starts a new
    // character. Each step moves at least one byte, so the loop ends on any input.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size();) {
        out.push_back(i);
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        std::size_t k = 1;
        while (k < n && i + k < s.size() &&
               (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) {
            ++k;
        }
        i += k;
    }
    return out;
}

}  // namespace

std::string tab_name(std::string_view label) {
    // Most names are short: counted before any list of starts is made.
    if (label.size() <= kNameChars) return std::string(label);
    // A label over 28 bytes may still be short enough in characters: 20 two-byte letters take 40
    // bytes and come back whole.
    const auto starts = char_starts(label);
    if (starts.size() <= kNameChars) return std::string(label);
    // Keeps 27 characters and leaves the 28th place to the ellipsis. For 30 ASCII letters
    // starts[27] is 27, so 27 bytes stay. Cutting at a start never splits a character.
    std::string out(label.substr(0, starts[kNameChars - 1]));
    out += kEllipsis;
    return out;
}

// The width tab takes for this label when no cap is set: both measure the same shortened name in
// the same font and add kChrome.
float tab_natural_width(qt::Context& ctx, const theme::Tokens&, std::string_view label) {
    return widgets::text_width(ctx, tab_name(label), name_font()) + kChrome;
}

std::string tab_fitted(qt::Context& ctx, std::string_view label, std::optional<float> max_width) {
    std::string name = tab_name(label);
    if (!max_width) return name;
    // A cap of 100 leaves 36 for the name; a cap under 64 leaves 0 rather than a negative width.
    const float room = std::max(*max_width - kChrome, 0.0f);
    const qt::LabelFont font = name_font();
    if (widgets::text_width(ctx, name, font) <= room) return name;
    auto starts = char_starts(name);
    // Drops one character from the end per turn and measures again with the ellipsis on. For
    // "abcd" it tries "abc…", "ab…" and "a…". The cut at 0 is not tried, since that would be the
    // bare ellipsis returned below the loop.
    while (!starts.empty()) {
        const std::size_t cut = starts.back();
        starts.pop_back();
        if (starts.empty()) break;
        std::string candidate = name.substr(0, cut);
        candidate += kEllipsis;
        if (widgets::text_width(ctx, candidate, font) <= room) return candidate;
    }
    // Returned even when it is wider than the room; tab then holds the width to the cap and
    // paint_tab clips the text to the tab.
    return std::string(kEllipsis);
}

namespace {

// The tab's washes, icon, name, focus outline and close control or modified dot. A tab scrolled
// wholly out of the strip's view paints nothing: all of it would be clipped away.
void paint_tab(qt::Ui& ui, const TabSpec& spec, qt::Rect rect, qt::Rect close_rect, const qt::Response& r,
               const qt::Response& close, theme::Press p, theme::Press p2, const std::string& text,
               qt::Vec2 measured) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens& t = spec.tokens;
    const qt::LabelFont font = name_font();
    const qt::Painter painter = ui.painter();
    const theme::Rgba clear{0, 0, 0, 0};
    // The active tab blends up from the panel colour and the others from full transparency, so an
    // idle inactive tab lets the strip behind it show.
    const theme::Rgba fill =
        spec.active
            ? theme::blend(theme::blend(t.panel, theme::blend(t.panel, t.hover, 0.65f), p.hover),
                           t.hover, p.press)
            : theme::blend(theme::blend(clear, t.hover, p.hover), t.pressed, p.press);
    if (fill.a > 0) painter.rect_filled(rect, qt::CornerRadius{7, 7, 0, 0}, fill.color());

    const qt::Rect icon_box = qt::Rect::from_min_size({rect.min.x + 6, rect.center().y - 8}, {16, 16});
    widgets::icons::paint(ui, icon_box, spec.icon,
                          (spec.active ? t.accent : t.text_secondary).color(), 15);
    const theme::Rgba name_colour = spec.active ? t.text : t.text_secondary;
    if (!text.empty()) {
        // Clipped to the tab because a bare ellipsis in a very small cap could otherwise run over
        // the neighbour.
        ctx.labels().paint(painter.with_clip(rect), {rect.min.x + 28, rect.center().y - measured.y / 2},
                           text, font, name_colour.color(), 0);
    }
    // The outline is drawn 2 inside each edge, which uses up a tab 4 wide or high. Above that the
    // stroke is at most half the ring's shorter side: a tab 5 high has a ring 1 high and a stroke
    // of 0.5.
    if (r.has_focus && rect.width() > 4 && rect.height() > 4) {
        const qt::Rect ring = rect.expand(-2);
        const float w = std::min(std::min(ring.width(), ring.height()) / 2, 1.0f);
        painter.rect_stroke(ring, {}, {w, t.accent.color()}, qt::StrokeKind::Inside);
    }

    const theme::Rgba wash = theme::blend(theme::blend(clear, t.hover, p2.hover), t.pressed, p2.press);
    if (wash.a > 0) painter.rect_filled(close_rect, qt::CornerRadius::same(4), wash.color());
    // The pointer may be over the close control instead of the tab's own area, so either one
    // counts as hovering the tab.
    const bool hovered = r.hovered || close.hovered;
    // The dot and the cross share one place. A modified tab shows its dot until it is hovered,
    // then the cross; an unmodified inactive tab shows neither until hovered.
    if (spec.modified && !hovered) {
        painter.circle_filled(close_rect.center(), 4, name_colour.color());
    } else if (spec.active || hovered) {
        widgets::icons::paint(ui, close_rect.translate({0, p2.press}), "x", t.text_secondary.color(), 13);
    }
}

}  // namespace

// Lays out one tab, takes its input, then paints it. close_request is written only when this tab's
// close control is clicked, so a caller can pass the same variable to a whole row and act on it
// after the loop.
TabResponse tab(qt::Ui& ui, const TabSpec& spec, std::optional<std::size_t>& close_request) {
    qt::Context& ctx = ui.ctx();
    const qt::LabelFont font = name_font();
    const std::string text = tab_fitted(ctx, spec.label, spec.max_width);
    const qt::Vec2 measured = text.empty() ? qt::Vec2{} : ctx.labels().measure(text, font, 0);
    float width = widgets::text_width(ctx, text, font) + kChrome;
    // Matters when the name fell back to a bare ellipsis: the text plus 64 can then exceed the
    // cap.
    if (spec.max_width) width = std::min(width, *spec.max_width);
    const float height = std::max(ui.available_size().y, spec.min_height);
    const qt::Rect rect = ui.allocate_space({width, height});

    // The close control goes in first: the earlier widget takes a press on both.
    const qt::Vec2 close_centre{rect.max.x - 16, rect.center().y};
    const qt::Rect close_rect = qt::Rect::from_min_size(close_centre - qt::Vec2{10, 10}, {20, 20});
    // Cut to the visible area, so on a partly scrolled tab only the part of the control on show
    // takes presses.
    const qt::Response close = ui.interact(close_rect.intersect(ui.clip_rect()), spec.id.with("close"),
                                           qt::Sense::clicks());
    ui.access_node(close, qt::Role::Button, i18n::t("Close Tab"));
    const qt::Response r = ui.interact(
        rect, spec.id, spec.draggable ? qt::Sense::click_and_drag() : qt::Sense::clicks());
    std::string access = spec.label;
    if (spec.modified) access += " (edited)";
    qt::AccessNode& node = ui.access_node(r, qt::Role::Tab, access);
    node.selected = spec.active;

    const theme::Press p = theme::Press::track(ui, r);
    const theme::Press p2 = theme::Press::track(ui, close);
    // Only painting is skipped out of view. Space, interaction, the access node and press tracking
    // above still run, so the row keeps its length and the tab its state.
    if (rect.intersects(ui.clip_rect())) paint_tab(ui, spec, rect, close_rect, r, close, p, p2, text, measured);
    if (close.clicked()) close_request = spec.index;

    if (r.hovered || close.hovered) ctx.set_cursor(qt::CursorIcon::PointingHand);
    std::string hover = spec.label;
    if (spec.path_hint) hover += "\n" + *spec.path_hint;
    if (spec.modified) hover = i18n::fmt(i18n::t("{name} — unsaved changes"), {{"name", hover}});
    qt::tooltip(ui, r, hover);
    return {r, std::move(hover)};
}

}  // namespace quorvant_ui::chrome
