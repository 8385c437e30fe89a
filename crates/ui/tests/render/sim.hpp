/*
 * Runs document views frame by frame through random actions and records which render rules break.
 * The caller mixes calls to SimDriver::act with one SimDriver::frame per frame. A frame paints the
 * shown tabs, which fills their caches' wishes, hands ports and sink to finish_render_frame, and
 * then checks the caches against a snapshot of the previous frame. CountingPort sits between each
 * document and its pool so that queue calls can be counted, while LatePort marks answers the cache
 * no longer asks for so that a stored one can be recognised. Before the first frame the caller has
 * to set each port's inner pool, LatePort's pages, rng and watch, and the driver's uploads.
 */
#pragma once
// A scripted run of the document view's render pipeline: tabs over documents, page painting
// reduced to the renders it wants, planning, the end-of-frame collection, and the invariants
// that must hold after every frame. The pool behind it is the test's: a fake that answers late,
// out of order and with errors, or the real one.

#include "collection_fakes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <quorvant_render/text/page_text.hpp>
#include <quorvant_ui/canvas/render_plan.hpp>
#include <quorvant_ui/canvas/render_queue.hpp>

#include <cmath>
#include <random>
#include <set>

namespace qv_render_test {

using quorvant_render::inspect::PageInfo;
using quorvant_render::raster::RequestKind;

// Fills the pixels of answers nobody waits for. It must differ from the 0x11 that LatePort puts in
// wanted pictures, because the test tells them apart by a texture's first byte alone.
inline constexpr std::uint8_t kStaleMark = 0xEE;
inline constexpr std::uint32_t kSimMaxSide = 2048;
inline constexpr std::uint32_t kSimTile = 512;

inline std::uint32_t sim_side(float points, float scale) {
    const float v = std::ceil(points * scale - 0.01f);
    return !(v > 1.0f) ? 1u : static_cast<std::uint32_t>(std::fmin(v, 4.0e9f));
}

// Texture registry that keeps sizes, the first pixel and, when asked, the pixels.
struct SimSink final : TextureSink {
    struct Tex {
        std::uint32_t w = 0, h = 0;
        std::uint8_t first = 0;
        std::vector<std::uint8_t> px;
    };
    bool keep_pixels = false;
    // Ids start at 1 and are not reused, so next - 1 is the number of uploads so far. The test
    // relies on this for its upload counter.
    TextureId next = 1;
    std::map<TextureId, Tex> live;
    std::uint32_t max_texture_side() const override { return kSimMaxSide; }
    TextureId upload(const std::string&, std::uint32_t w, std::uint32_t h,
                     std::vector<std::uint8_t>&& rgba) override {
        // The first byte is copied here because the next statement may move the pixels away. An
        // empty buffer records 0.
        Tex t{w, h, rgba.empty() ? std::uint8_t{0} : rgba[0], {}};
        if (keep_pixels) t.px = std::move(rgba);
        live.emplace(next, std::move(t));
        return next++;
    }
    void free(TextureId id) override { live.erase(id); }
    int repaints = 0;
    void request_repaint() override { ++repaints; }
    // Drops every texture whose id is not in held. Ids in held that are not live are ignored.
    void keep_only(std::span<const TextureId> held) override {
        const std::set<TextureId> keep(held.begin(), held.end());
        std::erase_if(live, [&](const auto& kv) { return !keep.contains(kv.first); });
    }
};

// A pool that renders nothing: each request is answered 0–4 frames after it was queued, in
// random order; 2 % fail; some results of requests taken off the queue still arrive, marked.
struct LatePort final : RenderPort {
    const std::vector<PageInfo>* pages = nullptr;
    // Staleness is judged against this cache's own render_queue when an answer is handed out, not
    // against the last list given to set_queue. While it is null, every answer counts as stale.
    const RenderCache* watch = nullptr; // the cache receiving this frame, for the marks
    std::mt19937* rng = nullptr;
    int frame = 0;
    int set_calls = 0;
    std::uint64_t stale_sent = 0, errors_sent = 0;
    struct Pending {
        RenderRequest q;
        int due = 0;
    };
    std::vector<Pending> pending;
    // queue is the last list received; done holds the requests of that list already answered, so
    // that sending the same list again does not answer them twice.
    std::vector<RenderRequest> queue, done;
    // Stale text answers share this one object, so a check can recognise them by pointer even
    // though a fresh answer is an empty text too.
    std::shared_ptr<const quorvant_render::text::PageText> stale_text =
        std::make_shared<quorvant_render::text::PageText>();

