// The image tool on one page: outlines, hover and selection, the move, resize and turn
// gestures with their previews, the settle preview that stretches the old page picture until
// the page is rendered again, Delete, and crop mode's frame, handles and buttons.

#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <memory>

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace quorvant_ui::tools::edit_text_ui::image {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;

namespace {

constexpr tk::Color kBlue = tk::Color::rgb(20, 115, 230);
// The tints are given with opacity already multiplied in: kBlue at 35 percent is 7, 40, 81 with
// alpha 89. Changing an opacity means working out all four numbers again.
tk::Color thin_blue() { return tk::Color::from_premultiplied(7, 40, 81, 89); }
tk::Color hover_blue() { return tk::Color::from_premultiplied(14, 81, 161, 179); }
tk::Color faint_fill() { return tk::Color::from_premultiplied(1, 5, 9, 10); }
tk::Color dimming() { return tk::Color::from_premultiplied(0, 0, 0, 96); }

// Both labels go through i18n::t before they are measured or drawn, so these are the lookup texts.
constexpr std::string_view kDone = "Done";
constexpr std::string_view kCancel = "Cancel";

// False for a rectangle turned inside out as well as for an empty one, which is how an image
// without bounds drops out of drawing and hit tests.
bool filled(const Rect& r) {
    return r.max.x > r.min.x && r.max.y > r.min.y;
}

bool holds(const Rect& r, Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

bool near_handle(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y) < kGrab;
}

// Can come out inside out when the two do not meet, so the result is tested with filled() before
// use.
Rect cut(const Rect& a, const Rect& b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

ins::Rect user_of(const quorvant_content::Rect& r) {
    return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
            static_cast<float>(r.y1)};
}
ins::Rect user_of(const std::array<double, 4>& r) {
    return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
            static_cast<float>(r[3])};
}

Box4 box_of(const Rect& r) {
    return {r.min.x, r.min.y, r.max.x, r.max.y};
}

std::shared_ptr<const ed::Edit> shared(ed::Edit e) {
    return std::make_shared<const ed::Edit>(std::move(e));
}

ed::Edit image_edit(std::uint64_t page, std::uint64_t index, ed::ImageEdit change) {
    return ed::Edit{ed::EditImage{std::move(change), page, index}};
}

// The four doubles are stored by their bit patterns in 64-bit words, so nothing is rounded;
// whoever reads the words must cast the bits back, not convert the number.
ed::ImageEdit with_box(std::uint8_t kind, const std::array<double, 4>& box) {
    ed::ImageEdit c;
    c.kind = kind;
    for (std::size_t i = 0; i < 4; ++i) c.words[i] = std::bit_cast<std::uint64_t>(box[i]);
    return c;
}

// The exact hit test of a screen point on image i: back to user space, then the image's own
// shape and clips decide.
bool hits(const ImageFacts& f, std::size_t i, Vec2 p) {
    // An index past the list or a point that cannot be mapped counts as a miss.
    if (!f.xf || i >= f.images.size()) return false;
    const auto u = canvas::page_map::to_user(*f.xf, f.pages, f.xf->page_index, p);
    return u && f.images[i].contains((*u)[0], (*u)[1]);
}

// Corners 0 and 3, top left and bottom right, lie on one diagonal and share a cursor; 1 and 2
// share the other.
tk::CursorIcon corner_cursor(std::uint8_t corner) {
    return corner == 0 || corner == 3 ? tk::CursorIcon::ResizeNorthWest : tk::CursorIcon::ResizeNorthEast;
}

// Turns the same way as turn_angle measures: a point 10 straight above the centre, turned by 90,
// lands 10 to its right. That is what keeps the drawn outline under the pointer.
Vec2 turned(Vec2 p, Vec2 c, double degrees) {
    const double a = degrees / 57.29578;
    const double s = std::sin(a), k = std::cos(a);
    const double dx = static_cast<double>(p.x - c.x), dy = static_cast<double>(p.y - c.y);
    const double cx = static_cast<double>(c.x), cy = static_cast<double>(c.y);
    // Clockwise on screen (y down).
    return {static_cast<float>(cx + dx * k - dy * s), static_cast<float>(cy + dx * s + dy * k)};
}

// A label centred on `at` over a white rounded box, or nothing without a context.
void boxed_label(const tk::Painter& painter, tk::Context* ctx, Vec2 at, std::string_view text) {
    if (!ctx) return;
    const tk::LabelFont font{12, {}, false};
    const Vec2 size = ctx->labels().measure(text, font, 0);
    const Rect box{{at.x - size.x / 2 - 4, at.y - size.y / 2 - 2}, {at.x + size.x / 2 + 4, at.y + size.y / 2 + 2}};
    painter.rect(box, tk::CornerRadius::same(3), tk::Color::white(), tk::Stroke{1, kBlue}, tk::StrokeKind::Middle);
    ctx->labels().paint(painter, {at.x - size.x / 2, at.y - size.y / 2}, text, font, kBlue, 0);
}

// The turn measured from the handle's own direction: a handle below the image points down,
// so the pointer held still on it turns nothing (and not half a turn).
double handle_turn(const Rect& r, float clip_top, double theta) {
    // An angle of 0 can mean no pointer or one too close to the centre, so it passes through
    // unchanged; taking 180 off it would show half a turn. The handle is worked out as it is for
    // drawing, so both agree on which side it is.
    if (theta == 0 || rotation_handle(r, clip_top).centre.y < r.min.y) return theta;
    // With the handle below, a pointer straight down gives 180 and so 0. One at -170 gives -350,
    // brought back into range as 10.
    double t = theta - 180;
    if (t <= -180) t += 360;
    return t;
}

struct Buttons {
    Rect done;
    Rect cancel;
};

// Done ends at the frame's right edge, Cancel 6 points left of it; under the frame when there
// is room above the page's bottom, else over it.
Buttons crop_buttons(tk::Context* ctx, const Rect& k, float page_bottom) {
    const tk::LabelFont font{12.5f, {}, false};
    auto width = [&](std::string_view t) {
        // Without a context there is no measuring, so 7 per byte stands in and the buttons can
        // still be hit. The 20 is padding, 10 on either side of the label.
        return (ctx ? ctx->labels().measure(t, font, 0).x : 7.0f * static_cast<float>(t.size())) + 20;
    };
    const float top = crop_buttons_top(k, page_bottom);
    // The translated label is measured, so the buttons grow with a longer language, and Cancel
    // moves left as Done widens.
    const float wd = width(i18n::t(kDone)), wc = width(i18n::t(kCancel));
    Buttons b;
    b.done = {{k.max.x - wd, top}, {k.max.x, top + 22}};
    b.cancel = {{b.done.min.x - 6 - wc, top}, {b.done.min.x - 6, top + 22}};
    return b;
}

void paint_button(const tk::Painter& painter, tk::Context* ctx, const Rect& r, std::string_view text,
                  tk::Color fill, std::optional<tk::Color> border, tk::Color ink) {
    if (border) painter.rect(r, tk::CornerRadius::same(11), fill, tk::Stroke{1, *border}, tk::StrokeKind::Inside);
    else painter.rect_filled(r, tk::CornerRadius::same(11), fill);
    if (!ctx) return;
    const tk::LabelFont font{12.5f, {}, false};
    const Vec2 size = ctx->labels().measure(text, font, 0);
    ctx->labels().paint(painter, {(r.min.x + r.max.x - size.x) / 2, (r.min.y + r.max.y - size.y) / 2}, text, font,
                        ink, 0);
}

void square_handle(const tk::Painter& painter, Vec2 c) {
    const Rect r{{c.x - 4, c.y - 4}, {c.x + 4, c.y + 4}};
    painter.rect(r, tk::CornerRadius::same(0), tk::Color::white(), tk::Stroke{1, kBlue}, tk::StrokeKind::Middle);
}

// Crop mode on the selected image, rectangle R on screen.
ImageAnswer crop_mode(const tk::Painter* painter, const ImageFacts& f, canvas::DocView& view,
                      ImageSelection& sel, const Rect& r) {
    ImageAnswer out;
    // Crop mode takes the page's input on every call, even with the pointer elsewhere on the page,
    // so a click outside the frame does not change the selection.
    out.taken = true;
    const canvas::xform::PageXform& xf = *f.xf;
    const std::uint64_t page = xf.page_index;
    // The frame is kept in user space and mapped afresh here, so it stays on the same part of the
    // image when the view zooms. It is also cut to the visible image.
    auto frame_of = [&](const std::array<double, 4>& box) {
        return crop_frame(xf.user_rect(f.pages, page, user_of(box)), r);
    };
    // 1. A drag starts on a grab point or inside the frame.
    if (f.input_free && f.drag_started && f.press_origin) {
        // Tested where the button went down, not where the pointer is now, since it has already
        // moved by the time a drag is reported. The starting frame is kept for the steps below and
        // for cancel_gestures to restore.
        if (auto part = crop_part_at(frame_of(sel.crop_rect), *f.press_origin)) {
            sel.mode = ImageMode::CropDrag;
            sel.crop_part = *part;
            sel.crop_start = *f.press_origin;
            sel.crop_start_rect = sel.crop_rect;
        }
    }
    // 2. The frame follows the pointer.
    if (sel.mode == ImageMode::CropDrag) {
        if (f.hover) {
            // Works from the frame at the start and the whole distance since, then stores the
            // result back in user space. Without a pointer the last frame stays.
            const Rect k = crop_dragged(frame_of(sel.crop_start_rect), r, sel.crop_part, *f.hover - sel.crop_start);
            sel.crop_rect = user_box(xf, f.pages, page, box_of(k));
        }
        // Comes after the update, so the pointer's place at release still counts. A button found
        // up ends the drag even if no stop was reported.
        if (f.drag_stopped || !f.primary_down) sel.mode = ImageMode::Cropping;
    }
    // 3. Drawing.
    const Rect k = frame_of(sel.crop_rect);
    // Made from the frame after the drag step, and used for drawing, cursor and clicks alike, so
    // what is shown is what can be hit.
    const Buttons buttons = crop_buttons(f.ctx, k, xf.screen.max.y);
    if (painter) {
        const tk::Painter on_page = painter->with_clip(xf.screen);
        auto band = [&](Rect b) {
            if (filled(b)) on_page.rect_filled(b, {}, dimming());
        };
        // The top and bottom bands span the full width and the side bands just the frame's height,
        // so no part of the image is dimmed twice.
        if (k.min.y > r.min.y) band({r.min, {r.max.x, k.min.y}});
        if (r.max.y > k.max.y) band({{r.min.x, k.max.y}, r.max});
        if (k.min.x > r.min.x && k.max.y > k.min.y) band({{r.min.x, k.min.y}, {k.min.x, k.max.y}});
        if (r.max.x > k.max.x && k.max.y > k.min.y) band({{k.max.x, k.min.y}, {r.max.x, k.max.y}});
        // Drawn with the outer painter, without the page clip, so handles on the page's edge are
        // not cut in half.
        painter->rect_stroke(k, {}, tk::Stroke{1.5f, kBlue}, tk::StrokeKind::Outside);
        const float mx = (k.min.x + k.max.x) / 2, my = (k.min.y + k.max.y) / 2;
        for (const Vec2 c : {k.min, Vec2{k.max.x, k.min.y}, Vec2{k.min.x, k.max.y}, k.max, Vec2{mx, k.min.y},
                             Vec2{k.max.x, my}, Vec2{mx, k.max.y}, Vec2{k.min.x, my}})
            square_handle(*painter, c);
        paint_button(*painter, f.ctx, buttons.cancel, i18n::t(kCancel), f.buttons.surface, f.buttons.border,
                     f.buttons.text);
        paint_button(*painter, f.ctx, buttons.done, i18n::t(kDone), kBlue, std::nullopt, tk::Color::white());
    }
    if (f.hover) {
        const Vec2 p = *f.hover;
        const float mx = (k.min.x + k.max.x) / 2, my = (k.min.y + k.max.y) / 2;
        // Follows the same priority as crop_part_at, corners, then edges, then the inside, so the
        // cursor announces the part a drag would take. The buttons come before the inside.
        if (near_handle(p, k.min) || near_handle(p, k.max)) out.cursor = tk::CursorIcon::ResizeNorthWest;
        else if (near_handle(p, {k.max.x, k.min.y}) || near_handle(p, {k.min.x, k.max.y})) out.cursor = tk::CursorIcon::ResizeNorthEast;
        else if (near_handle(p, {mx, k.min.y}) || near_handle(p, {mx, k.max.y})) out.cursor = tk::CursorIcon::ResizeNorth;
        else if (near_handle(p, {k.max.x, my}) || near_handle(p, {k.min.x, my})) out.cursor = tk::CursorIcon::ResizeEast;
        else if (holds(buttons.done, p) || holds(buttons.cancel, p)) out.cursor = tk::CursorIcon::PointingHand;
        else if (holds(k, p)) out.cursor = tk::CursorIcon::Move;
        else out.cursor = tk::CursorIcon::Default;
    }
    // 4. Finishing: Done, then Cancel.
    const bool keys = f.input_free && !f.text_focus;
    // Enter counts only while the input is free and no text field has the focus; a click must land
    // on the button itself.
    const bool done = (f.input_free && f.clicked && f.hover && holds(buttons.done, *f.hover)) ||
                      (keys && f.enter_pressed);
    if (done) {
        // Tells the caller that the key was used up here, as opposed to a click on the button.
        out.used_enter = keys && f.enter_pressed;
        sel.mode = ImageMode::Selected;
        const Rect now = frame_of(sel.crop_rect);
        // A frame that still covers the whole visible image leaves crop mode without an edit.
        if (now.min != r.min || now.max != r.max)
            view.pending_edit = shared(crop_edit(page, sel.index, sel.crop_rect));
        return out;
    }
    // Reached only when Done did not fire, so Enter and Escape arriving together finish the crop.
    // Cancelling makes no edit.
    const bool cancel = (f.input_free && f.clicked && f.hover && holds(buttons.cancel, *f.hover)) ||
                        (keys && f.escape_pressed);
    if (cancel) {
        out.used_escape = keys && f.escape_pressed;
        sel.mode = ImageMode::Selected;
    }
    return out;
}

}  // namespace

