// The signature pad, drawn every frame while the signature dialog is open.

#include "quorvant_ui/tools/fill_sign/pad.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::fill_sign::pad {

namespace {

namespace qt = quorvant_toolkit;
namespace es = quorvant_engine::signature_scan;
using scan::Frame;
using scan::Gesture;

constexpr std::uint32_t kTypedW = 920, kTypedH = 300;

// The pattern is translated with {what} still in it and the translated word is put in afterwards,
// so callers must pass the text with its placeholder.
std::string with_what(std::string_view text, bool initials) {
    return i18n::fmt(i18n::t(text), {{"what", std::string(i18n::t(initials ? "initials" : "signature"))}});
}

// A rectangle of `w` : `h` proportions fitted into `r` and centred.
qt::Rect fitted(qt::Rect r, float w, float h) {
    // Avoids dividing by a zero side; the negated tests catch NaN too. The result is an empty
    // rectangle at the centre.
    if (!(w > 0) || !(h > 0)) return {r.center(), r.center()};
    // The tighter side decides. A 200 by 100 picture in a 100 by 100 rectangle gets s = 0.5 and is
    // shown 100 by 50, with 25 free above and below.
    const float s = std::min(r.width() / w, r.height() / h);
    const qt::Vec2 half{w * s / 2, h * s / 2};
    return {r.center() - half, r.center() + half};
}

qt::Rect inset(qt::Rect r, float by) { return {r.min + qt::Vec2{by, by}, r.max - qt::Vec2{by, by}}; }

void box(const qt::Painter& p, qt::Rect r, qt::Color fill, const theme::Tokens& t) {
    p.rect(r, qt::CornerRadius::same(6), fill, qt::Stroke{1, t.border.color()}, qt::StrokeKind::Inside);
}

// Wrapped within the pad's width: the Scan tab's hint is longer than a line.
void secondary(qt::Ui& ui, std::string_view text, const theme::Tokens& t) {
    qt::LabelFont font;
    font.size = ui.style().body_size;
    const qt::Vec2 at = ui.cursor();
    // The height of the wrapped text is not known beforehand, so it is laid out in a child with
    // practically unlimited height. The parent is then advanced by what the child really used;
    // without that step the next widget would be drawn over the text.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {kWidth, 1e6f}), qt::Flow::TopDown, ui.make_id("pad_text"));
    widgets::wrapped_text(col, text, font, t.text_secondary.color(), false);
    ui.advance(qt::Rect{at, {at.x + kWidth, std::max(at.y, col.min_rect().max.y)}});
}

void centred_text(qt::Ui& ui, qt::Rect r, std::string_view text, const theme::Tokens& t) {
    qt::LabelFont font;
    font.size = 13;
    // Measured with the same wrapping width as it is painted with, 8 free on either side;
    // otherwise the centring would be wrong for wrapped text.
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, r.width() - 16);
    ui.ctx().labels().paint(ui.painter().with_clip(r), r.center() - ts * 0.5f, text, font, t.text_secondary.color(),
                            r.width() - 16);
}

void paint_picture(qt::Ui& ui, qt::Rect r, const SignatureImage& image, PadSlots& slots) {
    const auto texture = image_texture(ui.ctx(), image, slots.image);
    ui.painter().with_clip(r).image(
        texture.id(), fitted(r, static_cast<float>(image.width()), static_cast<float>(image.height())));
}

// ---- tabs ----

