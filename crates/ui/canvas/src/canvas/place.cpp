// The placing and rectangle tools on a page: built-in stamps, fill-and-sign marks, crop,
// camera-page corners, the signature rectangle, marquee zoom and snapshot.

#include "quorvant_ui/canvas/place.hpp"
#include "rect_util.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/tool_views/fill_sign_seam.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::canvas::place {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace an = quorvant_annot;
namespace tkind = tool_kind;
using quorvant_render::inspect::PageInfo;

namespace {

using detail::on_rect;
using detail::unturn;

// std::clamp needs its low bound not above its high one, so r must have ordered corners.
tk::Vec2 clamp_to(tk::Rect r, tk::Vec2 p) {
    return {std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
}

// Accepts any two opposite corners, so a drag up or to the left still gives an ordered rectangle.
tk::Rect spanning(tk::Vec2 a, tk::Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Premultiplied colours of the rubber bands.
tk::Color accent() { return tk::Color::from_premultiplied(20, 115, 230, 255); }
tk::Color crop_shade() { return tk::Color::from_premultiplied(0, 0, 0, 70); }
// The accent colour scaled to an alpha of 28: 230 * 28 / 255 is about 25. Changing the alpha means
// rescaling the other three channels too.
tk::Color sign_fill() { return tk::Color::from_premultiplied(2, 13, 25, 28); }

// The frame's pointer as the tools here read it.
struct Pointer {
    std::optional<tk::Vec2> pos;
    std::optional<tk::Vec2> press_origin;
    bool over = false;  // pos lies on the page
    bool drag_started = false, drag_stopped = false, clicked = false, primary_down = false;
};

// Flattens the call into one snapshot. Without a response the drag and click flags stay false, and
// without facts the pointer does not count as over the page, so a tool then sees no gesture.
Pointer pointer_of(const PageCall& call) {
    Pointer p;
    const PaintCx& cx = *call.cx;
    p.pos = cx.pointer_pos;
    p.press_origin = cx.pointer.press_origin;
    p.primary_down = cx.pointer.primary_down;
    p.over = call.facts && call.facts->over_page;
    if (const tk::Response* r = cx.response) {
        p.drag_started = r->drag_started();
        p.drag_stopped = r->drag_stopped();
        // When there is a ui, the click must also be one of the primary button; without it the
        // response alone decides.
        p.clicked = r->clicked() && (!call.ui || call.ui->ctx().input().pointer.primary_clicked());
    }
    return p;
}

std::span<const PageInfo> pages_of(const PaintCx& cx) {
    // With no document info the span is empty, so lookups by page index must check its size first.
    return cx.frame.info ? std::span<const PageInfo>(cx.frame.info->pages) : std::span<const PageInfo>{};
}

// A drag starts on this page when the button went down over it.
std::optional<tk::Vec2> drag_origin(const Pointer& in, const xform::PageXform& xf) {
    if (!in.drag_started) return std::nullopt;
    // The press point is preferred because the pointer may already have moved away from it when
    // the drag is reported.
    const std::optional<tk::Vec2> at = in.press_origin ? in.press_origin : in.pos;
    if (!at || !on_rect(xf.screen, *at)) return std::nullopt;
    return at;
}

void post(DocView& view, ed::Edit edit) {
    // There is one slot for a pending edit, so posting again before it is taken replaces the
    // earlier edit.
    view.pending_edit = std::make_shared<const ed::Edit>(std::move(edit));
}

// The rectangle drag shared by crop, signature and marquee: starts it, follows it and, at the
// stop, hands the final screen rectangle (clamped to the page) to `done`. `paint` draws the
// band while it lasts. Whether the pointer was used.
template <typename Paint, typename Done>
bool rect_drag(std::optional<DragStart>& drag, const Pointer& in, const xform::PageXform& xf,
               Paint&& paint, Done&& done) {
    // The drag lives in the view, which the calls for different pages share. The page stored in it
    // lets one page follow the drag while the others return false.
    const std::uint64_t page = xf.page_index;
    if (!drag) {
        if (const auto at = drag_origin(in, xf)) drag = DragStart{page, *at};
    }
    if (!drag || drag->page != page) return false;
    // Without a pointer position the rectangle collapses to the start point, which the size checks
    // in the crop and signature handlers then reject.
    const tk::Vec2 now = clamp_to(xf.screen, in.pos.value_or(drag->start));
    const tk::Rect r = spanning(drag->start, now);
    // A released button ends the drag even when no stop was reported, so a drag cannot stay open
    // after the button is up.
    if (in.drag_stopped || !in.primary_down) {
        drag.reset();
        done(r);
        return true;
    }
    if (in.pos) paint(r);
    return true;
}

// ---- the families ----

bool crop(PageCall& call, const Pointer& in) {
    DocView& view = *call.view;
    PaintCx& cx = *call.cx;
    const xform::PageXform& xf = *call.xf;
    // Without the permission the tool shows that it is blocked and leaves the pointer unused.
    if (!call.facts->may_change_pages) {
        call.set_cursor(tk::CursorIcon::NotAllowed);
        return false;
    }
    call.set_cursor(tk::CursorIcon::Crosshair);
    auto paint = [&](tk::Rect r) {
        if (!call.ui) return;
        const tk::Painter p = call.ui->painter();
        const tk::Rect s = xf.screen;
        // Above, below, left and right of the crop rectangle.
        p.rect_filled({s.min, {s.max.x, r.min.y}}, {}, crop_shade());
        p.rect_filled({{s.min.x, r.max.y}, s.max}, {}, crop_shade());
        // The side bands span just the height of the crop rectangle. Running them the full height
        // would overlap the bands above and below and darken the corners twice.
        p.rect_filled({{s.min.x, r.min.y}, {r.min.x, r.max.y}}, {}, crop_shade());
        p.rect_filled({{r.max.x, r.min.y}, {s.max.x, r.max.y}}, {}, crop_shade());
        p.rect_stroke(r, {}, tk::Stroke{1, accent()}, tk::StrokeKind::Middle);
    };
    auto done = [&](tk::Rect r) {
        // The minimum is measured on the screen, before mapping to the page, so zooming in allows
        // a smaller crop. The negated comparisons also reject NaN.
        if (!(r.width() >= kCropMin) || !(r.height() >= kCropMin)) return;
        // Two opposite corners are enough, but mapping may change which one holds the smaller
        // coordinate, so the minima and maxima are taken again below.
        const auto a = crop::to_user(xf, pages_of(cx), xf.page_index, r.min);
        const auto b = crop::to_user(xf, pages_of(cx), xf.page_index, r.max);
        if (!a || !b) return;
        ed::SetPageBoxes boxes;
        boxes.spec = quorvant_organize::BoxChange::rect(
            std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]), std::max((*a)[0], (*b)[0]),
            std::max((*a)[1], (*b)[1]));
        boxes.pages = {xf.page_index};
        boxes.which = 1;  // the CropBox; its label is "Crop page"
        post(view, ed::Edit{std::move(boxes)});
    };
    // The drag goes first, so a gesture that is being followed, or has just ended, is not also
    // read as a click.
    if (rect_drag(view.place.crop_drag, in, xf, paint, done)) return true;
    // A click without a drag makes this the current page and asks for the page boxes through the
    // frame's output instead of posting an edit.
    if (in.clicked && in.over) {
        view.page = xf.page_index;
        cx.out.page_boxes_request = true;
        return true;
    }
    return in.over;
}

bool sign(PageCall& call, const Pointer& in) {
    DocView& view = *call.view;
    PaintCx& cx = *call.cx;
    const xform::PageXform& xf = *call.xf;
    call.set_cursor(tk::CursorIcon::Crosshair);
    auto paint = [&](tk::Rect r) {
        if (!call.ui) return;
        const tk::Painter p = call.ui->painter();
        p.rect_filled(r, {}, sign_fill());
        p.rect_stroke(r, {}, tk::Stroke{1, accent()}, tk::StrokeKind::Middle);
    };
    auto done = [&](tk::Rect r) {
        // A rectangle that is too small leaves any earlier sign_rect in place.
        if (!(r.width() >= kSignMin) || !(r.height() >= kSignMin)) return;
        const auto a = page_map::to_user(xf, pages_of(cx), xf.page_index, r.min);
        const auto b = page_map::to_user(xf, pages_of(cx), xf.page_index, r.max);
        if (!a || !b) return;
        // Nothing is posted as an edit here: the rectangle is left in the view, in the page's user
        // space with ordered corners.
        view.place.sign_rect =
            SignRect{xf.page_index,
                     {std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]),
                      std::max((*a)[0], (*b)[0]), std::max((*a)[1], (*b)[1])}};
    };
    if (rect_drag(view.place.sign_drag, in, xf, paint, done)) return true;
    return in.over;
}

