// Turning finished renders into textures, within per-frame and per-cache budgets, and marking
// pictures out of date after an edit without taking them off the screen.

#include <fmt/format.h>
#include <quorvant_core/log.hpp>
#include <quorvant_render/pixel_buffers.hpp>
#include <quorvant_render/text/page_text.hpp>
#include <quorvant_ui/canvas/cache.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvant_ui::canvas::cache {

namespace {

// Compares against max - b because a + b itself could wrap. A saturated total still reads as over
// budget, where a wrapped one would look small.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Subtracts the smaller from the larger, since unsigned 3 - 5 would wrap to a huge distance.
std::uint64_t distance(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

constexpr std::string_view kLogTarget = "quorvant_ui::canvas::cache";

// Names only label textures inside the toolkit (debugging, the control channel's listings).
std::string texture_name(std::uint64_t doc, const RenderRequest& q) {
    const std::uint64_t k = q.scale_key;
    const std::uint32_t p = q.page_index;
    // The grid and print bits outrank a tile, and the tile outranks the thumbnail bit. store_image
    // files pictures by the same precedence.
    if (q.tile && (k & (kGridBit | kPrintBit)) == 0)
        return fmt::format("tile-{}-{}-{}-{}", doc, p, q.tile->x, q.tile->y);
    if ((k & kGridBit) != 0) return fmt::format("grid-{}-{}", doc, p);
    if ((k & kPrintBit) != 0) return fmt::format("print-{}-{}", doc, p);
    if ((k & kThumbBit) != 0) return fmt::format("thumb-{}-{}", doc, p);
    return fmt::format("page-{}-{}", doc, p);
}

void free_with(TextureSink* sink, TextureId id) {
    if (sink) sink->free(id);
}

// Sums the bytes of a map of page pictures.
std::uint64_t sum_bytes(const std::map<std::uint32_t, PageTex>& m) {
    std::uint64_t s = 0;
    for (const auto& [p, t] : m)
        s = sat_add(s, t.tex.bytes());
    return s;
}

} // namespace

float render_scale(float zoom, float pixels_per_point) {
    return zoom * 1.3333334f * pixels_per_point;
}

std::uint64_t scale_key(double s) {
    const double v = std::round(s * 65536.0); // std::round rounds halves away from zero
    if (!(v > 0.0)) return 0;                 // negative, zero and NaN
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Uses the float's exact bit pattern instead of a rounded value, so 0.25 contributes 0x3E800000
// and the slightest change of scale gives another key.
std::uint64_t thumbnail_key(float s) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    return kThumbBit | bits;
}

// Replaces red, green and blue with their weighted brightness and leaves alpha alone. Partly
// transparent pixels are treated as premultiplied: colour is divided by alpha, weighted and
// multiplied back. Alpha 0 skips that path, which would divide by zero. An opaque (200, 100, 50)
// gives 59.8 + 58.7 + 5.7 = 124.2, stored as 124.
void grayscale(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const float r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        const std::uint8_t a8 = rgba[i + 3];
        float y = 0.0f;
        if (a8 > 0 && a8 < 255) {
            const float a = static_cast<float>(a8) / 255.0f;
            y = (0.299f * (r / a) + 0.587f * (g / a) + 0.114f * (b / a)) * a;
        } else {
            y = 0.299f * r + 0.587f * g + 0.114f * b;
        }
        const float v = std::clamp(std::round(y), 0.0f, 255.0f);
        const auto out = static_cast<std::uint8_t>(v);
        rgba[i] = rgba[i + 1] = rgba[i + 2] = out;
    }
}

std::uint64_t texture_bytes(std::uint32_t w, std::uint32_t h) {
    const std::uint64_t px = std::uint64_t{w} * h; // fits: both are 32-bit
    return px > std::numeric_limits<std::uint64_t>::max() / 4
               ? std::numeric_limits<std::uint64_t>::max()
               : px * 4;
}

