// The move preview of a selected stamp: two pictures from pools of their own, requested once
// per scale, painted over the page while the stamp is dragged or its move waits.

#include "quorvant_ui/tools/page/signature_drag.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

namespace quorvant_ui::canvas::signature_drag {

namespace tk = quorvant_toolkit;
namespace rr = quorvant_render::raster;
namespace st = tools::comments::state;
using quorvant_render::inspect::Annotation;

namespace {

// Limit in pixels for the longer side that scale_for aims at; the margin added by stamp_tile can
// exceed it slightly.
constexpr float kSideLimit = 2048;
constexpr auto kPoll = std::chrono::milliseconds(16);

// Converts without undefined behaviour, since casting a double outside the target's range has no
// defined result. The negated test also sends NaN to 0; fractions are cut off.
std::uint32_t up_to_u32(double v) {
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The result points into info->annotations and is valid only as long as that list is. The subtype
// is not required to be "Stamp" here; page_call checks that when it builds the preview.
const Annotation* find_stamp(const DocInfo* info, std::uint64_t page, std::uint64_t index) {
    if (!info) return nullptr;
    for (const Annotation& a : info->annotations)
        if (a.page == page && a.index == index && a.subtype != "Popup") return &a;
    return nullptr;
}

// Sets the pool's queue to the one request when it is not already asked for this key, and takes
// a result of that key: false when the render failed (the preview goes).
bool step_layer(Layer& layer, const rr::RenderRequest& req, tk::Context& ctx, const char* name) {
    if (!layer.pool) return false;
    // Comparing with the last requested key keeps the queue from being set again on every frame
    // while a render is still running.
    if (layer.requested != req.scale_key) {
        layer.pool->set_queue(std::span<const rr::RenderRequest>(&req, 1));
        layer.requested = req.scale_key;
    }
    // Takes everything that has arrived. Results for an earlier scale are dropped, and until the
    // right one comes the old texture stays usable. Returning true therefore does not mean that a
    // picture is ready.
    while (auto got = layer.pool->try_recv()) {
        if (got->request.scale_key != req.scale_key) continue;
        if (got->error || got->width == 0 || got->height == 0 ||
            (req.tile && got->request.tile != req.tile))
            return false;
        tk::ImageData image = tk::ImageData::from_premultiplied(
            static_cast<int>(got->width), static_cast<int>(got->height), std::move(got->pixels));
        // An existing texture is replaced in place, so a new one is loaded only for the layer's
        // first picture.
        if (layer.texture) layer.texture.set(std::move(image));
        else layer.texture = ctx.textures().load(name, std::move(image));
        layer.received = req.scale_key;
    }
    return true;
}

// Only a direct move or resize counts; a batch is not searched for one, so it gives false.
bool moves(const quorvant_engine::edit::Edit& e, const Key& key) {
    if (const auto* m = std::get_if<quorvant_engine::edit::MoveComment>(&e.value))
        return m->target.page == key.page && m->target.index == key.index;
    if (const auto* r = std::get_if<quorvant_engine::edit::ResizeComment>(&e.value))
        return r->target.page == key.page && r->target.index == key.index;
    return false;
}

// The preview is shown while the comment tools drag this stamp, while the view's pending edit
// moves or resizes it, or while it is held after its move.
bool shown(const DocView& view, const Key& key) {
    const CommentGrab& g = view.comment_grab;
    if ((g.kind == CommentGrab::Kind::Move || g.kind == CommentGrab::Kind::Resize) &&
        g.page == key.page && g.index == key.index)
        return true;
    if (view.pending_edit && moves(*view.pending_edit, key)) return true;
    return view.place.hold_preview;
}

}  // namespace

// Keeps the preview on screen after its edit leaves view.pending_edit. Clearing the stale flag
// makes page_call wait for the page to go stale and become fresh again before it ends the hold.
void hold_for(DocView& view, const quorvant_engine::edit::Edit& edit) {
    const auto& p = view.place.preview;
    if (!p || !moves(edit, p->key)) return;
    view.place.hold_preview = true;
    p->page_went_stale = false;
}

const PoolMaker& engine_pools() {
    static const PoolMaker maker = [](const PaintCx& cx, std::uint64_t page,
                                      std::uint64_t index) -> std::optional<Pools> {
        // No pools are made without a document and its services, or when the engine gives no
        // preview for this annotation. page_call then draws nothing extra.
        if (!cx.frame.document || !cx.frame.services) return std::nullopt;
        auto p = quorvant_engine::stamp_preview::stamp_preview(*cx.frame.document, *cx.frame.services,
                                                              page, index);
        if (!p || !*p) return std::nullopt;
        return Pools{(*p)->background_renderer(), (*p)->stamp_renderer()};
    };
    return maker;
}

// Turns a scale into whole thousandths so that scales can be compared exactly: 1.5 gives 1500 and
// 1.2345 gives 1234. Scales within the same thousandth share a key and cause no new render. Zero,
// negative and NaN scales give 0, and huge ones the maximum, before the cast could overflow.
std::uint64_t key_of(float scale) {
    const float k = scale * 1000.0f;
    if (!(k > 0)) return 0;
    if (k >= 1.8e19f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(k);
}

// Caps the render scale for large areas. With a render scale of 2, a side of 800 keeps 2, because
// 2048 / 800 is 2.56, while a side of 4096 is reduced to 0.5. The lower bound of 1 avoids dividing
// by zero.
float scale_for(float longer, float render_scale) {
    return std::min(kSideLimit / std::max(longer, 1.0f), render_scale);
}

// Gives the pixel area of the stamp, rounded outwards with one extra pixel per side and clamped to
// the page. For a 600 by 800 view at scale 2, a rectangle from (100, 50) to (200, 80) gives x 199,
// y 99, width 202 and height 62. A rectangle wholly off the page ends with zero width or height.
rr::Tile stamp_tile(tk::Rect r, tk::Vec2 view_size, float scale) {
    const double s = scale;
    const std::uint32_t rw = up_to_u32(std::ceil(static_cast<double>(view_size.x) * s));
    const std::uint32_t rh = up_to_u32(std::ceil(static_cast<double>(view_size.y) * s));
    const double x0 = std::clamp(std::floor(static_cast<double>(r.min.x) * s) - 1, 0.0, static_cast<double>(rw));
    const double y0 = std::clamp(std::floor(static_cast<double>(r.min.y) * s) - 1, 0.0, static_cast<double>(rh));
    const double x1 = std::clamp(std::ceil(static_cast<double>(r.max.x) * s) + 1, 0.0, static_cast<double>(rw));
    const double y1 = std::clamp(std::ceil(static_cast<double>(r.max.y) * s) + 1, 0.0, static_cast<double>(rh));
    return {up_to_u32(x0), up_to_u32(y0), up_to_u32(x1 - x0), up_to_u32(y1 - y0)};
}

// Runs once per page and frame. The order matters: the key is settled first, then the layers are
// built and stepped, and only then is it decided whether to paint. Pictures are thus requested as
// soon as a stamp is selected, before a drag needs them.
void page_call(tk::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf,
               const PoolMaker& pools) {
    const ColumnFrame& f = cx.frame;
    auto& preview = view.place.preview;
    // 1–2: the wanted key; another key drops the layers and builds them again.
    std::optional<Key> want;
    if ((f.tool_kind == tool_kind::kSelect || f.tool_kind == tool_kind::kFillSign) &&
        !f.selected_comment_hidden && view.selected_comment)
        want = Key{f.changes, view.selected_comment->page, view.selected_comment->index};
    if (!want) {
        preview.reset();
        view.place.hold_preview = false;
        return;
    }
    if (preview && view.place.hold_preview && preview->key.page == want->page &&
        preview->key.index == want->index) {
        // The applied move changed the document: the pictures still show the stamp as it
        // moves, so the preview carries on under the new counter.
        preview->key.changes = want->changes;
        // Only the stamp's own page can end the hold. A fresh picture seen before any stale one is
        // still the one from before the move, so it does not count. A page with no entry is
        // treated as stale.
        if (xf.page_index == want->page) {
            const auto it = view.render.pages.find(static_cast<std::uint32_t>(want->page));
            const bool fresh = it != view.render.pages.end() && it->second.key != cache::kStaleKey;
            if (!fresh) preview->page_went_stale = true;
            else if (preview->page_went_stale) view.place.hold_preview = false;
        }
    }
    // Must come after the branch above, which has already given a held preview the new change
    // counter. Without a hold, any change to the document or the selection drops the pictures
    // here.
    if (preview && !(preview->key == *want)) {
        preview.reset();
        view.place.hold_preview = false;
    }
    if (!preview) {
        if (xf.page_index != want->page) return;  // built from its own page's call
        const Annotation* a = find_stamp(f.info, want->page, want->index);
        if (!a || a->subtype != "Stamp" || a->locked) return;
        auto made = pools(cx, want->page, want->index);
        if (!made || !made->background || !made->stamp) return;
        auto p = std::make_shared<Preview>();
        p->key = *want;
        // The rectangle the stamp was rendered at. It stays fixed for this preview even if the
        // annotation's own rectangle changes, since the texture has to be mapped from this place.
        p->stamp_rect = {a->rect.x0, a->rect.y0, a->rect.x1, a->rect.y1};
        p->background.pool = std::move(made->background);
        p->stamp.pool = std::move(made->stamp);
        preview = std::move(p);
        view.place.hold_preview = false;
    }
    if (xf.page_index != preview->key.page || !f.info || xf.page_index >= f.info->pages.size())
        return;
    Preview& p = *preview;

    // 3: the page without the stamp.
    const float bg_scale = scale_for(std::max(xf.view_size.x, xf.view_size.y), f.render_scale);
    rr::RenderRequest bg;
    bg.page_index = static_cast<std::uint32_t>(p.key.page);
    bg.scale = bg_scale;
    bg.scale_key = key_of(bg_scale);
    bg.image_option = true;
    // 5: the stamp alone, over its own part of the page.
    const quorvant_render::inspect::Rect ur{static_cast<float>(p.stamp_rect[0]), static_cast<float>(p.stamp_rect[1]),
                                            static_cast<float>(p.stamp_rect[2]), static_cast<float>(p.stamp_rect[3])};
    const tk::Rect on_screen = xf.user_rect(f.info->pages, xf.page_index, ur);
    // Back from the screen to the view's own axes, in which the tile is measured. The corners can
    // swap sides on the way, so the minimum and maximum are taken again.
    const tk::Vec2 va = xf.screen_to_view(on_screen.min), vb = xf.screen_to_view(on_screen.max);
    const tk::Rect view_rect{{std::min(va.x, vb.x), std::min(va.y, vb.y)},
                             {std::max(va.x, vb.x), std::max(va.y, vb.y)}};
    const float st_scale = scale_for(std::max(view_rect.width(), view_rect.height()), f.render_scale);
    rr::RenderRequest sr;
    sr.page_index = bg.page_index;
    sr.scale = st_scale;
    sr.scale_key = key_of(st_scale);
    sr.tile = stamp_tile(view_rect, xf.view_size, st_scale);
    // The two layers are useful only together, so a failure of either one drops the whole preview.
    if (!step_layer(p.background, bg, ui.ctx(), "signature-drag-background") ||
        !step_layer(p.stamp, sr, ui.ctx(), "signature-drag-stamp")) {
        preview.reset();
        view.place.hold_preview = false;
        return;
    }
    // The cover must describe the texture in hand, so it changes only once the picture for this
    // scale is in. Until then the old texture keeps its old cover. Dividing by the rounded-up page
    // size matches stamp_tile: pixels 199 to 401 of 1200 give about 0.166 to 0.334.
    if (p.stamp.received == sr.scale_key && sr.tile) {
        const float rw = std::max(std::ceil(xf.view_size.x * st_scale), 1.0f);
        const float rh = std::max(std::ceil(xf.view_size.y * st_scale), 1.0f);
        p.stamp.cover = {static_cast<float>(sr.tile->x) / rw, static_cast<float>(sr.tile->y) / rh,
                         static_cast<float>(sr.tile->x + sr.tile->width) / rw,
                         static_cast<float>(sr.tile->y + sr.tile->height) / rh};
    }
    // Finished renders are only noticed when this function polls the pools, so another frame is
    // requested while a picture is outstanding.
    if (p.background.received != bg.scale_key || p.stamp.received != sr.scale_key)
        ui.ctx().request_repaint_after(kPoll);

    // 6–11: painting.
    if (!shown(view, p.key) || !p.background.texture || !p.stamp.texture) return;
    // Looked up again in the current info, so that the target rectangle starts from where the
    // annotation is now and not from the stored stamp_rect.
    const Annotation* a = find_stamp(f.info, p.key.page, p.key.index);
    // Width and height are divisors below; written this way, the tests reject NaN as well as sizes
    // near zero.
    if (!a || !(on_screen.width() >= 0.01f) || !(on_screen.height() >= 0.01f)) return;
    st::PageCx pcx;
    pcx.tool_kind = f.tool_kind;
    pcx.tool_payload = f.tool_payload;
    pcx.page = xf.page_index;
    pcx.xf = xf;
    pcx.hover = cx.pointer_pos;
    pcx.press_origin = cx.pointer.press_origin;
    pcx.info = f.info;
    pcx.may_annotate = f.may_annotate;
    const bool shift = ui.ctx().input().modifiers.shift;
    const tk::Rect moved = pcx.adjusted_rect(*a, view.comment_grab, cx.pointer_pos, shift,
                                             view.pending_edit.get());
    const tk::Painter painter = ui.painter().with_clip(xf.screen);
    // The stamp-free picture goes first and covers the whole page, hiding the stamp at its old
    // place; the moved stamp is then drawn over it.
    xf.paint_image(painter, p.background.texture.id(), {{0, 0}, {1, 1}});
    // The texture's corners through the view rotation, then moved as the old rectangle is
    // moved onto the dragged one.
    const auto& c = p.stamp.cover;
    const tk::Vec2 corners[4] = {xf.unit_to_screen({c[0], c[1]}), xf.unit_to_screen({c[2], c[1]}),
                                 xf.unit_to_screen({c[2], c[3]}), xf.unit_to_screen({c[0], c[3]})};
    // Same corner order as in corners, so each vertex keeps its part of the texture when the view
    // is rotated.
    const tk::Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    tk::Mesh mesh;
    mesh.texture = p.stamp.texture.id();
    for (int i = 0; i < 4; ++i) {
        // Position relative to the old rectangle, which can fall slightly outside 0 to 1 because
        // of the tile's margin. With the old rectangle at x 50 and 100 wide, a corner at 49 gives
        // -0.01; on a target at 300 and 200 wide it lands at 298.
        const float fx = (corners[i].x - on_screen.min.x) / on_screen.width();
        const float fy = (corners[i].y - on_screen.min.y) / on_screen.height();
        const tk::Vec2 q{moved.min.x + fx * moved.width(), moved.min.y + fy * moved.height()};
        mesh.vertices.push_back({q, uv[i], tk::Color::white()});
    }
    // Two triangles that share the diagonal from the first corner to the third.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    painter.mesh(mesh);
}

}  // namespace quorvant_ui::canvas::signature_drag