// The page-view rectangle of a screen rectangle (corners through the view rotation).
tk::Rect view_rect(const xform::PageXform& xf, tk::Rect r) {
    // The view rotation can swap which corner is smaller on an axis, so spanning orders them
    // again.
    return spanning(xf.screen_to_view(r.min), xf.screen_to_view(r.max));
}

bool marquee(PageCall& call, const Pointer& in) {
    DocView& view = *call.view;
    const xform::PageXform& xf = *call.xf;
    call.set_cursor(tk::CursorIcon::Crosshair);
    auto paint = [&](tk::Rect r) {
        if (call.ui) call.ui->painter().rect_stroke(r, {}, tk::Stroke{1, accent()}, tk::StrokeKind::Middle);
    };
    // Unlike crop and signature there is no minimum size, so a very short drag also sets a
    // marquee.
    auto done = [&](tk::Rect r) { view.marquee = DocView::Marquee{xf.page_index, view_rect(xf, r)}; };
    if (rect_drag(view.place.marquee_drag, in, xf, paint, done)) return true;
    if (in.clicked && in.over && in.pos) {
        const tk::Vec2 v = xf.screen_to_view(*in.pos);
        // A click gives a marquee whose corners coincide: at view point (50, 80) both min and max
        // are (50, 80).
        view.marquee = DocView::Marquee{xf.page_index, {v, v}};
        return true;
    }
    return in.over;
}

