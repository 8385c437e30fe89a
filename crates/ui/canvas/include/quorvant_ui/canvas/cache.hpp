#pragma once
// The document view's render caches: scale keys, the textures made from finished renders, and
// the per-frame intake of results with its budgets. Headless: textures and results go through
// two small seams so that the logic runs without a GPU or a pool.

#include <quorvant_render/render_request.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvant_render::text {
class SearchText;
}

namespace quorvant_ui::canvas::cache {

using quorvant_render::raster::RenderedPage;
using quorvant_render::raster::RenderRequest;

inline constexpr std::uint64_t kTextKey = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kThumbBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kGridBit = std::uint64_t{1} << 61;
inline constexpr std::uint64_t kPrintBit = std::uint64_t{1} << 60;
inline constexpr std::uint64_t kGrayBit = std::uint64_t{1} << 59;
inline constexpr std::uint64_t kStaleKey = ~std::uint64_t{0};
inline constexpr std::uint32_t kStaleStamp = 0xFFFFFFFFu;

inline constexpr std::uint64_t kTileBudget = 134217728;
inline constexpr std::uint64_t kPageBudget = 134217728;
inline constexpr std::uint64_t kThumbBudget = 25165824;
inline constexpr std::size_t kMaxThumbWishes = 256;
inline constexpr std::size_t kMaxResultsPerCall = 8;
inline constexpr std::uint64_t kUploadStopBytes = 16777216;
inline constexpr std::chrono::nanoseconds kReceiveTimeBudget{4000000};
inline constexpr std::uint64_t kSlowRenderMs = 500;

// Pixels per point of a render: zoom × 4/3 × display pixels per point, in f32, in that order.
float render_scale(float zoom, float pixels_per_point);
// The identity of a scale: s × 65536 in double, rounded half away from zero, saturated to u64.
std::uint64_t scale_key(double s);
// The key of a thumbnail at scale `s`: the thumbnail bit plus the bits of the f32 scale.
std::uint64_t thumbnail_key(float s);

// Turns premultiplied RGBA pixels gray in place (un-premultiplying only when 0 < A < 255).
void grayscale(std::vector<std::uint8_t>& rgba);

// Saturating byte count of a w × h RGBA texture.
std::uint64_t texture_bytes(std::uint32_t w, std::uint32_t h);

using TextureId = std::uint64_t;

// The GUI toolkit's texture manager as the caches need it.
class TextureSink {
  public:
    virtual ~TextureSink() = default;
    // Largest texture side the GPU takes.
    virtual std::uint32_t max_texture_side() const = 0;
    // Makes a texture from premultiplied RGBA; the buffer is moved in, not copied.
    virtual TextureId upload(const std::string& name, std::uint32_t w, std::uint32_t h,
                             std::vector<std::uint8_t>&& rgba) = 0;
    virtual void free(TextureId id) = 0;
    virtual void request_repaint() = 0;
    // Frees every texture made here that `referenced` does not name: the textures of caches
    // that were dropped or emptied without a sink at hand (a closed tab, a replaced view, an
    // edit). Called once at the end of each frame with every id the caches still hold.
    virtual void keep_only(std::span<const TextureId> referenced) { (void)referenced; }
};

// A render pool as the caches need it.
class ResultSource {
  public:
    virtual ~ResultSource() = default;
    virtual std::optional<RenderedPage> try_recv() = 0;
    virtual bool renders_inline() const = 0;
};

struct Texture {
    TextureId id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bytes() const { return texture_bytes(width, height); }
};

// A whole-page picture or thumbnail with the key it was rendered at (kStaleKey once stale).
struct PageTex {
    Texture tex;
    std::uint64_t key = 0;
};

struct TileKey {
    std::uint32_t page = 0;
    std::uint64_t key = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

struct RasterMemory {
    std::uint64_t thumbnail_count = 0, thumbnail_bytes = 0;
    std::uint64_t page_count = 0, page_bytes = 0;
    std::uint64_t tile_count = 0, tile_bytes = 0;
    std::uint64_t thumbnail_demand = 0, pending_requests = 0;
};

// The working sets of one queue preparation (render_queue.cpp), kept between frames so that a
// frame's queue allocates nothing once they have grown. Cleared at the start of each use and
// read nowhere else; sorted vectors, since a frame plans tens of requests, not thousands.
struct QueueScratch {
    std::vector<std::uint32_t> pages;
    std::vector<TileKey> tiles;
    std::vector<std::uint64_t> tile_keys;
    std::vector<RenderRequest> grid;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> others;
    std::vector<std::pair<std::uint32_t, bool>> thumb_list;
    std::vector<std::uint32_t> thumbs;
};

// What a tab holds of its document's renders. Lives beside the view state in the view.
struct RenderCache {
    std::uint64_t doc = 0;  // the tab's document id, part of every texture name
    std::uint32_t page = 0; // the current page
    std::uint32_t page_count = 0;
    std::uint64_t scale_key = 0; // key of the current render scale
    std::map<std::uint32_t, PageTex> pages;
    std::map<std::uint32_t, PageTex> thumbs;
    std::map<TileKey, Texture> tiles;
    std::set<TileKey> stale_tiles;
    std::set<std::uint32_t> stale_thumbs;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Texture> grid_thumbs;    // (page, width)
    std::map<std::uint32_t, std::pair<std::uint32_t, Texture>> print_previews; // stamp, tex
    std::map<std::uint32_t, std::shared_ptr<const quorvant_render::text::PageText>> text_layers;
    std::set<std::uint32_t> text_failed;
    // Search sequences of pages, built by a find when it first searches a page and dropped
    // when no find is open. While a find searches, a page whose layer the retention lets go of
    // keeps only this (a few bytes a character instead of the glyph geometry): it still counts
    // as searched, but a copy treats it as missing and a visible page asks for its layer again.
    std::map<std::uint32_t, std::shared_ptr<const quorvant_render::text::SearchText>> search_texts;
    std::map<std::uint32_t, std::string> errors;
    std::set<std::uint32_t> slow_pages;
    std::set<std::uint32_t> visible_pages;
    std::map<std::uint32_t, bool> want_thumbs;
    // Input time at which page painting first showed a page without any picture.
    std::map<std::uint32_t, double> waiting_since;
    // Whether a page picture has arrived yet (the first one is logged, to time an open).
    bool shown_any = false;
    // Whether a drawn frame has waited for the first picture: once at most, so that a slow
    // first page holds up no frame after that one.
    bool first_waited = false;
    std::vector<RenderRequest> render_queue; // the queue last handed to the pool
    // The opening page's picture asked for while the file opened, kept in the queue until the
    // page has a picture of any scale.
    std::optional<RenderRequest> first_request;
    std::vector<RenderRequest> planned;      // this frame's plan, taken by the collection
    QueueScratch scratch;
    // Called after a text result arrived, for pages a find is searching.
    std::function<void(std::uint32_t)> on_text_result;
    // Called after a page picture (not a thumbnail) of a page arrived.
    std::function<void(std::uint32_t)> on_image_result;

