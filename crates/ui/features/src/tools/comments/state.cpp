/*
 * Converts between screen positions and PDF user space for one page, and uses that to find the
 * comment under the pointer and to place a comment while it is dragged or edited. to_user and
 * to_screen run the same steps in opposite order, so a change to one needs its mirror in the
 * other. Hit testing and screen_rects share any_rect, which keeps the clickable area in line with
 * the reported rectangles. adjusted_rect picks between a pending edit, a running drag and the
 * stored rectangle.
 */
#include "quorvant_ui/tools/comments/state.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "quorvant_engine/edit.hpp"

namespace quorvant_ui::tools::comments::state {

namespace ins = quorvant_render::inspect;

namespace {

// Lower bound for divisors, so an empty screen area, page or box gives a large but finite quotient
// instead of a division by zero.
constexpr double kFloor = 0.001;
// Screen units added on each side of a comment, which makes thin ones easier to hit.
constexpr float kHitSlop = 3;

// (u, v) in the unit square turned back by `rotation` (the inverse of rotate_unit).
std::array<double, 2> unturn(std::uint16_t rotation, double u, double v) {
    // For 90, the turned corner (1, 0) goes back to (0, 0). A rotation other than 90, 180 or 270
    // counts as none, here and in turn().
    switch (rotation) {
    case 90: return {v, 1 - u};
    case 180: return {1 - u, 1 - v};
    case 270: return {1 - v, u};
    default: return {u, v};
    }
}

std::array<double, 2> turn(std::uint16_t rotation, double u, double v) {
    switch (rotation) {
    case 90: return {1 - v, u};
    case 180: return {1 - u, 1 - v};
    case 270: return {v, 1 - u};
    default: return {u, v};
    }
}

bool in_grown(const Rect& r, Vec2 p, float grow) {
    return p.x >= r.min.x - grow && p.x <= r.max.x + grow && p.y >= r.min.y - grow &&
           p.y <= r.max.y + grow;
}

Rect rect_between(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Default page data for conversions made while the page's own is not available.
const ins::PageInfo kLetter{};

}  // namespace

// The names are compared exactly, including the capital O in StrikeOut. These subtypes are the
// ones any_rect measures by their quads.
bool is_text_markup(const Annotation& a) {
    return a.subtype == "Highlight" || a.subtype == "Underline" || a.subtype == "StrikeOut" ||
           a.subtype == "Squiggly";
}

// Checked before geometry is used, since min, max and comparisons give misleading results once a
// NaN is involved.
bool finite(const Annotation& a) {
    const auto ok = [](float v) { return std::isfinite(v); };
    if (!ok(a.rect.x0) || !ok(a.rect.y0) || !ok(a.rect.x1) || !ok(a.rect.y1)) return false;
    for (const auto& q : a.quad_points)
        if (!std::all_of(q.begin(), q.end(), ok)) return false;
    for (const auto& [x, y] : a.vertices)
        if (!ok(x) || !ok(y)) return false;
    return true;
}

// The pointer refers into info->pages, so it is good for as long as that list is unchanged.
const ins::PageInfo* PageCx::page_info() const {
    if (!info || page >= info->pages.size()) return nullptr;
    return &info->pages[page];
}

UserPoint PageCx::to_user(Vec2 p) const {
    // Example without rotation, with view and page size equal: on a 200 by 400 screen area at the
    // origin showing the box (0, 0) to (100, 200), the point (50, 100) becomes the fraction (0.25,
    // 0.25) and then user point (25, 150).
    const ins::PageInfo& pi = page_info() ? *page_info() : kLetter;
    const double sw = std::max(static_cast<double>(xf.screen.max.x - xf.screen.min.x), kFloor);
    const double sh = std::max(static_cast<double>(xf.screen.max.y - xf.screen.min.y), kFloor);
    // The view's rotation was applied last, so it is undone first; the page's own follows after
    // the rescaling.
    const auto n = unturn(xf.rotation, static_cast<double>(p.x - xf.screen.min.x) / sw,
                          static_cast<double>(p.y - xf.screen.min.y) / sh);
    // Turns a fraction of the view into a fraction of the page, which differ when view_size is not
    // the page size.
    const double mx = n[0] * static_cast<double>(xf.view_size.x) /
                      std::max(static_cast<double>(pi.size.first), kFloor);
    const double my = n[1] * static_cast<double>(xf.view_size.y) /
                      std::max(static_cast<double>(pi.size.second), kFloor);
    const auto m = unturn(pi.rotation, mx, my);
    const double x0 = pi.visible_box.x0, y0 = pi.visible_box.y0;
    const double x1 = pi.visible_box.x1, y1 = pi.visible_box.y1;
    // User space has y growing upwards, hence the subtraction from the top. Nothing is clamped: a
    // point outside the screen area lands outside the box.
    return {x0 + (x1 - x0) * m[0], y1 - (y1 - y0) * m[1]};
}

Vec2 PageCx::to_screen(UserPoint u) const {
    const ins::PageInfo& pi = page_info() ? *page_info() : kLetter;
    const double x0 = pi.visible_box.x0, y0 = pi.visible_box.y0;
    const double x1 = pi.visible_box.x1, y1 = pi.visible_box.y1;
    const double bw = std::max(x1 - x0, kFloor), bh = std::max(y1 - y0, kFloor);
    // The y flip comes before the page rotation, the reverse of to_user. User point (25, 150) in
    // the box above gives (0.25, 0.25) again.
    const auto m = turn(pi.rotation, (u[0] - x0) / bw, (y1 - u[1]) / bh);
    const double nx = m[0] * static_cast<double>(pi.size.first) /
                      std::max(static_cast<double>(xf.view_size.x), kFloor);
    const double ny = m[1] * static_cast<double>(pi.size.second) /
                      std::max(static_cast<double>(xf.view_size.y), kFloor);
    const auto n = turn(xf.rotation, nx, ny);
    const double sx = xf.screen.min.x, sy = xf.screen.min.y;
    const double sw = xf.screen.max.x - xf.screen.min.x, sh = xf.screen.max.y - xf.screen.min.y;
    return {static_cast<float>(sx + n[0] * sw), static_cast<float>(sy + n[1] * sh)};
}

UserRect PageCx::rect_to_user(Rect r) const {
    // Rotation and the y flip can swap which corner is the lower one, so the result is sorted
    // again.
    const UserPoint a = to_user(r.min), b = to_user(r.max);
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]),
            std::max(a[1], b[1])};
}