bool camera(PageCall& call, const Pointer& in) {
    DocView& view = *call.view;
    const xform::PageXform& xf = *call.xf;
    // Both the right to modify and the camera bar are needed; otherwise the corners can be neither
    // set up nor moved.
    if (!call.facts->may_modify || !call.cx->frame.camera_bar) {
        call.set_cursor(tk::CursorIcon::NotAllowed);
        return false;
    }
    const std::uint64_t page = xf.page_index;
    // The view holds one selection, with its corners in page-view units, so starting on another
    // page replaces the corners of the previous one.
    auto& quad = view.camera_selection;
    auto set_up = [&] {
        quad = CameraSelection{page, camera_corners(xf.view_size), true};
        // The remembered corner index belongs to the old selection and must go with it.
        view.place.camera_corner.reset();
    };
    const bool press_here = (in.clicked || in.drag_started) && in.over;
    // Corners appear unasked on the current page when there are none yet. After that, a press over
    // a different page moves the selection there with fresh default corners.
    if ((!quad && view.page == page) || (press_here && (!quad || quad->page != page))) set_up();
    if (!quad || quad->page != page) return false;

    auto screen_corners = [&] {
        std::array<tk::Vec2, 4> s;
        // Corners become fractions of the page before going to the screen: 30 on a view 600 wide
        // is 0.05. This keeps them on the same page spot at any zoom.
        for (std::size_t i = 0; i < 4; ++i)
            s[i] = xf.unit_to_screen({quad->corners[i].first / xf.view_size.x,
                                      quad->corners[i].second / xf.view_size.y});
        return s;
    };
    auto& dragged = view.place.camera_corner;
    if (!dragged) {
        // A drag that starts out of reach of every corner leaves dragged empty, so it moves
        // nothing.
        if (const auto at = drag_origin(in, xf)) {
            const auto s = screen_corners();
            dragged = nearest_corner(s, *at);
        }
    }
    if (dragged) {
        // The corner keeps the place it was given in the last frame that followed it; the pointer
        // position of this frame is not applied.
        if (in.drag_stopped || !in.primary_down) {
            dragged.reset();
            return true;
        }
        call.set_cursor(tk::CursorIcon::Grabbing);
        if (in.pos) {
            const tk::Vec2 v = xf.screen_to_view(*in.pos);
            // Clamped to the page, so a corner follows the pointer along the edge when the pointer
            // leaves the page.
            quad->corners[*dragged] = {std::clamp(v.x, 0.0f, xf.view_size.x),
                                       std::clamp(v.y, 0.0f, xf.view_size.y)};
        }
        return true;
    }
    if (in.pos && in.over) {
        const auto s = screen_corners();
        if (nearest_corner(s, *in.pos)) call.set_cursor(tk::CursorIcon::Grab);
    }
    // Hovering alone does not claim the pointer here, unlike crop, signature and marquee; a press
    // over the page does.
    return in.over && (in.clicked || in.drag_started);
}