// The list is read once per page and change count. The span points into the kept list, so it must
// not outlive the next call for the same page with another count, unless the caller holds the
// shared list.
std::span<const PageImage> page_image_list(EditTextView& state, const quorvant_engine::document::Document& doc,
                                           const quorvant_engine::Services& services, std::uint64_t page,
                                           std::uint64_t changes) {
    auto& kept = state.image_lists[page];
    if (!kept || kept->changes != changes) {
        auto list = std::make_shared<PageImageList>();
        list->changes = changes;
        list->images = quorvant_engine::document::page_images(doc, services, page);
        kept = std::move(list);
    }
    return kept->images;
}

void draw_handles(const tk::Painter& painter, const Rect& r) {
    for (const Vec2 c : {r.min, Vec2{r.max.x, r.min.y}, Vec2{r.min.x, r.max.y}, r.max}) square_handle(painter, c);
}

// Draws the part of the page picture under `from` into `to`, both in screen terms; to_texture
// accounts for the view rotation. Everything is clipped to the page.
void stretched_picture(const tk::Painter& painter, const canvas::xform::PageXform& xf, tk::TextureId texture,
                       std::span<const Rect> erase, const Rect& from, const Rect& to) {
    const tk::Painter on_page = painter.with_clip(xf.screen);
    // Whitened before the picture is drawn, since the old and new places often overlap and the
    // white would otherwise cover the moved image.
    for (const Rect& e : erase)
        if (filled(e)) on_page.rect_filled(e, {}, tk::Color::white());
    tk::Mesh m;
    m.texture = texture;
    // Both corner lists must run round the rectangle in the same order, or the picture would come
    // out mirrored or twisted.
    const Vec2 dst[] = {to.min, {to.max.x, to.min.y}, to.max, {to.min.x, to.max.y}};
    const Vec2 src[] = {from.min, {from.max.x, from.min.y}, from.max, {from.min.x, from.max.y}};
    for (int i = 0; i < 4; ++i)
        m.vertices.push_back(tk::Vertex{dst[i], to_texture(xf.screen, xf.rotation, src[i]), tk::Color::white()});
    // Two triangles that share the diagonal from the first corner to the third.
    m.indices = {0, 1, 2, 0, 2, 3};
    on_page.mesh(m);
}