Rect PageCx::user_to_screen(const ins::Rect& r) const {
    if (info && page < info->pages.size()) return xf.user_rect(info->pages, page, r);
    return rect_between(to_screen({r.x0, r.y0}), to_screen({r.x1, r.y1}));
}

namespace {

// Calls `fn` with each of screen_rects(a) in order until it returns true; returns whether one
// did. Nothing for an annotation with a coordinate that is not finite.
template <typename Fn>
bool any_rect(const PageCx& cx, const Annotation& a, Fn&& fn) {
    if (!finite(a)) return false;
    // Markup over several lines has one quad per line, so the gaps between lines are not part of
    // the comment.
    if (is_text_markup(a) && !a.quad_points.empty()) {
        for (const auto& q : a.quad_points) {
            // A quad is four x, y pairs in no assumed order. 10,20, 50,20, 10,8, 50,8 gives the
            // box (10, 8) to (50, 20).
            ins::Rect b{q[0], q[1], q[0], q[1]};
            for (std::size_t i = 2; i < 8; i += 2) {
                b.x0 = std::min(b.x0, q[i]);
                b.x1 = std::max(b.x1, q[i]);
                b.y0 = std::min(b.y0, q[i + 1]);
                b.y1 = std::max(b.y1, q[i + 1]);
            }
            if (fn(cx.user_to_screen(b))) return true;
        }
        return false;
    }
    const ins::PageInfo* pi = cx.page_info();
    return fn(cx.user_to_screen(a.shown_rect(pi ? pi->rotation : 0)));
}

}  // namespace

std::vector<Rect> PageCx::screen_rects(const Annotation& a) const {
    std::vector<Rect> out;
    // Returning false keeps any_rect going, so the list is complete.
    any_rect(*this, a, [&](const Rect& r) {
        out.push_back(r);
        return false;
    });
    return out;
}

bool PageCx::under(const Annotation& a, Vec2 p, float grow) const {
    return any_rect(*this, a, [&](const Rect& r) { return in_grown(r, p, grow); });
}

