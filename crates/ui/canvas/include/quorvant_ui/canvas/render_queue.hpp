#pragma once
// The queue a tab's render pool works on, built at the end of each frame from the frame's plan,
// and what the caches keep meanwhile: whole pages near the current one, tiles of the shown
// scale, thumbnails wanted this frame, text layers near the current page.

#include <quorvant_render/inspect.hpp>
#include <quorvant_ui/canvas/render_port.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_ui::canvas::cache {

inline constexpr std::uint64_t kQueuedTileBudget = 134217728;
// Whole pages kept and asked for, the visible ones among them: what a window shows at most
// zooms plus a margin on either side. Each page kept is also a texture the GL driver holds (a
// software driver in the process's memory): at 24 a long manual's scroll held over 80 MB of
// page pictures, most of them pages scrolled past.
inline constexpr std::size_t kMaxWholePages = 12;
inline constexpr std::uint64_t kWholePageBudget = 134217728;
inline constexpr std::uint64_t kThumbFrameBudget = 25165824;
inline constexpr std::size_t kTextLayersBeforeTrim = 25;
inline constexpr std::size_t kNearTextLayers = 24;

// What the queue needs besides the caches.
struct QueueInput {
    // The document's pages (displayed width and height in points, `size`).
    std::span<const quorvant_render::inspect::PageInfo> pages;
    float pixels_per_point = 1.0f; // the display's
    std::optional<std::uint32_t> selection_page;
    // Present while a find is open: its query and the pages of its matches.
    std::optional<std::string_view> find_query;
    std::span<const std::uint32_t> find_match_pages;
};

// Bytes of a whole page of `width` × `height` points rendered at `scale`.
std::uint64_t page_bytes(float width, float height, float scale);

// Builds the pool's queue from `planned` (taken out of the cache by the caller) and trims the
// caches: image and print requests in planning order, then grid pictures, then thumbnails
// (visible first), then text. Thumbnails and text wait while a visible page still waits for
// its picture.
std::vector<RenderRequest> prepare_render_queue(RenderCache& c, std::vector<RenderRequest> planned,
                                                const QueueInput& in, TextureSink& sink);

// The thumbnail part: turns `want_thumbs` into requests (appended to `out`) and frees the
// thumbnails no longer wanted.
void thumbnail_requests(RenderCache& c, const QueueInput& in, TextureSink& sink,
                        std::vector<RenderRequest>& out);

// The text part, the one place where text layers are let go of: with 25 or more layers, keeps
// the visible pages, the selection's and the matches' pages and the 24 nearest others. While a
// find searches, a page let go of keeps its search sequence (RenderCache::search_texts); with
// no find open the sequences go.
void retain_text_layers(RenderCache& c, const QueueInput& in);

// A tab not shown this frame: frees its pictures, stops its pool's work and drops finished
// results (unless the pool renders inline, which would render them now). Text layers, errors,
// failed text and slow marks stay.
void release_textures(RenderCache& c, RenderPort* pool, TextureSink& sink);

} // namespace quorvant_ui::canvas::cache
