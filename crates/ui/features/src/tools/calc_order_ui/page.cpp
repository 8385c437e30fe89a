// What the calculation-order panel points at, drawn over each visible page: the focused field
// and its related fields outlined, the others veiled, arrows from each field read to the field
// reading it, and numbered badges. It only draws.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"
#include "quorvant_ui/tools/prepare/placement.hpp"

namespace quorvant_ui::tools::calc_order_ui {
namespace {

namespace ov = canvas::overlays;
namespace qt = quorvant_toolkit;
using qt::Vec2;

constexpr canvas::Rgba kOutline{27, 99, 224, 255};
// Being premultiplied, 150 in each channel at alpha 150 is full white at 150/255, about 59
// percent, so widgets under the veil fade towards white and stay readable.
constexpr canvas::Rgba kVeil{150, 150, 150, 150};  // premultiplied
constexpr canvas::Rgba kWhite{255, 255, 255, 255};
// Indexed by the integer value of a link's kind, as kBadgeColour is by a row's badge; both tables
// have three entries, so the order and number of the enumerators must stay in step with them.
constexpr canvas::Rgba kLinkColour[3] = {{27, 99, 224, 255}, {168, 100, 0, 255}, {194, 38, 46, 255}};
constexpr canvas::Rgba kBadgeColour[3] = {{58, 58, 66, 255}, {168, 100, 0, 255}, {194, 38, 46, 255}};
// Used both for the length cut off the curve and for the length of the head; the two must agree,
// or the line would poke through the head or stop short of it.
constexpr float kHead = 9;
constexpr int kCurveSteps = 24;

struct Box {
    float x0, y0, x1, y1;
    Vec2 centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
};

// Cubic curve in Bernstein form: t = 0 gives exactly a and t = 1 exactly d, while b and c only
// pull the curve towards themselves.
Vec2 bezier(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float t) {
    const float u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

float dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Where a ray from the centre of `b` towards `to` leaves the rectangle.
Vec2 border_towards(const Box& b, Vec2 to) {
    // Example: for a box from (0, 0) to (100, 20) and a target of (150, 15), dx is 100 and dy is
    // 5; the limits are 50/100 = 0.5 and 10/5 = 2, so t is 0.5 and the result is (100, 12.5) on
    // the right edge.
    const Vec2 c = b.centre();
    const float dx = to.x - c.x, dy = to.y - c.y;
    const float hx = (b.x1 - b.x0) / 2, hy = (b.y1 - b.y0) / 2;
    // Starting at 1 keeps the result from going past the target when it lies inside the box. The
    // two tests below skip an axis with almost no offset, which would divide by zero.
    float t = 1;
    if (std::abs(dx) > 1e-6f) t = std::min(t, hx / std::abs(dx));
    if (std::abs(dy) > 1e-6f) t = std::min(t, hy / std::abs(dy));
    return {c.x + dx * t, c.y + dy * t};
}

// A curve 1.75 wide ending kHead before its tip, dashed 5/4 when asked, and a filled head.
void arrow(ov::OverlayPainter& p, Vec2 a, Vec2 b, Vec2 c, Vec2 d, canvas::Rgba colour, bool dashed) {
    std::vector<Vec2> pts;
    pts.reserve(kCurveSteps + 1);
    for (int i = 0; i <= kCurveSteps; ++i) pts.push_back(bezier(a, b, c, d, static_cast<float>(i) / kCurveSteps));
    // Cut the curve kHead before the tip.
    float left = kHead;
    // Walks back from the tip: segments no longer than what is left are dropped whole, and the
    // first longer one is shortened. With segments of length 4, two are dropped (9, 5, 1 left) and
    // the third keeps 3/4 of its length. One point is kept even if the whole curve is shorter than
    // kHead.
    while (pts.size() > 1 && left > 0) {
        const float seg = dist(pts[pts.size() - 2], pts.back());
        if (seg > left) {
            const float k = (seg - left) / seg;
            const Vec2 q = pts[pts.size() - 2];
            pts.back() = {q.x + (pts.back().x - q.x) * k, q.y + (pts.back().y - q.y) * k};
            left = 0;
        } else {
            left -= seg;
            pts.pop_back();
        }
    }
    // Also gives the head its direction, so the head follows the end of the bent curve rather than
    // the straight line from a to d.
    const Vec2 base = pts.back();
    if (!dashed) {
        p.path(pts, false, 1.75f, colour);
    } else {
        // Walk the polyline laying 5 on, 4 off.
        std::vector<Vec2> dash{pts.front()};
        bool on = true;
        // Length already laid of the current dash or gap. It carries over from one segment to the
        // next, so the pattern keeps its rhythm across the joints of the polyline.
        float run = 0;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            Vec2 from = pts[i - 1];
            float seg = dist(from, pts[i]);
            while (seg > 0) {
                // Example: with 3 of a dash laid and a segment of 4 ahead, need is 2, so the dash
                // ends halfway along; the gap then takes the remaining 2 and still needs 2 from
                // the next segment.
                const float need = (on ? 5.0f : 4.0f) - run;
                if (seg < need) {
                    run += seg;
                    // Adding the joint lets a dash bend with the curve instead of cutting across
                    // it.
                    if (on) dash.push_back(pts[i]);
                    break;
                }
                const float k = need / seg;
                const Vec2 at{from.x + (pts[i].x - from.x) * k, from.y + (pts[i].y - from.y) * k};
                if (on) {
                    dash.push_back(at);
                    p.path(dash, false, 1.75f, colour);
                }
                // Restarts at both kinds of change; the point kept at the end of a gap is the
                // start of the next dash.
                dash = {at};
                on = !on;
                run = 0;
                seg -= need;
                from = at;
            }
        }
        // Draws the dash the curve's end broke off; a lone starting point has no length and is
        // left out.
        if (on && dash.size() > 1) p.path(dash, false, 1.75f, colour);
    }
    // The head: tip at the curve's end, base kHead back along its final direction.
    float dx = d.x - base.x, dy = d.y - base.y;
    const float len = std::hypot(dx, dy);
    // Written as a negation so that a NaN length returns too; a zero length has no direction to
    // divide into.
    if (!(len > 1e-4f)) return;
    dx /= len;
    dy /= len;
    const Vec2 back{d.x - dx * kHead, d.y - dy * kHead};
    const qt::Color col{colour[0], colour[1], colour[2], colour[3]};
    qt::Mesh m;
    // (-dy, dx) is the unit direction turned by a quarter, so the base reaches 4.5 to each side
    // and the head is 9 long and 9 wide.
    m.vertices = {{d, {0, 0}, col}, {{back.x - dy * 4.5f, back.y + dx * 4.5f}, {0, 0}, col},
                  {{back.x + dy * 4.5f, back.y - dx * 4.5f}, {0, 0}, col}};
    m.indices = {0, 1, 2};
    p.mesh(m);
}

// The tests run from the most special case to the general one. The loop has to come first, because
// a box also overlaps itself in x and would otherwise take the next branch.
void route(ov::OverlayPainter& p, const Box& from, const Box& to, canvas::Rgba colour, bool dashed, float s) {
    const Vec2 fc = from.centre(), tc = to.centre();
    if (dist(fc, tc) < 1) {
        // A small loop beside the widget, leaving and coming back to its right side.
        const float w = 24 * s, h = 0.6f * 24 * s;
        const Vec2 a{from.x1 + 2, fc.y - h / 4}, d{from.x1 + 2, fc.y + h / 4};
        arrow(p, a, {a.x + w, a.y - h / 2}, {d.x + w, d.y + h / 2}, d, colour, dashed);
        return;
    }
    // The boxes share some x range, so they are roughly stacked and the arrow bows out to the
    // right. Centres 100 apart at s = 1 give a bow of 48; the control points start from the
    // further right edge, so the curve also clears the wider box.
    if (from.x0 <= to.x1 && to.x0 <= from.x1) {
        const float bow = std::min(std::abs(tc.y - fc.y) * 0.3f + 18 * s, 140.0f);
        const Vec2 a{from.x1 + 2, fc.y}, d{to.x1 + 2, tc.y};
        const float x = std::max(a.x, d.x) + bow;
        arrow(p, a, {x, a.y}, {x, d.y}, d, colour, dashed);
        return;
    }
    // Side by side: the same idea turned, with an arch above the higher of the two top edges.
    if (from.y0 <= to.y1 && to.y0 <= from.y1) {
        const float bow = std::min(std::abs(tc.x - fc.x) * 0.25f + 14 * s, 100.0f);
        const Vec2 a{fc.x, from.y0 - 2}, d{tc.x, to.y0 - 2};
        const float y = std::min(a.y, d.y) - bow;
        arrow(p, a, {a.x, y}, {d.x, y}, d, colour, dashed);
        return;
    }
    const Vec2 a = border_towards(from, tc), d = border_towards(to, fc);
    const float len = dist(a, d);
    const float bend = std::min(0.18f * len, 60.0f);
    // Unit normal of the line from a to d. It flips when the ends are swapped, so two fields
    // reading each other get curves bending to opposite sides instead of one on top of the other.
    const float nx = -(d.y - a.y) / std::max(len, 1e-4f), ny = (d.x - a.x) / std::max(len, 1e-4f);
    const Vec2 b{a.x + (d.x - a.x) / 3 + nx * bend, a.y + (d.y - a.y) / 3 + ny * bend};
    const Vec2 c{a.x + 2 * (d.x - a.x) / 3 + nx * bend, a.y + 2 * (d.y - a.y) / 3 + ny * bend};
    arrow(p, a, b, c, d, colour, dashed);
}

}  // namespace

void paint_page(ov::OverlayPainter& p, const CalcOrderView& state, const std::optional<std::string>& selection,
                const Listed* listed, std::span<const PageWidget> widgets, float scale) {
    if (!listed) return;
    // A NaN would pass through clamp unchanged, so it is replaced before clamping.
    const float s = std::clamp(std::isfinite(scale) ? scale : 1.0f, 0.5f, 3.0f);
    // Hiding the links means having no focus at all: veil, outlines and arrows all go, and the
    // badges fall back to marking only fields with something to report.
    const std::optional<std::string> focus = state.hide_links ? std::nullopt : state.focus(selection);
    std::vector<const Link*> related;
    std::unordered_set<std::string_view> highlight;
    if (focus) {
        for (const Link& l : listed->links)
            if (l.from == *focus || l.to == *focus) related.push_back(&l);
        highlight.reserve(2 * related.size() + 1);
        // Added on its own so that a focused field without links is still outlined and not veiled.
        // The set holds views into focus and the listing, which both outlive it.
        highlight.insert(*focus);
        for (const Link* l : related) {
            highlight.insert(l->from);
            highlight.insert(l->to);
        }
    }
    // The first widget of each field anchors its arrows and badge.
    std::unordered_map<std::string_view, Box> anchor;
    anchor.reserve(widgets.size());
    for (const PageWidget& w : widgets) anchor.try_emplace(w.name, Box{w.x0, w.y0, w.x1, w.y1});
    // While a panel row is being dragged, veil and arrows are left out, but the badges below still
    // follow the focus.
    const bool dragging = p.context() && qt::drag_payload<Dragged>(*p.context()) != nullptr;
    if (focus && !dragging) {
        for (const PageWidget& w : widgets) {
            const qt::Rect grown{{w.x0 - 1, w.y0 - 1}, {w.x1 + 1, w.y1 + 1}};
            if (highlight.contains(w.name))
                p.rect(grown, 2, ov::kNone, w.name == *focus ? 2.0f : 1.0f, kOutline, ov::Place::Middle);
            else
                p.rect(grown, 0, kVeil, 0, ov::kNone, ov::Place::Inside);
        }
        for (const Link* l : related) {
            const auto f = anchor.find(l->from), t = anchor.find(l->to);
            // The anchors cover only the widgets passed in, so a link whose other end is on
            // another page gets no arrow.
            if (f == anchor.end() || t == anchor.end()) continue;
            route(p, f->second, t->second, kLinkColour[static_cast<int>(l->kind)], l->kind == LinkKind::TooEarly, s);
        }
    }
    const auto& fields = listed->order.calculated;
    // Rows and calculated fields are parallel lists, and the badge number i + 1 is the field's
    // place in that order.
    for (std::size_t i = 0; i < std::min(fields.size(), listed->rows.size()); ++i) {
        const auto it = anchor.find(fields[i].name);
        if (it == anchor.end()) continue;
        const RowBadge badge = listed->rows[i].badge;
        canvas::Rgba colour = kBadgeColour[static_cast<int>(badge)];
        // With a focus, each highlighted field gets its number, problem or not. Without one, only
        // fields with a badge or missing from the saved order do.
        if (focus) {
            if (!highlight.contains(fields[i].name)) continue;
        } else if (badge == RowBadge::None) {
            if (fields[i].listed) continue;
            colour = kBadgeColour[0];
        }
        const Box& b = it->second;
        const float height = b.y1 - b.y0;
        // The radius follows the widget's height but stays between 5 and 10. At s = 1, a height of
        // 20 gives min(12, 8) = 8, and a height of 6 gives 5.
        const float r = std::min(std::max(0.6f * height, 5.0f), std::min(std::max(8 * s, 6.5f), 10.0f));
        const Vec2 c{b.x0, b.y0};
        p.circle(c, r, colour, 1.5f, kWhite);
        const std::string n = std::to_string(i + 1);
        const float size = 1.1f * r;
        const Vec2 ts = p.text_size(n, size).value_or(Vec2{0, 0});
        p.text({c.x - ts.x / 2, c.y - ts.y / 2}, n, size, kWhite, {{c.x - r, c.y - r}, {c.x + r, c.y + r}});
    }
}

bool shown(const canvas::DocView& view, std::uint64_t pass) {
    const CalcOrderView* st = find_state(view);
    // The panel stamps shown_pass when it runs. Allowing one pass of lag keeps the overlay up when
    // the page is painted before the panel: a stamp of 40 holds for passes 40 and 41 and is over
    // at 42.
    return st && st->shown_pass && *st->shown_pass + 1 >= pass;
}

void page_overlay(ov::OverlayPainter& p, canvas::DocView& view, const canvas::PaintCx& cx,
                  const canvas::xform::PageXform& xf) {
    qt::Context* ctx = p.context();
    if (!ctx || !shown(view, ctx->pass_number())) return;
    const CalcOrderView* st = find_state(view);
    if (!st || !cx.frame.info || !cx.frame.form_fields || xf.page_index >= cx.frame.info->pages.size()) return;
    // Nothing is built here: a listing from another change count gives null and the page is left
    // bare. Holding the shared pointer keeps the listing alive while it is painted.
    const std::shared_ptr<const Listed> listed = current(*st, cx.frame.changes);
    if (!listed) return;
    std::vector<PageWidget> widgets;
    const auto pages = std::span<const quorvant_render::inspect::PageInfo>(cx.frame.info->pages);
    for (const quorvant_forms::Field& f : *cx.frame.form_fields) {
        for (const auto& w : f.widgets) {
            if (w.page != xf.page_index) continue;
            const qt::Rect r = prepare::screen_rect(xf, pages, xf.page_index, w.rect);
            widgets.push_back(PageWidget{f.name, r.min.x, r.min.y, r.max.x, r.max.y});
        }
    }
    // After a quarter turn it is the screen height that is compared with view_size.x. A width of
    // 600 shown over 900 gives a scale of 1.5; the lower bound of 1 avoids dividing by zero.
    const bool turned = xf.rotation == 90 || xf.rotation == 270;
    const float screen = turned ? xf.screen.height() : xf.screen.width();
    const float scale = screen / std::max(xf.view_size.x, 1.0f);
    std::optional<std::string> selection;
    if (view.prepare.current) selection = view.prepare.current->first;
    paint_page(p, *st, selection, listed.get(), widgets, scale);
}

}  // namespace quorvant_ui::tools::calc_order_ui