    static bool in(std::span<const RenderRequest> v, const RenderRequest& q) {
        return std::any_of(v.begin(), v.end(), [&](const auto& x) { return same_request(x, q); });
    }
    // Brings the pending work in line with the new list. The order matters: work no longer wanted
    // is thinned out first, then whatever is neither answered nor pending is scheduled.
    void set_queue(std::span<const RenderRequest> wanted) override {
        ++set_calls;
        // A request that left the queue is dropped on draws 3 to 9, so about 30 % survive and
        // arrive late. The draw comes second in the condition, so wanted requests use up no random
        // numbers.
        std::erase_if(pending, [&](const Pending& p) {
            return !in(wanted, p.q) && std::uniform_int_distribution<int>(0, 9)(*rng) >= 3;
        });
        // Forgetting answers that left the queue lets the same request be rendered again if it
        // comes back later.
        std::erase_if(done, [&](const RenderRequest& q) { return !in(wanted, q); });
        for (const auto& q : wanted) {
            const bool known = in(done, q) || std::any_of(pending.begin(), pending.end(),
                                                          [&](const Pending& p) {
                                                              return same_request(p.q, q);
                                                          });
            // A survivor that is wanted again counts as known and keeps its old due frame. A new
            // request in frame 10 falls due in frames 10 to 14.
            if (!known)
                pending.push_back({q, frame + std::uniform_int_distribution<int>(0, 4)(*rng)});
        }
        queue.assign(wanted.begin(), wanted.end());
    }
    // Hands out one due answer per call and nullopt once none is due, so a caller can drain it in
    // a loop within one frame.
    std::optional<RenderedPage> try_recv() override {
        std::vector<std::size_t> ready;
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (pending[i].due <= frame) ready.push_back(i);
        if (ready.empty()) return std::nullopt;
        // Picks among the due entries at random, which is what puts the answers out of order. The
        // early return above keeps ready.size() - 1 from wrapping.
        const std::size_t pick =
            ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(*rng)];
        RenderRequest q = pending[pick].q;
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pick));
        // Only requests still in the queue are remembered as answered. A survivor outside it must
        // stay unknown, or a later request for it would never be served.
        if (in(queue, q)) done.push_back(q);
        const bool stale = !watch || !in(watch->render_queue, q);
        stale_sent += stale;
        RenderedPage r;
        r.request = q;
        // One answer in a hundred reports 600 ms instead of 5, so slow renders occur in the run
        // too.
        r.elapsed_ms = std::uniform_int_distribution<int>(0, 99)(*rng) == 0 ? 600 : 5;
        if (std::uniform_int_distribution<int>(0, 49)(*rng) == 0) {
            ++errors_sent;
            // The two messages are read elsewhere: check() fails on a stored "stale", and the test
            // expects "a damaged page" in the log.
            r.error = stale ? "stale" : "a damaged page";
            return r;
        }
        if (q.kind == RequestKind::Text) {
            r.text = stale ? stale_text : std::make_shared<quorvant_render::text::PageText>();
            return r;
        }
        if (q.tile) {
            r.width = q.tile->width;
            r.height = q.tile->height;
        } else {
            // An index past the last page is answered as a page of 1 by 1 point instead of reading
            // outside the vector.
            const auto [w, h] = q.page_index < pages->size() ? (*pages)[q.page_index].size
                                                             : std::pair{1.0f, 1.0f};
            r.width = sim_side(w, q.scale);
            r.height = sim_side(h, q.scale);
        }
        // Four bytes per pixel. Widening the width to size_t first keeps the product from being
        // computed in 32 bits.
        r.pixels.assign(std::size_t{r.width} * r.height * 4, stale ? kStaleMark : 0x11);
        return r;
    }
    bool renders_inline() const override { return false; }
};

} // namespace qv_render_test