void type_tab(qt::Ui& ui, const theme::Tokens& t, SigDraft& draft, PadSlots& slots) {
    const std::string label = with_what("Type your {what}.", draft.initials);
    secondary(ui, label, t);
    const qt::TextEditOutput out = qt::TextEdit::single_line(draft.text)
                                       .id_salt("signature_pad_text")
                                       .label(label)
                                       .desired_width(kWidth)
                                       .show(ui);
    // Tested after the field was shown, so the hint goes by the text as the field left it in this
    // frame.
    if (draft.text.empty()) {
        qt::LabelFont font;
        font.size = ui.style().body_size;
        const std::string_view hint = i18n::t(draft.initials ? "Initials" : "Your name");
        const qt::Vec2 ts = ui.ctx().labels().measure(hint, font, 0);
        const qt::Rect r = out.response.rect;
        ui.ctx().labels().paint(ui.painter(), {r.min.x + 4, r.center().y - ts.y / 2}, hint, font,
                                t.text_muted.color(), 0);
    }
    ui.add_space(6);
    const qt::Rect r = ui.allocate_space({kWidth, kCanvasHeight});
    box(ui.painter(), r, qt::Color::white(), t);
    // Rebuilt only when the text changes: the key is the untrimmed text.
    const SavedSig key{SavedSig::Typed{draft.text}};
    if (!slots.typed.texture || !slots.typed.shown || !(*slots.typed.shown == key)) {
        qt::ImageData image = qt::ImageData::from_straight(kTypedW, kTypedH, script_preview(draft.text, kTypedW, kTypedH));
        // A texture that exists already is refilled; only the first build loads a new one.
        if (slots.typed.texture) slots.typed.texture.set(std::move(image));
        else slots.typed.texture = ui.ctx().textures().load("typed-signature", std::move(image));
        slots.typed.shown = key;
        ++slots.typed_builds;
    }
    ui.painter().with_clip(r).image(slots.typed.texture.id(), inset(r, 4));
}

void draw_tab(qt::Ui& ui, const theme::Tokens& t, SigDraft& draft) {
    secondary(ui, with_what("Draw your {what} below.", draft.initials), t);
    // Once a frame however often it was pressed.
    if (ui.ctx().input().consume_key(qt::Modifiers::command_only(), qt::Key::Z) > 0) undo(draft.strokes);
    const qt::Response canvas = ui.allocate_with_id(ui.make_id("signature_pad_canvas"), {kWidth, kCanvasHeight},
                                                    qt::Sense::drags());
    ui.access_node(canvas, qt::Role::Image, with_what("Drawing area for your {what}", draft.initials));
    const qt::Rect r = canvas.rect;
    const qt::Painter p = ui.painter();
    box(p, r, qt::Color::white(), t);
    p.line({r.min.x + 24, r.max.y - 34}, {r.max.x - 24, r.max.y - 34}, qt::Stroke{1, t.divider.color()});
    if (canvas.drag_started()) draft.strokes.emplace_back();
    // The strokes can be emptied while the button is still down, for instance by the undo key
    // handled above, so a running drag does not prove that there is a stroke to extend.
    if ((canvas.drag_started() || canvas.dragged()) && !draft.strokes.empty())
        add_point(draft.strokes, to_pad(canvas.interact_pointer, r));
    const float w = r.width();
    std::vector<qt::Vec2> path;
    for (const auto& stroke : draft.strokes) {
        path.clear();
        // The reverse of to_pad: both axes are scaled by the width and y counts up from the bottom
        // edge. On a canvas 400 wide, {0.5, 0.1} lies 200 from the left and 40 above the bottom.
        for (const auto& pt : stroke) path.push_back({r.min.x + pt[0] * w, r.max.y - pt[1] * w});
        // A stroke of one point, left by a press without movement, has no line to draw and stays
        // invisible; undo takes this into account.
        if (path.size() >= 2) p.with_clip(r).path(path, false, qt::Color::transparent(), qt::Stroke{2, qt::Color::black()});
    }
}

void image_tab(qt::Ui& ui, const theme::Tokens& t, SigDraft& draft, PadSlots& slots, std::uint32_t& flags) {
    secondary(ui, i18n::t("Choose a PNG or JPEG image (up to 4 MiB). Transparency is preserved."), t);
    if (widgets::ghost_button_sized(ui, "folder", i18n::t("Browse\u2026"), 30).clicked()) flags |= kBrowse;
    const qt::Rect r = ui.allocate_space({kWidth, kCanvasHeight});
    box(ui.painter(), r, qt::Color::white(), t);
    if (draft.image) paint_picture(ui, inset(r, 8), *draft.image, slots);
}