// Returns a view into the caller's characters, so it must not outlive or survive a change of that
// text. Text of white space alone gives an empty view; "  ab " gives "ab" from first 2 and last 3.
std::string_view trimmed_text(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// A saved picture follows the pointer where a click would place it, in place of the cursor.
// Whether it is shown.
bool image_preview(PageCall& call, const tools::fill_sign::Ops& ops, bool initials, std::uint16_t rotate,
                   std::array<double, 2> at, tk::Vec2 pos) {
    // A false return means that nothing was drawn and the cursor is untouched, so the caller sets
    // its own.
    const auto* image = ops.image(initials);
    if (!image) return false;
    const auto rect = image->rect(rotate, at, initials);
    const auto texture = ops.image_texture(initials);
    const xform::PageXform& xf = *call.xf;
    // A view without width is refused because the zoom below divides by it.
    if (!rect || !texture || !call.ui || !(xf.view_size.x > 0)) return false;
    // Upright on the displayed page: from the pointer to the right, centred on it.
    const bool turned = rotate == 90 || rotate == 270;
    // The rectangle is in the page's unturned space and serves here for its size alone. On a page
    // turned by 90 or 270 its height is the width seen on screen.
    const double w = turned ? (*rect)[3] - (*rect)[1] : (*rect)[2] - (*rect)[0];
    const double h = turned ? (*rect)[2] - (*rect)[0] : (*rect)[3] - (*rect)[1];
    // Screen units per view unit: 1200 over 600 is 2, so a picture 100 wide is drawn 200 wide.
    const double zoom = xf.screen.width() / xf.view_size.x;
    const auto sw = static_cast<float>(w * zoom), sh = static_cast<float>(h * zoom);
    // Above the page, which is drawn after the pointer is read, and clipped to it.
    const tk::LayerId above{tk::Order::Foreground, tk::Id::root().with("fill-sign-picture").value()};
    call.ui->painter().on_layer(above).with_clip(xf.screen).image(
        *texture, {{pos.x, pos.y - sh / 2}, {pos.x + sw, pos.y + sh / 2}});
    call.set_cursor(tk::CursorIcon::None);
    return true;
}

bool fill_and_sign(PageCall& call, const Pointer& in) {
    DocView& view = *call.view;
    PaintCx& cx = *call.cx;
    const xform::PageXform& xf = *call.xf;
    const std::uint64_t page = xf.page_index;
    // A comment gesture running on this page keeps the pointer (moving or resizing a mark).
    if (!view.comment_grab.none() && view.comment_grab.page == page) return false;
    const std::uint8_t tool = call.facts->tool_payload;
    if (!in.over || !in.pos) return false;
    const auto pages = pages_of(cx);
    const auto at = page_map::to_user(xf, pages, page, *in.pos);
    if (!at) return false;
    const tools::fill_sign::Ops& ops = cx.frame.fill_sign ? *cx.frame.fill_sign : tools::fill_sign::default_ops();
    // The page index is checked because the span may be shorter or empty; no turn is assumed then.
    const std::uint16_t rotate = page < pages.size() ? pages[page].rotation : 0;
    if (tool == 0) {
        call.set_cursor(tk::CursorIcon::Text);
    } else if (!((tool == 6 || tool == 7) && image_preview(call, ops, tool == 7, rotate, *at, *in.pos))) {
        call.set_cursor(tk::CursorIcon::Crosshair);
    }
    // Up to here the pointer was merely hovering, so the cursor is set but the pointer stays free
    // for others. Past this point each path returns true, even when nothing is placed.
    if (!in.clicked) return false;

    const double size = cx.frame.fill_text_size;
    const std::array<double, 2> anchor = fill_anchor(*at, rotate, size);
    const std::string& author = cx.frame.comment_author;
    // Starts as an error with empty text, which stands for "nothing built and nothing to report".
    // The text tool and the error check at the end rely on this.
    quorvant_core::Result<tools::fill_sign::EditPtr, std::string> built =
        std::unexpected(std::string());
    std::uint64_t edit_page = page;  // where the built mark lands
    if (const auto mark = mark_shape(tool, rotate)) {
        // Marks are centred on the click: a 12 by 12 mark at (100, 200) covers 94 to 106 across
        // and 194 to 206 up.
        const double hw = mark->width / 2, hh = mark->height / 2;
        built = ops.mark(page, mark->symbol, {(*at)[0] - hw, (*at)[1] - hh, (*at)[0] + hw, (*at)[1] + hh},
                         author);
    } else if (tool == 5) {
        const auto date = ops.date_text();
        if (!date) {
            cx.out.notice = i18n::words(date.error());
            return true;
        }
        built = ops.typed(page, *date, anchor, rotate, size, author);
    } else if (tool == 6 || tool == 7) {
        const bool initials = tool == 7;
        // With no saved picture, the matching output flag is raised and no placing is attempted.
        if (!ops.saved(initials)) {
            (initials ? cx.out.initials_missing : cx.out.signature_missing) = true;
            return true;
        }
        tools::fill_sign::Placed placed = ops.place(page, *at, rotate, initials, author);
        using K = tools::fill_sign::Placed::Kind;
        // Just the Edit case leaves the switch and reaches the shared end of the function; the
        // others report their outcome and return.
        switch (placed.kind) {
        case K::Edit:
            built = std::move(placed.edit);
            // Once applied, the new mark is selected and the Select tool comes back.
            if (built && *built) view.select_after_queued = page;
            break;
        case K::Nothing:
            return true;
        case K::SignatureMissing:
            cx.out.signature_missing = true;
            return true;
        case K::InitialsMissing:
            cx.out.initials_missing = true;
            return true;
        case K::Message:
            cx.out.notice = i18n::words(placed.message);
            return true;
        }
    } else if (tool == 0) {
        // The previous box is committed through the typed path when it holds more than white
        // space, trimmed; a new empty box opens at the anchor.
        const std::string_view prev_text = view.fill_text ? trimmed_text(view.fill_text->text) : std::string_view();
        if (!prev_text.empty()) {
            const FillText& prev = *view.fill_text;
            // The previous box may be on another page, so its own page, rotation and size are
            // used, not those of the new click.
            const std::uint16_t prev_rotate = prev.page < pages.size() ? pages[prev.page].rotation : 0;
            built = ops.typed(prev.page, prev_text, {prev.at.first, prev.at.second}, prev_rotate,
                              prev.size, author);
            edit_page = prev.page;
        }
        // Must come after the typed call: prev and prev_text refer to the box that this assignment
        // replaces.
        view.fill_text = FillText{page, {anchor[0], anchor[1]}, std::string(), size};
        view.place.fill_text_focus = true;
        // True when there was no earlier text to commit: opening the new box was all this click
        // had to do.
        if (!built && built.error().empty()) return true;
    } else {
        return true;
    }
    // An error with text becomes a notice; an empty one ends the click quietly.
    if (!built) {
        if (!built.error().empty()) cx.out.notice = i18n::words(built.error());
        return true;
    }
    // A successful result can still hold a null edit, in which case nothing is queued and
    // last_fill_page keeps its value.
    if (*built) {
        view.pending_edit = *built;
        view.place.last_fill_page = edit_page;
    }
    return true;
}

}  // namespace

