// The image tool's geometry: texture coordinates under the view rotation, corners and the
// rotation handle, the turn, move and resize of a gesture, the placement box that follows the
// visible box, crop mode's frame, grab points, drag and buttons, and the preset picture rule.

#include "quorvant_ui/tools/edit_text_ui/image.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::tools::edit_text_ui::image {

namespace {

// The shortest side a crop frame can be dragged to, unless the image itself is smaller on screen.
constexpr float kMinCrop = 6;
constexpr double kDegrees = 57.29578;

Rect ordered(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// Clamped without the precondition of std::clamp: the low bound wins a crossing.
float limit(float v, float lo, float hi) {
    return std::max(lo, std::min(v, hi));
}

// Strictly inside a circle of kGrab, so a point exactly at that distance is not a hit.
bool near(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y) < kGrab;
}

bool finite_image_rect(const Rect& r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

}  // namespace

// Scales the point to 0 to 1 across the page, then undoes the view rotation. At 90, the page's top
// left on screen reads texture point (0, 1). A rotation other than 90, 180 and 270 counts as none,
// and a point off the page gives values outside 0 to 1.
Vec2 to_texture(const Rect& page, std::uint16_t rotation, Vec2 p) {
    const Vec2 n{(p.x - page.min.x) / std::max(page.max.x - page.min.x, 0.001f),
                 (p.y - page.min.y) / std::max(page.max.y - page.min.y, 0.001f)};
    switch (rotation) {
    case 90: return {n.y, 1 - n.x};
    case 180: return {1 - n.x, 1 - n.y};
    case 270: return {1 - n.y, n.x};
    default: return n;
    }
}

// The exact inverse of to_texture, with the same floor of 0.001 on the page's size; the two must
// be changed together. At 90, texture point (0, 1) comes back to the top left.
Vec2 from_texture(const Rect& page, std::uint16_t rotation, Vec2 t) {
    Vec2 n = t;
    switch (rotation) {
    case 90: n = {1 - t.y, t.x}; break;
    case 180: n = {1 - t.x, 1 - t.y}; break;
    case 270: n = {t.y, 1 - t.x}; break;
    default: break;
    }
    return {page.min.x + n.x * std::max(page.max.x - page.min.x, 0.001f),
            page.min.y + n.y * std::max(page.max.y - page.min.y, 0.001f)};
}

// The corners are sorted again because a rotation swaps which one is the smaller. A region kept in
// texture terms stays right when the page is zoomed or scrolled, and screen_region brings it back.
Rect texture_region(const Rect& page, std::uint16_t rotation, const Rect& r) {
    return ordered(to_texture(page, rotation, r.min), to_texture(page, rotation, r.max));
}

Rect screen_region(const Rect& page, std::uint16_t rotation, const Rect& t) {
    return ordered(from_texture(page, rotation, t.min), from_texture(page, rotation, t.max));
}

// Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right, and opposite() relies on
// the same numbers. On a rectangle so small that several are in reach, the lowest number wins.
std::optional<std::uint8_t> corner_at(const Rect& r, Vec2 p) {
    const Vec2 corners[] = {r.min, {r.max.x, r.min.y}, {r.min.x, r.max.y}, r.max};
    for (std::uint8_t i = 0; i < 4; ++i)
        if (near(corners[i], p)) return i;
    return std::nullopt;
}

Vec2 opposite(const Rect& r, std::uint8_t c) {
    switch (c) {
    case 0: return r.max;
    case 1: return {r.min.x, r.max.y};
    case 2: return {r.max.x, r.min.y};
    default: return r.min;
    }
}

// The handle sits 22 above the image, but needs 28 free below clip_top. With the top at 100 and
// clip_top at 80, 72 is too high, so it goes 22 under the bottom instead.
Handle rotation_handle(const Rect& r, float clip_top) {
    const float cx = (r.min.x + r.max.x) / 2;
    if (r.min.y - 28 >= clip_top) return {{cx, r.min.y - 22}, {cx, r.min.y}};
    return {{cx, r.max.y + 22}, {cx, r.max.y}};
}

double turn_angle(std::optional<Vec2> pointer, Vec2 centre, bool shift) {
    if (!pointer) return 0;
    // Measured clockwise from straight up: a pointer directly right of the centre gives 90, one
    // directly left -90. Closer than 4 to the centre the direction would jump about, so the turn
    // is 0 there, as it is with no pointer.
    const double dx = static_cast<double>(pointer->x - centre.x), dy = static_cast<double>(pointer->y - centre.y);
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::hypot(dx, dy) < 4) return 0;
    double a = std::atan2(dx, -dy) * kDegrees;
    return shift ? snapped(a) : a;
}