bool same_request(const RenderRequest& a, const RenderRequest& b) {
    return a.scale == b.scale && a.scale_key == b.scale_key && a.kind == b.kind &&
           a.image_option == b.image_option && a.page_index == b.page_index && a.tile == b.tile;
}

// Takes finished results until the source is empty or a limit is reached. Limits are tested after
// a result is handled, so each call makes progress however small the budget. A result counts only
// if an equal request is still in render_queue, which is why clearing the queue after an edit
// makes earlier renders unwanted unless they are queued again.
void RenderCache::receive(TextureSink& sink, ResultSource& pool,
                          const std::function<std::chrono::nanoseconds()>& now) {
    const auto start = now();
    std::uint64_t bytes = 0;
    std::size_t taken = 0;
    for (;;) {
        auto got = pool.try_recv();
        if (!got) return;
        ++taken;
        RenderedPage r = std::move(*got);
        // The opening page's picture asked for while the file opened only stands in until the
        // page has one: come after the view's own, it would replace a sharper picture.
        const bool stand_in = first_request && same_request(*first_request, r.request) &&
                              pages.contains(r.request.page_index);
        const bool wanted =
            !stand_in &&
            std::any_of(render_queue.begin(), render_queue.end(),
                        [&](const RenderRequest& q) { return same_request(q, r.request); });
        if (wanted) {
            // Requested before the kind of result is known, so failures and text bring a new frame
            // too.
            sink.request_repaint();
            const std::uint32_t p = r.request.page_index;
            if (r.request.kind == quorvant_render::raster::RequestKind::Text) {
                if (r.text) {
                    text_layers[p] = r.text;
                    search_texts.erase(p); // rebuilt from the new layer when searched
                } else {
                    QV_LOG_WARN(kLogTarget, "page {} text: {}", std::uint64_t{p} + 1,
                                r.error.value_or(std::string()));
                    // Keeps pages_without_text from listing the page again until an edit clears
                    // the mark.
                    text_failed.insert(p);
                }
                if (on_text_result) on_text_result(p);
            } else if (r.error) {
                QV_LOG_WARN(kLogTarget, "page {}: {}", std::uint64_t{p} + 1, *r.error);
                errors[p] = *r.error;
            } else {
                // True for grid and print pictures as well, as only the thumbnail bit is tested.
                // The callback below also runs when store_image kept nothing.
                const bool page_picture = (r.request.scale_key & kThumbBit) == 0;
                // store_image takes r by reference, so when it returns before the upload the
                // pixels are still in r and can be given back below.
                bytes = sat_add(bytes, store_image(sink, std::move(r)));
                if (page_picture && on_image_result) on_image_result(p);
            }
        }
        // A picture not uploaded (unwanted, or dropped by a budget) serves a later render.
        if (!r.pixels.empty()) quorvant_render::raster::pixel_buffers::give_back(std::move(r.pixels));
        // The picture that crosses the limit has already been stored; the results behind it wait
        // for the next call.
        if (bytes > kUploadStopBytes - 1) return;
        const auto spent = now() - start;
        if (spent >= kReceiveTimeBudget)
            return; // a clock that went backwards gives a negative span: no time passed
        // A source that renders inline is asked for one result per call.
        if (pool.renders_inline() || taken >= kMaxResultsPerCall) return;
    }
}