// Red, green and blue from 0 to 1. Kinds not listed, such as 3, 10 or 21, fall through to blue, so
// a new kind is blue until it is added to a case.
std::array<double, 3> stamp_color(std::uint8_t kind) {
    constexpr std::array<double, 3> green{0.13, 0.55, 0.13}, red{0.8, 0.1, 0.1},
        blue{0.1, 0.3, 0.7}, orange{0.85, 0.35, 0.05};
    switch (kind) {
    case 0: case 1: case 4: case 12: case 17: case 19: case 20:
        return green;
    case 2: case 8: case 9: case 11: case 14: case 18:
        return red;
    case 13: case 15: case 16:
        return orange;
    default:
        return blue;
    }
}

// These kinds are the ones for which stamp_at fills in the by-line; for the rest that text is
// ignored.
bool is_dynamic(std::uint8_t kind) { return kind >= 17 && kind <= 21; }

// Turns the view point into a fraction of the displayed page, undoes the page's rotation, then
// stretches the fraction over the visible box. View y grows downwards and user y upwards, hence
// the subtraction from y1. On an unturned 600 by 800 page with its box at the origin, (150, 200)
// becomes (150, 600). A page index out of range gives nullopt.
std::optional<std::array<double, 2>> view_to_user(std::span<const PageInfo> pages,
                                                  std::uint64_t page, tk::Vec2 view) {
    if (page >= pages.size()) return std::nullopt;
    const PageInfo& info = pages[page];
    tk::Vec2 f{view.x / std::max(info.size.first, 0.001f), view.y / std::max(info.size.second, 0.001f)};
    f = unturn(info.rotation, f);
    const auto& b = info.visible_box;
    return std::array<double, 2>{static_cast<double>(b.x0 + f.x * (b.x1 - b.x0)),
                                 static_cast<double>(b.y1 - f.y * (b.y1 - b.y0))};
}