    // Takes finished results within the frame's budget. `now` is the monotonic clock.
    void receive(TextureSink& sink, ResultSource& pool,
                 const std::function<std::chrono::nanoseconds()>& now);
    void page_changed(TextureSink& sink, std::uint32_t p);
    void invalidate_content(TextureSink& sink);
    // The same without a sink: the textures let go of are freed by the end of the frame
    // (`TextureSink::keep_only`). For callers outside the frame's collection (edits).
    void page_changed(std::uint32_t p);
    void invalidate_content();
    // Appends the id of every texture held.
    void collect_texture_ids(std::vector<TextureId>& out) const;
    bool page_out_of_date(std::uint32_t p) const;
    void need_thumbnail(std::uint32_t p, bool visible);
    std::vector<std::pair<std::uint32_t, std::string>> page_errors() const;
    RasterMemory raster_memory() const;
    std::vector<std::uint32_t> pages_without_text(std::uint32_t first, std::uint32_t end) const;
    // Whether the page's text is known to a find: a layer or a kept search sequence.
    bool text_held(std::uint32_t p) const {
        return text_layers.contains(p) || search_texts.contains(p);
    }
    // Pages whose text request has finished: text held or extraction failed.
    std::uint64_t pages_searched() const;
    // The page's search sequence: the kept one, else one built from its layer and kept; null
    // when the page has neither.
    std::shared_ptr<const quorvant_render::text::SearchText> search_text(std::uint32_t p);
    // Frees every texture (a hidden tab or a closed one).
    void free_textures(TextureSink& sink);

  private:
    void page_changed_with(TextureSink* sink, std::uint32_t p);
    void invalidate_with(TextureSink* sink);
    // Stores an image result; returns the bytes uploaded (0 when dropped).
    std::uint64_t store_image(TextureSink& sink, RenderedPage&& r);
};

// Whether `a` is the same request as `b` for the stale test (scale compared as f32).
bool same_request(const RenderRequest& a, const RenderRequest& b);

} // namespace quorvant_ui::canvas::cache
