// The home screen's shared drawing helpers.

#include "draw.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>

namespace quorvant_ui::home::draw {

namespace qt = quorvant_toolkit;

qt::LabelFont font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// Drops characters from the end until the rest plus the ellipsis fits, measuring the text anew at
// each step. The flag is true whenever the returned text isn't the full one.
std::pair<std::string, bool> cut_line(qt::Context& ctx, std::string_view text,
                                      const qt::LabelFont& f, float width) {
    if (widgets::text_width(ctx, text, f) <= width) return {std::string(text), false};
    std::string_view kept = text;
    while (!kept.empty()) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so that a character is never split:
        // for the bytes 6E C3 A9, `end` goes from 2 to 1 and leaves 6E.
        std::size_t end = kept.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
        kept = kept.substr(0, end);
        std::string candidate = std::string(kept) + "\u2026";
        if (widgets::text_width(ctx, candidate, f) <= width) return {std::move(candidate), true};
    }
    // Even the lone ellipsis is too wide; it is returned all the same, so the result can exceed
    // `width` here.
    return {"\u2026", true};
}

float paint_line(qt::Ui& ui, std::string_view text, const qt::LabelFont& f, qt::Color colour,
                 float x, float y, bool right_aligned) {
    if (text.empty()) return 0;
    qt::Context& ctx = ui.ctx();
    const qt::Vec2 size = ctx.labels().measure(text, f, 0);
    // Right-aligned text needs its measured width first: with x = 200 and a width of 60 it starts
    // at 140.
    const float left = right_aligned ? x - size.x : x;
    ctx.labels().paint(ui.painter(), {left, y - size.y / 2}, text, f, colour, 0);
    return size.x;
}

std::optional<qt::Response> header_row(qt::Ui& ui, const theme::Tokens& tokens,
                                       std::string_view heading, std::string_view icon,
                                       std::optional<std::string_view> button_text) {
    constexpr float kHeight = 30;
    // The full width is allocated once; heading and button are then both placed inside this
    // rectangle and don't move the layout further.
    const qt::Rect row = ui.allocate_space({ui.available_size().x, kHeight});
    const bool rtl = ui.style().right_to_left;
    const qt::LabelFont f = font("semibold", 17);
    const qt::Vec2 size = ui.ctx().labels().measure(heading, f, 0);
    const qt::Rect text_rect = qt::Rect::from_min_size(
        {rtl ? row.max.x - size.x : row.min.x, row.center().y - size.y / 2}, size);
    // The heading is painted directly rather than through a label widget, so it needs this
    // hover-only response to carry its accessibility node.
    const qt::Response label = ui.interact(text_rect, ui.next_auto_id(), qt::Sense::hover());
    ui.access_node(label, qt::Role::Label, heading);
    ui.ctx().labels().paint(ui.painter(), text_rect.min, heading, f, tokens.text.color(), 0);
    // No value means that there is no button, which callers must tell apart from a button that
    // wasn't clicked.
    if (!button_text) return std::nullopt;
    std::optional<qt::Response> out;
    // The far end: a row of the other direction, which starts there.
    ui.put(row, [&](qt::Ui& inner) {
        const auto place = [&](qt::Ui& r) {
            out = widgets::ghost_button_sized(r, icon, *button_text, kHeight);
        };
        // In a right-to-left interface the far end is the left edge, so the button goes into a
        // left-to-right child; otherwise a right-to-left row puts it at the right edge.
        if (rtl) {
            qt::Ui ltr = inner.child_ui(row, qt::Flow::LeftToRight, inner.make_id("end"));
            place(ltr);
        } else {
            inner.horizontal_rtl(place);
        }
    });
    return out;
}

void note(qt::Ui& ui, std::string_view text, theme::Rgba colour) {
    widgets::wrapped_text(ui, text, font("", 13), colour.color(), false);
}

}  // namespace quorvant_ui::home::draw
