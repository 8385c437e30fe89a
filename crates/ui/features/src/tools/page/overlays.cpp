// The page overlays: the 18 steps in their fixed order, later shapes on top of earlier ones;
// the tools' steps among the view's own (links, find flash, compare shading).

#include "quorvant_ui/tools/page/overlays.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <variant>

#include <fmt/format.h>

#include "quorvant_ui/canvas/page_paint.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/paint.hpp"
#include "quorvant_ui/tools/comments/state.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"
#include "quorvant_ui/tools/field_table_ui.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"
#include "quorvant_ui/tools/sign_ui/badges.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "morvo_ui/icons.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"

namespace quorvant_ui::canvas::overlays {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
namespace st = tools::comments::state;
namespace tkind = tool_kind;

namespace {


// The comment payload that replaces the selected text. It opens a composer instead of making a
// markup edit, so selection_to_comment tests it apart from the highlight to squiggly range.
constexpr std::uint8_t kReplacePayload = 16;

// Grows the rectangle by the same amount on all four sides: {10,10}-{20,20} grown by 2 is
// {8,8}-{22,22}.
tk::Rect grown(tk::Rect r, float by) { return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}}; }

// The edges belong to the rectangle, so a point on the line shared by two neighbours lies on both.
// A coordinate that is not a number fails the comparisons and lies on none.
bool on_rect(const tk::Rect& r, tk::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

bool finite_rect(const ins::Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

void outline(OverlayPainter& p, tk::Rect r) { p.rect(grown(r, 2), 2, kNone, 1.0f, kAccent70, Place::Outside); }
void frame(OverlayPainter& p, tk::Rect r) { p.rect(grown(r, 2), 0, kNone, 1.0f, kAccent, Place::Middle); }

// Uses the same growth of 2 as `frame`, so that the circles sit centred on the frame's line. They
// run clockwise from the top left corner. For {0,0}-{96,46} the grown rectangle is
// {-2,-2}-{98,48}, and the top middle handle lies at (48,-2).
void handles(OverlayPainter& p, tk::Rect r) {
    const tk::Rect f = grown(r, 2);
    const float cx = (f.min.x + f.max.x) / 2, cy = (f.min.y + f.max.y) / 2;
    const tk::Vec2 at[8] = {{f.min.x, f.min.y}, {cx, f.min.y}, {f.max.x, f.min.y}, {f.max.x, cy},
                            {f.max.x, f.max.y}, {cx, f.max.y}, {f.min.x, f.max.y}, {f.min.x, cy}};
    for (const tk::Vec2 c : at) p.circle(c, 4.5f, kWhite, 1.0f, kAccent);
}

// `hover` is a separate argument because the caller empties it while the pointer is blocked. The
// result keeps a pointer to `prefs`, which must outlive it.
st::PageCx page_cx(const PaintCx& cx, const xform::PageXform& xf, std::optional<tk::Vec2> hover,
                   const st::CommentPrefs& prefs) {
    st::PageCx p;
    p.tool_kind = cx.frame.tool_kind;
    p.tool_payload = cx.frame.tool_payload;
    p.page = xf.page_index;
    p.xf = xf;
    p.hover = hover;
    p.press_origin = cx.pointer.press_origin;
    p.info = cx.frame.info;
    p.prefs = &prefs;
    p.may_annotate = cx.frame.may_annotate;
    p.comments_hidden = cx.frame.selected_comment_hidden;
    return p;
}

// Step 1.
void pick_image(DocView& view, PaintCx& cx, const xform::PageXform& xf, bool input_taken,
                const Clicks& clicks, const st::PageCx& pcx, OverlaySeams& seams) {
    // The early returns here and below leave an existing pick as it is. It is dropped by a drag, a
    // double or triple click, or a single click on a spot without an image.
    if (cx.frame.tool_kind != tkind::kSelect || input_taken) return;
    if (!cx.pointer_pos || !on_rect(xf.screen, *cx.pointer_pos)) return;
    if (clicks.drag_started) {
        view.picked_image.reset();
        return;
    }
    if (clicks.clicked && !clicks.simulated && (clicks.double_click || clicks.triple_click)) {
        view.picked_image.reset();
        return;
    }
    // A simulated click counts as single although no mouse button was involved. Any other click
    // needs the primary button and must not be part of a double or triple click.
    const bool single = clicks.clicked && (clicks.simulated || clicks.primary_click) &&
                        !clicks.double_click && !clicks.triple_click;
    const DocInfo* info = cx.frame.info;
    if (!single || !info || xf.page_index >= info->pages.size()) return;
    // The image is looked up in the page's user space, so the screen position is converted first.
    const auto found = seams.image_at(cx, xf.page_index, pcx.to_user(*cx.pointer_pos));
    if (!found) {
        view.picked_image.reset();
        return;
    }
    // The change count is stored with the pick because the image's index and rectangle are good
    // for that state of the document only; paint_picked compares it.
    view.picked_image = PickedImage{xf.page_index, found->index, found->rect, cx.frame.changes};
}

// Step 2.
void paint_picked(OverlayPainter& p, DocView& view, const PaintCx& cx, const xform::PageXform& xf) {
    if (!view.picked_image) return;
    // Tested before the page, so whichever page is painted first drops an outdated pick. One made
    // at change 7 is gone as soon as a frame arrives with change 8.
    if (view.picked_image->changes != cx.frame.changes) {
        view.picked_image.reset();
        return;
    }
    const PickedImage& pick = *view.picked_image;
    const DocInfo* info = cx.frame.info;
    // A pick on another page is kept and merely not painted in this pass.
    if (pick.page != xf.page_index || !info || pick.page >= info->pages.size()) return;
    if (!std::all_of(pick.rect.begin(), pick.rect.end(), [](double v) { return std::isfinite(v); }))
        return;
    const ins::Rect r{static_cast<float>(pick.rect[0]), static_cast<float>(pick.rect[1]),
                      static_cast<float>(pick.rect[2]), static_cast<float>(pick.rect[3])};
    // Checked again after narrowing: a value such as 1e300 is a finite double but lies beyond the
    // range of float.
    if (!finite_rect(r)) return;
    const tk::Rect s = xf.user_rect(info->pages, pick.page, r);
    p.rect(s, 0, kPickedFill, 0, kNone, Place::Outside);
    p.rect(s, 0, kNone, 2.0f, kPickedBlue, Place::Outside);
}

selection::MarkupStyle markup_style(const st::CommentPrefs& prefs, std::uint8_t tool) {
    selection::MarkupStyle m;
    // An index that names no comment tool leaves the style at its initial values.
    if (const auto t = tools::comments::CommentTool::from_index(tool)) {
        const st::ToolStyle s = prefs.style(*t);
        m.fill = s.fill;
        m.colour = s.colour;
        m.opacity = s.opacity;
        m.width = s.width;
    }
    return m;
}

// Step 3.
void selection_to_comment(DocView& view, const PaintCx& cx, const xform::PageXform& xf,
                          const Clicks& clicks, const st::CommentPrefs& prefs) {
    const ColumnFrame& f = cx.frame;
    const std::uint8_t tool = f.tool_payload;
    if (f.tool_kind != tkind::kComment || !f.may_annotate) return;
    if (tool != kReplacePayload && (tool < st::tool::kHighlight || tool > st::tool::kSquiggly))
        return;
    // The selection becomes a comment when a drag ends or on a double click, which selects without
    // dragging. A plain click does nothing here.
    if (!clicks.drag_stopped && !(clicks.clicked && clicks.double_click)) return;
    if (!f.info) return;
    auto quads = view.selection_quads(f.info->pages);
    // The step runs once for each painted page. A selection on another page has to be left alone,
    // so that the pass of its own page can still turn it into a comment.
    if (!quads || quads->page != xf.page_index) return;
    view.selection.reset();
    if (tool == kReplacePayload) {
        const auto& last = quads->quads.back();
        // Quads hold four points as x, y pairs. The anchor is the larger x of the second and
        // fourth point and the larger y of the first two: {10,30, 50,30, 10,20, 50,20} gives
        // (50,30), the upper right end of the last quad in a space where y grows upwards.
        const std::array<double, 2> anchor{std::max(last[2], last[6]), std::max(last[1], last[3])};
        view.replace_quads = std::move(quads->quads);
        view.composer = Composer{Composer::Kind::ReplaceText, {}, xf.page_index, anchor};
        return;
    }
    // The markup kind is the tool payload lowered by 2, so payload 3 becomes kind 1. The range
    // test above has already turned away payloads that are no text markup.
    view.pending_edit =
        selection::markup_edit(xf.page_index, quads->quads, static_cast<std::uint8_t>(tool - 2),
                    prefs.author, markup_style(prefs, tool));
}

// Step 4.
void selection_to_redaction(DocView& view, const PaintCx& cx, const xform::PageXform& xf,
                            const Clicks& clicks) {
    const ColumnFrame& f = cx.frame;
    // While an area is being dragged the gesture belongs to that area, so text selected along the
    // way is not marked as well.
    if (f.tool_kind != tkind::kRedact || !f.may_modify || view.area_drag) return;
    if (!clicks.drag_stopped && !(clicks.clicked && clicks.double_click)) return;
    if (!f.info) return;
    auto quads = view.selection_quads(f.info->pages);
    if (!quads || quads->page != xf.page_index) return;
    view.selection.reset();
    // The marked areas show exactly the glyphs applying them removes.
    const auto layer = view.render.text_layers.find(static_cast<std::uint32_t>(xf.page_index));
    // Without a text layer, or with a page index outside the document info, the selection's own
    // quads are marked unchanged.
    if (layer != view.render.text_layers.end() && layer->second && xf.page_index < f.info->pages.size())
        quads->quads = tools::redact_ui::snap_to_glyphs(*layer->second, f.info->pages[xf.page_index],
                                                         std::move(quads->quads));
    view.quad_mark_request = QuadMarkRequest{xf.page_index, std::move(quads->quads)};
}

// Step 5.
void paint_area(OverlayPainter& p, const DocView& view, const PaintCx& cx,
                const xform::PageXform& xf, bool area_drag_shown) {
    if (!area_drag_shown || !view.area_drag || view.area_drag->page != xf.page_index) return;
    if (!cx.pointer_pos) return;
    const tk::Vec2 a = view.area_drag->start, b = *cx.pointer_pos;
    // A drag may run in any direction, so the corners are sorted: from (50,40) to (20,60) the area
    // is {20,40}-{50,60}.
    const tk::Rect r{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    p.rect(r, 0, kAreaRedFill, 1.5f, kAreaRed, Place::Inside);
}

// Step 6; `a` is the annotation under the hover position.
void paint_redaction_hover(OverlayPainter& p, const PaintCx& cx, const st::PageCx& pcx,
                           const ins::Annotation* a) {
    if (!a || a->subtype != "Redact") return;
    const Rgba fill = pref_color(cx.frame.redaction_hover, cx.frame.redaction_opacity);
    // A redaction without quads is filled as one rectangle. With no page info its rotation is
    // taken as 0.
    if (a->quad_points.empty()) {
        const ins::PageInfo* pi = pcx.page_info();
        p.rect(pcx.user_to_screen(a->shown_rect(pi ? pi->rotation : 0)), 0, fill, 0, kNone,
               Place::Outside);
        return;
    }
    for (const auto& q : a->quad_points) {
        // One quad with a value that is not finite is left out, and the others are still painted.
        if (!std::all_of(q.begin(), q.end(), [](float v) { return std::isfinite(v); })) continue;
        // The box starts at the first point and the loop widens it by the other three, at i = 2, 4
        // and 6. {10,30, 50,30, 10,20, 50,20} becomes x 10 to 50 and y 20 to 30.
        ins::Rect b{q[0], q[1], q[0], q[1]};
        for (std::size_t i = 2; i < 8; i += 2) {
            b.x0 = std::min(b.x0, q[i]);
            b.x1 = std::max(b.x1, q[i]);
            b.y0 = std::min(b.y0, q[i + 1]);
            b.y1 = std::max(b.y1, q[i + 1]);
        }
        p.rect(pcx.user_to_screen(b), 0, fill, 0, kNone, Place::Outside);
    }
}

// Step 7; `hovered` is the annotation under the hover position.
void paint_comments(OverlayPainter& p, DocView& view, const PaintCx& cx, const st::PageCx& pcx,
                    const Clicks& clicks, OverlaySeams& seams, const ins::Annotation* hovered) {
    const ColumnFrame& f = cx.frame;
    const auto& sel = view.selected_comment;
    // 7a: hover outline.
    if (const ins::Annotation* a = hovered) {
        const bool tool_ok =
            f.tool_kind == tkind::kSelect || (f.tool_kind == tkind::kFillSign && a->fill_sign);
        // The selected comment gets its frame in 7b, so the hover outline is left out for it;
        // otherwise both would be drawn around the same place.
        const bool selected = sel && sel->page == a->page && sel->index == a->index;
        if (tool_ok && !selected)
            for (const tk::Rect& r : pcx.screen_rects(*a)) outline(p, r);
    }
    // 7b: the selected comment.
    bool vertices_painted = false;
    if (sel && sel->page == pcx.page && !f.selected_comment_hidden && f.info) {
        const ins::Annotation* found = nullptr;
        // Page and index alone do not settle the match: replies, state entries and popups are
        // passed over, since none of them gets a frame of its own.
        for (const ins::Annotation& a : f.info->annotations) {
            if (a.page == sel->page && a.index == sel->index && !a.in_reply_to && !a.state &&
                a.subtype != "Popup") {
                found = &a;
                break;
            }
        }
        if (found && st::finite(*found)) {
            const ins::Annotation& a = *found;
            const CommentGrab& grab = view.comment_grab;
            // With a drawing tool or the eraser a press on the page belongs to that tool, so the
            // points of a reshapable comment are not shown and the plain rectangle branch below is
            // used.
            const bool drawing_tool =
                f.tool_kind == tkind::kComment &&
                ((f.tool_payload >= st::tool::kInk && f.tool_payload <= st::tool::kLastDrawing) ||
                 f.tool_payload == st::tool::kEraser);
            // The order of the branches decides: text markup is framed quad by quad, a comment
            // open in the text editor gets no frame, a reshapable one shows its points, and
            // whatever remains gets a rectangle.
            if (st::is_text_markup(a) && !a.quad_points.empty()) {
                for (const tk::Rect& r : pcx.screen_rects(a)) frame(p, r);
            } else if (grab.kind == CommentGrab::Kind::EditText && grab.page == a.page &&
                       grab.index == a.index) {
                // The text editor stands in for the frame.
            } else if (f.may_annotate && !drawing_tool &&
                       tools::comments::geometry::reshapable(a)) {
                seams.paint_points(p, pcx, a, pcx.hover, clicks.shift);
                vertices_painted = true;
            } else {
                // The rectangle is worked out from the grab, the pointer and the pending edit as
                // well as the comment, so the frame can follow a move or resize that is not yet in
                // the document.
                const tk::Rect r = pcx.adjusted_rect(a, grab, cx.pointer_pos, clicks.shift,
                                                     view.pending_edit.get());
                frame(p, r);
                if (f.may_annotate && tools::comments::geometry::resizable(a)) handles(p, r);
            }
        }
    }
    // 7c: the gesture in progress.
    if (!vertices_painted) seams.paint_gesture(p, view, pcx);
}


// Step 14; returns whether a link wrote the label.
bool links(PaintCx& cx, const xform::PageXform& xf, bool input_taken, const Clicks& clicks,
           OverlayOut& out) {
    const ColumnFrame& f = cx.frame;
    if (f.tool_kind == tkind::kFillSign || !f.page_pointer || !cx.pointer_pos || !f.info) return false;
    const DocInfo& info = *f.info;
    if (xf.page_index >= info.pages.size()) return false;
    // A link is followed only with the select tool, by a single button or simulated click that no
    // tool has taken. Hovering shows the label and the hand with other tools too, apart from fill
    // and sign.
    const bool click = clicks.clicked && (clicks.simulated || clicks.primary_click) &&
                       f.tool_kind == tkind::kSelect && !input_taken;
    bool wrote = false;
    // The loop does not stop at a hit. Where links overlap, the last one in the list supplies both
    // the label and the clicked target, so the two agree.
    for (const ins::Link* on_page : links_on_page(info.links, xf.page_index)) {
        const ins::Link& l = *on_page;
        if (!finite_rect(l.rect)) continue;
        if (!on_rect(xf.user_rect(info.pages, xf.page_index, l.rect), *cx.pointer_pos)) continue;
        out.pointing_hand = true;
        cx.out.hover_label = HoverLabel{*cx.pointer_pos, link_label(l.target, info.pages)};
        wrote = true;
        if (click) cx.out.clicked_link = l.target;
    }
    return wrote;
}

// Step 15.
void comment_labels(PaintCx& cx, const DocView& view, const st::PageCx& pcx,
                    const st::CommentPrefs& prefs) {
    const ColumnFrame& f = cx.frame;
    if (f.tool_kind == tkind::kFillSign || !f.page_pointer || !cx.pointer_pos || !f.info) return;
    if (f.tool_kind == tkind::kComment &&
        (f.tool_payload == st::tool::kInk || f.tool_payload == st::tool::kEraser))
        return;
    // No label appears while a comment is being moved, reshaped or otherwise held.
    if (!view.comment_grab.none()) return;
    // Only the winner's label is built; the others are tested without allocating.
    const ins::Annotation* best = nullptr;
    for (const ins::Annotation& a : f.info->annotations) {
        if (a.page != pcx.page) continue;
        // The highest index wins. With 4, 9 and 6 under the pointer, 9 replaces 4, and 6 is
        // skipped before the costlier hit test.
        if (best && a.index < best->index) continue;
        if (a.in_reply_to || a.fill_sign) continue;  // no label text
        if (prefs.hide_empty_highlight_hover && a.subtype == "Highlight" &&
            (!a.contents || a.contents->empty()))
            continue;
        if (pcx.under(a, *cx.pointer_pos)) best = &a;
    }
    if (!best) return;
    // The winner may have no text to show; the hover label then stays as it was.
    if (auto text = comment_label(*best))
        cx.out.hover_label = HoverLabel{*cx.pointer_pos, std::move(*text)};
}

// Step 16.
void compare_shading(OverlayPainter& p, const DocView& view, const PaintCx& cx,
                     const xform::PageXform& xf) {
    const DocInfo* info = cx.frame.info;
    if (!info || xf.page_index >= info->pages.size()) return;
    for (const CompareShade& s : view.compare_shading) {
        if (s.page != xf.page_index) continue;
        const ins::Rect r{s.rect[0], s.rect[1], s.rect[2], s.rect[3]};
        if (!finite_rect(r)) continue;
        p.rect(grown(xf.user_rect(info->pages, xf.page_index, r), 1.5f), 2, scaled(s.color, 0.28),
               0, kNone, Place::Outside);
    }
}

// Step 17.
void find_flash(OverlayPainter& p, DocView& view, const PaintCx& cx, const xform::PageXform& xf,
                OverlayOut& out) {
    FindFlash& flash = view.find_flash;
    if (!flash.on || flash.page != xf.page_index) return;
    const DocInfo* info = cx.frame.info;
    // A rectangle given in view space is converted to user space once, and the flag is cleared so
    // that the next frame does not convert it again. The four corners are reduced to their
    // bounding box because a rotated page swaps the axes.
    if (flash.view_space && info && xf.page_index < info->pages.size()) {
        const auto q = info->pages[xf.page_index].view_rect_to_quad(flash.rect[0], flash.rect[1],
                                                                    flash.rect[2], flash.rect[3]);
        double x0 = q[0], y0 = q[1], x1 = q[0], y1 = q[1];
        for (std::size_t i = 2; i < 8; i += 2) {
            x0 = std::min(x0, q[i]);
            x1 = std::max(x1, q[i]);
            y0 = std::min(y0, q[i + 1]);
            y1 = std::max(y1, q[i + 1]);
        }
        flash.rect = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                      static_cast<float>(y1)};
        flash.view_space = false;
    }
    // Zero means not yet started. The clock begins when the flash's page is first painted, so the
    // time spent scrolling there does not use it up.
    if (flash.start == 0) flash.start = cx.now;
    const double elapsed = cx.now - flash.start;
    // Written as a negation so that an elapsed time that is not a number also ends the flash
    // instead of keeping it on.
    if (!(elapsed < kFlashSeconds)) {
        flash.on = false;
        return;
    }
    const ins::Rect r{flash.rect[0], flash.rect[1], flash.rect[2], flash.rect[3]};
    if (info && xf.page_index < info->pages.size() && finite_rect(r))
        p.rect(grown(xf.user_rect(info->pages, xf.page_index, r), 4), 3, kNone, 2.5f,
               flash_color(elapsed), Place::Outside);
    // Requested even when the rectangle could not be drawn, since further frames are what brings
    // the flash to its end.
    out.repaint = true;
}

}  // namespace

OverlaySeams& default_seams() {
    static OverlaySeams seams;
    return seams;
}

// Runs the steps on one page. Besides painting, several of them change the view or write to
// `cx.out`, so their order decides what is seen: a pick made in step 1 is painted in step 2 of the
// same frame, and later shapes cover earlier ones.
void page_overlays(OverlayPainter& painter, DocView& view, PaintCx& cx, const xform::PageXform& xf,
                   bool input_taken, bool area_drag_shown, const Clicks& clicks,
                   OverlaySeams& seams, OverlayOut& out,
                   const tools::comments::state::CommentPrefs* comment_prefs) {
    // Used last, after the argument and the frame's preferences, and carries just the author. It
    // is declared at this level because `pcx` keeps a pointer to the chosen preferences through
    // all the steps.
    st::CommentPrefs fallback;
    fallback.author = cx.frame.comment_author;
    if (!comment_prefs) comment_prefs = cx.frame.comment_prefs;
    const st::CommentPrefs* prefs = comment_prefs ? comment_prefs : &fallback;
    // A blocked pointer counts as no hover for the comment steps, so nothing is outlined beneath
    // whatever blocks it.
    const std::optional<tk::Vec2> hover =
        cx.frame.pointer_blocked ? std::nullopt : cx.pointer.hover;
    const st::PageCx pcx = page_cx(cx, xf, hover, *prefs);

    pick_image(view, cx, xf, input_taken, clicks, pcx, seams);    // 1
    paint_picked(painter, view, cx, xf);                            // 2
    selection_to_comment(view, cx, xf, clicks, *prefs);             // 3
    selection_to_redaction(view, cx, xf, clicks);                   // 4
    paint_area(painter, view, cx, xf, area_drag_shown);             // 5
    // The annotation under the hover position, found once for steps 6 and 7.
    const ins::Annotation* hovered =
        view.comment_grab.none() && pcx.hover ? pcx.hit(*pcx.hover) : nullptr;
    paint_redaction_hover(painter, cx, pcx, hovered);               // 6
    paint_comments(painter, view, cx, pcx, clicks, seams, hovered); // 7
    tools::content_ui::overlay_steps(painter, view, cx, xf);        // 8–9
    if (cx.frame.info) tools::object_ui::paint(painter, view, xf, cx.frame.info->pages, cx.pointer.hover);
    if (cx.frame.form_prep_on) tools::prepare::paint_overlay(painter, view, cx, xf);  // 10a
    if (cx.frame.table_preview && cx.frame.table_page == xf.page_index)        // 10b
        tools::field_table_ui::paint_preview(painter, xf.screen, xf.view_size, xf.rotation,
                                             *cx.frame.table_preview);
    // The numbered calls let the seams add shapes between the fixed steps. What they paint here
    // lies above the table preview and below the calculation order.
    seams.later_step(10, painter, view, cx, xf);
    tools::calc_order_ui::page_overlay(painter, view, cx, xf);      // 11
    seams.later_step(11, painter, view, cx, xf);
    tools::forms_ui::paint_marks(painter, view, cx, xf);           // 12–13
    const bool link_label_written = links(cx, xf, input_taken, clicks, out);  // 14
    // A link under the pointer keeps its label; the comment labels are tried only when no link
    // wrote one.
    if (!link_label_written) comment_labels(cx, view, pcx, *prefs);          // 15
    compare_shading(painter, view, cx, xf);                         // 16
    find_flash(painter, view, cx, xf, out);                         // 17
    seams.later_step(18, painter, view, cx, xf);                    // 18
    tools::sign_ui::badges::paint(painter, cx, xf);
    // A link or comment label written above wins over a signature badge's.
    if (!cx.out.hover_label && cx.page_hover_label) {
        cx.out.hover_label = std::move(cx.page_hover_label);
        // Moving the string out leaves the optional engaged, so it is reset explicitly. Otherwise
        // an emptied label would still count as present.
        cx.page_hover_label.reset();
    }
}

}  // namespace quorvant_ui::canvas::overlays

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;