// Checks the picture, makes room for it, uploads it and files it under the map its key selects.
// Returns the bytes uploaded, or 0 when it was dropped. Tiles, page pictures and thumbnails have
// budgets; grid and print pictures skip that step.
std::uint64_t RenderCache::store_image(TextureSink& sink, RenderedPage&& r) {
    const std::uint32_t w = r.width, h = r.height;
    const RenderRequest& q = r.request;
    const std::uint32_t p = q.page_index;
    const std::uint32_t max_side = sink.max_texture_side();
    if (w == 0 || h == 0 || w > max_side || h > max_side) return 0;
    if (r.elapsed_ms >= kSlowRenderMs) slow_pages.insert(p);
    const std::uint64_t nbytes = texture_bytes(w, h);
    // The buffer must hold exactly width × height × 4 bytes. A mismatch is dropped here, before an
    // existing picture is freed.
    if (r.pixels.size() != nbytes) return 0;
    const std::uint64_t k = q.scale_key;
    const bool ordinary = (k & (kPrintBit | kGridBit)) == 0;
    const bool visible = visible_pages.contains(p);
    if (ordinary && q.tile) {
        const TileKey tk{p, k, q.tile->x, q.tile->y};
        // The tile being replaced goes first, so its bytes are not counted against its successor.
        if (auto it = tiles.find(tk); it != tiles.end()) {
            sink.free(it->second.id);
            tiles.erase(it);
        }
        std::uint64_t sum = 0;
        for (const auto& [key, t] : tiles)
            sum = sat_add(sum, t.bytes());
        // Nothing is evicted for tiles: over budget, a hidden page's tile is refused, while a
        // visible page's tile is stored anyway and may take the total past kTileBudget.
        if (!visible && sat_add(sum, nbytes) > kTileBudget) return 0;
    } else if (ordinary) {
        const bool thumb = (k & kThumbBit) != 0;
        auto& m = thumb ? thumbs : pages;
        const std::uint64_t budget = thumb ? kThumbBudget : kPageBudget;
        if (auto it = m.find(p); it != m.end()) {
            sink.free(it->second.tex.id);
            m.erase(it);
        }
        std::uint64_t sum = sum_bytes(m);
        // Evicts the picture farthest from the current page until the new one fits. With page at
        // 10 and pictures of 2, 9 and 14, the distances are 8, 1 and 4, so 2 goes first. Visible
        // pages are passed over for page pictures but not for thumbnails.
        while (sat_add(sum, nbytes) > budget) {
            auto victim = m.end();
            for (auto it = m.begin(); it != m.end(); ++it) {
                if (!thumb && visible_pages.contains(it->first)) continue;
                if (victim == m.end() || distance(it->first, page) > distance(victim->first, page))
                    victim = it;
            }
            // Nothing evictable is left: the map is empty or holds visible pages only.
            if (victim == m.end()) break;
            // sum may have saturated, so the subtraction is capped to keep it from wrapping below
            // zero.
            sum -= std::min(sum, victim->second.tex.bytes());
            sink.free(victim->second.tex.id);
            m.erase(victim);
        }
        // A visible page's picture is stored even over budget, as the page would otherwise have
        // nothing new to show.
        if (sat_add(sum, nbytes) > budget && (thumb || !visible)) return 0;
    }
    if (!ordinary && (k & kPrintBit) != 0 && (k & kGrayBit) != 0) grayscale(r.pixels);
    const Texture tex{sink.upload(texture_name(doc, q), w, h, std::move(r.pixels)), w, h};
    // An id of 0 marks a slot that operator[] has just created. The second test keeps the new
    // texture from being freed if the sink handed back the same id.
    auto replace = [&](Texture& slot) {
        if (slot.id != 0 && slot.id != tex.id) sink.free(slot.id);
        slot = tex;
    };
    if (ordinary && q.tile) {
        const TileKey tk{p, k, q.tile->x, q.tile->y};
        tiles[tk] = tex;
        stale_tiles.erase(tk);
    } else if ((k & kGridBit) != 0) {
        // Keyed by width as well as page, so one page can hold grid pictures of several sizes.
        replace(grid_thumbs[{p, w}]);
    } else if ((k & kPrintBit) != 0) {
        auto& slot = print_previews[p];
        replace(slot.second);
        // The low 32 bits of the key serve as the stamp, which an edit overwrites with
        // kStaleStamp.
        slot.first = static_cast<std::uint32_t>(k & 0xFFFFFFFFu);
    } else if ((k & kThumbBit) != 0) {
        thumbs[p] = PageTex{tex, k};
        stale_thumbs.erase(p);
    } else {
        // Storing the new key also replaces kStaleKey, which ends the page picture's out-of-date
        // state.
        pages[p] = PageTex{tex, k};
        waiting_since.erase(p);
    }
    if (ordinary && (k & kThumbBit) == 0 && !shown_any) {
        shown_any = true;
        QV_LOG_INFO(kLogTarget, "the first page picture of document {} arrived (page {})", doc,
                    std::uint64_t{p} + 1);
    }
    return nbytes;
}

