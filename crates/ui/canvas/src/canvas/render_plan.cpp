// Planning of one frame's renders. Everything is rebuilt from scratch each frame; the pool keeps
// the work of requests that stay wanted, so planning again costs no second render.

#include <quorvant_ui/canvas/render_plan.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_set>

namespace quorvant_ui::canvas::cache {

namespace {

using quorvant_render::raster::RequestKind;

// Counted in pages from the current one: on page 10, tiles of pages 8 to 12 pass this test.
constexpr std::uint32_t kTileKeepDistance = 2;
// The count and the byte limit hold together for tiles at other scales than the current one.
constexpr std::size_t kOtherScaleTiles = 64;
constexpr std::uint64_t kOtherScaleTileBytes = 134217728;

std::uint32_t dist(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

// Stops at the largest value, so a huge sum cannot wrap round and pass a budget check.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// IEEE total order of 32-bit floats as an integer key.
std::int32_t total_order(float f) {
    auto i = std::bit_cast<std::int32_t>(f);
    // Negative floats grow as integers while their values fall; flipping the lower 31 bits puts
    // them in order. NaN gets a place too, where a plain float comparison would break the sort.
    return i < 0 ? static_cast<std::int32_t>(i ^ 0x7FFFFFFF) : i;
}

// Adds the neighbours of the shown row to the wanted pages when paging. In two-up with 5 and 6
// shown, these are 7, 8, 3 and 4.
void prefetch(const RenderCache& c, PlanInput& in, std::uint64_t key) {
    if (in.continuous || in.shown_row.empty()) return;
    const std::uint32_t n = in.two_up ? 2 : 1;
    const std::uint32_t first = in.shown_row.front();
    const std::uint32_t last = in.shown_row.back();
    std::vector<std::uint32_t> cands;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (last <= std::numeric_limits<std::uint32_t>::max() - i) cands.push_back(last + i);
    // Taking off at most first keeps the unsigned start from wrapping: with first at 1 and n at 2
    // it starts at 0.
    for (std::uint32_t p = first - std::min(first, n); p < first; ++p)
        cands.push_back(p);
    const auto limit = static_cast<float>(std::min<std::uint32_t>(in.max_texture_side, 4096));
    const auto reduced = static_cast<float>(std::min<std::uint32_t>(in.max_texture_side, 2048));
    for (std::uint32_t p : cands) {
        if (p >= c.page_count || c.errors.contains(p)) continue;
        float l = 1.0f;
        if (p < in.page_sizes.size())
            l = std::fmax(std::fmax(in.page_sizes[p].first, in.page_sizes[p].second), 1.0f);
        // A neighbour too large at the frame's scale is asked for smaller, under its own key. With
        // a side of 1000 and a scale of 5, 5000 passes 4096, so s becomes 2.048 if textures may be
        // 2048 wide.
        if (l * in.scale > limit) {
            const float s = reduced / l;
            in.wanted.push_back(Wanted{p, s, scale_key(s), std::nullopt});
        } else {
            in.wanted.push_back(Wanted{p, in.scale, key, std::nullopt});
        }
    }
}

// Works in two passes: tiles of far or unneeded pages go first, then those left at other scales
// are held to the count and byte limits.
void trim_tiles(RenderCache& c, const PlanInput& in, TextureSink& sink) {
    std::unordered_set<std::uint32_t> tiled, shown(in.visible.begin(), in.visible.end());
    for (const auto& w : in.wanted)
        if (w.tile) tiled.insert(w.page);
    for (auto it = c.tiles.begin(); it != c.tiles.end();) {
        const std::uint32_t p = it->first.page;
        // Distance alone is enough to drop a tile, even one at the current key.
        const bool far = dist(p, c.page) > kTileKeepDistance;
        const bool orphan =
            it->first.key != c.scale_key && !tiled.contains(p) && !shown.contains(p);
        if (far || orphan) {
            sink.free(it->second.id);
            // Must come before the erase below, which ends the life of the key it reads.
            c.stale_tiles.erase(it->first);
            it = c.tiles.erase(it);
        } else {
            ++it;
        }
    }
    struct Other {
        TileKey key;
        float d;
        std::uint64_t bytes;
    };
    std::vector<Other> others;
    for (const auto& [k, t] : c.tiles) {
        if (k.key == c.scale_key) continue;
        // Keys count 65536ths of a scale, so 98304 reads as 1.5. The logarithm then makes half and
        // double the scale equally far: at a scale of 2, both 1 and 4 lie about 0.69 away.
        const auto ks = static_cast<float>(static_cast<double>(k.key) * (1.0 / 65536.0));
        others.push_back(Other{k, std::fabs(std::log(ks / in.scale)), t.bytes()});
    }
    std::stable_sort(others.begin(), others.end(), [](const Other& a, const Other& b) {
        return total_order(a.d) < total_order(b.d);
    });
    std::size_t count = 0;
    std::uint64_t total = 0;
    for (const auto& o : others) {
        // A tile that does not fit is dropped but does not end the loop, so a smaller one further
        // off may still be kept.
        if (count < kOtherScaleTiles && sat_add(total, o.bytes) <= kOtherScaleTileBytes) {
            ++count;
            total = sat_add(total, o.bytes);
            continue;
        }
        if (auto it = c.tiles.find(o.key); it != c.tiles.end()) {
            sink.free(it->second.id);
            c.tiles.erase(it);
        }
        c.stale_tiles.erase(o.key);
    }
}

// An empty string counts as blank too. The unsigned char matters because isspace is undefined for
// negative values.
bool trim_whitespace_empty(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

} // namespace

// last_scale moves only when a change counts, so tiny steps add up until they pass the tolerance.
// Each counted change starts the settle time again; a steady scale returns 0.
int Settle::note_scale(float s, double now) {
    if (std::fabs(s - last_scale) > 1.1920929e-7f) {
        last_scale = s;
        zoom_settle_until = now + 0.35;
        return 380;
    }
    return 0;
}

// Unlike note_scale, the offset is stored on every call, so only the distance since the last call
// counts: steps of 2 or less never start the settle time, however many follow.
int Settle::note_offset(std::pair<float, float> offset, double now) {
    const float dx = offset.first - last_offset.first;
    const float dy = offset.second - last_offset.second;
    last_offset = offset;
    if (std::hypot(dx, dy) > 2.0f) {
        scroll_settle_until = now + 0.25;
        return 280;
    }
    return 0;
}

// Fills c.planned and c.visible_pages, and answers whether a slow page's render was put off and
// still has to be asked for after settling. The input is a copy because prefetch adds to it and
// the sort reorders it.
bool plan_renders(RenderCache& c, PlanInput in, TextureSink& sink) {
    prefetch(c, in, c.scale_key);
    const std::unordered_set<std::uint32_t> shown(in.visible.begin(), in.visible.end());
    std::stable_sort(in.wanted.begin(), in.wanted.end(), [&](const Wanted& a, const Wanted& b) {
        auto rank = [&](const Wanted& w) {
            // False sorts before true: visible pages first, then the nearest, and on one page the
            // whole picture before its tiles.
            return std::tuple(!shown.contains(w.page), dist(w.page, c.page), w.tile.has_value());
        };
        return rank(a) < rank(b);
    });
    // Runs after prefetch and before the loop, which must judge held tiles by what is left in the
    // cache.
    trim_tiles(c, in, sink);

    std::vector<RenderRequest> out;
    out.reserve(in.wanted.size());
    bool held_back = false;
    for (const auto& w : in.wanted) {
        RenderRequest q;
        q.page_index = w.page;
        q.kind = RequestKind::Page;
        q.tile = w.tile;
        q.scale = w.scale;
        q.scale_key = w.key;
        // Set for whole pages at any scale or key but the frame's own, such as the reduced
        // neighbours from prefetch.
        q.image_option = !w.tile && !(w.scale == in.scale && w.key == c.scale_key);
        // While settling, a slow page is skipped only if the cache has something of it to show;
        // with nothing held, its request goes through.
        if (in.settling && !c.slow_pages.empty() && c.slow_pages.contains(w.page)) {
            const auto held = c.pages.find(w.page);
            const bool has_page = held != c.pages.end();
            if (!w.tile && w.key == c.scale_key && has_page) {
                // Only a picture at another key leaves something to render once settled.
                held_back = held_back || held->second.key != w.key;
                continue;
            }
            if (w.tile) {
                // Relies on tile keys being ordered by page first: the search lands on the page's
                // first tile, or past it if there is none.
                auto it = c.tiles.lower_bound(TileKey{w.page, 0, 0, 0});
                if (has_page || (it != c.tiles.end() && it->first.page == w.page)) {
                    const TileKey tk{w.page, w.key, w.tile->x, w.tile->y};
                    held_back = held_back || !c.tiles.contains(tk) || c.stale_tiles.contains(tk);
                    continue;
                }
            }
        }
        out.push_back(std::move(q));
    }

    std::vector<std::uint32_t> text;
    std::unordered_set<std::uint32_t> asked;
    // A visible page wants its layer (highlights and selection need the geometry); the find
    // only needs the page's text, which a kept search sequence also gives.
    auto needs_layer = [&](std::uint32_t p) {
        // Pages whose text failed are not tried again, and asked keeps the find below from
        // queueing a page twice.
        return !c.text_layers.contains(p) && !c.text_failed.contains(p) && !asked.contains(p);
    };
    auto needs_text = [&](std::uint32_t p) {
        return !c.text_held(p) && !c.text_failed.contains(p) && !asked.contains(p);
    };
    if (!in.hand_tool)
        for (std::uint32_t p : in.visible)
            if (needs_layer(p)) {
                text.push_back(p);
                asked.insert(p);
            }
    if (in.find_query && !trim_whitespace_empty(*in.find_query) && c.page_count != 0)
        for (std::uint32_t k = 0; k < c.page_count; ++k) {
            // Starts at the current page and wraps: on page 8 of 10 the order is 8, 9, 0 and on to
            // 7. The sum is 64 bits wide so it cannot overflow.
            const auto p = static_cast<std::uint32_t>((std::uint64_t{c.page} + k) % c.page_count);
            if (needs_text(p)) {
                text.push_back(p);
                asked.insert(p);
            }
        }
    for (std::uint32_t p : text) {
        RenderRequest q;
        q.page_index = p;
        q.kind = RequestKind::Text;
        q.scale = 1.0f;
        q.scale_key = kTextKey;
        out.push_back(std::move(q));
    }
    c.planned = std::move(out);
    // prepare_render_queue reads this set to exempt visible pages from its budgets, so it must
    // match the plan stored with it.
    c.visible_pages = {in.visible.begin(), in.visible.end()};
    return held_back;
}

} // namespace quorvant_ui::canvas::cache