void page_overlays(tk::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf,
                   bool input_taken, bool area_drag_shown) {
    const tk::InputState& input = ui.ctx().input();
    overlays::Clicks clicks;
    if (const tk::Response* r = cx.response) {
        clicks.drag_started = r->drag_started();
        clicks.drag_stopped = r->drag_stopped();
        clicks.clicked = r->clicked();
        clicks.double_click = r->double_clicked();
        clicks.triple_click = r->triple_clicked();
    }
    clicks.primary_click = input.pointer.primary_clicked();
    // The response reports a click although the primary button made none this frame, as with a
    // click from the keyboard. The steps accept it as a single click.
    clicks.simulated = clicks.clicked && !clicks.primary_click;
    clicks.shift = input.modifiers.shift;
    const tk::Painter painter = ui.painter();
    overlays::ToolkitOverlayPainter p(painter);
    overlays::OverlayOut out;
    // The seams are made anew for each page and frame from the view and the input's time, so
    // anything that must last between frames has to be kept in the view.
    tools::comments::paint::Seams seams(view, input.time);
    overlays::page_overlays(p, view, cx, xf, input_taken, area_drag_shown, clicks, seams, out);
    // The steps only note these two wishes in `out`; they are carried out once all have run, which
    // keeps the steps themselves free of the toolkit's context.
    if (out.pointing_hand) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
    if (out.repaint) ui.ctx().request_repaint();
}

}  // namespace quorvant_ui::canvas