namespace qv_render_test {

// Counts set_queue calls of the port it wraps and shows its results to the test.
struct CountingPort final : RenderPort {
    RenderPort* inner = nullptr;
    int set_calls = 0;
    std::function<void(const RenderedPage&)> on_result;
    void set_queue(std::span<const RenderRequest> wanted) override {
        ++set_calls;
        inner->set_queue(wanted);
    }
    std::optional<RenderedPage> try_recv() override {
        auto r = inner->try_recv();
        // The callback sees the result before the pipeline does, and is skipped when the pool has
        // nothing to give.
        if (r && on_result) on_result(*r);
        return r;
    }
    bool renders_inline() const override { return inner->renders_inline(); }
};

// Has to stay at one address during a run: SimDocs keeps a raw pointer to it and hands out the
// address of its port.
struct SimDoc {
    std::uint64_t id = 0;
    std::vector<PageInfo> pages;
    CountingPort port;
};

struct SimDocs final : quorvant_ui::app::RenderDocuments {
    std::vector<SimDoc*> docs;
    std::optional<Doc> find(DocId id) override {
        for (auto* d : docs)
            if (d->id == id.value) return Doc{&d->port, d->pages};
        return std::nullopt;
    }
};

struct SimReport {
    int frames = 0;
    int actions = 0;
    int still_checked = 0;   // frames where the still-view rule was checked
    int painted_checked = 0; // page-frames where "a picture stays" was checked
    std::uint64_t uploads = 0;
    std::size_t sticky_error_pages = 0;
    std::vector<std::string> failures;
    void fail(std::string s) {
        // Keeps the first 12 failures and drops the rest, so one broken rule cannot flood the
        // output.
        if (failures.size() < 12) failures.push_back(std::move(s));
    }
};

// Owns the views and the snapshots of the last frame. Index i means the same tab in docs_.docs,
// views_ and prev_, and the sink is only referenced, so it must outlive the driver.
class SimDriver {
  public:
    // The same seed gives the same sequence of actions, apart from the pool's own random numbers.
    // The loop reads docs_.docs because the parameter has been moved from.
    SimDriver(std::vector<SimDoc*> docs, TextureSink& sink, std::uint32_t seed)
        : sink_(sink), rng_(seed) {
        docs_.docs = std::move(docs);
        for (auto* d : docs_.docs) {
            quorvant_render::inspect::DocInfo info;
            info.pages = d->pages;
            views_.push_back(quorvant_ui::canvas::DocView::make(DocId{d->id}, info, {}));
            views_.back().zoom = 1.0f;
        }
        prev_.resize(views_.size());
    }

    std::mt19937& rng() { return rng_; }
    std::vector<quorvant_ui::canvas::DocView>& views() { return views_; }
    // The pages painted in the last frame a tab was shown (empty for a hidden tab).
    const std::set<std::uint32_t>& last_visible(std::size_t i) const { return prev_[i].visible; }
    // Does not set acted_, so the next frame may still count as still after this call.
    void close_finds() {
        for (auto& v : views_)
            v.find.reset();
    }
    std::size_t active() const { return active_; }
    SimReport& report() { return report_; }