// To the nearest multiple of 15: 22 becomes 15 and 23 becomes 30.
double snapped(double degrees) {
    return std::round(degrees / 15) * 15;  // std::round takes halves away from zero
}

bool turn_counts(double degrees) {
    return std::fabs(degrees) >= 0.05;
}

Rect moved(const Rect& r, Vec2 press, Vec2 pointer) {
    const Vec2 d = pointer - press;
    return {r.min + d, r.max + d};
}

// Keeps the proportions and the anchor corner. The signs make a pull away from the anchor positive
// on both axes, and the axis with the larger relative change leads. A 100 by 50 image pulled by 20
// and 5 from its bottom right has 0.2 and 0.1, so it becomes 120 by 60.
Rect resized(const Rect& r, Vec2 press, Vec2 anchor, Vec2 pointer) {
    const Vec2 size{std::max(r.max.x - r.min.x, 1.0f), std::max(r.max.y - r.min.y, 1.0f)};
    auto sign = [](float v) { return v < 0 ? -1.0f : 1.0f; };
    const float gx = sign(press.x - anchor.x) * (pointer.x - press.x) / size.x;
    const float gy = sign(press.y - anchor.y) * (pointer.y - press.y) / size.y;
    const float g = std::fabs(gy) < std::fabs(gx) ? gx : gy;
    const float grown = 1 + g;
    // Pulling past the anchor stops at a twentieth of the size and does not mirror the image.
    const float s = grown > 0.05f ? grown : 0.05f;  // a NaN takes the floor too
    const Vec2 n{size.x * s, size.y * s};
    // The image grows away from the anchor, so on an axis where the press lies before the anchor,
    // the far edge is fixed and the near one moves.
    const float x0 = press.x < anchor.x ? anchor.x - n.x : anchor.x;
    const float y0 = press.y < anchor.y ? anchor.y - n.y : anchor.y;
    return {{x0, y0}, {x0 + n.x, y0 + n.y}};
}

// Stretches the whole placement b the way its visible part r became n. With b from 0 to 200, r
// from 50 to 150 and n from 50 to 250, the scale is 2 and the placement becomes -50 to 350.
Rect placement_after(const Rect& b, const Rect& r, const Rect& n) {
    auto scale = [](float to, float from) {
        // A visible side of almost no length gives no usable ratio, so that axis is moved but not
        // scaled.
        if (std::fabs(from) <= 0.001f) return 1.0f;
        const float k = to / from;
        return std::isfinite(k) ? k : 1.0f;
    };
    const float kx = scale(n.max.x - n.min.x, r.max.x - r.min.x);
    const float ky = scale(n.max.y - n.min.y, r.max.y - r.min.y);
    return {{n.min.x + kx * (b.min.x - r.min.x), n.min.y + ky * (b.min.y - r.min.y)},
            {n.min.x + kx * (b.max.x - r.min.x), n.min.y + ky * (b.max.y - r.min.y)}};
}

// Rectangles that do not overlap give a result whose min lies past its max, not an empty one.
Rect crop_frame(const Rect& f, const Rect& r) {
    return {{std::max(f.min.x, r.min.x), std::max(f.min.y, r.min.y)},
            {std::min(f.max.x, r.max.x), std::min(f.max.y, r.max.y)}};
}

std::optional<CropPart> crop_part_at(const Rect& k, Vec2 p) {
    const float mx = (k.min.x + k.max.x) / 2, my = (k.min.y + k.max.y) / 2;
    // Corners stand before edge middles, so on a small frame where both are in reach the corner
    // wins. The inside is tried after all eight points.
    const std::pair<Vec2, CropPart> points[] = {
        {k.min, CropPart::TopLeft},          {{k.max.x, k.min.y}, CropPart::TopRight},
        {{k.min.x, k.max.y}, CropPart::BottomLeft}, {k.max, CropPart::BottomRight},
        {{mx, k.min.y}, CropPart::Top},      {{k.max.x, my}, CropPart::Right},
        {{mx, k.max.y}, CropPart::Bottom},   {{k.min.x, my}, CropPart::Left},
    };
    for (const auto& [at, part] : points)
        if (near(at, p)) return part;
    if (k.contains(p)) return CropPart::Inside;
    return std::nullopt;
}

