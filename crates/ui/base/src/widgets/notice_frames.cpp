// The modal frame, the toast and the progress notice: the overlays that float above the window.

#include "quorvant_ui/widgets/widgets.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/kit.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;
using theme::Rgba;

namespace {

constexpr double kToastSeconds = 3.5;
constexpr int kToastRows = 3;
constexpr float kBottom = 28;        // points between the chips and the content's bottom
constexpr float kNoticeGap = 10;     // between the toast and a progress notice under it
constexpr float kRowsRight = 64;     // points between the opening rows and the window's right
constexpr std::string_view kEllipsis = "\u2026";
// The toolkit's frame takes one margin for all four sides and gets the vertical one; themed_modal
// adds the remaining 4 points on the left and right itself.
constexpr float kModalMarginX = 20, kModalMarginY = 16;

// The chips' own colours: dark on a light window, light on a dark one.
struct Chip {
    Rgba fill, ink;
};
Chip chip(bool dark) {
    if (dark) return {{236, 236, 239, 255}, {34, 34, 38, 255}};
    return {{42, 42, 47, 255}, {255, 255, 255, 255}};
}

// progress_notice stores its height and its animated share under children of this id, and the two
// getters read them back, so all three must keep using the same root and child names.
qt::Id notice_id() { return qt::Id::root().with("quorvant_ui::widgets::progress_notice"); }

// Only these ASCII bytes separate words. None of them can occur inside a multi-byte UTF-8
// sequence, so a text can be scanned byte by byte.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// The start of the UTF-8 sequence holding byte `i`.
std::size_t char_start(std::string_view s, std::size_t i) {
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    // An index at or past the end comes back unchanged, because the loop reads a byte only below
    // the size.
    return i;
}

// A notice's text button (Cancel, Stop): its size around a label measured in `label`.
qt::Vec2 notice_button_size(qt::Context& ctx, qt::Vec2 label) {
    const qt::Vec2 pad = ctx.style().spacing.button_padding;
    // The height never drops below the style's interact height, so a small label still gets a
    // full-sized target. notice_button centres the label, so it needs the same label size that was
    // passed here.
    return {label.x + 2 * pad.x, std::max(label.y + 2 * pad.y, ctx.style().spacing.interact_height)};
}

// Draws that button at `button` and names it in the tree; `description` tells apart several.
qt::Response notice_button(qt::Ui& ui, const qt::Painter& painter, const qt::Rect& button, qt::Id id,
                           std::string_view text, const qt::LabelFont& font, qt::Vec2 label,
                           const Chip& colours, std::string_view description = {}) {
    // The interaction comes first because the hover wash depends on its answer, and the wash must
    // be painted before the label to lie under it.
    const qt::Response r = ui.interact(button, id, qt::Sense::clicks());
    if (r.hovered) {
        painter.rect_filled(button, qt::CornerRadius::same(6), kit::scaled(colours.ink, 0.12f).color());
    }
    ui.ctx().labels().paint(painter, button.center() - label / 2, text, font, colours.ink.color(), 0);
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, text);
    if (!description.empty()) node.description = std::string(description);
    kit::hand_cursor(ui, r);
    return r;
}

}  // namespace

