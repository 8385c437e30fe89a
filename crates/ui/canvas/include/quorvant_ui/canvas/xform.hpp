#pragma once
// One drawn page's place on screen: conversions between the screen, the page as the document
// shows it (view coordinates) and PDF user space, and painting page images with the view
// rotation.

#include <cstdint>
#include <span>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_ui::canvas::xform {

using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;

// Normalised page point turned by a rotation of 0, 90, 180 or 270 degrees (others read as 0).
Vec2 rotate_unit(std::uint16_t rotation, Vec2 p);

struct PageXform {
    Rect screen;                 // the page's screen rectangle
    Vec2 view_size{1, 1};        // the page's display size in points, each axis at least 1
    std::uint16_t rotation = 0;  // the tab's view rotation
    std::uint64_t page_index = 0;  // the page in the document

    // A page-normalised point (0..1 across the view width and height, y down) on screen.
    Vec2 unit_to_screen(Vec2 unit) const;
    // A screen point in view coordinates (points from the top left of the page as shown).
    Vec2 screen_to_view(Vec2 p) const;
    // The screen rectangle of a user-space rectangle of page `page` of `pages`.
    Rect user_rect(std::span<const quorvant_render::inspect::PageInfo> pages, std::size_t page,
                   const quorvant_render::inspect::Rect& r) const;

    // The four vertices of paint_image: a texture upright in page orientation over the region
    // (left, top, right, bottom) of the page, turned with the view.
    quorvant_toolkit::Mesh image_mesh(quorvant_toolkit::TextureId texture, Rect region) const;
    void paint_image(const quorvant_toolkit::Painter& painter,
                     quorvant_toolkit::TextureId texture, Rect region) const;
    // The four vertices of paint_user_image: a texture standing at a user-space rectangle,
    // turned counter-clockwise by `degrees`, tinted.
    quorvant_toolkit::Mesh user_image_mesh(quorvant_toolkit::TextureId texture,
                                           const quorvant_render::inspect::PageInfo& page,
                                           const double user[4], std::uint16_t degrees,
                                           quorvant_toolkit::Color tint) const;
    void paint_user_image(const quorvant_toolkit::Painter& painter,
                          quorvant_toolkit::TextureId texture,
                          const quorvant_render::inspect::PageInfo& page, const double user[4],
                          std::uint16_t degrees, quorvant_toolkit::Color tint) const;
};

}  // namespace quorvant_ui::canvas::xform