std::optional<an::NewAnnotation> stamp_at(std::span<const PageInfo> pages, std::uint64_t page,
                                          std::uint8_t kind, tk::Vec2 view, std::string_view author,
                                          std::string_view by_line) {
    // The range check must precede the cast, which would otherwise make a kind that does not
    // exist.
    if (kind >= an::StampKind::kCount) return std::nullopt;
    const an::StampKind sk{static_cast<an::StampKind::Value>(kind)};
    const auto [w, h] = sk.size();
    // The half sizes are applied in view units, before the mapping, so the stamp keeps its width
    // and height as displayed. On a page turned by 90 its user-space rectangle comes out with the
    // two exchanged.
    const float hw = static_cast<float>(w / 2), hh = static_cast<float>(h / 2);
    const auto a = view_to_user(pages, page, {view.x - hw, view.y - hh});
    const auto b = view_to_user(pages, page, {view.x + hw, view.y + hh});
    if (!a || !b) return std::nullopt;
    an::NewAnnotation n;
    n.page = page;
    an::types::shape::Stamp s;
    s.kind = sk;
    s.rect = {std::min((*a)[0], (*b)[0]), std::min((*a)[1], (*b)[1]), std::max((*a)[0], (*b)[0]),
              std::max((*a)[1], (*b)[1])};
    if (is_dynamic(kind)) s.by_line = std::string(by_line);
    n.shape = std::move(s);
    const auto c = stamp_color(kind);
    n.color = {c[0], c[1], c[2]};
    n.opacity = 1;
    n.width = 2;
    n.author = std::string(author);
    return n;
}