// Returns the text unchanged if it fits, otherwise a shortened head with an ellipsis. Fitting is
// tested by measuring the wrapped height, first over word ends and then, if needed, over the bytes
// of the first word. Both are binary searches, so a long text costs few measurements; they rely on
// a longer head never fitting where a shorter one does not.
std::string fit_rows(qt::LabelPainter& labels, std::string_view text, const qt::LabelFont& font,
                     float width, int rows) {
    const float row = labels.measure("Ag", font, 0).y;
    // The extra half row keeps small height differences from counting as another row. With rows of
    // 20 points and three allowed, the limit is 70: three rows (60) pass and four (80) do not.
    const float limit = row * static_cast<float>(rows) + row * 0.5f;
    auto fits = [&](std::string_view t) { return labels.measure(t, font, width).y <= limit; };
    if (fits(text)) return std::string(text);
    auto cut = [&](std::size_t end) {
        std::string_view head = text.substr(0, end);
        // Trailing spaces, commas and semicolons go before the ellipsis is added, so "one, two"
        // cut after the comma reads "one" and the ellipsis. Candidates are measured in this
        // trimmed form, which is also the form returned.
        while (!head.empty() && (is_space(head.back()) || head.back() == ',' || head.back() == ';'))
            head.remove_suffix(1);
        return std::string(head) + std::string(kEllipsis);
    };
    // The ends of the words, in order; the longest run of whole words that fits with the
    // ellipsis is shown.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // A word ends at the first space after a non-space, so a run of spaces counts once: "one
        // two three" gives 3 and 7. The end of the text is not recorded, since the whole text has
        // already failed to fit.
        if (is_space(text[i]) && !is_space(text[i - 1])) ends.push_back(i);
    }
    std::size_t lo = 0, hi = ends.size();  // ends[0, lo) fit
    while (lo < hi) {
        // Rounding up matters twice: lo = mid then makes progress on every turn, and mid is at
        // least 1, so ends[mid - 1] stays in range. With lo 0 and hi 1, mid is 1.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(cut(ends[mid - 1]))) lo = mid;
        else hi = mid - 1;
    }
    if (lo > 0) return cut(ends[lo - 1]);
    // A first word longer than every row (a path, an address): cut inside it.
    std::size_t a = 0, b = ends.empty() ? text.size() : ends.front();
    while (a < b) {
        const std::size_t mid = char_start(text, (a + b + 1) / 2);
        // Moving back to the start of a character can land on the lower bound again, and the loop
        // would then never end. If the word opens with a two-byte character and the bounds are 0
        // and 1, the middle is 1, which moves back to 0.
        if (mid <= a) break;
        if (fits(cut(mid))) a = mid;
        else b = mid - 1;
    }
    // When not even one character fits, the lower bound is still 0 and the result is the ellipsis
    // alone.
    return cut(char_start(text, a));
}

namespace {

// The public modal functions all end up here and differ in two things: whether the controls get
// the theme's outlines, and which field of the response they return.
qt::ModalResponse themed_modal(qt::Context& ctx, std::string_view id,
                               const std::function<void(qt::Ui&)>& contents) {
    const theme::Tokens t = theme::Tokens::get(ctx);
    // The toolkit's modal paints the backdrop and takes the frame's margin from the style
    // before the body runs, and paints the frame from it after: the backdrop and the margin
    // are ours only until the body starts, the frame's look until the modal is done.
    const qt::Style saved = ctx.style();
    qt::Style& st = ctx.style_mut();
    st.visuals.backdrop = qt::Color{0, 0, 0, 100};
    st.visuals.window_fill = t.surface.color();
    st.visuals.window_stroke = {1, t.border.color()};
    st.visuals.window_rounding = qt::CornerRadius::same(14);
    st.visuals.window_shadow = {{0, 12}, 40, 0, qt::Color{0, 0, 0, static_cast<std::uint8_t>(t.dark ? 130 : 34)}};
    st.spacing.menu_margin = kModalMarginY;
    const qt::ModalResponse r = qt::modal(ctx, qt::Id::root().with("modal").with(id), [&](qt::Ui& ui) {
        ctx.style_mut().visuals.backdrop = saved.visuals.backdrop;
        ctx.style_mut().spacing.menu_margin = saved.spacing.menu_margin;
        // The frame's margin is the same on every side: the sides get the rest of theirs here.
        ui.horizontal([&](qt::Ui& row) {
            // With any spacing left, the row would add its own gaps to the 4 points allocated on
            // each side, and the side margins would exceed 20.
            row.set_spacing({0, 0});
            row.allocate_space({kModalMarginX - kModalMarginY, 0});
            row.vertical(contents);
            row.allocate_space({kModalMarginX - kModalMarginY, 0});
        });
    });
    // Puts back the whole style, which also undoes the outlines themed_contents sets and any style
    // change made by the contents themselves.
    ctx.style_mut() = saved;
    return r;
}

// The theme's outlines for the controls inside a modal frame, then `contents`.
void themed_contents(qt::Context& ctx, qt::Ui& ui, const std::function<void(qt::Ui&)>& contents) {
    // Inside the frame, the controls' outlines follow the theme: 1 point at rest, 1.5 where
    // the style marks an active control.
    const theme::Tokens t = theme::Tokens::get(ctx);
    // These changes go to the context's shared style and are not undone here; themed_modal's
    // restore does that, so this must run inside its body. They are made before the contents run
    // so that the controls built there see them.
    qt::Visuals& v = ui.ctx().style_mut().visuals;
    v.inactive.bg_stroke = {1, t.border.color()};
    v.hovered.bg_stroke = {1, t.text_secondary.color()};
    v.active.bg_stroke = {1.5f, t.accent.color()};
    contents(ui);
}

}  // namespace