// The movement d is the total since the press and k0 the frame at the press, so nothing adds up
// from call to call and a frame pushed against the border comes back with the pointer.
Rect crop_dragged(const Rect& k0, const Rect& r, CropPart part, Vec2 d) {
    if (!(r.max.x > r.min.x) || !(r.max.y > r.min.y) || !finite_image_rect(k0) || !std::isfinite(d.x) || !std::isfinite(d.y))
        return k0;  // a degenerate transform leaves the frame as it was
    float x0 = k0.min.x, y0 = k0.min.y, x1 = k0.max.x, y1 = k0.max.y;
    switch (part) {
    case CropPart::TopLeft: x0 += d.x, y0 += d.y; break;
    case CropPart::TopRight: x1 += d.x, y0 += d.y; break;
    case CropPart::BottomLeft: x0 += d.x, y1 += d.y; break;
    case CropPart::BottomRight: x1 += d.x, y1 += d.y; break;
    case CropPart::Top: y0 += d.y; break;
    case CropPart::Right: x1 += d.x; break;
    case CropPart::Bottom: y1 += d.y; break;
    case CropPart::Left: x0 += d.x; break;
    case CropPart::Inside: {
        // The shift is limited before it is applied, so the frame stops at the border with its
        // size intact. A frame from 10 to 40 in an image from 0 to 100, moved by 80, shifts by 60
        // to 70 to 100.
        const float dx = limit(d.x, r.min.x - k0.min.x, r.max.x - k0.max.x);
        const float dy = limit(d.y, r.min.y - k0.min.y, r.max.y - k0.max.y);
        x0 += dx, x1 += dx, y0 += dy, y1 += dy;
        break;
    }
    }
    const float mw = std::min(r.max.x - r.min.x, kMinCrop), mh = std::min(r.max.y - r.min.y, kMinCrop);
    // The low edges are settled first and the high ones then keep their distance from them. In an
    // image from 0 to 100, pulling the left edge of a frame from 10 to 40 by 50 puts it at 60 and
    // pushes the right edge to 66.
    x0 = limit(x0, r.min.x, r.max.x - mw);
    y0 = limit(y0, r.min.y, r.max.y - mh);
    x1 = limit(x1, x0 + mw, r.max.x);
    y1 = limit(y1, y0 + mh, r.max.y);
    return {{x0, y0}, {x1, y1}};
}

// The buttons are 22 high. Below the frame they start 6 under it; without 30 to spare they start
// 28 above it, which leaves the same gap of 6.
float crop_buttons_top(const Rect& k, float page_bottom) {
    return k.max.y + 30 < page_bottom ? k.max.y + 6 : k.min.y - 28;
}

std::vector<MenuEntry> menu_entries(const std::optional<std::array<double, 4>>& bounds,
                                    const std::array<double, 4>& placement, bool form_artwork) {
    using A = MenuAction;
    // A placement that differs from the visible bounds by more than 0.01 on some side counts as
    // cropped; the tolerance absorbs rounding. Without bounds the image counts as not cropped.
    bool cropped = false;
    if (bounds)
        for (std::size_t i = 0; i < 4; ++i) cropped = cropped || std::fabs((*bounds)[i] - placement[i]) > 0.01;
    // The number after Request tells the requests apart and does not follow the menu's order, so
    // moving an entry must leave its number alone.
    return {
        {"Rotate Clockwise", A::RotateClockwise},
        {"Rotate Counterclockwise", A::RotateCounterclockwise},
        {"Flip Horizontal", A::FlipHorizontal},
        {"Flip Vertical", A::FlipVertical},
        {"Crop Image", A::CropMode},
        {"Remove Crop", A::RemoveCrop, 0, cropped},
        {"Replace Image\u2026", A::Request, 0, !form_artwork},
        {"Save Image As\u2026", A::Request, 1, !form_artwork},
        {"Cut Image", A::Request, 4},
        {"Copy Image", A::Request, 2},
        {"Copy Image in Original Format", A::Request, 3},
        {{}, A::Separator},
        {"Redact Image", A::Request, 5},
        {"Create Link\u2026", A::Request, 6},
        {"Recognize Text\u2026", A::Request, 7},
        {{}, A::Separator},
        {"Delete", A::Delete},
    };
}

// The answer is a view of the caller's own characters and lasts no longer than they do.
std::optional<std::string_view> preset_picture(std::string_view preset) {
    // Exact and case-sensitive: the file dialog's own filter decides for anything else.
    if (preset.ends_with(".png") || preset.ends_with(".jpg")) return preset;
    return std::nullopt;
}

}  // namespace quorvant_ui::tools::edit_text_ui::image