// The box is the whole placement, not the visible part, so a cropped image needs placement_after
// before it comes here.
ed::Edit move_edit(std::uint64_t page, std::uint64_t index, const std::array<double, 4>& box) {
    return image_edit(page, index, with_box(0, box));
}

// The kind decides which field the builder fills: 1 the step, 2 the angle, 3 the axis, 0 and 4 the
// box words, and 6 none. A new kind needs its field set in the same place.
ed::Edit quarter_edit(std::uint64_t page, std::uint64_t index, std::uint32_t quarters) {
    ed::ImageEdit c;
    c.kind = 1;
    c.step = quarters;
    return image_edit(page, index, std::move(c));
}

ed::Edit rotate_edit(std::uint64_t page, std::uint64_t index, double degrees) {
    ed::ImageEdit c;
    c.kind = 2;
    c.angle = degrees;
    return image_edit(page, index, std::move(c));
}

ed::Edit flip_edit(std::uint64_t page, std::uint64_t index, bool horizontal) {
    ed::ImageEdit c;
    c.kind = 3;
    c.axis = horizontal ? 1 : 0;
    return image_edit(page, index, std::move(c));
}

ed::Edit crop_edit(std::uint64_t page, std::uint64_t index, const std::array<double, 4>& box) {
    return image_edit(page, index, with_box(4, box));
}