// The photo's display copy as a texture, made again when the photo's number changes.
void photo_texture(qt::Ui& ui, const scan::ScanDraft& s, PadSlots& slots) {
    if (slots.photo && slots.photo_version == s.version) return;
    const auto [w, h] = display_size(s.photo.width(), s.photo.height());
    const es::Picture full{s.photo.width(), s.photo.height(), *s.photo.rgb()};
    const es::Picture small = es::resample(full, 3, w, h);
    // w is widened before multiplying, so the byte count is not worked out in 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        rgba[i * 4] = small.bytes[i * 3];
        rgba[i * 4 + 1] = small.bytes[i * 3 + 1];
        rgba[i * 4 + 2] = small.bytes[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    qt::ImageData image = qt::ImageData::from_straight(static_cast<int>(w), static_cast<int>(h), rgba);
    if (slots.photo) slots.photo.set(std::move(image));
    else slots.photo = ui.ctx().textures().load("signature-photo", std::move(image));
    slots.photo_version = s.version;
    ++slots.photo_builds;
}

qt::CursorIcon cursor_over(std::array<double, 2> q, Frame f, double scale) {
    // Uses the same test as the start of a drag, so the cursor shows what a press at this point
    // would do.
    const Gesture g = gesture_at(q, f, scale);
    if (g.mode == Gesture::Mode::Move) return qt::CursorIcon::Grab;
    if (g.mode == Gesture::Mode::New) return qt::CursorIcon::Crosshair;
    // The anchor is the opposite corner: top-left and bottom-right pair up.
    const bool anchor_left = g.anchor[0] <= f.x, anchor_top = g.anchor[1] <= f.y;
    // Over the bottom-right corner the anchor is the top left: both flags are true and the
    // north-west arrow is chosen. Over the top-right corner the anchor is the bottom left: the
    // flags differ and the north-east arrow is chosen.
    return anchor_left == anchor_top ? qt::CursorIcon::ResizeNorthWest : qt::CursorIcon::ResizeNorthEast;
}

void scan_controls(qt::Ui& ui, SigDraft& draft, std::uint32_t& flags, const std::function<void()>& repaint) {
    ui.horizontal([&](qt::Ui& row) {
        if (widgets::ghost_button_sized(row, "camera", i18n::t("Choose photo\u2026"), 30).clicked()) flags |= kBrowse;
        // Without a photo there is nothing to turn, so the row ends after the first button.
        if (!draft.scan) return;
        row.add_space(8);
        if (widgets::icons::button(row, "rotate-ccw", false, i18n::t("Rotate counterclockwise"), 28).clicked())
            draft.scan->turn(true, draft.image, repaint);
        if (widgets::icons::button(row, "rotate-cw", false, i18n::t("Rotate clockwise"), 28).clicked())
            draft.scan->turn(false, draft.image, repaint);
    });
}

void sensitivity_slider(qt::Ui& ui, scan::ScanDraft& s, std::optional<SignatureImage>& image,
                        const std::function<void()>& repaint) {
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view label = i18n::t("Ink sensitivity");
        row.label(label);
        double value = s.sensitivity;
        qt::SliderOptions options;
        options.min = 0;
        options.max = 100;
        options.step = 1;
        options.width = 260;
        const qt::Response r = qt::slider(row, label, value, options);
        const bool dragging = r.dragged() || r.is_pressed;
        // Rounded and limited to 0..100 before narrowing, so that the comparison with the stored
        // whole number below sees no fractions and the cast cannot wrap.
        const auto v = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 100L));
        if (v != s.sensitivity) {
            s.sensitivity = v;
            s.rescan_in_background(image, !dragging, repaint);
        }
        // The handle can be let go in a frame where the value no longer changes, and the branch
        // above then does nothing. Comparing with the state of the frame before catches this, and
        // the scan is requested once more with true, as it is at the end of a frame drag.
        if (s.slider_dragging && !dragging) s.rescan_in_background(image, true, repaint);
        s.slider_dragging = dragging;
    });
}