void RenderCache::page_changed(TextureSink& sink, std::uint32_t p) {
    page_changed_with(&sink, p);
}

// Without a sink, dropped textures are not freed here; their ids merely stop appearing in
// collect_texture_ids.
void RenderCache::page_changed(std::uint32_t p) {
    page_changed_with(nullptr, p);
}

void RenderCache::invalidate_content(TextureSink& sink) {
    invalidate_with(&sink);
}

void RenderCache::invalidate_content() {
    invalidate_with(nullptr);
}

// Marks the page's pictures out of date but leaves them drawable until store_image replaces them.
// Text, errors and the slow mark describe the old content and are dropped outright.
void RenderCache::page_changed_with(TextureSink* sink, std::uint32_t p) {
    if (auto it = pages.find(p); it != pages.end()) it->second.key = kStaleKey;
    if (thumbs.contains(p)) stale_thumbs.insert(p);
    if (auto it = print_previews.find(p); it != print_previews.end())
        it->second.first = kStaleStamp;
    std::uint64_t keep = scale_key;
    if (keep == 0)
        for (const auto& [tk, t] : tiles)
            if (tk.page == p) keep = std::max(keep, tk.key);
    for (auto it = tiles.begin(); it != tiles.end();) {
        if (it->first.page == p && it->first.key != keep) {
            free_with(sink, it->second.id);
            it = tiles.erase(it);
        } else {
            ++it;
        }
    }
    // Marks must not outlive their tiles, or page_out_of_date would go on reporting the page.
    std::erase_if(stale_tiles, [&](const TileKey& tk) { return tk.page == p && tk.key != keep; });
    for (const auto& [tk, t] : tiles)
        if (tk.page == p) stale_tiles.insert(tk);
    slow_pages.erase(p);
    text_layers.erase(p);
    text_failed.erase(p);
    search_texts.erase(p);
    errors.erase(p);
    // Empties the queue for all pages, so requests for the others have to be queued again as well.
    render_queue.clear();
}

void RenderCache::invalidate_with(TextureSink* sink) {
    for (auto& [p, t] : pages)
        t.key = kStaleKey;
    for (const auto& [p, t] : thumbs)
        stale_thumbs.insert(p);
    for (auto& [p, v] : print_previews)
        v.first = kStaleStamp;
    for (const auto& [k, t] : grid_thumbs)
        free_with(sink, t.id);
    grid_thumbs.clear();
    for (const auto& [k, t] : tiles)
        free_with(sink, t.id);
    tiles.clear();
    stale_tiles.clear();
    text_layers.clear();
    text_failed.clear();
    search_texts.clear();
    errors.clear();
    slow_pages.clear();
    waiting_since.clear();
    render_queue.clear();
}

bool RenderCache::page_out_of_date(std::uint32_t p) const {
    if (auto it = pages.find(p); it != pages.end() && it->second.key == kStaleKey) return true;
    // The smallest possible key for page p, so lower_bound lands on that page's first stale tile
    // or on a later page. This relies on TileKey ordering by page first.
    auto it = stale_tiles.lower_bound(TileKey{p, 0, 0, 0});
    return it != stale_tiles.end() && it->page == p;
}

// Records a wish for a thumbnail, ignoring pages past the end. A repeated wish can turn visible
// but never back to hidden. When the list is full, a visible wish takes the place of a hidden one;
// a hidden wish, or a visible one with no hidden wish to displace, is dropped.
void RenderCache::need_thumbnail(std::uint32_t p, bool visible) {
    if (p >= page_count) return;
    if (auto it = want_thumbs.find(p); it != want_thumbs.end()) {
        it->second = it->second || visible;
        return;
    }
    if (want_thumbs.size() < kMaxThumbWishes) {
        want_thumbs.emplace(p, visible);
        return;
    }
    if (!visible) return;
    for (auto it = want_thumbs.begin(); it != want_thumbs.end(); ++it) {
        if (!it->second) {
            // The erase invalidates the iterator, so the loop has to be left right after the
            // replacement.
            want_thumbs.erase(it);
            want_thumbs.emplace(p, true);
            return;
        }
    }
}