    // One scripted action on the active tab (or the window).
    void act() {
        ++report_.actions;
        auto& v = views_[active_];
        const auto n = static_cast<std::uint32_t>(v.page_count);
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng_);
        // The upper bound is included, so indices are drawn with size - 1: rnd(4) picks one of the
        // five zooms.
        auto rnd = [&](std::uint32_t hi) {
            return std::uniform_int_distribution<std::uint32_t>(0, hi)(rng_);
        };
        const auto info = info_of(v.doc);
        // The limits are cumulative percentages: 25 % small steps, 15 % zooms, 10 % jumps, and so
        // on up to 6 % for toggling find. Moving one limit changes the share of both its
        // neighbours.
        if (kind < 25) {
            // Steps run from -2 to +3, with a slight drift forwards. The sum is signed so that
            // page 0 with step -2 is clamped to 0 instead of wrapping.
            const int step = static_cast<int>(rnd(5)) - 2;
            v.page = static_cast<std::uint64_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(v.page) + step, 0, n - 1));
        } else if (kind < 40) {
            constexpr float kZooms[] = {0.5f, 1.0f, 1.5f, 3.0f, 6.0f};
            v.zoom = kZooms[rnd(4)];
        } else if (kind < 50) {
            v.page = rnd(n - 1);
        } else if (kind < 62) {
            v.page_changed(v.page + rnd(1) < n ? v.page + rnd(1) : v.page);
        } else if (kind < 67) {
            v.document_changed(info);
        } else if (kind < 71) {
            v.document_replaced(info);
        } else if (kind < 81) {
            // Moves to a different tab and needs at least two. With three tabs the offset is 1 or
            // 2, so from tab 2 it reaches tab 0 or 1 but not 2 itself.
            active_ = (active_ + 1 + rnd(static_cast<std::uint32_t>(views_.size()) - 2)) %
                      views_.size();
        } else if (kind < 86) {
            compare_ = !compare_;
        } else if (kind < 94) {
            thumbs_panel_ = !thumbs_panel_;
        } else {
            if (v.find)
                v.find.reset();
            else
                v.find = quorvant_ui::canvas::find::Find{"a word"};
        }
        acted_ = true;
    }

    // One frame: the frame start, page painting of the shown tabs, the collection, the checks.
    void frame(quorvant_ui::app::FrameOutput& out) {
        ++report_.frames;
        // Wishes are collected anew each frame, for hidden tabs as well. Without this, pages
        // painted earlier would still count as visible.
        for (auto& v : views_) {
            v.render.want_thumbs.clear();
            v.render.planned.clear();
            v.render.visible_pages.clear();
        }
        quorvant_ui::app::RenderFrame f;
        f.docs = views_;
        f.active = active_;
        // Compare mode names the documents with ids 1 and 2, so the caller's documents should
        // carry these ids.
        if (compare_) f.compare = quorvant_ui::app::CompareShown{DocId{1}, DocId{2}, true};
        f.pixels_per_point = 1.0f;
        // The clock stands still, so nothing that reads it through the frame depends on the speed
        // of the machine.
        f.now = [] { return std::chrono::nanoseconds{0}; };
        const auto shown = quorvant_ui::app::shown_tabs(f);
        std::vector<std::vector<std::uint32_t>> visible(views_.size());
        std::vector<bool> dirty(views_.size());
        for (std::size_t i : shown) {
            // Read before painting and passed to check(), which skips the page and tile budgets
            // for a tab whose layout was dirty at that point.
            dirty[i] = views_[i].layout_dirty;
            visible[i] = paint(views_[i]);
        }
        // The counters never reset, so the calls made by this frame are the difference of the sums
        // over all documents.
        int calls_before = 0;
        for (auto* d : docs_.docs)
            calls_before += d->port.set_calls;
        const auto uploads_before = uploads();
        quorvant_ui::app::finish_render_frame(f, docs_, sink_, out);
        report_.uploads += uploads() - uploads_before;
        int calls_after = 0;
        for (auto* d : docs_.docs)
            calls_after += d->port.set_calls;
        check(shown, visible, dirty, calls_after - calls_before, out);
        // Cleared only after check() has copied it to prev_acted_, so an action disturbs both its
        // own frame and the next.
        acted_ = false;
    }

    std::size_t sticky_errors() const {
        std::size_t n = 0;
        for (const auto& v : views_)
            n += v.render.errors.size();
        return n;
    }

    virtual ~SimDriver() = default;
    // Whether a 30 ms poll was asked in the last frame (the test's output tells).
    std::function<bool()> polled_30ms;
    // Texture ids uploaded so far (the sink's own counter).
    std::function<std::uint64_t()> uploads;

  private:
    quorvant_render::inspect::DocInfo info_of(DocId id) {
        quorvant_render::inspect::DocInfo info;
        for (auto* d : docs_.docs)
            if (d->id == id.value) info.pages = d->pages;
        return info;
    }

    const std::vector<PageInfo>& pages_of(DocId id) {
        for (auto* d : docs_.docs)
            if (d->id == id.value) return d->pages;
        throw std::logic_error("no such document");
    }

    // Page painting reduced to what it asks of the pipeline: the visible pages, a whole
    // picture of each (at a reduced scale when too large for one texture) and, when zoomed
    // far in, tiles of the visible part.
    std::vector<std::uint32_t> paint(quorvant_ui::canvas::DocView& v) {
        auto& c = v.render;
        const auto& pages = pages_of(v.doc);
        c.page = static_cast<std::uint32_t>(v.page);
        c.page_count = static_cast<std::uint32_t>(v.page_count);
        const float scale = render_scale(v.zoom, 1.0f);
        c.scale_key = scale_key(scale);
        const float h0 = pages[v.page].size.second * 1.3333334f * v.zoom;
        // The number of pages comes from the height of the current page alone. At zoom 1 a
        // 200-point page is about 267 high, and 600 / 267 rounds up to 3 pages; an 800-point page
        // gives 1. At zoom 0.5 the small page would give 5 and is held at 4.
        const auto n = static_cast<std::uint32_t>(std::clamp(std::ceil(600.0f / h0), 1.0f, 4.0f));
        PlanInput in;
        for (std::uint32_t p = c.page; p < c.page + n && p < c.page_count; ++p)
            in.visible.push_back(p);
        for (const auto& pi : pages)
            in.page_sizes.push_back(pi.size);
        for (std::uint32_t p : in.visible) {
            // A failed page asks for nothing here, so check() does not demand a picture of it
            // either.
            if (c.errors.contains(p)) continue; // the failure card is shown instead
            const auto [w, h] = pages[p].size;
            const float longer = std::fmax(w, h);
            if (longer * scale > static_cast<float>(kSimMaxSide)) {
                // Scales the longer side to exactly the texture limit: an 800-point side gives
                // 2048 / 800 = 2.56. This whole picture stays behind the sharper tiles.
                const float s = static_cast<float>(kSimMaxSide) / longer;
                in.wanted.push_back(Wanted{p, s, scale_key(s), std::nullopt});
                const std::uint32_t pw = sim_side(w, scale), ph = sim_side(h, scale);
                // Four tiles cover the top left 1024 by 1024 pixels at full scale. The width and
                // height must exceed 512 for the subtraction not to wrap; the test's 3:4 pages are
                // at least 1536 wide when this branch is taken.
                for (std::uint32_t ty = 0; ty < 2; ++ty)
                    for (std::uint32_t tx = 0; tx < 2; ++tx) {
                        const quorvant_render::raster::Tile t{
                            tx * kSimTile, ty * kSimTile, std::min(kSimTile, pw - tx * kSimTile),
                            std::min(kSimTile, ph - ty * kSimTile)};
                        in.wanted.push_back(Wanted{p, scale, c.scale_key, t});
                    }
            } else {
                in.wanted.push_back(Wanted{p, scale, c.scale_key, std::nullopt});
            }
        }
        in.continuous = true;
        in.scale = scale;
        in.max_texture_side = kSimMaxSide;
        if (v.find) in.find_query = v.find->query;
        plan_renders(c, in, sink_);
        if (thumbs_panel_) {
            // Ten pages before the current one, or from page 0 when there are fewer, up to nine
            // after it. The flag is true for the current page and the next two.
            const std::uint32_t first = c.page > 10 ? c.page - 10 : 0;
            for (std::uint32_t p = first; p < c.page + 10; ++p)
                c.need_thumbnail(p, p >= c.page && p < c.page + 3);
        }
        return in.visible;
    }

    void check(const std::vector<std::size_t>& shown,
               const std::vector<std::vector<std::uint32_t>>& visible,
               const std::vector<bool>& dirty, int set_calls, quorvant_ui::app::FrameOutput&) {
        const int fr = report_.frames;
        auto where = [&](std::size_t i, const char* what) {
            return fmt::format("frame {} tab {}: {}", fr, i, what);
        };
        // A still frame needs more than no action now and in the frame before: the loop below also
        // requires every shown tab to have been shown with an empty queue last time.
        bool all_still = !acted_ && !prev_acted_;
        for (std::size_t i = 0; i < views_.size(); ++i) {
            auto& c = views_[i].render;
            const bool is_shown = std::ranges::count(shown, i) != 0;
            if (!is_shown) {
                const auto m = c.raster_memory();
                if (m.page_bytes || m.tile_bytes || m.thumbnail_bytes || !c.grid_thumbs.empty() ||
                    !c.print_previews.empty())
                    report_.fail(where(i, "a hidden tab holds textures"));
                // Forgetting the snapshot means a tab shown again starts afresh: its lost pictures
                // are no failure, and its first frame is not a still one.
                prev_[i] = {};
                continue;
            }
            const std::set<std::uint32_t> vis(visible[i].begin(), visible[i].end());
            // Budgets, visible pages aside.
            if (!dirty[i]) {
                std::uint64_t bytes = 0, count = 0;
                for (const auto& [p, t] : c.pages)
                    if (!vis.contains(p)) bytes += t.tex.bytes(), ++count;
                if (bytes > kWholePageBudget || count > kMaxWholePages)
                    report_.fail(where(i, "whole pages over budget"));
                // Tiles of pages visible in the previous frame are exempt too, so a page that has
                // just scrolled away does not count yet.
                std::uint64_t tiles = 0;
                for (const auto& [k, t] : c.tiles)
                    if (!vis.contains(k.page) && !prev_[i].visible.contains(k.page))
                        tiles += t.bytes();
                if (tiles > kTileBudget) report_.fail(where(i, "tiles over budget"));
            }
            // Thumbnails have no exemption for visible pages and are counted even when the layout
            // was dirty.
            std::uint64_t thumbs = 0;
            for (const auto& [p, t] : c.thumbs)
                thumbs += t.tex.bytes();
            if (thumbs > kThumbBudget) report_.fail(where(i, "thumbnails over budget"));
            // Nothing that arrived outside the queue reached a cache.
            for (const auto& [p, msg] : c.errors)
                if (msg == "stale") report_.fail(where(i, "a stale error was stored"));
            for (const auto& [p, t] : c.text_layers)
                if (t && t == stale_text_) report_.fail(where(i, "a stale text layer was stored"));
            // No thumbnail or text is queued while a visible image waits.
            bool waiting = false, later = false;
            for (const auto& q : c.render_queue) {
                // Only page requests with a key below kPrintBit count as a visible image waiting.
                // A page with a stored error does not hold the others back.
                if (q.kind == RequestKind::Page && q.scale_key < kPrintBit &&
                    c.visible_pages.contains(q.page_index) && !c.errors.contains(q.page_index))
                    waiting = true;
                if (q.kind == RequestKind::Text || (q.scale_key & kThumbBit) != 0) later = true;
            }
            if (waiting && later) report_.fail(where(i, "thumbnail or text queued too early"));
            // A page that had a picture keeps one while it stays visible.
            if (prev_[i].doc == views_[i].doc.value)
                for (std::uint32_t p : vis)
                    if (prev_[i].visible.contains(p) && prev_[i].pictures.contains(p) &&
                        !c.errors.contains(p)) {
                        ++report_.painted_checked;
                        if (!c.pages.contains(p))
                            report_.fail(where(i, "a visible page lost its picture"));
                    }
            // Has to read the snapshot before the lines below overwrite it with this frame's
            // state.
            all_still = all_still && prev_[i].shown && prev_[i].queue_empty;
            prev_[i].doc = views_[i].doc.value;
            prev_[i].visible = vis;
            prev_[i].pictures.clear();
            for (const auto& [p, t] : c.pages)
                prev_[i].pictures.insert(p);
            prev_[i].queue_empty = c.render_queue.empty();
            prev_[i].shown = true;
        }
        // With nothing asked, nothing changed and nothing queued, the frame must neither send a
        // queue nor ask for another poll; otherwise an idle window would keep working.
        if (all_still) {
            ++report_.still_checked;
            if (set_calls != 0) report_.fail(fmt::format("frame {}: a still view set a queue", fr));
            if (polled_30ms && polled_30ms())
                report_.fail(fmt::format("frame {}: a still view polled again", fr));
        }
        prev_acted_ = acted_;
    }

    struct Prev {
        std::uint64_t doc = 0;
        std::set<std::uint32_t> visible, pictures;
        bool queue_empty = false;
        bool shown = false;
    };

    SimDocs docs_;
    TextureSink& sink_;
    std::mt19937 rng_;
    std::vector<quorvant_ui::canvas::DocView> views_;
    std::vector<Prev> prev_;
    std::size_t active_ = 0;
    bool compare_ = false;
    bool thumbs_panel_ = false;
    bool acted_ = false, prev_acted_ = false;
    SimReport report_;

  public:
    // Must point to the same object as the pools' stale_text. Left null, the text check in check()
    // matches nothing.
    std::shared_ptr<const quorvant_render::text::PageText> stale_text_;
};

} // namespace qv_render_test