void photo_tab(qt::Ui& ui, const theme::Tokens& t, SigDraft& draft, PadSlots& slots, std::uint32_t& flags,
               const std::function<void()>& repaint) {
    secondary(ui, i18n::t("Sign a sheet of white paper and take a photo of it in bright, even light (use the "
                          "flash). Choose the photo or drop it here: Kestrelon PDF finds the signature and "
                          "removes the paper."),
              t);
    scan_controls(ui, draft, flags, repaint);
    const qt::Response area = ui.allocate_with_id(ui.make_id("signature_pad_photo"), {kWidth, kPhotoHeight},
                                                  qt::Sense::drags());
    ui.access_node(area, qt::Role::Image, i18n::t(draft.scan ? "Photo of the signature" : "No photo chosen"));
    const qt::Rect r = area.rect;
    box(ui.painter(), r, t.sunken.color(), t);
    // Called ahead of the drawing, because draft.image, which it is handed, decides what the
    // result box at the bottom shows in this frame.
    if (draft.scan) draft.scan->poll(draft.image, repaint);
    if (!draft.scan) {
        centred_text(ui, r, i18n::t("No photo chosen"), t);
        return;
    }
    scan::ScanDraft& s = *draft.scan;
    photo_texture(ui, s, slots);
    const float pw = static_cast<float>(s.photo.width()), ph = static_cast<float>(s.photo.height());
    const qt::Rect shown = fitted(inset(r, 8), pw, ph);
    // Screen units per photo pixel. The picture keeps its proportions, so one factor serves both
    // axes: a photo 2000 wide shown 400 wide gives 0.2.
    const double scale = static_cast<double>(shown.width() / pw);
    const qt::Painter p = ui.painter().with_clip(r);
    p.image(slots.photo.id(), shown);
    // From the screen to photo pixels, held within the photo. At scale 0.2, a pointer 50 right of
    // the picture's left edge is at pixel 250; one beyond an edge gives that edge.
    const auto to_photo = [&](qt::Vec2 v) {
        return std::array<double, 2>{std::clamp(static_cast<double>(v.x - shown.min.x) / scale, 0.0, double(pw)),
                                     std::clamp(static_cast<double>(v.y - shown.min.y) / scale, 0.0, double(ph))};
    };
    // The drag of the frame.
    if (area.drag_started()) s.gesture = gesture_at(to_photo(area.interact_pointer), s.frame, scale);
    // The gesture is fixed when the drag starts and kept until it stops. Testing the pointer anew
    // in each frame could turn a resize into a move once the pointer leaves the corner's reach.
    if (s.gesture && (area.dragged() || area.drag_started())) {
        const Frame next = dragged_frame(*s.gesture, to_photo(area.interact_pointer), s.frame, s.photo.width(),
                                         s.photo.height(), scale);
        // Frames are whole pixels, so small pointer movements often give the same frame; no scan
        // is started for those.
        if (!(next == s.frame)) {
            s.frame = next;
            s.rescan_in_background(draft.image, false, repaint);
        }
    }
    // The frame may have stopped changing before the button is released, so the scan at the end is
    // requested here whether or not this frame moved it.
    if (s.gesture && area.drag_stopped()) {
        s.gesture.reset();
        s.rescan_in_background(draft.image, true, repaint);
    }
    // The frame over the photo, the rest dimmed.
    const auto at = [&](double x, double y) {
        return qt::Vec2{shown.min.x + static_cast<float>(x * scale), shown.min.y + static_cast<float>(y * scale)};
    };
    // The edges are added as doubles, so position plus size cannot wrap in 32 bits.
    const qt::Rect fr{at(s.frame.x, s.frame.y), at(double(s.frame.x) + s.frame.width, double(s.frame.y) + s.frame.height)};
    const qt::Color dim{0, 0, 0, 120};
    // The strips above and below span the whole picture, while the ones at the sides cover only
    // the frame's height. They do not overlap, so the half-transparent colour is not laid twice
    // over the corners.
    p.rect_filled({shown.min, {shown.max.x, fr.min.y}}, qt::CornerRadius{}, dim);
    p.rect_filled({{shown.min.x, fr.max.y}, shown.max}, qt::CornerRadius{}, dim);
    p.rect_filled({{shown.min.x, fr.min.y}, {fr.min.x, fr.max.y}}, qt::CornerRadius{}, dim);
    p.rect_filled({{fr.max.x, fr.min.y}, {shown.max.x, fr.max.y}}, qt::CornerRadius{}, dim);
    p.rect_stroke(fr, qt::CornerRadius{}, qt::Stroke{2, t.accent.color()}, qt::StrokeKind::Middle);
    for (const qt::Vec2 c : {fr.min, fr.max, qt::Vec2{fr.min.x, fr.max.y}, qt::Vec2{fr.max.x, fr.min.y}}) {
        p.rect({c - qt::Vec2{4.5f, 4.5f}, c + qt::Vec2{4.5f, 4.5f}}, qt::CornerRadius::same(2), qt::Color::white(),
               qt::Stroke{1.5f, t.accent.color()}, qt::StrokeKind::Inside);
    }
    // During a drag the cursor is left alone, since the pointer may pass over places that would
    // suggest another gesture.
    if (area.hovered && !s.gesture) ui.ctx().set_cursor(cursor_over(to_photo(area.interact_pointer), s.frame, scale));

    ui.add_space(6);
    sensitivity_slider(ui, s, draft.image, repaint);
    ui.add_space(4);
    const qt::Rect result = ui.allocate_space({kWidth, kResultHeight});
    box(ui.painter(), result, qt::Color::white(), t);
    // A picture takes precedence; the message is shown only while there is none.
    if (draft.image) paint_picture(ui, inset(result, 8), *draft.image, slots);
    else if (s.message) centred_text(ui, result, *s.message, t);
}

}  // namespace