ed::Edit delete_edit(std::uint64_t page, std::uint64_t index) {
    ed::ImageEdit c;
    c.kind = 6;
    return image_edit(page, index, std::move(c));
}

// Drops a move, resize or turn without an edit. A crop drag goes back to the frame it began with,
// while crop mode and the selection stay.
void cancel_gestures(EditTextView& state) {
    if (!state.image) return;
    state.image->gesture = ImageGesture::None;
    if (state.image->mode == ImageMode::CropDrag) {
        state.image->mode = ImageMode::Cropping;
        state.image->crop_rect = state.image->crop_start_rect;
    }
}

// One call handles one page: outlines first, then crop mode, a running gesture, the handles of the
// selected image and last the selection, with earlier stages returning before later ones. A
// gesture lives in the selection between calls, and its edit leaves through view.pending_edit on
// release.
ImageAnswer image_input(const tk::Painter* painter, const ImageFacts& f, canvas::DocView& view) {
    ImageAnswer out;
    if (!f.xf) return out;
    EditTextView& st = *view.edit_text;
    const canvas::xform::PageXform& xf = *f.xf;
    const std::uint64_t page = xf.page_index;
    if (page >= f.pages.size()) return out;
    std::optional<ImageSelection>& sel = st.image;

    // One screen rectangle per image; empty without bounds.
    std::vector<Rect> rects;
    rects.reserve(f.images.size());
    // An image without bounds still gets an entry, so rects and images keep the same indices. Its
    // inside-out rectangle fails filled().
    const float inf = std::numeric_limits<float>::infinity();
    for (const PageImage& im : f.images)
        rects.push_back(im.visible ? xf.user_rect(f.pages, page, user_of(*im.visible)) : Rect{{inf, inf}, {-inf, -inf}});

    // One selection serves all pages of the view, so it must be checked against this page before
    // it is used.
    const bool here = sel && sel->page == page;
    const bool running = here && sel->gesture != ImageGesture::None;
    // An index past the current list counts as nothing selected, as can happen when an edit has
    // shortened the list.
    const std::optional<std::size_t> selected =
        here && sel->index < f.images.size() ? std::optional<std::size_t>(sel->index) : std::nullopt;
    std::optional<std::size_t> hovered;
    if (f.hover) {
        // The last image is tried first, so the later of two overlapping ones is hovered. The
        // cheap rectangle test comes before the exact one, which maps the point back to user
        // space.
        for (std::size_t i = f.images.size(); i-- > 0;) {
            if (filled(rects[i]) && holds(rects[i], *f.hover) && hits(f, i, *f.hover)) {
                hovered = i;
                break;
            }
        }
    }
    const bool on_page = f.hover && canvas::page_map::holds(xf, *f.hover);

    // Outlines: every image on pages of up to 250 images, else only the hovered and the selected.
    if (painter) {
        const bool all = outlines_all(f.images.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (!filled(rects[i])) continue;
            const bool is_sel = selected && *selected == i;
            // While a gesture runs, the selected image loses its thin outline, because the gesture
            // draws its own at the new place. On a crowded page the selected image gets the thin
            // outline otherwise, and a hovered one if it is not the selected.
            const bool thin = all ? !(running && is_sel) : ((hovered == i && !is_sel) || (is_sel && !running));
            if (thin) painter->rect_stroke(rects[i], {}, tk::Stroke{0.75f, thin_blue()}, tk::StrokeKind::Outside);
        }
        // Holds too when nothing is selected, since a filled optional differs from an empty one.
        if (hovered && hovered != selected)
            painter->rect_stroke(rects[*hovered], {}, tk::Stroke{1.5f, hover_blue()}, tk::StrokeKind::Outside);
        if (selected && !running && filled(rects[*selected]))
            painter->rect_filled(rects[*selected], {}, faint_fill());
    }

    // Crop mode takes the page while it runs.
    if (selected && filled(rects[*selected]) &&
        (sel->mode == ImageMode::Cropping || sel->mode == ImageMode::CropDrag))
        return crop_mode(painter, f, view, *sel, rects[*selected]);

    if (selected && sel->mode == ImageMode::Selected && filled(rects[*selected])) {
        const Rect r = rects[*selected];
        ImageSelection& s = *sel;
        if (s.gesture == ImageGesture::Rotate) {
            out.taken = true;
            const Vec2 c{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
            // Worked out from the pointer on each call and not added up, so the angle follows the
            // pointer exactly and Shift takes effect at once.
            const double theta = handle_turn(r, f.clip_top, turn_angle(f.hover, c, f.shift));
            if (painter) {
                // The preview turns just the outline and the label; the picture stays as it is
                // until the edit is carried out.
                const Vec2 pts[] = {turned(r.min, c, theta), turned({r.max.x, r.min.y}, c, theta),
                                    turned(r.max, c, theta), turned({r.min.x, r.max.y}, c, theta)};
                painter->path(pts, true, tk::Color::transparent(), tk::Stroke{1.5f, kBlue});
                const Vec2 at = turned(rotation_handle(r, f.clip_top).centre, c, theta);
                boxed_label(*painter, f.ctx, {at.x, at.y - 14}, std::to_string(static_cast<long long>(std::lround(theta))) + "\u00b0");
            }
            out.cursor = tk::CursorIcon::Grabbing;
            if (f.drag_stopped || !f.primary_down) {
                // The gesture ends in either case, but a turn below the smallest that counts
                // leaves no edit behind.
                s.gesture = ImageGesture::None;
                if (turn_counts(theta)) view.pending_edit = shared(rotate_edit(page, s.index, theta));
            }
            return out;
        }
        if (s.gesture == ImageGesture::Move || s.gesture == ImageGesture::Resize) {
            out.taken = true;
            const bool move = s.gesture == ImageGesture::Move;
            // With no pointer the image stays at its starting place, so a release off the window
            // changes nothing.
            Rect n = r;
            if (f.hover) n = move ? moved(r, s.press_point, *f.hover) : resized(r, s.press_point, s.anchor, *f.hover);
            // The tint and outline are cut to the page, while the picture and handles below use
            // the whole of n, so the image is not squeezed at the page's edge.
            const Rect shown = cut(n, xf.screen);
            // True while the page picture is still waiting for an earlier move to be rendered, so
            // the picture may show the image at its former place.
            const bool settling = s.settle.on && f.page_out_of_date;
            if (painter && filled(shown)) {
                if ((n.min != r.min || n.max != r.max) && f.texture) {
                    std::vector<Rect> erase;
                    Rect from = r;
                    if (settling) {
                        const Rect old = screen_region(xf.screen, xf.rotation, s.settle.old_region);
                        // The former place is whitened as well, or the image would be seen twice.
                        // A stale texture still has the image there, so the picture is also taken
                        // from that place.
                        erase.push_back(old);
                        if (f.texture->stale) from = old;
                    }
                    erase.push_back(r);
                    stretched_picture(*painter, xf, f.texture->id, erase, from, n);
                }
                painter->rect_filled(shown, {}, faint_fill());
                painter->rect_stroke(shown, {}, tk::Stroke{1.5f, kBlue}, tk::StrokeKind::Outside);
                draw_handles(*painter, n);
            }
            const Vec2 d = s.press_point - s.anchor;
            // The sign of the product tells the diagonal: a press at the top right lies right of
            // and above its anchor, which gives a negative product and the north-east cursor.
            out.cursor = move ? tk::CursorIcon::Move
                              : (d.x * d.y < 0 ? tk::CursorIcon::ResizeNorthEast : tk::CursorIcon::ResizeNorthWest);
            if (f.drag_stopped || !f.primary_down) {
                s.gesture = ImageGesture::None;
                // Dragged back to where it began: no edit, and no preview that would wait for a
                // render.
                if (n.min == r.min && n.max == r.max) {
                    s.settle.on = false;
                } else {
                    // When an earlier move is still settling, its old place is kept, as that is
                    // where the page picture last showed the image. Both regions are stored in
                    // texture terms, so the preview holds through a zoom or scroll.
                    const Rect old = settling ? s.settle.old_region : texture_region(xf.screen, xf.rotation, r);
                    s.settle = SettlePreview{true, old, texture_region(xf.screen, xf.rotation, n)};
                    // The gesture worked on the visible part, but the edit takes the full
                    // placement, so the change is carried over to it. An image cropped to its
                    // middle half keeps that crop.
                    const Rect b = xf.user_rect(f.pages, page, user_of(f.images[*selected].bounds));
                    const Rect placed = placement_after(b, r, n);
                    view.pending_edit = shared(move_edit(page, s.index, user_box(xf, f.pages, page, box_of(placed))));
                }
            }
            return out;
        }

        // No gesture: the settle preview, the outline, the handles and the rotation handle.
        if (s.settle.on && f.page_out_of_date && f.texture) {
            // Until the page is rendered again, the old place is whitened and the image drawn at
            // the new one, so it does not jump back after release.
            if (painter) {
                const Rect old = screen_region(xf.screen, xf.rotation, s.settle.old_region);
                const Rect now = screen_region(xf.screen, xf.rotation, s.settle.new_region);
                const Rect erase[] = {old};
                stretched_picture(*painter, xf, f.texture->id, erase, f.texture->stale ? old : now, now);
            }
        } else {
            // Turned off as soon as the page is up to date, so a later change to the page cannot
            // bring the old preview back.
            s.settle.on = false;
        }
        const Handle handle = rotation_handle(r, f.clip_top);
        if (painter) {
            painter->rect_stroke(r, {}, tk::Stroke{1.5f, kBlue}, tk::StrokeKind::Outside);
            draw_handles(*painter, r);
            painter->line(handle.stem, handle.centre, tk::Stroke{1, kBlue});
            painter->circle_filled(handle.centre, 5, tk::Color::white());
            painter->circle_stroke(handle.centre, 5, tk::Stroke{1, kBlue});
        }
        if (f.input_free && f.hover) {
            if (auto c = corner_at(r, *f.hover)) out.cursor = corner_cursor(*c);
            else if (near_handle(*f.hover, handle.centre)) out.cursor = tk::CursorIcon::Grab;
        }
        // A drag starts only on the selected image: its turn handle, a corner, or its body.
        if (f.input_free && f.drag_started && f.press_origin) {
            const Vec2 o = *f.press_origin;
            // The first match wins, the turn handle before the corners and the corners before the
            // body. The body uses the exact hit test, so a press in the rectangle but outside the
            // image's shape starts nothing.
            if (near_handle(o, handle.centre)) {
                s.gesture = ImageGesture::Rotate;
            } else if (auto c = corner_at(r, o)) {
                s.gesture = ImageGesture::Resize;
                s.anchor = opposite(r, *c);
            } else if (hits(f, *selected, o)) {
                s.gesture = ImageGesture::Move;
            }
            if (s.gesture != ImageGesture::None) {
                // The place of the press is kept, so the distance covered before the drag was
                // recognised counts too. The preview itself starts with the next call.
                s.press_point = o;
                out.taken = true;
                return out;
            }
        }
        if (f.input_free && f.delete_pressed && !f.text_focus) {
            // Copied first, because s refers into the selection that the next line clears.
            const std::uint64_t index = s.index;
            sel.reset();
            view.pending_edit = shared(delete_edit(page, index));
            out.used_delete = true;
            out.taken = true;
            return out;
        }
        // A cursor set by a handle claims the pointer even where the handle lies off the image.
        if (out.cursor) out.taken = true;
    }

    // Selecting, and the menu's mark.
    if (!f.input_free) {
        // The text editor took the click: the image lets go.
        if (f.clicked && on_page && here) sel.reset();
        return out;
    }
    // Cleared at each right click on the page and set again below only if the click lands on the
    // image already selected, so an old mark cannot open the menu.
    if (f.secondary_clicked && on_page) st.image_menu_page.reset();
    if (!hovered || !on_page) {
        if (f.clicked && on_page && here) sel.reset();
        return out;
    }
    // A cursor already chosen by a handle is kept.
    if (!out.cursor) {
        out.cursor = hovered == selected ? tk::CursorIcon::Move : tk::CursorIcon::PointingHand;
    }
    if (f.clicked || f.secondary_clicked) {
        // Must be read before the selection is replaced a few lines down, or each right click
        // would look like one on a selected image.
        const bool already = selected && *selected == *hovered && sel->mode == ImageMode::Selected;
        ImageSelection fresh;
        fresh.page = page;
        fresh.index = *hovered;
        // Replaces the whole record, even for the same image, so a leftover settle preview or crop
        // frame goes with it.
        sel = fresh;
        if (f.secondary_clicked) {
            // The first right click on an image selects it and blocks the menu; a second one on
            // the same image marks this page for it.
            if (already) st.image_menu_page = page;
            else st.image_menu_blocked = true;
        }
    }
    out.taken = true;
    return out;
}

std::optional<ed::Edit> nudge_edit(canvas::DocView& view, const quorvant_engine::document::Document& doc,
                                   const quorvant_engine::Services& services, Vec2 step) {
    const auto& sel = view.edit_text->image;
    // Waits while an edit is pending, because the bounds read below would not include it and the
    // second nudge would undo the first.
    if (!sel || sel->mode != ImageMode::Selected || sel->gesture != ImageGesture::None || view.pending_edit)
        return std::nullopt;
    // Read from the document directly, not from the page's kept list.
    const auto images = quorvant_engine::document::page_images(doc, services, sel->page);
    if (sel->index >= images.size()) return std::nullopt;
    const auto offset = quorvant_engine::queries::object_move_offset(
        doc, sel->page, {static_cast<double>(step.x), static_cast<double>(step.y)});
    if (!offset) return std::nullopt;
    const auto& b = images[sel->index].bounds;
    const auto [dx, dy] = *offset;
    // The same offset goes on both corners, so the image moves without changing size. The step is
    // turned into a user space offset beforehand, and without one there is no edit.
    return move_edit(sel->page, sel->index, {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy});
}

}  // namespace quorvant_ui::tools::edit_text_ui::image
