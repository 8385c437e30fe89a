// The steps of the column after its pages: the calculation-order hint box, the edge
// auto-scroll during a text drag, and the current page following the scroll.

#include <algorithm>
#include <cmath>

#include "quorvant_ui/canvas/page_paint.hpp"
#include "quorvant_toolkit/label_painter.hpp"

namespace quorvant_ui::canvas::paint {

namespace tk = quorvant_toolkit;

namespace {

constexpr Rgba kHintArrow{27, 99, 224, 255};
constexpr float kHintFont = 12;
// Height of the bands at the top and bottom of the visible area in which a text drag scrolls.
constexpr double kEdgeZone = 30;
// At this height the two bands still leave 60 points between them where the pointer causes no
// scrolling.
constexpr double kEdgeMinHeight = 120;

void push_unique(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// An arrow pointing right, `size` points wide, centred at `c`.
void paint_arrow_icon(const tk::Painter& painter, tk::Vec2 c, float size, tk::Color tint) {
    const tk::Stroke stroke{size / 9, tint};
    const float h = size / 2;
    painter.line({c.x - h * 0.8f, c.y}, {c.x + h * 0.8f, c.y}, stroke);
    const tk::Vec2 head[3] = {{c.x + h * 0.2f, c.y - h * 0.6f}, {c.x + h * 0.8f, c.y},
                              {c.x + h * 0.2f, c.y + h * 0.6f}};
    painter.path(head, false, tk::Color::transparent(), stroke);
}

}  // namespace

// Each pair holds the field read, then its reader. With the focus Total, the pairs (A, Total) and
// (Total, B) put A in `reads` and B in `read_by`.
std::optional<std::string> calc_hint_text(const CalcOrderListing& listing, std::uint64_t changes,
                                          PageHooks& hooks) {
    // A listing made at another change count describes an earlier state of the document, so it
    // gives no text.
    if (!listing.links_on_page || !listing.focus || listing.changes != changes) {
        return std::nullopt;
    }
    const std::string& focus = *listing.focus;
    std::vector<std::string> reads, read_by;
    for (const auto& [read, reader] : listing.pairs) {
        if (reader == focus) push_unique(reads, read);
        // Not an else: a field that reads itself belongs in both lists.
        if (read == focus) push_unique(read_by, reader);
    }
    std::string first = reads.empty() ? focus + " reads no other field"
                                       : focus + " reads " + hooks.calc_names(reads);
    std::string second;
    if (read_by.empty()) {
        second = "No field reads it";
    } else {
        // The verb follows the number of distinct readers, which is why repeated pairs are dropped
        // beforehand.
        second = hooks.calc_names(read_by) + (read_by.size() == 1 ? " reads it" : " read it");
    }
    return first + " \u00b7 " + second;
}

// The hovered field is handed to the hooks before the listing is asked for, and also in frames
// that end up drawing no hint.
void calc_order_hint(tk::Ui& ui, DocView& view, PaintCx& cx) {
    PageHooks* hooks = cx.frame.hooks;
    if (!hooks) return;
    hooks->set_calc_hovered(view, cx.hovered_field);
    const auto listing = hooks->calc_order(view, cx.frame);
    if (!listing) return;
    const auto full = calc_hint_text(*listing, cx.frame.changes, *hooks);
    if (!full) return;
    // Cutting by code points first bounds the text that ellipsize has to measure.
    const std::string_view cut = first_code_points(*full, kHintChars);
    const tk::Rect visible = cx.viewport;
    // Keeps 220 points of the width free; a view no wider than that shows no hint.
    const float avail = std::max(0.0f, visible.width() - 220);
    if (!(avail > 0)) return;
    tk::LabelPainter& labels = ui.ctx().labels();
    const tk::LabelFont font{kHintFont, {}, false};
    const auto text = ellipsize(cut, [&](const std::string& t) {
        return labels.measure(t, font, 0).x <= avail;
    });
    if (!text) return;
    const tk::Vec2 size = labels.measure(*text, font, 0);
    // The extra 46 points are 32 before the text, with room for the arrow, and 14 after it.
    const float w = size.x + 46, h = 30;
    const float cx_mid = visible.center().x, cy_mid = visible.min.y + 26;
    const tk::Rect box{{cx_mid - w / 2, cy_mid - h / 2}, {cx_mid + w / 2, cy_mid + h / 2}};
    const tk::Painter painter = ui.painter();
    const PageTokens& theme = cx.frame.theme;
    painter.rect(box, tk::CornerRadius::same(15), color(theme.surface),
                 tk::Stroke{1, color(theme.border)}, tk::StrokeKind::Inside);
    paint_arrow_icon(painter, {box.min.x + 18, cy_mid}, 13, color(kHintArrow));
    labels.paint(painter, {box.min.x + 32, cy_mid - size.y / 2}, *text, font, color(theme.text), 0);
}

// Scrolls while a selecting drag holds the pointer in an edge band or beyond it, faster the deeper
// it goes.
void edge_auto_scroll(tk::Context& ctx, DocView& view, PaintCx& cx, ColumnViewport& viewport) {
    const ColumnFrame& f = cx.frame;
    if (!f.edge_scroll || !f.page_pointer || f.edge_scroll_held || !view.selecting ||
        !cx.pointer_pos) {
        return;
    }
    const double top = f.visible_rect.min.y, bottom = f.visible_rect.max.y;
    // Written as a negation so that a height that is not a number also stops here.
    if (!(bottom - top >= kEdgeMinHeight)) return;
    const double y = cx.pointer_pos->y;
    const double lower = bottom - kEdgeZone, upper = top + kEdgeZone;
    double d = 0;
    if (y > lower) {
        d = y - lower;
    } else if (y < upper) {
        d = y - upper;
    } else {
        return;
    }
    d = std::clamp(d, -1e6, 1e6);
    const float dt = ctx.input().dt;
    // The cap keeps one long frame from making the column jump; a non-finite time counts as no
    // time.
    const double t = std::isfinite(dt) ? std::clamp(static_cast<double>(dt), 0.0, 0.05) : 0.0;
    // The speed is 20 times the depth per second: 10 points into the lower band over 0.016 s gives
    // -3.2. The upper band has a negative depth, so its sign turns round.
    const double dy = -20 * d * t;
    if (dy == 0) return;
    viewport.scroll_by(0, dy);
    if (view.find) view.find->release_start();
    // A pointer held still brings no new input, so the next scroll step needs its own frame.
    ctx.request_repaint();
}

// The page being pressed wins. Otherwise the current page is kept while it is wholly visible or
// shows as much as the best one, within half a point, so near ties do not switch back and forth.
// With 300 of 800 points showing against 500, the best page takes over.
void settle_current_page(DocView& view, PaintCx& cx) {
    if (!view.continuous) return;
    if (cx.pressed_page) {
        view.page = *cx.pressed_page;
        return;
    }
    const bool whole = cx.current_visible >= cx.current_height - 0.5;
    const bool as_good = cx.current_visible >= cx.best_visible - 0.5;
    if (!whole && !as_good) view.page = cx.best_page;
}

}  // namespace quorvant_ui::canvas::paint