// Converts a screen position to pad coordinates: the origin is the bottom left, y points up and
// the canvas width is the unit for both axes, so y ends at height / width, not at 1. On a canvas
// 400 wide, a point 200 from the left and 40 above the bottom becomes {0.5, 0.1}. Positions
// outside are moved to the edge, and a canvas without width gives the origin.
PadPoint to_pad(qt::Vec2 p, qt::Rect canvas) {
    const float x = std::clamp(p.x, canvas.min.x, canvas.max.x), y = std::clamp(p.y, canvas.min.y, canvas.max.y);
    const float w = canvas.width();
    if (!(w > 0)) return {0, 0};
    return {(x - canvas.min.x) / w, (canvas.max.y - y) / w};
}

void add_point(Strokes& strokes, PadPoint p) {
    if (strokes.empty()) return;
    auto& last = strokes.back();
    // The first point is taken as it is. Later ones must differ from the last by more than
    // kMinStep, counted as the horizontal plus the vertical distance, so a resting pointer does
    // not add a point every frame.
    if (last.empty() || std::abs(p[0] - last.back()[0]) + std::abs(p[1] - last.back()[1]) > kMinStep)
        last.push_back(p);
}

// Removes the last stroke that can be seen. Strokes with fewer than two points are not drawn, so
// they are dropped first; otherwise an undo would seem to do nothing. Strokes of 12, 1 and 1
// points all go in one call.
void undo(Strokes& strokes) {
    while (!strokes.empty() && strokes.back().size() < 2) strokes.pop_back();
    if (!strokes.empty()) strokes.pop_back();
}

void clear(SigDraft& draft) {
    draft.strokes.clear();
    draft.text.clear();
    draft.image.reset();
    // Text, strokes and picture are emptied on every tab, but the photo goes only when its own tab
    // is open; cleared from elsewhere, it is still there on return.
    if (draft.tab == SigTab::Photo) draft.scan.reset();
}

void choose_tab(SigDraft& draft, SigTab tab, const std::function<void()>& repaint) {
    // Compared before draft.tab is overwritten. The Image and Scan tabs share draft.image, so
    // coming from another tab scans the photo again for its picture, while pressing the open tab
    // starts nothing.
    const bool fresh_photo = tab == SigTab::Photo && draft.tab != SigTab::Photo;
    draft.tab = tab;
    if (fresh_photo && draft.scan) draft.scan->rescan_in_background(draft.image, true, repaint);
}