// The plain variant: the contents keep the control outlines of the current style, where show_modal
// replaces them.
bool modal(qt::Context& ctx, std::string_view id,
           const std::function<void(qt::Ui&)>& contents) {
    return themed_modal(ctx, id, contents).should_close();
}

// Chooses between plain layout and scrolling by the height the contents had in the previous pass.
// On the first pass the remembered height is 0, so even contents that are too tall are laid out
// plainly once and scroll from the next pass on.
void fit_window_height(qt::Ui& ui, qt::Id id, float reserve,
                       const std::function<void(qt::Ui&)>& contents) {
    // The frame's margins, and a gap to the window's edge on either side.
    constexpr float kEdge = 16, kLeast = 96;
    qt::Context& ctx = ui.ctx();
    // A window 800 points high with 60 reserved leaves 800 - 2 * (16 + 16) - 60 = 676. At 150
    // points high only 26 would be left, so the minimum of 96 applies.
    const float room =
        std::max(kLeast, ctx.input().screen_rect.height() - 2 * (kModalMarginY + kEdge) - reserve);
    const float last = ctx.memory().get_temp_or<float>(id, 0.0f);
    if (last <= room) {
        const float top = ui.cursor().y;
        ui.vertical(contents);
        ctx.memory().insert_temp(id, ui.cursor().y - top);
        return;
    }
    qt::ScrollOptions o;
    o.id = id.with("scroll");
    o.max_height = room;
    const qt::ScrollOutput out = qt::scroll_area(ui, o, contents);
    // The full height of the contents must be stored, not the visible part. The visible part is
    // within the room, so storing it would switch the next pass back to plain layout, and the two
    // would alternate.
    ctx.memory().insert_temp(id, out.content_size.y);
}

bool show_modal(qt::Context& ctx, std::string_view id,
                const std::function<void(qt::Ui&)>& contents) {
    return modal(ctx, id, [&](qt::Ui& ui) { themed_contents(ctx, ui, contents); });
}

bool show_modal_until_answered(qt::Context& ctx, std::string_view id,
                               const std::function<void(qt::Ui&)>& contents) {
    // Returns only the escape flag rather than should_close, so any other reason the toolkit has
    // for closing does not reach the caller.
    return themed_modal(ctx, id, [&](qt::Ui& ui) { themed_contents(ctx, ui, contents); }).escape;
}