std::vector<std::pair<std::uint32_t, std::string>> RenderCache::page_errors() const {
    return {errors.begin(), errors.end()}; // the map is ordered by page
}

// Grid pictures and print previews are not part of these figures.
RasterMemory RenderCache::raster_memory() const {
    RasterMemory m;
    m.thumbnail_count = thumbs.size();
    m.thumbnail_bytes = sum_bytes(thumbs);
    m.page_count = pages.size();
    m.page_bytes = sum_bytes(pages);
    m.tile_count = tiles.size();
    for (const auto& [k, t] : tiles)
        m.tile_bytes = sat_add(m.tile_bytes, t.bytes());
    m.thumbnail_demand = want_thumbs.size();
    m.pending_requests = render_queue.size();
    return m;
}

// Covers first up to but not including end, and is empty when first is not below end. Pages whose
// text failed are left out, so a caller does not keep asking for them.
std::vector<std::uint32_t> RenderCache::pages_without_text(std::uint32_t first,
                                                           std::uint32_t end) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p = first; p < end; ++p)
        if (!text_layers.contains(p) && !text_failed.contains(p)) out.push_back(p);
    return out;
}

// Counts a page once even if several containers hold it. Layers for 1 and 2, search texts for 2
// and 3 and a failure on 4, with no text held, give 2 + 1 + 1 = 4.
std::uint64_t RenderCache::pages_searched() const {
    std::uint64_t n = text_layers.size();
    for (const auto& [p, s] : search_texts)
        if (!text_layers.contains(p)) ++n;
    for (std::uint32_t p : text_failed)
        if (!text_held(p)) ++n;
    return n;
}

// Builds the searchable text on first use and keeps it; null means the page has no text layer yet.
// The shared pointer lets a caller go on using a text after an edit has removed it from the map.
std::shared_ptr<const quorvant_render::text::SearchText> RenderCache::search_text(std::uint32_t p) {
    if (auto it = search_texts.find(p); it != search_texts.end() && it->second) return it->second;
    auto layer = text_layers.find(p);
    if (layer == text_layers.end() || !layer->second) return nullptr;
    auto built = std::make_shared<const quorvant_render::text::SearchText>(*layer->second);
    search_texts[p] = built;
    return built;
}

// Has to cover the same maps as free_textures: a new map of textures must be added to both, or its
// ids go unreported or unfreed.
void RenderCache::collect_texture_ids(std::vector<TextureId>& out) const {
    for (const auto& [p, t] : pages)
        out.push_back(t.tex.id);
    for (const auto& [p, t] : thumbs)
        out.push_back(t.tex.id);
    for (const auto& [k, t] : tiles)
        out.push_back(t.id);
    for (const auto& [k, t] : grid_thumbs)
        out.push_back(t.id);
    for (const auto& [k, v] : print_previews)
        out.push_back(v.second.id);
}

// Clears the maps after freeing so that no entry keeps a dead id. Text layers, errors and the
// request queue are left as they are.
void RenderCache::free_textures(TextureSink& sink) {
    for (const auto& [p, t] : pages)
        sink.free(t.tex.id);
    for (const auto& [p, t] : thumbs)
        sink.free(t.tex.id);
    for (const auto& [k, t] : tiles)
        sink.free(t.id);
    for (const auto& [k, t] : grid_thumbs)
        sink.free(t.id);
    for (const auto& [k, v] : print_previews)
        sink.free(v.second.id);
    pages.clear();
    thumbs.clear();
    tiles.clear();
    grid_thumbs.clear();
    print_previews.clear();
    stale_tiles.clear();
    stale_thumbs.clear();
    waiting_since.clear();
}

} // namespace quorvant_ui::canvas::cache
