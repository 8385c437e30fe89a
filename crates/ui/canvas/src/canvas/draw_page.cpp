// One page of the column: its place, the visibility bookkeeping, the chrome, the failure card or
// the picture (one exact texture, tiles over an overview, fallbacks, the placeholder), the
// wants, the find highlights and the later subsystems' parts.

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorvant_ui/canvas/page_paint.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_hooks.hpp"
#include "quorvant_ui/canvas/page_tiles.hpp"

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;

namespace paint {

tk::Color color(const Rgba& c) { return tk::Color::from_premultiplied(c[0], c[1], c[2], c[3]); }

// UTF-8 continuation bytes look like 10xxxxxx, so the walk backs over them to the last lead byte.
// For "aé" (61 C3 A9) it skips A9 and returns 1. Empty text gives 0.
std::size_t last_code_point_start(std::string_view text) {
    std::size_t i = text.size();
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return i;
    }
    return 0;
}

// Counts lead bytes and stops at the one that would start code point n + 1, so a multi-byte
// character is not cut in half. "aéb" with n = 2 yields 3 bytes. A shorter text comes back whole.
// The result points into the caller's storage and must not outlive it.
std::string_view first_code_points(std::string_view text, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < text.size()) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) break;
            ++count;
        }
        ++i;
    }
    return text.substr(0, i);
}

}  // namespace paint

namespace {

using paint::color;
using tiles::Box;

constexpr Rgba kCardFill{251, 244, 244, 255};
constexpr Rgba kCardIcon{200, 58, 58, 255};
constexpr Rgba kCardText{106, 42, 42, 255};
// Premultiplied values, so no colour channel may exceed the alpha. 110, 60, 0 at alpha 110 is
// about 255, 139, 0 before multiplying.
constexpr Rgba kCurrentMatch{110, 60, 0, 110};
constexpr Rgba kOtherMatch{90, 76, 0, 90};
constexpr char kCardTitle[] = "This page couldn't be displayed.";
constexpr char kRendering[] = "Rendering\u2026";
constexpr char kStillRendering[] = "Still rendering \u2014 this page is unusually complex\u2026";
// Render errors are our own texts; a bound keeps a strange one from filling the frame.
constexpr std::size_t kMaxErrorChars = 600;

// The result is used as a divisor, so zero, negative and non-finite ratios fall back to 1.
double valid_ppp(float ppp) {
    return std::isfinite(ppp) && ppp > 0 ? static_cast<double>(ppp) : 1.0;
}

bool finite_drect(const DRect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) &&
           std::isfinite(r.y1);
}

// A screen point in double to the nearest device pixel, halves away from zero.
double snap(double v, double ppp) { return std::round(v * ppp) / ppp; }

// Placement stays in double until this last step, because float loses fractions of a pixel at the
// large offsets of a long column.
tk::Rect narrow(const Box& b) {
    return {{static_cast<float>(b.x0), static_cast<float>(b.y0)},
            {static_cast<float>(b.x1), static_cast<float>(b.y1)}};
}