// The caller owns both pieces of state. A message with shown_at at 0 starts the clock, and expiry
// clears both. Replacing the message while shown_at is set keeps the old clock running, so a new
// toast gets its full time only if shown_at is put back to 0.
void toast(qt::Context& ctx, std::optional<std::string>& message, double& shown_at,
           bool progress_shown) {
    if (!message) return;
    const double now = ctx.input().time;
    // 0 means "not shown yet", so the stamp is never 0 itself.
    if (shown_at == 0) shown_at = std::max(now, 1e-9);
    // A toast first drawn at time 10 is still drawn at 13.5 and is cleared in the first pass after
    // that.
    if (now - shown_at > kToastSeconds) {
        message.reset();
        shown_at = 0;
        return;
    }
    const theme::Tokens t = theme::Tokens::get(ctx);
    const Chip colours = chip(t.dark);
    const qt::Rect content = ctx.input().screen_rect;
    // Lifts the toast clear of the notice, which shares its bottom edge. A notice 88 points high
    // gives a lift of 98, so the toast's lower edge lies 28 + 98 = 126 points above the window's
    // bottom.
    const float lift = progress_shown ? progress_notice_height(ctx) + kNoticeGap : 0;
    // A window 500 points wide gives 436, and one of 1000 gives the cap of 560. The floor of 1
    // keeps the width positive in a tiny window; 0 is the value the one-line labels here pass as
    // their width.
    const float max_width = std::max(1.0f, std::min(560.0f, content.width() - 64));
    qt::LabelFont font;
    font.size = ctx.style().body_size;
    // At most three rows, wrapped at word boundaries; what does not fit ends in an ellipsis
    // after a whole word. The accessibility tree keeps the whole text.
    const std::string& text = *message;
    const std::string shown = fit_rows(ctx.labels(), text, font, max_width, kToastRows);
    // Font and width must be the same here as in fit_rows and in the paint call below, or the
    // lines could break differently and no longer match the chip's size.
    const qt::Vec2 text_size = ctx.labels().measure(shown, font, max_width);
    // This is 16 points of padding on each side and 10 above and below, the same numbers as the
    // text's offset inside the area; they have to change together.
    const qt::Vec2 size{text_size.x + 32, text_size.y + 20};
    qt::AreaOptions o;
    o.id = qt::Id::root().with("quorvant_ui::widgets::toast");
    o.order = qt::Order::Tooltip;
    o.pos = {content.center().x - size.x / 2, content.max.y - kBottom - lift - size.y};
    o.size = size;
    o.interactable = false;
    o.frame = false;
    qt::area(ctx, o, [&](qt::Ui& ui) {
        const qt::Rect chip_rect = qt::Rect::from_min_size(o.pos, size);
        ui.painter().rect_filled(chip_rect, qt::CornerRadius::same(8), colours.fill.color());
        const qt::Response r = ui.interact(
            qt::Rect::from_min_size(o.pos + qt::Vec2{16, 10}, text_size), ui.make_id("text"),
            qt::Sense::hover());
        ctx.labels().paint(ui.painter(), r.rect.min, shown, font, colours.ink.color(), max_width);
        ui.access_node(r, qt::Role::Label, text);
    });
    // The timeout is noticed even when nothing else moves.
    ctx.request_repaint_after(std::chrono::milliseconds(100));
}

// The height of the most recently drawn notice, or 0 before the first. It is not cleared when the
// notice goes away, which is why toast is told separately whether one is showing.
float progress_notice_height(qt::Context& ctx) {
    return ctx.memory().get_temp_or<float>(notice_id().with("height"), 0.0f);
}

// The share as animated on the bar, which trails the fraction last passed in while the animation
// runs.
float progress_notice_shown(qt::Context& ctx) {
    return ctx.memory().get_temp_or<float>(notice_id().with("shown"), 0.0f);
}

