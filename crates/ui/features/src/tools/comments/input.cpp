/*
 * Turns the pointer and key state of one page into comment work: drawing, placing text, erasing,
 * selecting, moving and resizing, and marking areas. comment_step picks the handler from the
 * current tool, while area_marking and nudge_edit are entered on their own. Running gestures and
 * grabs live on the DocView from one pass to the next and carry their page, which is compared
 * before a page goes on with them. The document is not changed here: results are left on the view
 * as a pending edit, a composer or a request.
 */
#include "quorvant_ui/tools/comments/input.hpp"

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/paint.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>

namespace quorvant_ui::tools::comments::input {

namespace ed = quorvant_engine::edit;
namespace ins = quorvant_render::inspect;
namespace rt = quorvant_render::text;
namespace sh = quorvant_annot::shape;
using canvas::CommentGrab;
using canvas::Composer;
using state::Annotation;
using state::UserPoint;

namespace {

using GrabKind = CommentGrab::Kind;

// The upper bound is raised to the lower one where needed, because std::clamp is undefined for an
// inverted range; such a rectangle gives its min corner.
Vec2 clamp_to(const Rect& r, Vec2 p) {
    return {std::clamp(p.x, r.min.x, std::max(r.min.x, r.max.x)),
            std::clamp(p.y, r.min.y, std::max(r.min.y, r.max.y))};
}

float dist(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool finite_point(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool on_page(const state::Gesture* g, std::uint64_t page) {
    return g && g->page == page;
}

// Points into the view's optional, so it must be fetched again after the gesture is started,
// replaced or reset.
state::Gesture* gesture_of(canvas::DocView& view) {
    return view.comments.gesture ? &*view.comments.gesture : nullptr;
}

// There is one slot: a second post before it is picked up replaces the first.
void post(canvas::DocView& view, ed::Edit e) {
    view.pending_edit = std::make_shared<const ed::Edit>(std::move(e));
}

// Without preferences a shared default set is used, so callers need no null test.
const state::CommentPrefs& prefs_of(const state::PageCx& cx) {
    static const state::CommentPrefs kFallback;
    return cx.prefs ? *cx.prefs : kFallback;
}

std::uint16_t page_rotation(const state::PageCx& cx) {
    const ins::PageInfo* pi = cx.page_info();
    return pi ? pi->rotation : 0;
}

// Starts a drawing on this page at the press origin; the selection gives way to it.
void start_draw(const Gestures& g, canvas::DocView& view, std::uint8_t tool) {
    // Reads press_origin unchecked, so drag_start must have returned true. Starting from the
    // press, not from the present pointer, keeps the first stretch of the drag.
    const Vec2 at = clamp_to(g.rect, *g.cx.press_origin);
    view.comments.gesture = state::Gesture{{g.cx.to_user(at)}, g.cx.page, tool};
    view.selected_comment.reset();
}

// The column hands every drawn page the same press and click: only the page that holds the
// point takes it, and a gesture that starts between pages starts nowhere.
bool drag_start(const Gestures& g) {
    return g.drag_started && g.primary_drag && g.cx.press_origin.has_value() &&
           finite_point(*g.cx.press_origin) && canvas::page_map::holds(g.cx.xf, *g.cx.press_origin);
}

// Callers read the hover position without a test of their own after this returns true.
bool clicked_at(const Gestures& g) {
    return g.click && g.cx.hover && finite_point(*g.cx.hover) && canvas::page_map::holds(g.cx.xf, *g.cx.hover);
}

// The two-point frame of a note, text box or callout drag follows the pointer.
void follow_frame(const Gestures& g, canvas::DocView& view) {
    state::Gesture* d = gesture_of(view);
    if (!on_page(d, g.cx.page) || !g.cx.hover || !finite_point(*g.cx.hover)) return;
    // Drops the previous end before adding the new one, so the frame stays at two points: the
    // press and the pointer.
    d->points.resize(1);
    d->points.push_back(g.cx.to_user(clamp_to(g.rect, *g.cx.hover)));
}

// Uses the rectangle as shown, which for a comment that stays upright on a turned page differs
// from the stored one.
Rect shown_screen(const state::PageCx& cx, const Annotation& a) {
    return cx.user_to_screen(a.shown_rect(page_rotation(cx)));
}

// Clockwise from the top left: −1 is the left or top side, 0 the middle, 1 the right or bottom,
// with y growing downwards as on screen. select_input searches in this order.
constexpr std::array<Grip, 8> kGrips{
    {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};

Vec2 grip_point(const Rect& r, Grip g) {
    const auto side = [](float lo, float hi, std::int8_t s) {
        return s < 0 ? lo : s > 0 ? hi : (lo + hi) / 2;
    };
    return {side(r.min.x, r.max.x, g.x), side(r.min.y, r.max.y, g.y)};
}

// Leaves out replies, state entries, popups and comments of other pages; these cannot be selected
// or dragged by themselves.
const Annotation* candidate(const state::PageCx& cx, const Annotation& a) {
    if (a.page != cx.page || a.in_reply_to || a.state || a.subtype == "Popup") return nullptr;
    return &a;
}

// The stored rectangle of a comment that stays upright on a turned page, from the rectangle
// it shows: the inverse of Annotation::shown_rect.
ed::Rect unturned(const ed::Rect& s, std::uint16_t rotation) {
    // The rectangle turns about its stored top-left corner, which is found first; the sides change
    // places at 90 and 270. At 90, a shown {100, 200, 120, 260} has its corner at (100, 200),
    // height 20 and width 60, so {100, 180, 160, 200} is stored.
    const double xl = s[0], yl = s[1], xh = s[2], yh = s[3];
    double x = 0, top = 0, w = 0, h = 0;
    switch (rotation) {
    case 90:
        x = xl, top = yl, h = xh - xl, w = yh - yl;
        break;
    case 180:
        x = xh, top = yl, w = xh - xl, h = yh - yl;
        break;
    case 270:
        x = xh, top = yh, h = xh - xl, w = yh - yl;
        break;
    default:
        return s;
    }
    return {x, top - h, x + w, top};
}

// The screen rectangle of a resize: the grip's sides move by the travel; each side keeps at
// least kMinResize; with `ratio` a corner grip keeps the proportions, driven by the larger
// change.
Rect resized(const Rect& base, Grip grip, Vec2 d, std::optional<float> ratio) {
    const float w = base.max.x - base.min.x, h = base.max.y - base.min.y;
    // Grips in the middle of a side ignore the ratio, and so does a ratio that is not finite and
    // positive.
    if (grip.x != 0 && grip.y != 0 && ratio && std::isfinite(*ratio) && *ratio > 0) {
        // All candidates are widths, so one maximum settles the size. A 200 by 100 box with ratio
        // 2, pulled at its bottom right by (10, 20), compares 210 with 120 × 2 = 240 and becomes
        // 240 by 120. The last two candidates keep both sides from falling under the minimum.
        const float nw = std::max(
            {d.x * grip.x + w, (d.y * grip.y + h) * *ratio, kMinResize, kMinResize * *ratio});
        // The corner opposite the grip stays where it is.
        const Vec2 anchor{grip.x == 1 ? base.min.x : base.max.x,
                          grip.y == 1 ? base.min.y : base.max.y};
        const Vec2 moving{anchor.x + grip.x * nw, anchor.y + grip.y * nw / *ratio};
        return {{std::min(anchor.x, moving.x), std::min(anchor.y, moving.y)},
                {std::max(anchor.x, moving.x), std::max(anchor.y, moving.y)}};
    }
    // A side pulled past its opposite stops at the minimum distance and does not flip the box
    // over.
    Rect r = base;
    if (grip.x == 1) r.max.x = std::max(base.max.x + d.x, base.min.x + kMinResize);
    if (grip.x == -1) r.min.x = std::min(base.min.x + d.x, base.max.x - kMinResize);
    if (grip.y == 1) r.max.y = std::max(base.max.y + d.y, base.min.y + kMinResize);
    if (grip.y == -1) r.min.y = std::min(base.min.y + d.y, base.max.y - kMinResize);
    return r;
}

bool drawing_payload(std::uint8_t payload) {
    // Relies on the numeric order of the tool values: whatever lies between Ink and Cloud counts
    // as a drawing tool.
    return payload >= CommentTool::Ink && payload <= CommentTool::Cloud;
}

// A page-view point (displayed points from the page's top left) of a screen point.
Vec2 view_point(const state::PageCx& cx, Vec2 s) {
    return cx.xf.screen_to_view(s);
}

// Tests the joined box of a whole word, so the gaps between its letters count as text as well. A
// glyph that belongs to no word is tested alone.
bool over_word(const rt::PageText* text, Vec2 v) {
    if (!text) return false;
    const auto& glyphs = text->glyphs();
    for (std::size_t i = 0; i < glyphs.size();) {
        const auto w = text->word_at(i);
        // The word's end is held inside the glyph list before it is used as an index.
        const std::size_t last = w ? std::min(w->last, glyphs.size() - 1) : i;
        rt::Rect b = glyphs[i].box;
        for (std::size_t k = i + 1; k <= last; ++k) {
            b.x0 = std::min(b.x0, glyphs[k].box.x0);
            b.y0 = std::min(b.y0, glyphs[k].box.y0);
            b.x1 = std::max(b.x1, glyphs[k].box.x1);
            b.y1 = std::max(b.y1, glyphs[k].box.y1);
        }
        if (v.x >= b.x0 && v.x <= b.x1 && v.y >= b.y0 && v.y <= b.y1) return true;
        // Moves on by at least one glyph even if a word were to end before i, so the loop always
        // finishes.
        i = std::max(last + 1, i + 1);
    }
    return false;
}

} // namespace

// ---- drawing gestures ----

bool draw_shape(const Gestures& g, canvas::DocView& view, std::uint8_t tool, Out& out) {
    const state::PageCx& cx = g.cx;
    // False means the tool did not take part; with permission the result is true even when nothing
    // happened, so the page's pointer stays with the drawing tool.
    if (!cx.may_annotate) return false;
    if (g.hovered) out.cursor = CursorIcon::Crosshair;
    if (drag_start(g)) start_draw(g, view, tool);
    // Fetched after start_draw, which replaces the gesture, so a drag that starts in this pass
    // already takes the pointer's position.
    state::Gesture* d = gesture_of(view);
    if (on_page(d, cx.page) && cx.hover && finite_point(*cx.hover) && !d->points.empty()) {
        const Vec2 s = clamp_to(g.rect, *cx.hover);
        // Ink and the eraser record the whole path; the other shapes keep the press and the
        // current end.
        if (d->tool == CommentTool::Ink || d->tool == CommentTool::Eraser) {
            // Measured on screen from the last kept point, so the spacing of a stroke does not
            // depend on the zoom.
            if (dist(s, cx.to_screen(d->points.back())) >= kInkStep)
                d->points.push_back(cx.to_user(s));
        } else {
            d->points.resize(1);
            d->points.push_back(cx.to_user(s));
        }
    }
    if (g.drag_stopped && on_page(d, cx.page)) {
        // Moved out and reset before the result is built, so the gesture is over even if no shape
        // comes of it. After this d no longer points at a live gesture.
        state::Gesture done = std::move(*view.comments.gesture);
        view.comments.gesture.reset();
        if (done.tool == CommentTool::Eraser) {
            const double width = prefs_of(cx).style(CommentTool::Eraser).width;
            // Null when the path met no drawing, in which case no edit is left pending.
            view.pending_edit = erase_batch(cx, done.points, width);
        } else if (auto shape = paint::drawn_shape(done.tool, done.points)) {
            view.comments.settle(cx.page, done.tool, done.points, g.now);
            post(view, paint::new_comment(cx.page, prefs_of(cx), done.tool, std::move(*shape), {}));
        }
        return true;
    }
    // Skipped in the pass that ends a drag and while a gesture runs here, so a release is not also
    // counted as a dot.
    if (tool == CommentTool::Ink && clicked_at(g) && !g.drag_stopped && !on_page(d, cx.page)) {
        // A click is a dot: a stroke of one point.
        const UserPoint u = cx.to_user(clamp_to(g.rect, *cx.hover));
        view.selected_comment.reset();
        view.comments.settle(cx.page, tool, {u}, g.now);
        post(view, paint::new_comment(cx.page, prefs_of(cx), tool,
                                      sh::Ink{{{quorvant_annot::Point{u[0], u[1]}}}}, {}));
    }
    return true;
}

// Collects vertices over separate clicks, so the gesture stays on the view between passes with no
// button held. It ends with a click near the first vertex, a double click or Enter.
bool click_points(const Gestures& g, canvas::DocView& view, std::uint8_t tool, Out& out) {
    const state::PageCx& cx = g.cx;
    if (!cx.may_annotate) return false;
    if (g.hovered) out.cursor = CursorIcon::Crosshair;
    // Looked up anew at each use, because Backspace may have dropped the gesture in the same pass.
    // A gesture left by another tool does not count, and the next click replaces it.
    const auto mine = [&] {
        const state::Gesture* d = gesture_of(view);
        return on_page(d, cx.page) && d->tool == tool ? view.comments.gesture.operator->() : nullptr;
    };
    // Backspace or Delete takes the last vertex back; taking the only one drops the drawing.
    if (on_page(gesture_of(view), cx.page) && !g.text_focus && g.backspaces > 0) {
        out.used_backspace = true;
        // Stops once the drawing is gone: with two vertices and three presses, the first removes
        // one, the second drops the drawing and the third does nothing.
        for (int i = 0; i < g.backspaces && view.comments.gesture; ++i) {
            auto& pts = view.comments.gesture->points;
            if (pts.size() <= 1)
                view.comments.gesture.reset();
            else
                pts.pop_back();
        }
    }
    bool close = false;
    if (clicked_at(g)) {
        const Vec2 s = clamp_to(g.rect, *cx.hover);
        if (state::Gesture* d = mine(); d && !d->points.empty()) {
            // Closing needs three vertices, since fewer enclose nothing. A polyline is never
            // closed this way, so it may pass or end near its own start.
            const bool closes = tool != CommentTool::Polyline && d->points.size() >= 3 &&
                                dist(s, cx.to_screen(d->points.front())) <= kCloseReach;
            if (closes) close = true;
            // The second click of the double click that finishes lands on the last vertex.
            else if (!(dist(s, cx.to_screen(d->points.back())) < kSameVertex))
                d->points.push_back(cx.to_user(s));
        } else {
            view.comments.gesture = state::Gesture{{cx.to_user(s)}, cx.page, tool};
            view.selected_comment.reset();
        }
    }
    // Tested after the click was handled, so a vertex added in this pass is part of the finished
    // shape. The page is checked by mine(), as Enter by itself belongs to no page.
    const bool finish = close || (g.click && g.double_click) || g.enter;
    if (finish && mine()) {
        state::Gesture done = std::move(*view.comments.gesture);
        view.comments.gesture.reset();
        if (auto shape = paint::drawn_shape(done.tool, done.points))
            post(view, paint::new_comment(cx.page, prefs_of(cx), done.tool, std::move(*shape), {}));
    }
    return true;
}

// A drag opens the composer for a text box; a click opens a sticky note or a text box, depending
// on the tool. Neither posts an edit here.
bool note_or_box(const Gestures& g, canvas::DocView& view, std::uint8_t tool, Out& out) {
    const state::PageCx& cx = g.cx;
    if (!cx.may_annotate) return false;
    if (g.hovered) out.cursor = CursorIcon::Crosshair;
    // Dragging always frames a text box, also with the sticky-note tool.
    if (drag_start(g)) start_draw(g, view, CommentTool::FreeText);
    follow_frame(g, view);
    if (g.drag_stopped && on_page(gesture_of(view), cx.page)) {
        state::Gesture done = std::move(*view.comments.gesture);
        view.comments.gesture.reset();
        // The lines below read the first point, so an empty gesture ends here.
        if (done.points.empty()) return true;
        Composer c;
        c.kind = Composer::Kind::TextBox;
        c.page = cx.page;
        c.point = done.points.front();
        if (done.points.size() >= 2) {
            const Vec2 a = cx.to_screen(done.points.front()), b = cx.to_screen(done.points.back());
            // Both sides must reach the minimum on screen. A smaller frame still opens the
            // composer, but at the press point and without a corner, like a click.
            if (std::abs(a.x - b.x) >= kMinFrame && std::abs(a.y - b.y) >= kMinFrame) {
                // Anchored at the frame's top-left corner as shown.
                c.point = cx.to_user({std::min(a.x, b.x), std::min(a.y, b.y)});
                c.corner = cx.to_user({std::max(a.x, b.x), std::max(a.y, b.y)});
            }
        }
        view.composer = std::move(c);
        return true;
    }
    if (clicked_at(g) && !g.drag_stopped) {
        Composer c;
        // Only a click makes a sticky note, as a drag has already returned above.
        c.kind = tool == CommentTool::Note ? Composer::Kind::StickyNote : Composer::Kind::TextBox;
        c.page = cx.page;
        c.point = cx.to_user(clamp_to(g.rect, *cx.hover));
        view.composer = std::move(c);
        view.selected_comment.reset();
    }
    return true;
}

// The press marks the tip and the release the place of the text. A plain click does nothing,
// because both points are needed.
bool callout(const Gestures& g, canvas::DocView& view, Out& out) {
    const state::PageCx& cx = g.cx;
    if (!cx.may_annotate) return false;
    if (g.hovered) out.cursor = CursorIcon::Crosshair;
    if (drag_start(g)) start_draw(g, view, CommentTool::Callout);
    follow_frame(g, view);
    if (g.drag_stopped && on_page(gesture_of(view), cx.page)) {
        state::Gesture done = std::move(*view.comments.gesture);
        view.comments.gesture.reset();
        // A drag during which no usable pointer position arrived has just its starting point.
        if (done.points.size() != 2) return true;
        const UserPoint tip = done.points[0], at = done.points[1];
        // Written as a negated comparison so that a distance that is not a number is refused too.
        // The distance is in user units, so on screen it varies with the zoom.
        if (!(std::hypot(at[0] - tip[0], at[1] - tip[1]) >= kMinCallout)) return true;
        Composer c;
        c.kind = Composer::Kind::Callout;
        c.page = cx.page;
        c.point = at;
        c.tip = tip;
        view.composer = std::move(c);
    }
    return true;
}

// Starts from the click itself with a size of 8 and replaces both when a level glyph lies close
// by, so a click away from text still opens the composer.
bool caret(const Gestures& g, canvas::DocView& view, Out& out) {
    const state::PageCx& cx = g.cx;
    if (!cx.may_annotate) return false;
    if (g.hovered) out.cursor = CursorIcon::Text;
    if (!clicked_at(g)) return true;
    const Vec2 s = *cx.hover;
    UserPoint point = cx.to_user(s);
    double size = 8;
    const ins::PageInfo* pi = cx.page_info();
    // Glyph boxes are used on unturned pages alone; on others the caret stays at the click.
    if (pi && pi->rotation % 360 == 0 && g.text && !g.text->empty()) {
        const Vec2 v = view_point(cx, s);
        const auto& glyphs = g.text->glyphs();
        if (const auto i = g.text->nearest({v.x, v.y}); i && *i < glyphs.size()) {
            const rt::TextGlyph& gl = glyphs[*i];
            const rt::Rect b = gl.box;
            const float gh = b.y1 - b.y0, half = gh / 2;
            const bool sized = b.x1 > b.x0 && gh > 0;
            // About 1.1 degrees either way, so slanted, vertical and reversed text is left out.
            const bool level = std::abs(std::atan2(gl.direction.y, gl.direction.x)) <= 0.02f;
            // The click may miss the glyph by up to half its height on each side. Without this
            // limit the nearest glyph could pull the caret across the page.
            const bool near = std::isfinite(half) && half > 0 && v.x >= b.x0 - half &&
                              v.x <= b.x1 + half && v.y >= b.y0 - half && v.y <= b.y1 + half;
            if (sized && level && near) {
                // The glyph's left edge when its middle lies right of the click, else its right.
                const float x = (b.x0 + b.x1) / 2 > v.x ? b.x0 : b.x1;
                const float y = b.y1 - 0.2f * gh; // up the edge from its bottom
                const auto u = pi->view_to_user(x, y);
                const double view_h = std::max(static_cast<double>(pi->size.second), 0.001);
                // User units per displayed unit, since the glyph's height is measured on the
                // displayed page while the caret is stored in user space.
                const double unit =
                    static_cast<double>(pi->visible_box.y1 - pi->visible_box.y0) / view_h;
                // Half the glyph's height, limited before it is scaled: with a unit of 1, a glyph
                // 12 high gives 6, one 5 high gives 4 and one 100 high gives 36.
                const double sz = std::clamp(static_cast<double>(gh) * 0.5, 4.0, 36.0) * unit;
                // Position and size are replaced together or not at all, so a failed conversion
                // cannot leave one from the glyph and the other from the click.
                if (std::isfinite(u.first) && std::isfinite(u.second) && std::isfinite(sz) &&
                    sz > 0) {
                    point = {u.first, u.second};
                    size = sz;
                }
            }
        }
    }
    Composer c;
    c.kind = Composer::Kind::InsertedText;
    c.page = cx.page;
    c.point = point;
    c.caret_size = size;
    view.composer = std::move(c);
    view.selected_comment.reset();
    return true;
}

bool attach(const Gestures& g, canvas::DocView& view, Out& out) {
    const state::PageCx& cx = g.cx;
    if (!cx.may_annotate) return false;
    if (g.hovered) out.cursor = CursorIcon::Crosshair;
    // Leaves a request with the page and the point; the file itself is not handled in this step.
    if (clicked_at(g)) {
        view.attach_request = canvas::AttachRequest{cx.page, cx.to_user(*cx.hover)};
        view.selected_comment.reset();
    }
    return true;
}

// ---- the eraser ----

std::shared_ptr<const ed::Edit> erase_batch(const state::PageCx& cx,
                                            std::span<const UserPoint> path, double width) {
    const auto& xf = cx.xf;
    // view_size.x is compared with the screen side it runs along, which is the height at 90 and
    // 270: a view 600 wide that covers 1200 down the screen has a zoom of 2.
    const bool turned = xf.rotation == 90 || xf.rotation == 270;
    const double extent =
        turned ? xf.screen.max.y - xf.screen.min.y : xf.screen.max.x - xf.screen.min.x;
    const double zoom = extent / std::max(static_cast<double>(xf.view_size.x), 1.0);
    // All of these end in null, meaning there is nothing to erase. The zoom test also guards the
    // division below.
    if (!std::isfinite(zoom) || !(zoom > 0) || cx.comments_hidden || !cx.info ||
        cx.info->annotations.empty() || path.empty())
        return nullptr;
    // The eraser keeps its size on screen whatever the zoom: a width of 2 gives a radius of 6,
    // which at zoom 2 is 3 on the page. A width that is not finite gives the same 6.
    const double screen_radius = std::isfinite(width) ? std::clamp(width, 0.5, 12.0) * 3 : 6;
    const double r = screen_radius / zoom;
    double x0 = path[0][0], y0 = path[0][1], x1 = x0, y1 = y0;
    for (const UserPoint& u : path) {
        x0 = std::min(x0, u[0]);
        y0 = std::min(y0, u[1]);
        x1 = std::max(x1, u[0]);
        y1 = std::max(y1, u[1]);
    }
    // Grown by the radius, so a drawing that only the eraser's rim reaches is not missed.
    x0 -= r, y0 -= r, x1 += r, y1 += r;
    std::vector<std::uint64_t> ids;
    for (const Annotation& a : cx.info->annotations) {
        if (a.page != cx.page || a.subtype != "Ink" || a.in_reply_to || a.state || a.locked ||
            !state::finite(a))
            continue;
        const double ax0 = a.rect.x0, ay0 = a.rect.y0, ax1 = a.rect.x1, ay1 = a.rect.y1;
        // A rough test of rectangles: a drawing may be listed although the path passes it by. The
        // exact path and radius go into the edit for that reason.
        if (ax0 <= x1 && ax1 >= x0 && ay0 <= y1 && ay1 >= y0) ids.push_back(a.index);
    }
    if (ids.empty()) return nullptr;
    // Highest first: erasing one drawing away never shifts the next one's index.
    std::sort(ids.begin(), ids.end(), std::greater<>());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<ed::Point> line;
    line.reserve(path.size());
    for (const UserPoint& u : path)
        line.emplace_back(u[0], u[1]);
    // One batch for the whole stroke, so all drawings it met change through a single edit.
    ed::Batch batch;
    batch.label = "Erase";
    batch.edits.reserve(ids.size());
    const ed::SharedPoints stroke(std::move(line));
    for (const std::uint64_t id : ids)
        batch.edits.emplace_back(ed::EraseInk{stroke, ed::AnnotAddress{cx.page, id}, r});
    return std::make_shared<const ed::Edit>(std::move(batch));
}

// ---- grips, vertices and selection ----

std::optional<Grip> select_input(const Annotation* a, const state::PageCx& cx, Vec2 p) {
    // Accepts null, so the result of selected() can be passed straight in.
    if (!a || !cx.may_annotate || !geometry::resizable(*a) || !state::finite(*a) ||
        !finite_point(p))
        return std::nullopt;
    const Rect r = shown_screen(cx, *a);
    // The reach is measured on screen. On a very small comment several grips may be in reach, and
    // the first in the order of kGrips wins.
    for (const Grip g : kGrips)
        if (dist(grip_point(r, g), p) <= kGripReach) return g;
    return std::nullopt;
}

// Compares on screen, so the reach is the same at any zoom; where vertices overlap, the lower
// index is taken.
std::optional<std::size_t> vertex_at(const Annotation& a, const state::PageCx& cx, Vec2 p) {
    if (!geometry::reshapable(a) || !state::finite(a) || !finite_point(p)) return std::nullopt;
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        const auto& [x, y] = a.vertices[i];
        if (dist(cx.to_screen({x, y}), p) <= kGripReach) return i;
    }
    return std::nullopt;
}

CursorIcon grip_cursor(Grip g) {
    if (g.y == 0) return CursorIcon::ResizeEast;
    if (g.x == 0) return CursorIcon::ResizeSouth;
    // Equal signs mean the top-left or bottom-right corner, which share one diagonal; (1, −1) and
    // (−1, 1) lie on the other.
    return g.x == g.y ? CursorIcon::ResizeNorthWest : CursorIcon::ResizeNorthEast;
}

// Null unless the selection is on this page and still names a comment that can be chosen. The
// result points into cx.info and lasts no longer than that data.
const Annotation* selected(const canvas::DocView& view, const state::PageCx& cx) {
    const auto& sel = view.selected_comment;
    if (!sel || sel->page != cx.page || !cx.info) return nullptr;
    for (const Annotation& a : cx.info->annotations)
        if (a.page == sel->page && a.index == sel->index) return candidate(cx, a);
    return nullptr;
}

namespace {

bool grab_on_page(const canvas::DocView& view, std::uint64_t page) {
    const CommentGrab& g = view.comment_grab;
    return (g.kind == GrabKind::Move || g.kind == GrabKind::Resize || g.kind == GrabKind::Vertex) &&
           g.page == page;
}

bool in_rect(const Rect& r, Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

} // namespace

// With the fill and sign tool only comments marked fill_sign react; others are passed over. A
// running grab is tested before the pointer, so it goes on when the pointer leaves the page.
bool fill_grabs(const state::PageCx& cx, const canvas::DocView& view, std::optional<Vec2> pointer) {
    if (cx.tool_kind != canvas::tool_kind::kFillSign || cx.comments_hidden) return false;
    if (grab_on_page(view, cx.page)) return true;
    if (!pointer || !in_rect(cx.xf.screen, *pointer)) return false;
    if (const Annotation* a = selected(view, cx); a && a->fill_sign && cx.may_annotate) {
        if (select_input(a, cx, *pointer)) return true;
        if (vertex_at(*a, cx, *pointer)) return true;
    }
    const Annotation* under = cx.hit(*pointer);
    return under && under->fill_sign;
}

bool comment_claims(const Gestures& g, const canvas::DocView& view, bool grips) {
    if (grab_on_page(view, g.cx.page)) return true;
    if (!g.cx.hover || !g.hovered) return false;
    if (grips && select_input(selected(view, g.cx), g.cx, *g.cx.hover)) return true;
    const Annotation* a = g.cx.hit(*g.cx.hover);
    // Text markup does not claim the pointer, so a drag that starts on a highlight is not taken as
    // moving it.
    return a && !state::is_text_markup(*a);
}

// Works in fixed steps: choose the cursor, start a grab, finish a grab, then handle a click. The
// result tells whether the pointer was used; hovering alone does not count.
bool select_handling(const Gestures& g, canvas::DocView& view, bool drawing, Out& out) {
    const state::PageCx& cx = g.cx;
    const Annotation* sel = cx.comments_hidden ? nullptr : selected(view, cx);
    const bool may_change = cx.may_annotate;
    const std::optional<Vec2> p = cx.hover;
    bool took = false;

    if (g.hovered && p) {
        std::optional<Grip> grip;
        // The cursor follows the same order as the grab below: vertex, grip, then the comment's
        // body, so it announces what a press would do.
        if (sel && may_change && !drawing && vertex_at(*sel, cx, *p)) {
            out.cursor = CursorIcon::Crosshair;
        } else if ((grip = select_input(sel, cx, *p))) {
            out.cursor = grip_cursor(*grip);
        } else if (const Annotation* a = cx.hit(*p)) {
            out.cursor = state::is_text_markup(*a) || !may_change ? CursorIcon::PointingHand
                                                                  : CursorIcon::Move;
        }
    }

    bool started = false;
    if (g.drag_started && g.primary_down && g.hovered && cx.press_origin &&
        finite_point(*cx.press_origin)) {
        // What is grabbed depends on where the button went down, as the pointer may have left a
        // small grip by the time the drag is recognised.
        const Vec2 o = *cx.press_origin;
        CommentGrab grab;
        grab.page = cx.page;
        grab.start = o;
        std::optional<std::size_t> vi;
        std::optional<Grip> grip;
        if (sel && may_change && (vi = vertex_at(*sel, cx, o))) {
            grab.kind = GrabKind::Vertex;
            grab.index = sel->index;
            grab.vertex = *vi;
        } else if ((grip = select_input(sel, cx, o))) {
            grab.kind = GrabKind::Resize;
            grab.index = sel->index;
            grab.grip_x = grip->x;
            grab.grip_y = grip->y;
        } else if (const Annotation* a = cx.hit(o); a && !state::is_text_markup(*a)) {
            // Dragging a comment selects it first, so no click is needed beforehand. Without the
            // right to annotate it is selected but no grab starts.
            view.selected_comment = canvas::SelectedComment{a->page, a->index};
            took = true;
            if (may_change) {
                grab.kind = GrabKind::Move;
                grab.index = a->index;
            }
        }
        if (!grab.none()) {
            view.comment_grab = grab;
            started = took = true;
        }
    }

    if (g.drag_stopped && grab_on_page(view, cx.page)) {
        // The grab is cleared before anything is tested, so it ends even if the comment has gone
        // or no edit follows.
        const CommentGrab grab = std::exchange(view.comment_grab, CommentGrab{});
        took = true;
        // Without a usable pointer position the end equals the start, so the travel is 0 and
        // neither a move nor a reshape is posted.
        const Vec2 end = p && finite_point(*p) ? clamp_to(g.rect, *p) : grab.start;
        const float travel = dist(end, grab.start);
        // Searched for again by page and index, since the list may have changed during the drag;
        // the grab holds no pointer for that reason.
        const Annotation* a = nullptr;
        if (cx.info)
            for (const Annotation& c : cx.info->annotations)
                if (c.page == grab.page && c.index == grab.index) a = candidate(cx, c);
        const ed::AnnotAddress target{grab.page, grab.index};
        if (a && state::finite(*a)) {
            if (grab.kind == GrabKind::Move && travel >= kMinTravel) {
                // Both ends are converted before subtracting, so the shift follows the page's turn
                // and the flipped y axis.
                const UserPoint to = cx.to_user(end), from = cx.to_user(grab.start);
                post(view, ed::MoveComment{target, {to[0] - from[0], to[1] - from[1]}});
            } else if (grab.kind == GrabKind::Vertex && travel >= kMinTravel &&
                       grab.vertex < a->vertices.size()) {
                // The edit carries the full list of vertices, with only the grabbed one changed;
                // Shift holds it to steps of 45 degrees.
                const auto moved =
                    geometry::reshaped(a->vertices, grab.vertex, cx.to_user(end), g.shift);
                std::vector<ed::Point> pts;
                pts.reserve(moved.size());
                for (const auto& [x, y] : moved)
                    pts.emplace_back(x, y);
                post(view, ed::ReshapeComment{std::move(pts), target});
            } else if (grab.kind == GrabKind::Resize) {
                const Rect base = shown_screen(cx, *a);
                const float w = base.max.x - base.min.x, h = base.max.y - base.min.y;
                // A ratio already held by the grab comes first; otherwise Shift keeps the
                // comment's present proportions, provided both sides are above zero.
                std::optional<float> ratio = grab.ratio;
                if (!ratio && g.shift && w > 0 && h > 0) ratio = w / h;
                const Rect r = resized(base, Grip{grab.grip_x, grab.grip_y},
                                       {end.x - grab.start.x, end.y - grab.start.y}, ratio);
                // resized() limits only the sides the grip moves, so a comment that was already
                // too low is refused when just its width is pulled. The small allowance absorbs
                // float rounding at exactly the minimum.
                if (r.max.x - r.min.x >= kMinResize - 0.001f &&
                    r.max.y - r.min.y >= kMinResize - 0.001f) {
                    // The corners change places when y flips or the page is turned, so the
                    // rectangle is put in order again.
                    const UserPoint u0 = cx.to_user(r.min), u1 = cx.to_user(r.max);
                    ed::Rect rect{std::min(u0[0], u1[0]), std::min(u0[1], u1[1]),
                                  std::max(u0[0], u1[0]), std::max(u0[1], u1[1])};
                    // The rectangle so far is the one on screen; for a comment that does not turn
                    // with the page the stored one must be worked back from it.
                    if (a->no_rotate) rect = unturned(rect, page_rotation(cx));
                    post(view, ed::ResizeComment{rect, target});
                }
            }
        }
    }

    // Skipped if a grab began in this pass, so one press does not both drag and click.
    if (g.click && g.hovered && p && !started) {
        const Annotation* a = cx.hit(*p);
        // Without the right to annotate, a double click falls through and selects like a single
        // one.
        if (g.double_click && a && may_change) {
            view.selected_comment = canvas::SelectedComment{a->page, a->index};
            Composer c;
            c.kind = Composer::Kind::EditComment;
            c.text = a->contents.value_or(std::string());
            c.page = a->page;
            c.comment = a->index;
            // Kept next to the index, which alone says only where the comment stood when the
            // composer was opened.
            c.identity = canvas::CommentIdentity::of(*a);
            if (cx.info) c.point = paint::edit_anchor(cx.info->pages, *a);
            view.composer = std::move(c);
            took = true;
        } else {
            // A link under a highlight goes first: the click then clears the selection and is not
            // marked as taken here.
            bool over_link = false;
            if (a && a->subtype == "Highlight" && cx.info)
                for (const ins::Link& l : cx.info->links)
                    if (l.page == cx.page && in_rect(cx.user_to_screen(l.rect), *p))
                        over_link = true;
            if (a && !over_link) {
                view.selected_comment = canvas::SelectedComment{a->page, a->index};
                view.comment_selected_now = true;
                took = true;
            } else {
                view.selected_comment.reset();
            }
        }
    }
    return took;
}

// Checks a cancelled grab first, then the grips, then the tool, so that a drawing tool cannot
// start a stroke with a press meant for a grip.
bool comment_step(const Gestures& g, canvas::DocView& view, Out& out) {
    // A running grab: Escape ends it, and the pointer does nothing more until it is released.
    if (!view.comment_grab.none() && g.escapes > 0) {
        out.used_escape = true;
        view.comment_grab = CommentGrab{};
        view.grab_closed = true;
        return true;
    }
    if (view.grab_closed) {
        // The pass with the release is swallowed too; otherwise the end of a cancelled drag could
        // still act on the page.
        if (g.primary_down || g.drag_stopped) return true;
        view.grab_closed = false;
    }
    const state::PageCx& cx = g.cx;
    const bool comment_tool = cx.tool_kind == canvas::tool_kind::kComment;
    if (comment_tool && drawing_payload(cx.tool_payload)) {
        // Over a grip of the selected comment, or while its grab runs, the drawing tools resize.
        bool grips = grab_on_page(view, cx.page);
        // Not while a drawing runs on this page, so a stroke that crosses a grip goes on as a
        // stroke.
        if (!grips && !cx.comments_hidden && view.comment_grab.none() && g.hovered && cx.hover &&
            !on_page(gesture_of(view), cx.page))
            grips = select_input(selected(view, cx), cx, *cx.hover).has_value();
        if (grips) return select_handling(g, view, true, out);
    }
    if (comment_tool) {
        switch (cx.tool_payload) {
        case CommentTool::Note:
        case CommentTool::FreeText:
            return note_or_box(g, view, cx.tool_payload, out);
        case CommentTool::Ink:
        case CommentTool::Line:
        case CommentTool::Arrow:
        case CommentTool::Square:
        case CommentTool::Circle:
        case CommentTool::Eraser:
            return draw_shape(g, view, cx.tool_payload, out);
        case CommentTool::Polygon:
        case CommentTool::Polyline:
        case CommentTool::Cloud:
            return click_points(g, view, cx.tool_payload, out);
        case CommentTool::Callout:
            return callout(g, view, out);
        case CommentTool::Caret:
            return caret(g, view, out);
        case CommentTool::Attach:
            return attach(g, view, out);
        default:
            return false; // the text markups work on the text selection
        }
    }
    // fill_grabs limits this tool to its own comments; anywhere else the step returns false and
    // the pointer stays free.
    const bool fill =
        cx.tool_kind == canvas::tool_kind::kFillSign && fill_grabs(cx, view, cx.hover);
    if (cx.tool_kind == canvas::tool_kind::kSelect || fill)
        return select_handling(g, view, false, out);
    return false;
}

// ---- area marking ----

bool area_marking(const Gestures& g, canvas::DocView& view, std::span<const ins::PageInfo> pages,
                  Out& out) {
    const state::PageCx& cx = g.cx;
    if (view.area_drag && view.area_drag->page == cx.page) {
        // Also ends when the button is found up without a reported stop, so an area cannot stay
        // attached to the pointer.
        if (g.drag_stopped || !g.primary_down) {
            const canvas::AreaDrag drag = *view.area_drag;
            view.area_drag.reset();
            // Both corners are held to the page. With no usable pointer the end falls back to the
            // start, which is too small to count and so drops the area.
            const Vec2 a = clamp_to(g.rect, drag.start);
            const Vec2 b =
                clamp_to(g.rect, cx.hover && finite_point(*cx.hover) ? *cx.hover : drag.start);
            const Vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)};
            const Vec2 hi{std::max(a.x, b.x), std::max(a.y, b.y)};
            // Measured on screen, so the smallest area that can be drawn covers less of the page
            // when zoomed in.
            if (hi.x - lo.x >= kMinArea && hi.y - lo.y >= kMinArea) {
                const auto u0 = canvas::page_map::to_user(cx.xf, pages, cx.page, lo);
                const auto u1 = canvas::page_map::to_user(cx.xf, pages, cx.page, hi);
                // Either conversion may fail, and then no request is made although the drag is
                // over.
                if (u0 && u1) {
                    const double x0 = std::min((*u0)[0], (*u1)[0]),
                                 x1 = std::max((*u0)[0], (*u1)[0]);
                    const double y0 = std::min((*u0)[1], (*u1)[1]),
                                 y1 = std::max((*u0)[1], (*u1)[1]);
                    // Corner order is upper left, upper right, lower left, lower right in user
                    // space, after sorting, so the direction of the drag does not matter.
                    std::vector<std::array<double, 8>> quads{{x0, y1, x1, y1, x0, y0, x1, y0}};
                    // A redaction area shows exactly the glyphs applying it removes.
                    if (cx.tool_kind == canvas::tool_kind::kRedact && g.text && cx.page < pages.size())
                        quads = redact_ui::snap_to_glyphs(*g.text, pages[cx.page], std::move(quads));
                    view.quad_mark_request = canvas::QuadMarkRequest{cx.page, std::move(quads)};
                }
            }
        }
        return true;
    }
    // Over a word the cursor is left as it was, since a press there starts no area.
    if (g.hovered && cx.hover && !over_word(g.text, view_point(cx, *cx.hover)))
        out.cursor = CursorIcon::Crosshair;
    // Only the page the press began on starts an area, and only off its text.
    const bool pressed_here = drag_start(g) && g.rect.contains(*cx.press_origin);
    if (pressed_here && !over_word(g.text, view_point(cx, *cx.press_origin))) {
        view.area_drag = canvas::AreaDrag{cx.page, *cx.press_origin};
        return true;
    }
    return false;
}

// ---- nudging ----

bool busy(const canvas::DocView& view) {
    // Any of these means unfinished work on the view; a pending edit is included so that a nudge
    // cannot overwrite it.
    return view.comments.gesture || !view.comment_grab.none() || view.composer || view.pending_edit;
}

// Moves the selected comment by a distance given in screen units. It returns the edit and leaves
// the view unchanged, so the caller decides whether to use it; null means there is nothing to
// move.
std::shared_ptr<const ed::Edit> nudge_edit(const canvas::DocView& view, const state::DocInfo& info,
                                           Vec2 delta) {
    const auto& sel = view.selected_comment;
    if (!sel || busy(view) || !finite_point(delta) || (delta.x == 0 && delta.y == 0))
        return nullptr;
    const Annotation* a = nullptr;
    for (const Annotation& c : info.annotations)
        if (c.page == sel->page && c.index == sel->index) a = &c;
    // Text markup belongs to the words it covers and a locked comment stays put, so neither is
    // nudged.
    if (!a || state::is_text_markup(*a) || a->locked) return nullptr;
    // A bare context, filled just far enough to convert points with this page's transform.
    state::PageCx cx;
    cx.page = sel->page;
    cx.info = &info;
    for (const auto& [page, xf] : view.page_xforms)
        if (page == sel->page) cx.xf = xf;
    if (cx.xf.screen.max.x <= cx.xf.screen.min.x) return nullptr; // the page is not laid out
    const Vec2 o = cx.xf.screen.min;
    // Only the difference counts, so any starting point would do. On an unturned page shown at
    // twice its size, 10 down the screen becomes −5 in y.
    const UserPoint from = cx.to_user(o), to = cx.to_user({o.x + delta.x, o.y + delta.y});
    return std::make_shared<const ed::Edit>(ed::MoveComment{ed::AnnotAddress{sel->page, sel->index},
                                                            {to[0] - from[0], to[1] - from[1]}});
}

} // namespace quorvant_ui::tools::comments::input