const Annotation* PageCx::hit(Vec2 p) const {
    if (!info || comments_hidden || info->annotations.empty()) return nullptr;
    // The last match in list order is the topmost: search from the end.
    for (auto it = info->annotations.rbegin(); it != info->annotations.rend(); ++it) {
        const Annotation& a = *it;
        // Replies, state entries and popups are passed over, so a click reaches the comment
        // beneath them.
        if (a.page != page || a.in_reply_to || a.state || a.subtype == "Popup") continue;
        // The result points into info->annotations and must not be kept past a change to that
        // list.
        if (under(a, p, kHitSlop)) return &a;
    }
    return nullptr;
}

Rect PageCx::adjusted_rect(const Annotation& a, const canvas::CommentGrab& grab,
                           std::optional<Vec2> pointer, bool shift,
                           const quorvant_engine::edit::Edit* pending) const {
    namespace ed = quorvant_engine::edit;
    const std::uint16_t rot = page_info() ? page_info()->rotation : 0;
    // The rectangle is swapped in a copy because shown_rect works on a whole annotation.
    const auto shown = [&](const ins::Rect& r) {
        Annotation moved = a;
        moved.rect = r;
        return user_to_screen(moved.shown_rect(rot));
    };
    // A pending edit of this same comment wins over the drag, so the comment is placed where the
    // edit will leave it. An edit with another target is ignored.
    if (pending) {
        if (const auto* m = std::get_if<ed::MoveComment>(&pending->value);
            m && m->target.page == a.page && m->target.index == a.index) {
            // The offset is in user space, so it is added before converting; drag distances below
            // are in screen units and are added after.
            const auto dx = static_cast<float>(m->offset.first);
            const auto dy = static_cast<float>(m->offset.second);
            return shown({a.rect.x0 + dx, a.rect.y0 + dy, a.rect.x1 + dx, a.rect.y1 + dy});
        }
        if (const auto* r = std::get_if<ed::ResizeComment>(&pending->value);
            r && r->target.page == a.page && r->target.index == a.index) {
            return shown({static_cast<float>(r->rect[0]), static_cast<float>(r->rect[1]),
                          static_cast<float>(r->rect[2]), static_cast<float>(r->rect[3])});
        }
    }
    const Rect base = shown(a.rect);
    const bool on_this = grab.page == a.page && grab.index == a.index;
    if (!pointer || !on_this) return base;
    const float dx = pointer->x - grab.start.x, dy = pointer->y - grab.start.y;
    if (grab.kind == canvas::CommentGrab::Kind::Move)
        return {{base.min.x + dx, base.min.y + dy}, {base.max.x + dx, base.max.y + dy}};
    if (grab.kind != canvas::CommentGrab::Kind::Resize) return base;
    // Each grip value is 1 for the right or bottom edge, -1 for the left or top, and 0 when that
    // axis does not move.
    const float h = grab.grip_x, v = grab.grip_y;
    const float w = base.max.x - base.min.x, ht = base.max.y - base.min.y;
    // A ratio that comes with the grab takes precedence; shift locks the current one.
    std::optional<float> ratio = grab.ratio;
    if (!ratio && shift && w > 0 && ht > 0) ratio = w / ht;
    if (h != 0 && v != 0 && ratio && std::isfinite(*ratio) && *ratio > 0) {
        // The larger of the two demands wins. For 100 by 50 at ratio 2, dragging the bottom right
        // corner by (10, 20) compares 110 with 70 * 2 = 140 and gives 140 by 70. The last two
        // terms keep both sides at 4 or more.
        const float nw = std::max({dx * h + w, (dy * v + ht) * *ratio, 4.0f, 4.0f * *ratio});
        // The corner opposite the grip stays fixed.
        const Vec2 anchor{h == 1 ? base.min.x : base.max.x, v == 1 ? base.min.y : base.max.y};
        const Vec2 moving{anchor.x + h * nw, anchor.y + v * nw / *ratio};
        return rect_between(anchor, moving);
    }
    Rect r = base;
    if (h == 1) r.max.x += dx;
    if (h == -1) r.min.x += dx;
    if (v == 1) r.max.y += dy;
    if (v == -1) r.min.y += dy;
    // Dragging an edge past its opposite flips the rectangle: x from 10 to 50 with the right edge
    // moved by -60 becomes -10 to 10.
    return rect_between(r.min, r.max);
}

}  // namespace quorvant_ui::tools::comments::state