// Draws the notice for this pass and returns true in the pass its button is clicked. It is shown
// only as long as the caller keeps calling; what stays between calls is the animated share and the
// two stored values.
bool progress_notice(qt::Context& ctx, std::string_view title, float fraction, bool cancellable,
                     std::string_view action) {
    const theme::Tokens t = theme::Tokens::get(ctx);
    const Chip colours = chip(t.dark);
    const bool animated = ctx.style().animation_time > 0;
    // NaN and infinities count as 0, since clamp would pass NaN on to the rounding and the bar's
    // width. A fraction of 1.7 becomes 1.
    const float target = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    // The percentage and the fill are both derived from this eased value, so they move together.
    // With animations off the duration is 0.
    const float shown =
        ctx.animate_value_with_time(notice_id().with("bar"), target, animated ? 0.3f : 0.0f);

    const qt::Rect content = ctx.input().screen_rect;
    const float body = std::min(340.0f, std::max(160.0f, content.width() - 64));
    qt::LabelFont title_font;
    title_font.size = ctx.style().body_size;
    const qt::LabelFont pct_font = kit::font("medium", 12);
    const qt::LabelFont cancel_font = kit::font("medium", 12.5f);
    const std::string pct = std::to_string(static_cast<int>(std::lround(shown * 100))) + "%";
    // The action is looked up as a translation key, so it is passed untranslated, and an empty one
    // means Cancel. The title is painted as given and must already be in the user's language.
    const std::string_view cancel_text = i18n::t(action.empty() ? std::string_view("Cancel") : action);
    const qt::Vec2 title_size = ctx.labels().measure(title, title_font, 0);
    const qt::Vec2 pct_size = ctx.labels().measure(pct, pct_font, 0);
    const qt::Vec2 cancel_label = ctx.labels().measure(cancel_text, cancel_font, 0);
    const qt::Vec2 cancel_size = notice_button_size(ctx, cancel_label);
    const float header = std::max(title_size.y, pct_size.y);
    // The header, a gap of 6, the bar's 6 and, with a button, a gap of 4 and its height. A header
    // of 20 and a button of 28 give 64, and 88 with the padding. The steps of y in the body must
    // add up to the same sum.
    const float inner = header + 6 + 6 + (cancellable ? 4 + cancel_size.y : 0);
    const qt::Vec2 size{body + 32, inner + 24};

    qt::AreaOptions o;
    o.id = notice_id();
    o.order = qt::Order::Tooltip;
    // Anchored by its lower edge, so a notice with a button grows upwards.
    o.pos = {content.center().x - size.x / 2, content.max.y - kBottom - size.y};
    o.size = size;
    o.frame = false;
    bool cancel = false;
    const qt::Color ink = colours.ink.color();
    qt::area(ctx, o, [&](qt::Ui& ui) {
        const qt::Painter painter = ui.painter();
        const qt::Rect frame = qt::Rect::from_min_size(o.pos, size);
        painter.rect_filled(frame, qt::CornerRadius::same(10), colours.fill.color());
        const float left = frame.min.x + 16, right = frame.max.x - 16;
        float y = frame.min.y + 12;
        const qt::Response title_r = ui.interact(
            qt::Rect::from_min_size({left, y + (header - title_size.y) / 2}, title_size),
            ui.make_id("title"), qt::Sense::hover());
        ctx.labels().paint(painter, title_r.rect.min, title, title_font, ink, 0);
        ui.access_node(title_r, qt::Role::Label, title);
        ctx.labels().paint(painter, {right - pct_size.x, y + (header - pct_size.y) / 2}, pct,
                           pct_font, kit::scaled(colours.ink, 0.7f).color(), 0);
        y += header + 6;

        const qt::Rect bar = qt::Rect::from_min_size({left, y}, {body, 6});
        const qt::Response bar_r = ui.interact(bar, ui.make_id("bar"), qt::Sense::hover());
        qt::AccessNode& node = ui.access_node(bar_r, qt::Role::ProgressIndicator, title);
        node.value = static_cast<double>(target) * 100;
        node.min = 0;
        node.max = 100;
        node.value_text = pct;
        const auto corners = qt::CornerRadius::same(3);
        painter.rect_filled(bar, corners, kit::scaled(colours.ink, 0.18f).color());
        const float fill_width = body * shown;
        // A fill of half a point or less is not drawn, and neither are the bands over it.
        if (fill_width > 0.5f) {
            const qt::Rect fill{bar.min, {bar.min.x + fill_width, bar.max.y}};
            painter.rect_filled(fill, corners, t.accent.color());
            if (animated) {
                // Three soft bands sweeping across the fill at 160 points a second.
                const double sweep = std::fmod(ctx.input().time * 160, double{fill_width} + 48);
                // The bands are 48 points wide together. They start just left of the bar and wrap
                // once they have passed the fill's right end: for a fill of 200 the cycle is 248
                // points, so the jump back happens out of sight.
                const float x0 = bar.min.x - 48 + static_cast<float>(sweep);
                // Clipping to the fill keeps the bands off the empty part of the bar.
                const qt::Painter clipped = painter.with_clip(fill);
                const std::uint8_t alphas[3] = {26, 56, 26};
                for (int i = 0; i < 3; ++i) {
                    const float bx = x0 + 16 * static_cast<float>(i);
                    const Rgba band{alphas[i], alphas[i], alphas[i], alphas[i]};
                    clipped.rect_filled({{bx, bar.min.y}, {bx + 16, bar.max.y}}, {}, band.color());
                }
            }
        }
        y += 6;
        if (cancellable) {
            y += 4;
            const qt::Rect button =
                qt::Rect::from_min_size({right - cancel_size.x, y}, cancel_size);
            cancel = notice_button(ui, painter, button, ui.make_id("cancel"), cancel_text, cancel_font,
                                   cancel_label, colours)
                         .clicked();
        }
    });
    // Written after drawing, so a toast drawn later in the same pass uses the current height, and
    // one drawn earlier uses that of the previous pass.
    ctx.memory().insert_temp(notice_id().with("height"), size.y);
    ctx.memory().insert_temp(notice_id().with("shown"), shown);
    // The bands move with time alone, so without this request they would stand still whenever no
    // input arrives.
    ctx.request_repaint_after(std::chrono::milliseconds(33));
    return cancel;
}