Box widen(tk::Rect r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

// Touching edges count as meeting, so a box of zero width or height can still meet another.
bool meets(const Box& a, const Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The page's size in points as displayed before the view's turn (at least 1 per side).
tk::Vec2 view_size(const PaintCx& cx, std::uint32_t page, const Box& rect,
                   std::uint16_t rotation) {
    // The inspected size is already unturned, so the rotation matters only to the fallback below.
    const DocInfo* info = cx.frame.info;
    if (info && page < info->pages.size()) {
        const auto& s = info->pages[page].size;
        return {tiles::at_least_one(s.first), tiles::at_least_one(s.second)};
    }
    // Without the inspection: the layout's size back in points.
    const double per_point = static_cast<double>(cx.frame.render_scale) /
                             valid_ppp(cx.frame.pixels_per_point);
    // Render scale 3 at 2 pixels per point gives 1.5 screen points per page point, so a 918-wide
    // rectangle goes back to 612. A ratio that is not finite and positive leaves the size as laid
    // out.
    const double k = std::isfinite(per_point) && per_point > 0 ? 1 / per_point : 1;
    double w = (rect.x1 - rect.x0) * k, h = (rect.y1 - rect.y0) * k;
    // The laid-out rectangle belongs to the turned page; swapping the sides at a quarter turn
    // gives the unturned size that the transform expects.
    if (rotation == 90 || rotation == 270) std::swap(w, h);
    // The cap at 1e30 keeps the value within float range before the cast.
    return {tiles::at_least_one(static_cast<float>(std::min(w, 1e30))),
            tiles::at_least_one(static_cast<float>(std::min(h, 1e30)))};
}

// Lines of `text` wrapped at word boundaries to `width` points ('\n' breaks a line).
std::vector<std::string> wrap_words(tk::LabelPainter& labels, std::string_view text,
                                    const tk::LabelFont& font, float width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test is <= so that empty text still gives one empty line, and text ending in '\n' gives
    // a final empty one.
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        std::size_t i = 0;
        while (i <= para.size()) {
            std::size_t sp = para.find(' ', i);
            std::string_view word =
                para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
            // The joined line is measured as a whole. A word is accepted unmeasured when the line
            // is empty, so one wider than `width` gets a line of its own and overruns it instead
            // of being split.
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (!line.empty() && labels.measure(candidate, font, 0).x > width) {
                lines.push_back(std::move(line));
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
            if (sp == std::string_view::npos) break;
            i = sp + 1;
        }
        lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// A warning triangle with an exclamation mark, `size` points tall, centred at `c`.
void paint_alert_icon(const tk::Painter& painter, tk::Vec2 c, float size, tk::Color tint) {
    // Every dimension follows `size`: at 26 the triangle is about 23.9 wide and 21.3 tall with a
    // stroke near 2.2. Y grows downward, so the apex is at c.y - h / 2.
    const float h = size * 0.82f, w = size * 0.92f;
    const tk::Vec2 pts[3] = {{c.x, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}, {c.x - w / 2, c.y + h / 2}};
    const tk::Stroke stroke{size / 12, tint};
    painter.path(pts, true, tk::Color::transparent(), stroke);
    painter.line({c.x, c.y - h * 0.12f}, {c.x, c.y + h * 0.18f}, stroke);
    painter.circle_filled({c.x, c.y + h * 0.33f}, size / 20, tint);
}

// The icon is centred 26 points above the middle and the text runs down from the middle. Title and
// error are joined with '\n' and wrapped together, so line breaks inside the error are kept.
void paint_failure_card(tk::Ui& ui, const tk::Painter& painter, tk::Rect rect,
                        const std::string& error) {
    painter.rect_filled(rect, {}, color(kCardFill));
    const float mid_y = (rect.min.y + rect.max.y) / 2;
    const float mid_x = (rect.min.x + rect.max.x) / 2;
    paint_alert_icon(painter, {mid_x, mid_y - 26}, 26, color(kCardIcon));
    std::string text = kCardTitle;
    text += '\n';
    // The bound counts code points, not bytes, so the cut cannot leave a broken character at the
    // end.
    text += paint::first_code_points(error, kMaxErrorChars);
    tk::LabelPainter& labels = ui.ctx().labels();
    const tk::LabelFont font{12.5f, {}, false};
    // Leaves 20 points on either side, so a 300-wide page wraps at 260. Below 120 the wrap width
    // stays at 80, which keeps a tiny page from breaking after each word.
    const float wrap = std::max(rect.width() - 40, 80.0f);
    float y = mid_y;
    for (const std::string& line : wrap_words(labels, text, font, wrap)) {
        const tk::Vec2 size = labels.measure(line, font, 0);
        labels.paint(painter, {mid_x - size.x / 2, y}, line, font, color(kCardText), 0);
        y += size.y;
        // Checked after painting, so the title's first line appears even on a very short page, and
        // the lines after the one that crosses the bottom edge are dropped.
        if (y > rect.max.y) break;
    }
}

void paint_placeholder(tk::Ui& ui, const tk::Painter& painter, const PaintCx& cx,
                       cache::RenderCache& cache, std::uint32_t page, tk::Rect rect) {
    auto& waiting = cache.waiting_since;
    // try_emplace keeps an existing time: the first frame without a picture records `now`, and
    // later frames measure the wait from that moment. Overwriting it would hold the wait at zero
    // and the longer text would not appear.
    const double since = waiting.try_emplace(page, cx.now).first->second;
    const char* text = cx.now - since > paint::kSlowWait ? kStillRendering : kRendering;
    tk::LabelPainter& labels = ui.ctx().labels();
    const tk::LabelFont font{12, {}, false};
    const tk::Vec2 size = labels.measure(text, font, 0);
    const tk::Vec2 c = rect.center();
    labels.paint(painter, {c.x - size.x / 2, c.y - size.y / 2}, text, font,
                 color(cx.frame.theme.text_muted), 0);
}

// The tiles of a tiled page that meets the viewport: stale tiles of other scales under the
// current ones, and a want for every current tile, nearest the visible centre first.
void paint_page_tiles(const tk::Painter& painter, PaintCx& cx, const cache::RenderCache& cache,
                      std::uint32_t page, const Box& page_box, const xform::PageXform& xf) {
    const ColumnFrame& f = cx.frame;
    const float vw = xf.view_size.x, vh = xf.view_size.y;
    const double s = static_cast<double>(f.render_scale);
    const tiles::Raster raster = tiles::raster_size(s, vw, vh);
    const std::uint32_t t = tiles::tile_size(s, raster, cx.max_texture_side);
    const tiles::PixelRegion region =
        tiles::visible_region(page_box, widen(cx.viewport), xf.rotation, raster);

    // Stale tiles first, the scale farthest from the current one at the bottom.
    struct Stale {
        double distance;
        double scale;
        cache::TileKey key;
        cache::Texture tex;
    };
    std::vector<Stale> stale;
    // Relies on the tile map being ordered by page first: the walk starts at the page's lowest key
    // and ends at the first tile of another page.
    for (auto it = cache.tiles.lower_bound(cache::TileKey{page, 0, 0, 0});
         it != cache.tiles.end() && it->first.page == page; ++it) {
        if (it->first.key == f.scale_key) continue;
        // Keys hold the scale in 1/65536 steps, so 98304 is scale 1.5.
        const double ts = static_cast<double>(it->first.key) / 65536.0;
        // The logarithm compares scales by ratio, so half and double the current scale are equally
        // far away, at about 0.69 each.
        double d = std::abs(std::log(ts / s));
        // A key of 0 makes the logarithm infinite. A large finite number sorts such a tile to the
        // bottom, and also keeps NaN out of the comparison, which std::stable_sort could not order
        // consistently.
        if (!std::isfinite(d)) d = 1e300;
        stale.push_back({d, ts, it->first, it->second});
    }
    std::stable_sort(stale.begin(), stale.end(),
                     [](const Stale& a, const Stale& b) { return a.distance > b.distance; });
    for (const Stale& st : stale) {
        // A stale tile is placed as a fraction of the raster of its own scale, so it lands on the
        // same part of the page. A tile at x 512, 512 wide, in a raster 2048 wide covers 0.25 to
        // 0.5.
        const tiles::Raster r = tiles::raster_size(st.scale, vw, vh);
        const double rw = r.width, rh = r.height;
        const tk::Rect part{{static_cast<float>(st.key.x / rw), static_cast<float>(st.key.y / rh)},
                            {static_cast<float>((st.key.x + static_cast<double>(st.tex.width)) / rw),
                             static_cast<float>((st.key.y + static_cast<double>(st.tex.height)) / rh)}};
        xf.paint_image(painter, tk::TextureId{st.tex.id}, part);
    }

    // Current tiles texel for pixel: placed over the raster's own size from the page's snapped
    // corner, not stretched to the laid-out rectangle (which differs by a fraction of a pixel).
    const double w = raster.width, h = raster.height;
    const double ppp = valid_ppp(f.pixels_per_point);
    double ew = w / ppp, eh = h / ppp;
    // The raster is unturned while the screen box is turned, so a quarter turn swaps the sides.
    if (xf.rotation == 90 || xf.rotation == 270) std::swap(ew, eh);
    xform::PageXform exact = xf;
    exact.screen = narrow(Box{page_box.x0, page_box.y0, page_box.x0 + ew, page_box.y0 + eh});
    for (const tiles::Tile& tile : tiles::visible_tiles(region, raster, t)) {
        // Pushed before the lookup, so tiles already cached are listed too.
        cx.wants.push_back({page, f.render_scale, f.scale_key, tile});
        const auto it = cache.tiles.find(cache::TileKey{page, f.scale_key, tile.x, tile.y});
        // Nothing is painted for a tile not yet rendered, so the stale tiles or the overview
        // beneath stay visible there.
        if (it == cache.tiles.end()) continue;
        const tk::Rect part{{static_cast<float>(tile.x / w), static_cast<float>(tile.y / h)},
                            {static_cast<float>((tile.x + static_cast<double>(tile.width)) / w),
                             static_cast<float>((tile.y + static_cast<double>(tile.height)) / h)}};
        exact.paint_image(painter, tk::TextureId{it->second.id}, part);
    }
}

}  // namespace

// Paints back to front: shadow, paper, picture or card, hook backgrounds, border, highlights,
// overlays. It also adds to state in `cx` and `view` that builds up from page to page, such as the
// wants, the visible pages and the best page so far, so the order in which pages are drawn
// matters.
void draw_page(tk::Ui& ui, DocView& view, PaintCx& cx, std::uint32_t page) {
    // Cleared before the early returns, so a label set for the previous page does not carry over
    // to this one.
    cx.page_hover_label.reset();
    const ColumnFrame& f = cx.frame;
    if (page >= f.layout_rects.size() || !finite_drect(f.layout_rects[page])) return;
    const DRect& lr = f.layout_rects[page];
    cache::RenderCache& cache = view.render;

    // Placement, in double relative to the viewport; the top-left corner on a device pixel.
    const double ppp = valid_ppp(f.pixels_per_point);
    // At 2 pixels per point, 10.3 becomes 20.6 pixels, rounds to 21 and returns as 10.5. Only the
    // corner is snapped; the size keeps its fraction.
    const double x0 = snap(cx.origin_x + lr.x0, ppp), y0 = snap(cx.origin_y + lr.y0, ppp);
    const Box page_box{x0, y0, x0 + std::max(0.0, lr.width()), y0 + std::max(0.0, lr.height())};
    const Box vp = widen(cx.viewport);
    const Box near{vp.x0 - paint::kNearMargin, vp.y0 - paint::kNearMargin,
                   vp.x1 + paint::kNearMargin, vp.y1 + paint::kNearMargin};
    // Pages within the margin but outside the viewport are still painted and still ask for their
    // whole-page picture, but they are not recorded as visible and get no tiles.
    if (!meets(page_box, near)) return;
    const tk::Rect rect = narrow(page_box);

    // The first page drawn under the pointer claims the press; later pages find `pressed_page` set
    // and leave it.
    if (cx.press && !cx.pressed_page && cx.pointer_pos && rect.contains(*cx.pointer_pos)) {
        cx.pressed_page = page;
    }

    const std::uint16_t rotation = view.rotation;
    xform::PageXform xf;
    xf.screen = rect;
    xf.view_size = view_size(cx, page, page_box, rotation);
    xf.rotation = rotation;
    xf.page_index = page;

    const bool visible = meets(page_box, vp);
    if (visible) {
        cx.visible_pages.push_back(page);
        view.placed.emplace_back(page, rect);
        view.page_xforms.emplace_back(page, xf);
    }
    // Negative for a page wholly above or below the viewport: with a viewport of 0 to 800, a page
    // starting at 820 gives -20.
    const double visible_h = std::min(vp.y1, page_box.y1) - std::max(vp.y0, page_box.y0);
    if (page == view.page) {
        cx.current_visible = visible_h;
        cx.current_height = page_box.y1 - page_box.y0;
    }
    // A later page must win by more than half a point, so near ties stay with the page drawn
    // earlier and rounding does not flip the choice.
    if (visible_h > cx.best_visible + 0.5) {
        cx.best_visible = visible_h;
        cx.best_page = page;
    }

    const tk::Painter painter = ui.painter();
    if (view.page_gaps) {
        painter.shadow(rect, {}, tk::Shadow{{0, 3}, 14, 0, color(f.theme.page_shadow)});
    }
    painter.rect_filled(rect, {}, color(f.paper));

    // A failed page takes this branch for as long as its error entry exists, and pushes no wants,
    // so it is not requested again from here.
    if (auto err = cache.errors.find(page); err != cache.errors.end()) {
        paint_failure_card(ui, painter, rect, err->second);
    } else {
        const float vw = xf.view_size.x, vh = xf.view_size.y;
        const std::uint32_t m = cx.max_texture_side;
        const tiles::Overview ov = tiles::whole_page(f.render_scale, f.scale_key, vw, vh, m);
        const auto held = cache.pages.find(page);
        const bool has = held != cache.pages.end();

        // The whole-page want: a sharper cached overview keeps its own key.
        RenderWant want{page, ov.scale, ov.key, std::nullopt};
        // Without this, zooming out would ask for a coarser overview than the one in hand. With a
        // held key of 131072 (scale 2) and an overview scale of 1.5, the want keeps scale 2 and
        // that key. An entry marked stale does not qualify, so the want stays at the overview's
        // scale.
        if (ov.tiled && has && held->second.key != cache::kStaleKey) {
            const double held_scale = static_cast<double>(held->second.key) / 65536.0;
            if (held_scale >= static_cast<double>(ov.scale)) {
                want.scale = static_cast<float>(held_scale);
                want.key = held->second.key;
            }
        }
        cx.wants.push_back(want);

        if (has) {
            const cache::Texture& t = held->second.tex;
            const tk::TextureId id{t.id};
            const tiles::Raster exact = tiles::raster_size(f.render_scale, vw, vh);
            // The same key within a pixel of the expected size: the page's sizes may come from
            // the layout rather than the inspection, which rounds a little differently.
            auto close = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= 1; };
            // Only an untiled picture of the current scale is placed by its own pixel size; 1224
            // texels at 2 pixels per point cover 612 points. Anything else is stretched over the
            // laid-out rectangle.
            if (!ov.tiled && held->second.key == ov.key && close(t.width, exact.width) &&
                close(t.height, exact.height)) {
                // One texel on one device pixel.
                double w = t.width / ppp, h = t.height / ppp;
                if (rotation == 90 || rotation == 270) std::swap(w, h);
                xform::PageXform exact_xf = xf;
                exact_xf.screen = narrow(Box{x0, y0, x0 + w, y0 + h});
                exact_xf.paint_image(painter, id, {{0, 0}, {1, 1}});
            } else {
                xf.paint_image(painter, id, {{0, 0}, {1, 1}});
            }
        } else {
            paint_placeholder(ui, painter, cx, cache, page, rect);
        }

        // Runs after the overview or the placeholder, so the tiles cover it.
        if (ov.tiled && visible) paint_page_tiles(painter, cx, cache, page, page_box, xf);
    }

    PageHooks* hooks = f.hooks;
    if (hooks) {
        if (auto tb = hooks->text_background(view, page)) {
            if (tb->editor_open_here) {
                // Four vertices and six indices make one quad of two triangles, the shape of the
                // full-page image mesh. The slot is reserved here to hold its place above the page
                // picture and below what is painted next.
                tk::ShapeSlot slot = painter.reserve_slot(tb->texture, 4, 6);
                hooks->reserve_text_background(
                    view, ReservedShape{painter, slot, xf.image_mesh(tb->texture, {{0, 0}, {1, 1}})});
            } else if (tb->layout_valid || tb->entry_here) {
                xf.paint_image(painter, tb->texture, {{0, 0}, {1, 1}});
                hooks->paint_kept_text(ui, view, xf);
            }
        }
        hooks->paint_move_background(ui, view, cx, xf);
    }

    if (view.page_gaps) {
        const Rgba& b = f.theme.border;
        // All four channels are scaled, alpha included, because the colour is premultiplied; 200
        // becomes 160. Scaling alpha alone would leave the colour too bright for its coverage.
        auto fade = [](std::uint8_t v) {
            return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * 0.8f));
        };
        painter.rect_stroke(rect, {}, tk::Stroke{0.5f, color({fade(b[0]), fade(b[1]), fade(b[2]), fade(b[3])})},
                            tk::StrokeKind::Outside);
    }

    // Without hooks the flags keep their defaults. With hooks they are filled here, before the
    // selection and the overlays read them.
    ToolInputFlags flags;
    if (hooks) {
        flags = hooks->page_tool_input(ui, view, cx, xf);
        hooks->stamp_preview(ui, view, cx, xf);
    }

    // Cleared before the selection hooks below, so they already see the new state on a press.
    if (cx.pressed_page == page) view.whole_document = false;
    // An entry may exist and hold no layer, so both the lookup and the pointer are checked.
    if (auto layer = cache.text_layers.find(page);
        layer != cache.text_layers.end() && layer->second) {
        const quorvant_render::text::PageText& text = *layer->second;
        if (view.find) {
            const auto& matches = view.find->matches;
            // Needs the matches sorted by page. With matches on pages 0, 0, 2, 2, 5, page 2 starts
            // at index 2 and the loop ends at index 4.
            auto it = std::lower_bound(matches.begin(), matches.end(), std::uint64_t{page},
                                       [](const find::Match& m, std::uint64_t p) { return m.page < p; });
            for (; it != matches.end() && it->page == page; ++it) {
                // The index counts over the whole document's matches, because that is what
                // `current` is compared with.
                const auto index = static_cast<std::size_t>(it - matches.begin());
                const bool current = view.find->current && *view.find->current == index;
                const tk::Color fill = color(current ? kCurrentMatch : kOtherMatch);
                // A match may yield several rectangles, and each is filled separately.
                for (const auto& r : text.line_rects(it->start, it->end)) {
                    // Dividing by the unturned page size gives the 0 to 1 coordinates that the
                    // transform turns and places. A turn can exchange the corners, so the minimum
                    // and maximum are taken again below.
                    const tk::Vec2 a = xf.unit_to_screen({r.x0 / xf.view_size.x, r.y0 / xf.view_size.y});
                    const tk::Vec2 b = xf.unit_to_screen({r.x1 / xf.view_size.x, r.y1 / xf.view_size.y});
                    const tk::Rect s{{std::min(a.x, b.x), std::min(a.y, b.y)},
                                     {std::max(a.x, b.x), std::max(a.y, b.y)}};
                    painter.rect_filled(s.expand(1), tk::CornerRadius::same(2), fill);
                }
            }
        }
        if (hooks) {
            hooks->paint_selection(ui, view, cx, xf);
            // Painting the selection is unconditional, but input reaches it only in text-select
            // mode, with a pointer present, and when the page tool has not already taken the
            // input.
            if (f.text_select && !flags.input_taken && cx.pointer_pos) {
                hooks->selection_input(ui, view, cx, xf, flags.field_hovered);
            }
        }
    }

    // Comes last so that overlays lie on top, and sits outside the text-layer block so that pages
    // without text get them too.
    if (hooks) hooks->page_overlays(ui, view, cx, xf, flags.input_taken, flags.area_drag_shown);
}

}  // namespace quorvant_ui::canvas
