#pragma once
// The move preview of a selected stamp: the page drawn without the stamp and the stamp alone,
// each by a render pool of its own, so that a dragged stamp is painted at its new place from
// those two pictures instead of rendering the page on every frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "quorvant_render/render_request.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_render::raster::pool {
class RenderPool;
}  // namespace quorvant_render::raster::pool
namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::canvas {
struct DocView;
struct PaintCx;
namespace xform {
struct PageXform;
}  // namespace xform
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::canvas::signature_drag {

using quorvant_render::raster::pool::RenderPool;

// What the preview is built for: the document state, the page and the annotation.
struct Key {
    std::uint64_t changes = 0;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

// One layer's picture and what it was asked and received at.
struct Layer {
    std::shared_ptr<RenderPool> pool;
    std::optional<std::uint64_t> requested, received;
    quorvant_toolkit::TextureHandle texture;
    // The part of the page the texture covers, as fractions of the page view (x0, y0, x1, y1).
    std::array<float, 4> cover{0, 0, 1, 1};
};

struct Preview {
    Key key;
    std::array<double, 4> stamp_rect{};  // user space, as the stamp stood when prepared
    Layer background;                    // "signature-drag-background"
    Layer stamp;                         // "signature-drag-stamp"
    // While held: the page's own picture was seen out of date since the move was applied.
    bool page_went_stale = false;
};

// The preview pools of a stamp (the page without it, the stamp alone); none when the stamp has
// no preview. The default asks the engine.
struct Pools {
    std::shared_ptr<RenderPool> background, stamp;
};
using PoolMaker = std::function<std::optional<Pools>(const PaintCx&, std::uint64_t page,
                                                     std::uint64_t index)>;
const PoolMaker& engine_pools();

// ⌊scale × 1000⌋, saturated; NaN and negative give 0.
std::uint64_t key_of(float scale);
// The scale of a picture whose longer side is `longer` units: at most 2048 pixels on that side
// and never sharper than the page column.
float scale_for(float longer, float render_scale);
// The stamp's tile: its page-view rectangle at `scale` widened by a device pixel on every side,
// clamped to the page raster (the view size at that scale, each side rounded up).
quorvant_render::raster::Tile stamp_tile(quorvant_toolkit::Rect view_rect,
                                         quorvant_toolkit::Vec2 view_size, float scale);

// Called as the shell applies `edit` to the view's document: a move or resize of the previewed
// stamp holds the preview until the page's new picture arrives, so the stamp never shows back
// at its old place meanwhile.
void hold_for(DocView& view, const quorvant_engine::edit::Edit& edit);

// The preview's step for one painted page: prepares, requests and takes renders, and paints
// the preview while the stamp is dragged, while its move is pending or while it is held.
void page_call(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf,
               const PoolMaker& pools = engine_pools());

}  // namespace quorvant_ui::canvas::signature_drag
