// The pictures that keep a dragged added item on screen: the page rendered without it and the
// item rendered alone, kept for the item being dragged and, once its edit is applied, standing
// in at its new place until the page's fresh render arrives.

#include "quorvant_ui/tools/content_ui/page.hpp"

#include <algorithm>
#include <limits>
#include <variant>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/engine_previews.hpp"

namespace quorvant_ui::tools::content_ui {

namespace tk = quorvant_toolkit;
namespace pv = canvas::preview;
namespace ed = quorvant_engine::edit;
namespace tp = quorvant_engine::text_preview;
namespace ins = quorvant_render::inspect;

namespace {

// A screen-relative corner of a rectangle turned back to the page's orientation.
tk::Vec2 unturn_move(std::uint16_t r, tk::Vec2 p) {
    switch (r) {
    case 90: return {p.y, 1 - p.x};
    case 180: return {1 - p.x, 1 - p.y};
    case 270: return {1 - p.y, p.x};
    default: return p;
    }
}

bool dragging_on(const ContentView& v, std::uint64_t page) {
    return v.drag.h != kNoDrag && v.drag.page == page;
}

}  // namespace

void move_frame(canvas::DocView& view, const quorvant_engine::document::Document& doc,
                const quorvant_engine::Services& services, canvas::cache::TextureSink& sink,
                tk::Context& ctx, std::optional<tk::Vec2>) {
    const ContentView& cv = view.content;
    pv::MoveFrame in;
    std::optional<Rect4> source;
    if (cv.drag.h != kNoDrag && cv.selected && cv.selected->first == cv.drag.page &&
        cv.drag.page < doc.info.pages.size()) {
        if (const auto scan = doc.markers(services)) {
            const auto mine = on_page(scan->items, cv.drag.page);
            if (cv.selected->second < mine.size()) {
                const Added& a = *mine[cv.selected->second].second;
                in.drag_kind = cv.drag.h;
                in.identity = pv::MoveIdentity{doc.changes, static_cast<std::uint32_t>(cv.drag.page),
                                               cv.selected->second};
                in.placed = true;
                in.is_image = a.content.is_image();
                const auto& size = doc.info.pages[cv.drag.page].size;
                in.page_longer_side = std::max(size.first, size.second);
                in.render_scale = view.last_scale > 0 ? view.last_scale : 1;
                source = a.content.rect();
            }
        }
    }
    auto& mv = view.move_background;
    // The pictures show the item where it stood when they were made.
    const bool fresh = in.drag_kind && (!mv.identity || *mv.identity != in.identity);
    pv::EnginePreviews previews(doc, services);
    pv::move_preview_frame(mv, previews, in, sink,
                           [&ctx](std::chrono::nanoseconds d) { ctx.request_repaint_after(d); });
    if (fresh && source && mv.identity) mv.source = *source;
}

std::optional<tk::Rect> moved_rect(const canvas::DocView& view, const canvas::xform::PageXform& xf,
                                   std::span<const ins::PageInfo> pages, std::optional<tk::Vec2> pointer) {
    const auto& mv = view.move_background;
    const std::uint64_t page = xf.page_index;
    if (!mv.identity || mv.identity->page != page || page >= pages.size()) return std::nullopt;
    const tk::Rect from = screen_rect(xf, pages, page, mv.source);
    const ContentView& cv = view.content;
    if (dragging_on(cv, page)) {
        if (!pointer) return from;
        return dragged(from, cv.drag.h, cv.drag.v, mv.is_image, *pointer - cv.drag.start);
    }
    if (!mv.in_use) return std::nullopt;
    const tk::Rect to = screen_rect(xf, pages, page, mv.target);
    if (mv.is_image) return to;
    // A text box only moves: its picture keeps its size on screen.
    return tk::Rect::from_min_size(to.min, from.max - from.min);
}

bool paint_move_pictures(const tk::Painter& painter, const canvas::DocView& view,
                         const canvas::xform::PageXform& xf, std::span<const ins::PageInfo> pages,
                         std::optional<tk::Vec2> pointer) {
    const auto& mv = view.move_background;
    if (!mv.background || !mv.item || !mv.identity || mv.identity->page != xf.page_index) return false;
    const auto r = moved_rect(view, xf, pages, pointer);
    if (!r) return false;
    xf.paint_image(painter, tk::TextureId{mv.background->id}, {{0, 0}, {1, 1}});

    // The item's place on the item-alone picture, in fractions of the displayed page (y down).
    const float w = std::max(xf.view_size.x, 1.0f), h = std::max(xf.view_size.y, 1.0f);
    const float H = pages[xf.page_index].size.second;
    const tk::Vec2 a{static_cast<float>(mv.source[0]) / w, (H - static_cast<float>(mv.source[3])) / h};
    const tk::Vec2 b{static_cast<float>(mv.source[2]) / w, (H - static_cast<float>(mv.source[1])) / h};
    tk::Mesh m;
    m.texture = tk::TextureId{mv.item->id};
    const tk::Vec2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const tk::Vec2 c : corners) {
        const tk::Vec2 u = unturn_move(xf.rotation, c);
        m.vertices.push_back(tk::Vertex{{r->min.x + c.x * (r->max.x - r->min.x), r->min.y + c.y * (r->max.y - r->min.y)},
                                        {a.x + u.x * (b.x - a.x), a.y + u.y * (b.y - a.y)},
                                        tk::Color::white()});
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    painter.mesh(m);
    return true;
}

void edit_applied(canvas::DocView& view, const ed::Edit& edit, std::uint64_t revision) {
    auto& mv = view.move_background;
    if (const auto* u = std::get_if<ed::UpdateAddedContent>(&edit.value);
        u && u->page <= std::numeric_limits<std::uint32_t>::max() &&
        mv.keep_after_edit(revision, static_cast<std::uint32_t>(u->page), u->item, u->content.rect()))
        return;
    // Any other edit: the pictures are of a page that is no more. Their textures go with the
    // render frame's sweep of textures nothing holds.
    mv = pv::MoveBackground{};
}

}  // namespace quorvant_ui::tools::content_ui
