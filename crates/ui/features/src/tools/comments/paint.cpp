/*
 * Turns points gathered in page user space into comment shapes, and paints previews of them on the
 * overlay in screen space. One half checks a finished gesture and wraps the shape with the tool's
 * style and author into an edit that adds it. The other half maps points through the page context,
 * scales widths by the zoom and draws the live gesture, recently drawn shapes and the vertex
 * handles of a comment. Handles follow an active grab first, then a pending edit, and otherwise
 * the stored vertices.
 */
#include "quorvant_ui/tools/comments/paint.hpp"

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

namespace quorvant_ui::tools::comments::paint {

namespace an = quorvant_annot;
namespace sh = quorvant_annot::shape;
namespace ed = quorvant_engine::edit;
using canvas::overlays::Place;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

namespace {

// User units; the slack absorbs the rounding of a screen drag of exactly 2 points.
constexpr double kMinSide = 2 - 1e-9;
// Cosine and sine of the angle between the arrow's shaft and each head stroke, kept as constants
// so that no trigonometry is needed when painting.
constexpr float kHeadCos = 0.8678f, kHeadSin = 0.4969f; // ±0.52 rad
constexpr int kEllipseSteps = 48;

// Orders the corners so that min never exceeds max, whichever way the drag went.
Rect spanned(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

an::Point pt(const UserPoint& u) {
    return {u[0], u[1]};
}

std::vector<an::Point> all_points(std::span<const UserPoint> points) {
    std::vector<an::Point> out;
    out.reserve(points.size());
    for (const UserPoint& u : points)
        out.push_back(pt(u));
    return out;
}

// The same ordering in user space: a drag from (50, 80) to (10, 20) gives 10, 20, 50, 80.
an::Rect box(const UserPoint& f, const UserPoint& l) {
    return {std::min(f[0], l[0]), std::min(f[1], l[1]), std::max(f[0], l[0]), std::max(f[1], l[1])};
}

// The eraser's diameter on screen for a style width.
float eraser_width(double width) {
    // Clamping lets NaN through, so non-finite widths are caught first. Others end up between 3
    // and 72, and a width of 2 gives 12. Zoom plays no part, so the eraser keeps its screen size.
    if (!std::isfinite(width)) return 12;
    return static_cast<float>(std::clamp(width, 0.5, 12.0) * 6);
}

} // namespace

// Gives nothing when the gesture is too small, has too few points or belongs to a tool without a
// drawn shape here. Two-point tools read just the first and last points, while ink, polygons and
// polylines keep them all.
std::optional<an::Shape> drawn_shape(std::uint8_t tool, std::span<const UserPoint> points) {
    if (points.empty()) return std::nullopt;
    const UserPoint& f = points.front();
    const UserPoint& l = points.back();
    const double w = std::abs(l[0] - f[0]), h = std::abs(l[1] - f[1]);
    switch (tool) {
    case CommentTool::Ink:
        return sh::Ink{{all_points(points)}};
    case CommentTool::Line:
    case CommentTool::Arrow: {
        if (!(std::hypot(w, h) >= kMinSide)) return std::nullopt;
        const an::LineEnding end =
            tool == CommentTool::Arrow ? an::LineEnding::OpenArrow : an::LineEnding::None;
        return sh::Line{an::LineEnding::None, end, pt(f), pt(l)};
    }
    case CommentTool::Square:
        if (!(w >= kMinSide && h >= kMinSide)) return std::nullopt;
        return sh::Square{box(f, l)};
    case CommentTool::Circle:
        if (!(w >= kMinSide && h >= kMinSide)) return std::nullopt;
        return sh::Circle{box(f, l)};
    case CommentTool::Polygon:
    case CommentTool::Cloud:
        if (points.size() < 3) return std::nullopt;
        return sh::Polygon{tool == CommentTool::Cloud, all_points(points)};
    case CommentTool::Polyline:
        if (points.size() < 2) return std::nullopt;
        return sh::PolyLine{an::LineEnding::None, an::LineEnding::None, all_points(points)};
    default:
        return std::nullopt;
    }
}

// A tool index that maps to no tool falls back to a default-built style instead of failing. Shape
// and text are taken by value and moved into the edit.
ed::Edit new_comment(std::uint64_t page, const state::CommentPrefs& prefs, std::uint8_t tool,
                     an::Shape shape, std::string text) {
    const auto t = CommentTool::from_index(tool);
    const ToolStyle style = t ? prefs.style(*t) : ToolStyle{};
    an::NewAnnotation a;
    a.page = page;
    a.shape = std::move(shape);
    a.color = style.colour;
    a.fill = style.fill;
    a.opacity = style.opacity;
    a.width = style.width;
    a.contents = std::move(text);
    a.author = prefs.author;
    return ed::AddAnnotation{std::move(a)};
}

// Screen pixels per user unit. On a page turned by 90 or 270 degrees its width runs down the
// screen, so the screen height is measured instead: 900 pixels for a view width of 600 gives 1.5.
// The divisor is at least 1, and a zero, negative or non-finite result becomes 1, so callers can
// multiply by it freely.
double zoom_of(const state::PageCx& cx) {
    const auto& xf = cx.xf;
    const bool turned = xf.rotation == 90 || xf.rotation == 270;
    const double extent =
        turned ? xf.screen.max.y - xf.screen.min.y : xf.screen.max.x - xf.screen.min.x;
    const double z = extent / std::max(static_cast<double>(xf.view_size.x), 1.0);
    return std::isfinite(z) && z > 0 ? z : 1;
}

Rgba preview_color(const std::array<double, 3>& rgb) {
    const auto byte = [](double v) {
        // Rounding NaN to an integer has no defined value, so any non-finite channel becomes 0,
        // infinity included. A channel of 0.5 becomes 128. Alpha is fixed at 255, so previews
        // don't show the style's opacity.
        if (!std::isfinite(v)) v = 0;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return Rgba{byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), 255};
}

void paint_draw(OverlayPainter& p, const state::PageCx& cx, std::uint8_t tool,
                std::span<const UserPoint> points, std::optional<Vec2> pointer) {
    if (points.empty()) return;
    const auto t = CommentTool::from_index(tool);
    if (!t) return;
    const ToolStyle style = cx.prefs ? cx.prefs->style(*t) : ToolStyle{};
    const double zoom = zoom_of(cx);
    const double sw = zoom * style.width;
    // Thin strokes are kept at least one pixel wide so they stay visible when zoomed out.
    const float width = std::isfinite(sw) ? static_cast<float>(std::max(sw, 1.0)) : 1.0f;
    const Rgba ink = preview_color(style.colour);
    std::vector<Vec2> s;
    // The extra slot is for the pointer position that the polygon tools append.
    s.reserve(points.size() + 1);
    for (const UserPoint& u : points)
        s.push_back(cx.to_screen(u));
    // Two-point tools draw nothing unless there are exactly two points.
    const bool two = s.size() == 2;
    switch (tool) {
    case CommentTool::FreeText:
        if (two) p.rect(spanned(s[0], s[1]), 0, canvas::overlays::kNone, 1, kGuide, Place::Middle);
        return;
    case CommentTool::Ink:
        // A single point has no path to stroke, so it is drawn as a filled dot as wide as the pen.
        if (s.size() == 1)
            p.circle(s[0], width / 2, ink, 0, canvas::overlays::kNone);
        else
            p.path(s, false, width, ink);
        return;
    case CommentTool::Line:
        if (two) p.path(s, false, width, ink);
        return;
    case CommentTool::Arrow: {
        if (!two) return;
        p.path(s, false, width, ink);
        // Points from the tip back to the tail, as the head strokes start at the tip.
        const float dx = s[0].x - s[1].x, dy = s[0].y - s[1].y;
        const float len = std::hypot(dx, dy);
        // With both points at the same place there is no direction, and dividing by the length
        // would give NaN.
        if (!(len > 0)) return;
        const float ux = dx / len, uy = dy / len;
        const auto head = static_cast<float>((3 * style.width + 6) * zoom);
        for (const float sn : {kHeadSin, -kHeadSin}) {
            // Rotates the unit direction to either side of the shaft. With width 2 and zoom 1.5
            // the head is 18 pixels long, so for an arrow pointing right the strokes end about
            // 15.6 back from the tip and 8.9 above and below it.
            const Vec2 d{ux * kHeadCos - uy * sn, ux * sn + uy * kHeadCos};
            const std::array<Vec2, 2> stroke{s[1], Vec2{s[1].x + d.x * head, s[1].y + d.y * head}};
            p.path(stroke, false, width, ink);
        }
        return;
    }
    case CommentTool::Square:
        if (two) p.rect(spanned(s[0], s[1]), 0, canvas::overlays::kNone, width, ink, Place::Middle);
        return;
    case CommentTool::Circle: {
        if (!two) return;
        const Rect r = spanned(s[0], s[1]);
        const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        const float rx = (r.max.x - r.min.x) / 2, ry = (r.max.y - r.min.y) / 2;
        std::vector<Vec2> ring;
        ring.reserve(kEllipseSteps);
        // Points lie 7.5 degrees apart. The last one doesn't repeat the first, since the path is
        // drawn closed.
        for (int i = 0; i < kEllipseSteps; ++i) {
            const double a = 2 * std::numbers::pi * i / kEllipseSteps;
            ring.push_back({c.x + rx * static_cast<float>(std::cos(a)),
                            c.y + ry * static_cast<float>(std::sin(a))});
        }
        p.path(ring, true, width, ink);
        return;
    }
    case CommentTool::Polygon:
    case CommentTool::Polyline:
    case CommentTool::Cloud: {
        // Counted before the pointer is added, so the ring on the first point appears once three
        // vertices are really placed, the same minimum `drawn_shape` asks of a polygon.
        const std::size_t n = s.size();
        if (pointer) s.push_back(*pointer);
        p.path(s, false, width, ink);
        if (tool != CommentTool::Polyline && n > 2)
            p.circle(s[0], 5, canvas::overlays::kNone, 1, kGuide);
        return;
    }
    case CommentTool::Callout: {
        if (!two) return;
        p.path(s, false, width, ink);
        // The text box has no size of its own yet, so a 160 by 40 unit box stands at the second
        // point; at zoom 1.5 it is 240 by 60 pixels.
        const auto w = static_cast<float>(160 * zoom), h = static_cast<float>(40 * zoom);
        p.rect({s[1], {s[1].x + w, s[1].y + h}}, 0, canvas::overlays::kNone, width, ink,
               Place::Middle);
        return;
    }
    case CommentTool::Eraser: {
        const float ew = eraser_width(style.width);
        if (!(ew > 0)) return;
        if (s.size() == 1)
            p.circle(s[0], ew / 2, kEraserInk, 0, canvas::overlays::kNone);
        else
            p.path(s, false, ew, kEraserInk);
        return;
    }
    default:
        return;
    }
}

// Draws recent shapes first and the live gesture over them. Expired shapes are merely skipped,
// because the view is read-only here. Only the live gesture gets the hover position, so finished
// shapes don't stretch towards the pointer.
void paint_gesture(OverlayPainter& p, const state::PageCx& cx, const canvas::DocView& view,
                   double now) {
    for (const state::DrawnShape& d : view.comments.drawn) {
        if (d.page != cx.page || !(now - d.time < state::kDrawnSeconds)) continue;
        paint_draw(p, cx, d.tool, d.points, std::nullopt);
    }
    if (const auto& g = view.comments.gesture; g && g->page == cx.page)
        paint_draw(p, cx, g->tool, g->points, cx.hover);
}

// Works on a copy of the vertices, so dragging changes what is painted and not the comment. It
// ends by painting the gesture too, so calling `paint_gesture` as well for the same page would
// draw those shapes twice.
void paint_points(OverlayPainter& p, const state::PageCx& cx, const canvas::DocView& view,
                  const state::Annotation& a, std::optional<Vec2> pointer, bool shift, double now) {
    std::vector<UserPoint> v;
    v.reserve(a.vertices.size());
    for (const auto& [x, y] : a.vertices)
        v.push_back({x, y});
    const canvas::CommentGrab& grab = view.comment_grab;
    const bool on_this = !grab.none() && grab.page == a.page && grab.index == a.index;
    using Kind = canvas::CommentGrab::Kind;
    if (on_this && pointer && grab.kind == Kind::Move) {
        // Both ends are converted to user space before subtracting, so zoom and rotation are
        // accounted for. A grab from (100, 100) to (105, 97) moves a vertex at (10, 20) to (15,
        // 17).
        const UserPoint to = cx.to_user(*pointer), from = cx.to_user(grab.start);
        for (UserPoint& u : v)
            u = {u[0] + to[0] - from[0], u[1] + to[1] - from[1]};
    } else if (on_this && pointer && grab.kind == Kind::Vertex && grab.vertex < a.vertices.size()) {
        const auto moved = geometry::reshaped(a.vertices, grab.vertex, cx.to_user(*pointer), shift);
        v.clear();
        for (const auto& [x, y] : moved)
            v.push_back({x, y});
    } else if (const ed::Edit* e = view.pending_edit.get()) {
        if (const auto* r = std::get_if<ed::ReshapeComment>(&e->value);
            r && r->target.page == a.page && r->target.index == a.index) {
            v.clear();
            for (const auto& [x, y] : r->points)
                v.push_back({x, y});
        } else if (const auto* m = std::get_if<ed::MoveComment>(&e->value);
                   m && m->target.page == a.page && m->target.index == a.index) {
            for (UserPoint& u : v)
                u = {u[0] + m->offset.first, u[1] + m->offset.second};
        }
    }
    std::vector<Vec2> s;
    s.reserve(v.size());
    for (const UserPoint& u : v)
        s.push_back(cx.to_screen(u));
    // Only a polygon is closed; other subtypes keep open ends.
    p.path(s, a.subtype == "Polygon", 1.5f, kGuide);
    for (const Vec2& q : s)
        p.circle(q, 4.5f, canvas::overlays::kWhite, 1, kGuide);
    paint_gesture(p, cx, view, now);
}

void Seams::paint_points(OverlayPainter& p, const state::PageCx& cx, const state::Annotation& a,
                         std::optional<Vec2> hover, bool shift) {
    // The qualified name is needed, because inside the class the plain name finds this member and
    // hides the free function.
    paint::paint_points(p, cx, view_, a, hover, shift, now_);
}

void Seams::paint_gesture(OverlayPainter& p, canvas::DocView& view, const state::PageCx& cx) {
    // Uses the view passed in, whereas `paint_points` above uses the stored `view_`. Both take
    // their time from `now_`, which sets how long drawn shapes stay visible.
    paint::paint_gesture(p, cx, view, now_);
}

} // namespace quorvant_ui::tools::comments::paint