std::pair<std::uint32_t, std::uint32_t> display_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t longer = std::max(width, height);
    if (longer <= kPhotoDisplaySide) return {width, height};
    const double k = static_cast<double>(kPhotoDisplaySide) / longer;
    // Rounding could take the short side of a very narrow photo to 0, hence the minimum of 1. With
    // a photo twice the limit, k is 0.5 and a side of 3 becomes 2.
    const auto side = [k](std::uint32_t s) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(s * k))); };
    return {side(width), side(height)};
}

// Decides what a press at q, in photo pixels, begins. Corners come first, so near one a resize
// wins over a move, even slightly outside the frame. For a move the anchor is the pointer's offset
// from the top-left corner; for a resize or a new frame it is the point that stays fixed.
// dragged_frame depends on this difference.
Gesture gesture_at(std::array<double, 2> q, Frame f, double scale) {
    const double x0 = f.x, y0 = f.y, x1 = double(f.x) + f.width, y1 = double(f.y) + f.height;
    // The reach is set in screen units and converted, so corners are equally easy to hit at each
    // scale: at 0.2 it covers five times as many photo pixels.
    const double reach = static_cast<double>(kCornerReach) / std::max(scale, 1e-9);
    // The order matters: entries i and 3 - i are opposite corners. A hit on the top right, i = 1,
    // anchors at the bottom left, entry 2.
    const std::array<std::array<double, 2>, 4> corners{{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& c = corners[i];
        if (std::hypot(q[0] - c[0], q[1] - c[1]) <= reach) return {Gesture::Mode::Resize, corners[3 - i]};
    }
    if (q[0] >= x0 && q[0] <= x1 && q[1] >= y0 && q[1] <= y1) return {Gesture::Mode::Move, {q[0] - x0, q[1] - y0}};
    return {Gesture::Mode::New, q};
}

// Works out the frame for a pointer position from the gesture. A move keeps the size and stops at
// the photo's edges. A resize or new frame spans the anchor and the pointer, in whichever
// direction the pointer lies, so a corner can be pulled across to the other side.
Frame dragged_frame(const Gesture& g, std::array<double, 2> q, Frame f, std::uint32_t pw, std::uint32_t ph,
                    double scale) {
    const double W = pw, H = ph;
    q = {std::clamp(q[0], 0.0, W), std::clamp(q[1], 0.0, H)};
    double x, y, w, h;
    if (g.mode == Gesture::Mode::Move) {
        w = f.width;
        h = f.height;
        // The upper bound is kept from going negative, because std::clamp needs its limits in
        // order.
        x = std::clamp(q[0] - g.anchor[0], 0.0, std::max(W - w, 0.0));
        y = std::clamp(q[1] - g.anchor[1], 0.0, std::max(H - h, 0.0));
    } else {
        x = std::min(g.anchor[0], q[0]);
        y = std::min(g.anchor[1], q[1]);
        w = std::abs(q[0] - g.anchor[0]);
        h = std::abs(q[1] - g.anchor[1]);
    }
    const double least = std::max(static_cast<double>(kMinFramePoints) / std::max(scale, 1e-9), 1.0);
    w = std::max(w, least);
    h = std::max(h, least);
    const auto round_u = [](double v, double hi) { return std::clamp(std::round(v), 0.0, hi); };
    // Size is settled before position, so that the position can be limited to what the size
    // leaves. In a photo 100 wide with a minimum of 10, a new frame drawn from 98 to 100 becomes
    // 10 wide and its left edge moves from 98 to 90, ending exactly at the border.
    const double rw = std::clamp(std::round(w), 1.0, std::max(W, 1.0));
    const double rh = std::clamp(std::round(h), 1.0, std::max(H, 1.0));
    const double rx = round_u(x, std::max(W - rw, 0.0));
    const double ry = round_u(y, std::max(H - rh, 0.0));
    return {static_cast<std::uint32_t>(rx), static_cast<std::uint32_t>(ry), static_cast<std::uint32_t>(rw),
            static_cast<std::uint32_t>(rh)};
}

std::pair<bool, bool> pad_buttons(qt::Ui& ui, SigDraft& draft) {
    bool apply = false, cancel = false;
    ui.add_space(10);
    ui.horizontal([&](qt::Ui& row) {
        if (draft.tab == SigTab::Draw) {
            row.add_enabled_ui(!draft.strokes.empty(), [&](qt::Ui& in) {
                if (widgets::pill_button_marked(in, i18n::t("Undo"), false, false).clicked()) undo(draft.strokes);
            });
        }
        if (widgets::pill_button_marked(row, i18n::t("Clear"), false, false).clicked()) clear(draft);
        row.horizontal_rtl([&](qt::Ui& right) {
            // Asked after Undo and Clear were handled, so Apply already reflects what they did to
            // the draft in this frame.
            right.add_enabled_ui(draft.ready(), [&](qt::Ui& in) {
                if (widgets::pill_button_marked(in, i18n::t("Apply"), true, false).clicked()) apply = true;
            });
            if (widgets::pill_button_marked(right, i18n::t("Cancel"), false, false).clicked()) cancel = true;
        });
    });
    return {apply, cancel};
}

// Draws title, tabs, the chosen tab's content and the buttons, in that order. The draft is changed
// in place; browsing, applying and cancelling are only reported as bits in the result, for the
// caller to carry out.
std::uint32_t signature_pad(qt::Ui& ui, const theme::Tokens& t, SigDraft& draft, PadSlots& slots,
                            const std::function<void()>& repaint) {
    std::uint32_t flags = 0;
    ui.vertical([&](qt::Ui& col) {
        qt::LabelFont title;
        title.size = 18;
        title.family = "semibold";
        widgets::label_ltr(col, with_what(draft.editing ? "Change {what}" : "Create {what}", draft.initials), title,
                           t.text.color());
        col.add_space(6);
        col.horizontal([&](qt::Ui& row) {
            const std::pair<SigTab, std::string_view> tabs[] = {{SigTab::Type, i18n::tc("signature pad", "Type")},
                                                                {SigTab::Draw, i18n::t("Draw")},
                                                                {SigTab::Image, i18n::t("Image")},
                                                                {SigTab::Photo, i18n::t("Scan")}};
            for (const auto& [tab, label] : tabs) {
                // Handled before the switch below, so a click shows the new tab in the same frame.
                if (widgets::pill_button_marked(row, label, draft.tab == tab, false).clicked())
                    choose_tab(draft, tab, repaint);
            }
        });
        col.add_space(6);
        // The tab's content keeps the height of the tallest tab shown since the pad opened, so
        // that switching to a shorter one moves neither the buttons nor the dialog.
        qt::Memory& memory = col.ctx().memory();
        const qt::Id tallest_id = col.make_id("tallest-tab");
        const std::uint64_t pass = col.ctx().pass_number();
        struct Tallest {
            float height = 0;
            std::uint64_t pass = 0;
        };
        Tallest tallest = memory.get_temp_or<Tallest>(tallest_id, Tallest{0, pass});
        // Drawn last in pass 41 and now in 42, the height is kept, since 42 < 42 is false. Drawn
        // again only in pass 50, the test is true and the height starts over.
        if (tallest.pass + 1 < pass) tallest.height = 0;  // not drawn in the pass before: opened anew
        const float content_top = col.cursor().y;
        switch (draft.tab) {
        case SigTab::Type: type_tab(col, t, draft, slots); break;
        case SigTab::Draw: draw_tab(col, t, draft); break;
        case SigTab::Image: image_tab(col, t, draft, slots, flags); break;
        case SigTab::Photo: photo_tab(col, t, draft, slots, flags, repaint); break;
        }
        // Taken before any filler is added, so the filler does not count as content.
        const float content_height = col.cursor().y - content_top;
        // After a tab 500 high, one of 260 gets 240 of empty space, and the buttons below stay
        // where they were.
        if (content_height < tallest.height) col.add_space(tallest.height - content_height);
        // Stored in each pass, even when the height is unchanged: the pass number is what tells
        // the next call that the pad stayed open.
        memory.insert_temp(tallest_id, Tallest{std::max(tallest.height, content_height), pass});
        const auto [apply, cancel] = pad_buttons(col, draft);
        if (apply) flags |= kApply;
        if (cancel) flags |= kCancel;
    });
    return flags;
}

}  // namespace quorvant_ui::tools::fill_sign::pad