// Draws a block for every open in progress, as far as there is room, and returns the key of the
// row whose Cancel was clicked in this pass. With no rows it draws nothing and asks for no
// repaint.
std::optional<std::uint64_t> opening_rows(qt::Context& ctx, const std::vector<OpeningRow>& rows) {
    if (rows.empty()) return std::nullopt;
    const theme::Tokens t = theme::Tokens::get(ctx);
    const Chip colours = chip(t.dark);
    const qt::Color ink = colours.ink.color();
    const qt::Color faint = kit::scaled(colours.ink, 0.7f).color();
    const qt::Rect content = ctx.input().screen_rect;
    const float body = std::min(300.0f, std::max(140.0f, content.width() - 64));
    qt::LabelFont name_font;
    name_font.size = ctx.style().body_size;
    const qt::LabelFont small_font = kit::font("medium", 12);
    const qt::LabelFont cancel_font = kit::font("medium", 12.5f);
    const std::string_view opening = i18n::t("Opening\u2026");
    const std::string_view cancel_text = i18n::t("Cancel");
    const qt::Vec2 cancel_label = ctx.labels().measure(cancel_text, cancel_font, 0);
    const qt::Vec2 cancel_size = notice_button_size(ctx, cancel_label);
    // Heights come from a fixed sample rather than from each name, so every row is equally high
    // and the number that fits can be worked out before any row is laid out.
    const float name_h = ctx.labels().measure("Ag", name_font, 0).y;
    const float small_h = ctx.labels().measure("Ag", small_font, 0).y;
    // The name shares its line with the button: a body of 300 and a button of 70 leave 218 after
    // the gap of 12.
    const float text_width = std::max(40.0f, body - cancel_size.x - 12);
    // Names 18 high and small text 15 high make a block of 37; with a button of 28 the row is 37 +
    // 12 = 49. The bar starts at 43 and is 4 high, which leaves 2 points under it.
    const float row_h = std::max(name_h + 4 + small_h, cancel_size.y) + 6 + 6;
    const float row_gap = 10;
    // As many rows as fit in half the window; the rest are counted.
    const float room = std::max(row_h, content.height() / 2);
    std::size_t shown = 1;
    // Starting from one row, so the list is never empty, a row is added while the sum, including a
    // line for the count, stays within the room. With rows of 49, small text of 15 and a window
    // 400 high, the room is 200: three rows need 192 and four need 251, so three are shown.
    while (shown < rows.size() &&
           static_cast<float>(shown + 1) * (row_h + row_gap) + small_h <= room) {
        ++shown;
    }
    const std::size_t hidden = rows.size() - shown;
    const std::string more =
        hidden ? i18n::fmt(i18n::t("and {n} more"), {{"n", std::to_string(hidden)}}) : std::string();
    // Continuing those numbers, three rows with more hidden give 147 + 20 + 25 = 192. The
    // subtraction cannot wrap, because at least one row is shown.
    const float inner = static_cast<float>(shown) * row_h +
                        static_cast<float>(shown - 1) * row_gap + (hidden ? row_gap + small_h : 0);
    const qt::Vec2 size{body + 32, inner + 24};

    qt::AreaOptions o;
    o.id = qt::Id::root().with("quorvant_ui::widgets::opening_rows");
    o.order = qt::Order::Foreground;
    // Clear of the right-hand rail of icons a document shows.
    o.pos = {content.max.x - kRowsRight - size.x, content.max.y - kBottom - size.y};
    o.size = size;
    o.frame = false;
    std::optional<std::uint64_t> cancelled;
    const bool animated = ctx.style().animation_time > 0;
    qt::area(ctx, o, [&](qt::Ui& ui) {
        const qt::Painter painter = ui.painter();
        const qt::Rect frame = qt::Rect::from_min_size(o.pos, size);
        painter.rect_filled(frame, qt::CornerRadius::same(10), colours.fill.color());
        const float left = frame.min.x + 16, right = frame.max.x - 16;
        float y = frame.min.y + 12;
        for (std::size_t i = 0; i < shown; ++i) {
            const OpeningRow& row = rows[i];
            // The ids come from the row's key, not its position, so hover and click state stay
            // with an open when an earlier one finishes and the rows move up. Keys must therefore
            // be unique within the list.
            const qt::Id id = qt::Id::root().with("quorvant_ui::widgets::opening_row").with(row.key);
            // The name on one line, cut with an ellipsis; the tree keeps the whole name.
            const std::string name = fit_rows(ctx.labels(), row.name, name_font, text_width, 1);
            const qt::Vec2 name_size = ctx.labels().measure(name, name_font, text_width);
            const qt::Response name_r = ui.interact(qt::Rect::from_min_size({left, y}, name_size),
                                                    id.with("name"), qt::Sense::hover());
            ctx.labels().paint(painter, name_r.rect.min, name, name_font, ink, text_width);
            ui.access_node(name_r, qt::Role::Label, row.name);
            const float status_y = y + name_h + 4;
            const qt::Vec2 status_size = ctx.labels().measure(opening, small_font, 0);
            const qt::Response status_r =
                ui.interact(qt::Rect::from_min_size({left, status_y}, status_size),
                            id.with("status"), qt::Sense::hover());
            ctx.labels().paint(painter, status_r.rect.min, opening, small_font, faint, 0);
            ui.access_node(status_r, qt::Role::Label, opening);

            const qt::Rect button = qt::Rect::from_min_size(
                {right - cancel_size.x, y + (name_h + 4 + small_h - cancel_size.y) / 2}, cancel_size);
            if (notice_button(ui, painter, button, id.with("cancel"), cancel_text, cancel_font, cancel_label,
                              colours, row.name)
                    .clicked())
                cancelled = row.key;

            // The bar: the share done when the open reports one, a moving band otherwise.
            const float bar_y = y + std::max(name_h + 4 + small_h, cancel_size.y) + 6;
            const qt::Rect bar = qt::Rect::from_min_size({left, bar_y}, {body, 4});
            const qt::Response bar_r = ui.interact(bar, id.with("bar"), qt::Sense::hover());
            qt::AccessNode& node = ui.access_node(bar_r, qt::Role::ProgressIndicator, row.name);
            const auto corners = qt::CornerRadius::same(2);
            painter.rect_filled(bar, corners, kit::scaled(colours.ink, 0.18f).color());
            // A missing, NaN or infinite fraction takes the other branch, where the accessibility
            // node gets no value and so claims no known progress.
            if (row.fraction && std::isfinite(*row.fraction)) {
                const float f = std::clamp(*row.fraction, 0.0f, 1.0f);
                node.value = static_cast<double>(f) * 100;
                node.min = 0;
                node.max = 100;
                node.value_text = std::to_string(static_cast<int>(std::lround(f * 100))) + "%";
                if (body * f > 0.5f) {
                    painter.rect_filled({bar.min, {bar.min.x + body * f, bar.max.y}}, corners,
                                        t.accent.color());
                }
            } else {
                // A band a quarter of the bar wide, sweeping across it (still without animations).
                const float band = body / 4;
                const double phase =
                    animated ? std::fmod(ctx.input().time * 0.8, 1.0) : 0.375;
                // At phase 0 the band lies just left of the bar and at phase 1 just right of it,
                // so the wrap is hidden by the clip. At 0.8 of a cycle per second a crossing takes
                // 1.25 seconds. The still band at 0.375 covers 65.6 to 140.6 of a bar 300 wide.
                const float x0 = bar.min.x - band + static_cast<float>(phase) * (body + band);
                const qt::Painter clipped = painter.with_clip(bar);
                clipped.rect_filled({{x0, bar.min.y}, {x0 + band, bar.max.y}}, corners,
                                    t.accent.color());
            }
            y += row_h + row_gap;
        }
        // The last row has already moved y past its gap, so the count goes straight at y, matching
        // the gap and line added to the inner height.
        if (hidden) {
            const qt::Vec2 more_size = ctx.labels().measure(more, small_font, 0);
            const qt::Response more_r = ui.interact(qt::Rect::from_min_size({left, y}, more_size),
                                                    ui.make_id("more"), qt::Sense::hover());
            ctx.labels().paint(painter, more_r.rect.min, more, small_font, faint, 0);
            ui.access_node(more_r, qt::Role::Label, more);
        }
    });
    ctx.request_repaint_after(std::chrono::milliseconds(33));
    return cancelled;
}

}  // namespace quorvant_ui::widgets