// Sizes are in the page's user space. Values without a fixed shape give nullopt, which sends
// fill_and_sign on to its date, picture and text branches.
std::optional<MarkShape> mark_shape(std::uint8_t tool, std::uint16_t rotate) {
    using S = an::FillSignSymbol;
    switch (tool) {
    case 1:
        return MarkShape{S::Check, 12, 12};
    case 2:
        return MarkShape{S::Cross, 12, 12};
    case 3:
        return MarkShape{S::Dot, 12, 12};
    case 4:
        // Width and height are exchanged on a sideways page so that the line still looks
        // horizontal on screen.
        if (rotate == 90 || rotate == 270) return MarkShape{S::Line, 4, 36};
        return MarkShape{S::Line, 36, 4};
    default:
        return std::nullopt;
    }
}

// Moves the point up, as seen on the displayed page, by 0.6 of the text size. For size 10 the
// shift is 6: (100, 200) becomes (100, 206) on an unturned page and (94, 200) on one turned by 90,
// where up on screen is towards smaller x.
std::array<double, 2> fill_anchor(std::array<double, 2> at, std::uint16_t rotate, double size) {
    const double d = 0.6 * size;
    switch (rotate) {
    case 90:
        return {at[0] - d, at[1]};
    case 180:
        return {at[0], at[1] - d};
    case 270:
        return {at[0] + d, at[1]};
    default:
        return {at[0], at[1] + d};
    }
}

// Insets each side by 5 percent, in the order top left, top right, bottom right, bottom left. A
// 600 by 800 page starts at (30, 40) and has its opposite corner at (570, 760). The dragged corner
// is remembered as an index into this order.
std::array<std::pair<float, float>, 4> camera_corners(tk::Vec2 s) {
    return {{{0.05f * s.x, 0.05f * s.y},
             {0.95f * s.x, 0.05f * s.y},
             {0.95f * s.x, 0.95f * s.y},
             {0.05f * s.x, 0.95f * s.y}}};
}

std::optional<std::uint8_t> nearest_corner(std::span<const tk::Vec2, 4> corners, tk::Vec2 p) {
    std::optional<std::uint8_t> best;
    float best_d = 0;
    for (std::uint8_t i = 0; i < 4; ++i) {
        const float d = std::hypot(corners[i].x - p.x, corners[i].y - p.y);
        // Skips corners out of reach, and NaN distances through the negated test. The camera tool
        // passes screen points, so the reach does not change with the zoom.
        if (!(d <= kCornerReach)) continue;
        // The strict comparison lets the lower index win when two corners are equally near.
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

bool stamp_input(PageCall& call) {
    if (!call.view || !call.cx || !call.xf || !call.facts) return false;
    const Pointer in = pointer_of(call);
    if (!in.over) return false;
    call.set_cursor(tk::CursorIcon::Crosshair);
    // Hovering sets the cursor but does not claim the pointer; a click does, even when stamp_at
    // below refuses the stamp.
    if (!in.clicked || !in.pos) return false;
    PaintCx& cx = *call.cx;
    const xform::PageXform& xf = *call.xf;
    auto n = stamp_at(pages_of(cx), xf.page_index, call.facts->tool_payload, xf.screen_to_view(*in.pos),
                      cx.frame.comment_author, cx.frame.stamp_text);
    if (!n) return true;
    post(*call.view, ed::Edit{ed::AddAnnotation{std::move(*n)}});
    // Raised after the edit is posted, so a refused stamp does not report a placement.
    cx.out.stamp_placed = true;
    return true;
}

bool rect_tool_input(PageCall& call, std::uint8_t kind) {
    // The tool functions dereference these pointers without testing them, so the check has to stay
    // ahead of the dispatch. call.ui may still be null, and each tool tests it before painting.
    if (!call.view || !call.cx || !call.xf || !call.facts) return false;
    const Pointer in = pointer_of(call);
    switch (kind) {
    case tkind::kCrop:
        return crop(call, in);
    case tkind::kCameraPage:
        return camera(call, in);
    case tkind::kFillSign:
        return fill_and_sign(call, in);
    case tkind::kSign:
        return sign(call, in);
    // Both tools leave the same marquee in the view, with no record of which one made it, so
    // whatever reads it must know the active tool.
    case tkind::kMarqueeZoom:
    case tkind::kSnapshot:
        return marquee(call, in);
    default:
        return false;
    }
}

}  // namespace quorvant_ui::canvas::place
