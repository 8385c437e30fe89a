// The end-of-frame queue and the cache retention that goes with it. The working sets are the
// cache's scratch, emptied at the start of each call; what survives is the queue (stored by the
// caller when it changed) and the trimmed caches.

#include <quorvant_ui/canvas/render_queue.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace quorvant_ui::canvas::cache {

namespace {

using quorvant_render::raster::RequestKind;

// Sorted-vector sets: a frame's working sets hold tens of entries.
template <class T>
bool insert_sorted(std::vector<T>& set, const T& v) {
    auto it = std::lower_bound(set.begin(), set.end(), v);
    if (it != set.end() && *it == v) return false;
    set.insert(it, v);
    return true;
}

template <class T>
bool has(const std::vector<T>& set, const T& v) {
    return std::binary_search(set.begin(), set.end(), v);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t page_distance(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

std::uint32_t side(float points, float scale) {
    const float v = std::ceil(points * scale - 0.01f);
    if (!std::isfinite(v)) return 1;
    if (v <= 1.0f) return 1;
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::pair<float, float> size_of(const QueueInput& in, std::uint32_t p) {
    return p < in.pages.size() ? in.pages[p].size : std::pair<float, float>{0.0f, 0.0f};
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

} // namespace

std::uint64_t page_bytes(float width, float height, float scale) {
    return texture_bytes(side(width, scale), side(height, scale));
}

std::vector<RenderRequest> prepare_render_queue(RenderCache& c, std::vector<RenderRequest> planned,
                                                const QueueInput& in, TextureSink& sink) {
    std::vector<RenderRequest> main;
    QueueScratch& s = c.scratch;
    auto& grid = s.grid;
    auto& wanted_pages = s.pages;
    auto& wanted_tiles = s.tiles;
    auto& wanted_tile_keys = s.tile_keys;
    grid.clear();
    wanted_pages.clear();
    wanted_tiles.clear();
    wanted_tile_keys.clear();
    std::uint64_t tile_total = 0, page_total = 0;
    main.reserve(planned.size());

    for (auto& q : planned) {
        const std::uint32_t p = q.page_index;
        if (q.kind == RequestKind::Text || p >= c.page_count) continue;
        const std::uint64_t k = q.scale_key;
        const bool visible = c.visible_pages.contains(p);
        if ((k & kGridBit) != 0) {
            grid.push_back(q);
        } else if ((k & kPrintBit) != 0) {
            if (!c.errors.contains(p)) main.push_back(q);
        } else if (q.tile) {
            const std::uint64_t t = saturating_add(tile_total, texture_bytes(q.tile->width, q.tile->height));
            if (!visible && t > kQueuedTileBudget) continue;
            const TileKey tk{p, k, q.tile->x, q.tile->y};
            if (!insert_sorted(wanted_tiles, tk)) continue;
            insert_sorted(wanted_tile_keys, k);
            tile_total = t;
            if (!c.tiles.contains(tk) || c.stale_tiles.contains(tk)) main.push_back(q);
        } else {
            const auto [w, h] = size_of(in, p);
            const std::uint64_t b = page_bytes(w, h, q.scale);
            if (!visible && (saturating_add(page_total, b) > kWholePageBudget ||
                             wanted_pages.size() >= kMaxWholePages))
                continue;
            if (!insert_sorted(wanted_pages, p)) continue;
            page_total = saturating_add(page_total, b);
            auto it = c.pages.find(p);
            if (it == c.pages.end() || it->second.key != k) main.push_back(q);
        }
    }

    // Whole pages kept besides the wanted ones: the nearest to the current page.
    auto& others = s.others;
    others.clear();
    for (const auto& [p, t] : c.pages)
        if (!has(wanted_pages, p)) others.emplace_back(p, t.tex.bytes());
    std::stable_sort(others.begin(), others.end(), [&](const auto& a, const auto& b) {
        return page_distance(a.first, c.page) < page_distance(b.first, c.page);
    });
    for (const auto& [p, b] : others) {
        if (wanted_pages.size() < kMaxWholePages && saturating_add(page_total, b) <= kWholePageBudget) {
            insert_sorted(wanted_pages, p);
            page_total = saturating_add(page_total, b);
        }
    }
    for (auto it = c.pages.begin(); it != c.pages.end();) {
        if (!has(wanted_pages, it->first)) {
            sink.free(it->second.tex.id);
            it = c.pages.erase(it);
        } else {
            ++it;
        }
    }

    // Tiles at a wanted scale stay only when wanted or on a visible page; tiles at other scales
    // are the planner's to trim.
    for (auto it = c.tiles.begin(); it != c.tiles.end();) {
        const bool drop = !has(wanted_tiles, it->first) &&
                          has(wanted_tile_keys, it->first.key) &&
                          !c.visible_pages.contains(it->first.page);
        if (drop) {
            sink.free(it->second.id);
            it = c.tiles.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(c.stale_tiles, [&](const TileKey& k) { return !c.tiles.contains(k); });

    main.insert(main.end(), grid.begin(), grid.end());
    const bool visible_waiting = std::any_of(main.begin(), main.end(), [&](const RenderRequest& q) {
        return q.kind == RequestKind::Page && q.scale_key < kPrintBit &&
               c.visible_pages.contains(q.page_index) && !c.errors.contains(q.page_index);
    });
    if (visible_waiting) return main;

    thumbnail_requests(c, in, sink, main);
    retain_text_layers(c, in);
    for (const auto& q : planned)
        if (q.kind == RequestKind::Text && q.page_index < c.page_count) main.push_back(q);
    return main;
}

void thumbnail_requests(RenderCache& c, const QueueInput& in, TextureSink& sink,
                        std::vector<RenderRequest>& out) {
    auto& wanted = c.scratch.thumbs;
    wanted.clear();
    if (!c.want_thumbs.empty()) {
        auto& list = c.scratch.thumb_list;
        list.assign(c.want_thumbs.begin(), c.want_thumbs.end());
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return std::pair(!a.second, a.first) < std::pair(!b.second, b.first);
        });
        const std::size_t n = list.size();
        const int shift = n <= 1 ? 0 : static_cast<int>(std::bit_width(n - 1));
        const std::uint64_t budget = shift >= 64 ? 0 : kThumbFrameBudget >> shift;
        const float cap = 0.98f * std::sqrt(static_cast<float>(budget) / 307200.0f);
        const float base = std::min(std::clamp(in.pixels_per_point, 0.25f, 4.0f), cap);
        std::uint64_t total = 0;
        for (const auto& [p, vis] : list) {
            if (p >= c.page_count) continue;
            const auto [w, h] = size_of(in, p);
            const float s = base * std::min(240.0f / std::fmax(w, 1.0f), 320.0f / std::fmax(h, 1.0f));
            const std::uint64_t b = page_bytes(w, h, s);
            if (saturating_add(total, b) > kThumbFrameBudget || c.errors.contains(p)) continue;
            RenderRequest q;
            q.page_index = p;
            q.kind = RequestKind::Page;
            q.scale = s;
            q.scale_key = thumbnail_key(s);
            q.image_option = true;
            insert_sorted(wanted, p);
            total = saturating_add(total, b);
            auto it = c.thumbs.find(p);
            if (it == c.thumbs.end() || it->second.key != q.scale_key || c.stale_thumbs.contains(p))
                out.push_back(q);
        }
    }
    for (auto it = c.thumbs.begin(); it != c.thumbs.end();) {
        if (!has(wanted, it->first)) {
            sink.free(it->second.tex.id);
            c.stale_thumbs.erase(it->first);
            it = c.thumbs.erase(it);
        } else {
            ++it;
        }
    }
}

void retain_text_layers(RenderCache& c, const QueueInput& in) {
    // Without a find nobody reads the search sequences.
    if (!in.find_query) c.search_texts.clear();
    if (c.text_layers.size() < kTextLayersBeforeTrim) return;
    std::unordered_set<std::uint32_t> keep(c.visible_pages.begin(), c.visible_pages.end());
    if (in.selection_page) keep.insert(*in.selection_page);
    if (in.find_query) keep.insert(in.find_match_pages.begin(), in.find_match_pages.end());
    std::vector<std::uint32_t> others;
    for (const auto& [p, t] : c.text_layers)
        if (!keep.contains(p)) others.push_back(p);
    std::stable_sort(others.begin(), others.end(), [&](std::uint32_t a, std::uint32_t b) {
        return page_distance(a, c.page) < page_distance(b, c.page);
    });
    for (std::size_t i = 0; i < others.size() && i < kNearTextLayers; ++i)
        keep.insert(others[i]);
    // A find that searches needs every page's text but not its geometry: a page let go of
    // keeps its search sequence, so the find's memory grows by a few bytes a character
    // instead of the whole layer.
    const bool searching = in.find_query && !blank(*in.find_query);
    for (auto it = c.text_layers.begin(); it != c.text_layers.end();) {
        if (keep.contains(it->first)) {
            ++it;
            continue;
        }
        if (searching) (void)c.search_text(it->first);
        it = c.text_layers.erase(it);
    }
}

void release_textures(RenderCache& c, RenderPort* pool, TextureSink& sink) {
    c.want_thumbs.clear();
    c.planned.clear();
    c.visible_pages.clear();
    c.free_textures(sink);
    if (!pool) {
        c.render_queue.clear();
        return;
    }
    // A view with nothing asked of its pool leaves it alone: a hidden tab is released every
    // frame, and polling its pool each time would ask for work there is none of. Emptying the
    // queue drops the pool's finished results and whatever is still drawing, so one drain
    // when the queue empties is all a hidden tab needs.
    if (c.render_queue.empty()) return;
    pool->set_queue({});
    c.render_queue.clear();
    if (!pool->renders_inline())
        while (pool->try_recv()) {
        }
}

} // namespace quorvant_ui::canvas::cache
