/*
 * Maps points between page user space, a unit square with y pointing down, and the screen
 * rectangle of a page. User coordinates are normalised against the page's visible box and turned
 * by the page's own rotation; unit_to_screen then applies the view's rotation and stretches the
 * result over the screen rectangle. Both mesh builders pass their corners through unit_to_screen,
 * so images turn with the view. screen_to_view runs the other way and has to stay the inverse of
 * rotate_unit.
 */
#include "quorvant_ui/canvas/xform.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::canvas::xform {

namespace {

using quorvant_render::inspect::PageInfo;

// Turns a corner computed in double into the page's view orientation (normalised).
Vec2 user_to_unit(const PageInfo& page, float x, float y, float min_extent) {
    const auto& b = page.visible_box;
    const float sx = std::max(b.x1 - b.x0, min_extent);
    const float sy = std::max(b.y1 - b.y0, min_extent);
    // User y grows upwards and unit y downwards, so b.y1 - y puts the box's top edge at 0. Points
    // outside the box are not clamped and land outside 0 to 1.
    return rotate_unit(page.rotation, {(x - b.x0) / sx, (b.y1 - y) / sy});
}

}  // namespace

// Turns clockwise as seen with y down: for 90 the top-left corner {0, 0} goes to {1, 0}, the top
// right. Values other than 90, 180 and 270 leave the point alone.
Vec2 rotate_unit(std::uint16_t rotation, Vec2 p) {
    switch (rotation) {
    case 90:
        return {1 - p.y, p.x};
    case 180:
        return {1 - p.x, 1 - p.y};
    case 270:
        return {p.y, 1 - p.x};
    default:
        return p;
    }
}

Vec2 PageXform::unit_to_screen(Vec2 unit) const {
    const Vec2 r = rotate_unit(rotation, unit);
    return {screen.min.x + r.x * (screen.max.x - screen.min.x),
            screen.min.y + r.y * (screen.max.y - screen.min.y)};
}

Vec2 PageXform::screen_to_view(Vec2 p) const {
    const Vec2 n{(p.x - screen.min.x) / std::max(screen.width(), 0.001f),
                 (p.y - screen.min.y) / std::max(screen.height(), 0.001f)};
    Vec2 u = n;
    // Undoes rotate_unit case by case: for 90 that gave {1 - y, x}, so x is read back from n.y and
    // y from 1 - n.x.
    switch (rotation) {
    case 90:
        u = {n.y, 1 - n.x};
        break;
    case 180:
        u = {1 - n.x, 1 - n.y};
        break;
    case 270:
        u = {1 - n.y, n.x};
        break;
    default:
        break;
    }
    return {u.x * view_size.x, u.y * view_size.y};
}

Rect PageXform::user_rect(std::span<const PageInfo> pages, std::size_t page,
                          const quorvant_render::inspect::Rect& r) const {
    // The index is not checked, so page must be below pages.size().
    const PageInfo& info = pages[page];
    const Vec2 a = unit_to_screen(user_to_unit(info, r.x0, r.y0, 1.0f));
    const Vec2 b0 = unit_to_screen(user_to_unit(info, r.x1, r.y1, 1.0f));
    // A NaN coordinate in the second corner takes the first corner's value, leaving the rectangle
    // without extent on that axis.
    const Vec2 b{std::isnan(b0.x) ? a.x : b0.x, std::isnan(b0.y) ? a.y : b0.y};
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

quorvant_toolkit::Mesh PageXform::image_mesh(quorvant_toolkit::TextureId texture,
                                             Rect region) const {
    quorvant_toolkit::Mesh mesh;
    mesh.texture = texture;
    const Vec2 corners[4] = {{region.min.x, region.min.y},
                             {region.max.x, region.min.y},
                             {region.max.x, region.max.y},
                             {region.min.x, region.max.y}};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        mesh.vertices.push_back({unit_to_screen(corners[i]), uv[i], quorvant_toolkit::Color::white()});
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

void PageXform::paint_image(const quorvant_toolkit::Painter& painter,
                            quorvant_toolkit::TextureId texture, Rect region) const {
    painter.mesh(image_mesh(texture, region));
}

quorvant_toolkit::Mesh PageXform::user_image_mesh(quorvant_toolkit::TextureId texture,
                                                  const PageInfo& page, const double user[4],
                                                  std::uint16_t degrees,
                                                  quorvant_toolkit::Color tint) const {
    const double x0 = user[0], y0 = user[1], x1 = user[2], y1 = user[3];
    const double w = x1 - x0, h = y1 - y0;
    const bool sideways = degrees % 180 != 0;
    const double iw = sideways ? h : w, ih = sideways ? w : h;
    // o is the user-space position of the image's lower left corner and u the direction of its
    // bottom edge; v below is u turned a quarter counter-clockwise, the image's up. For {0, 0,
    // 200, 100} at 90, iw is 100, ih is 200 and o is {200, 0}, so the image's top left lands on
    // {0, 0} and its top right on {0, 100}.
    double ox = x0, oy = y0, ux = 1, uy = 0;
    switch (degrees) {
    case 90:
        ox = x1, oy = y0, ux = 0, uy = 1;
        break;
    case 180:
        ox = x1, oy = y1, ux = -1, uy = 0;
        break;
    case 270:
        ox = x0, oy = y1, ux = 0, uy = -1;
        break;
    default:
        break;
    }
    const double vx = -uy, vy = ux;
    const double cx[4] = {ox + ih * vx, ox + iw * ux + ih * vx, ox + iw * ux, ox};
    const double cy[4] = {oy + ih * vy, oy + iw * uy + ih * vy, oy + iw * uy, oy};
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quorvant_toolkit::Mesh mesh;
    mesh.texture = texture;
    const float vw = std::max(view_size.x, 1e-6f), vh = std::max(view_size.y, 1e-6f);
    for (int i = 0; i < 4; ++i) {
        Vec2 n = user_to_unit(page, static_cast<float>(cx[i]), static_cast<float>(cy[i]), 0.001f);
        // Rescales from a fraction of the page to a fraction of view_size: on a page 300 wide in a
        // view 600 wide, x 1.0 becomes 0.5.
        n = {n.x * page.size.first / vw, n.y * page.size.second / vh};
        mesh.vertices.push_back({unit_to_screen(n), uv[i], tint});
    }
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

void PageXform::paint_user_image(const quorvant_toolkit::Painter& painter,
                                 quorvant_toolkit::TextureId texture, const PageInfo& page,
                                 const double user[4], std::uint16_t degrees,
                                 quorvant_toolkit::Color tint) const {
    painter.mesh(user_image_mesh(texture, page, user, degrees, tint));
}

}  // namespace quorvant_ui::canvas::xform
