#pragma once
// The add-text tool's state and rules: the text box being typed (a new box or an added text
// item being re-edited), how its box grows, the characters the PDF text fonts cannot draw, the
// edit a finished box makes, and the mapping between added items' view space and the screen.
// Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_ui/canvas/tool_views/content_view.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::tools::content_ui {

// "The PDF text fonts can't draw “中” (U+4E2D). Choose supported text." (translated).
std::string undrawable_message(char32_t c);

// An added item's rectangle on screen; only the view rotation is undone (the page's /Rotate is
// part of view space already).
quorvant_toolkit::Rect screen_rect(const canvas::xform::PageXform& xf,
                                   std::span<const quorvant_render::inspect::PageInfo> pages,
                                   std::uint64_t page, const Rect4& r);
// A screen point in the page's view space.
std::array<double, 2> to_display(const canvas::xform::PageXform& xf,
                                 std::span<const quorvant_render::inspect::PageInfo> pages,
                                 std::uint64_t page, quorvant_toolkit::Vec2 p);

// The draft's box for its text: the starting box while a re-edit shows its starting text, else
// widened to the longest line (up to the page's right edge) and as tall as its lines, the top
// edge fixed. `field_width` is the text field's laid-out width on screen; `zoom` screen points
// per point. Cached in the view against the content, the zoom and the page width.
Rect4 grown_rect(ContentView& view, const TextDraft& draft, float zoom, double page_width,
                 float field_width);

// ---- added items on the page ----

inline constexpr std::uint8_t kMove = 2;     // horizontal code of a move
inline constexpr std::uint8_t kNoDrag = 255;

// What lies under a point: an item of the page (its index on the page) and, for a corner handle
// of the selected item, the handle's codes (horizontal 1 left / 0 right, vertical 1 top / 0
// bottom); a hit on the item's body has the move code.
struct ItemHit {
    std::uint64_t index = 0;
    std::uint8_t h = kMove;
    std::uint8_t v = 0;
    bool handle() const { return h != kMove; }
    friend bool operator==(const ItemHit&, const ItemHit&) = default;
};
// The selected item's corners (radius 6) first, then the items grown by 2, topmost first.
std::optional<ItemHit> item_at(std::span<const quorvant_toolkit::Rect> rects,
                               std::optional<std::uint64_t> selected, quorvant_toolkit::Vec2 p);

// A screen rectangle dragged by the pointer's movement: moved (code 2), or the edges of the
// handle moved, an image keeping its aspect at 5 % of its size at least; normalised, so a box
// dragged past its opposite edge turns over.
quorvant_toolkit::Rect dragged(quorvant_toolkit::Rect r, std::uint8_t h, std::uint8_t v,
                               bool keep_aspect, quorvant_toolkit::Vec2 d);

// The "Edit content" of a finished drag of the page's item `index`; none for a movement under
// one point. A moved text box keeps its exact height.
std::optional<quorvant_engine::edit::Edit> drag_release(
    const canvas::xform::PageXform& xf, std::span<const quorvant_render::inspect::PageInfo> pages,
    std::uint64_t page, std::uint64_t index, const Added& item, std::uint8_t h, std::uint8_t v,
    quorvant_toolkit::Vec2 start, quorvant_toolkit::Vec2 end);

// ---- the tool boxes painted on pages ----

// The camera-page tool's mask: the area between the page (screen rectangle) and the outline
// (four screen points) as one untextured triangle mesh, each outline side paired with the page
// corners after the one nearest its first point.
quorvant_toolkit::Mesh camera_mask(const std::array<quorvant_toolkit::Vec2, 4>& quad,
                                   quorvant_toolkit::Rect page, quorvant_toolkit::Color color);

// The width of the Fill & Sign text field: room for the text's characters (eight at least) at
// its size on screen, 60 to 600 points.
float fill_text_width(double size, std::size_t characters, float zoom);

}  // namespace quorvant_ui::tools::content_ui
