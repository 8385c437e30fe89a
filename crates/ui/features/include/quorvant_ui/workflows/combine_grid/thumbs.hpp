#pragma once
// The Combine tab's page images. While drawing, the cards and the page preview look their image
// up and queue a `Want` for what is missing; after the frame `finish` turns the wants into
// one-page renders on small render pools of the cache's own (one worker each, at most three
// worker threads at a time), takes finished renders in as textures, drops what is no longer
// shown, keeps the cache under its memory budget and asks for the next repaint. Everything here
// runs on the UI thread; only the pools' workers run elsewhere, and nothing here waits for them.

#include "quorvant_cos/bytes.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/texture.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::workflows::combine_grid::thumbs {

// (source of the staged file, 0-based page).
struct ThumbKey {
    std::uint64_t source = 0;
    std::size_t page = 0;
    friend bool operator==(const ThumbKey&, const ThumbKey&) = default;
    friend auto operator<=>(const ThumbKey&, const ThumbKey&) = default;
};

// The one key of the page preview's image.
inline constexpr ThumbKey kPreviewKey{std::numeric_limits<std::uint64_t>::max(), 0};

struct ThumbKeyHash {
    std::size_t operator()(const ThumbKey& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.source * 0x9E3779B97F4A7C15ull ^ k.page);
    }
};

// What an image is made from: the file's byte buffer (by address), its password state, the page
// and the pixel size asked for.
struct ThumbSpec {
    std::uint64_t bytes_addr = 0;
    std::uint64_t auth = 0;
    std::size_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ThumbSpec&, const ThumbSpec&) = default;
};

// One request queued by a card or the preview during a frame.
struct Want {
    quorvant_cos::bytes::SharedBuf bytes;  // to start a pool on
    ThumbKey key;
    ThumbSpec spec;
    std::shared_ptr<const std::string> password;  // none when the file has none; never logged
    float scale = 1.0f;                           // pixels per point
    bool visible = false;                         // the requesting cell is on screen
};

// The pages of one source the tab shows, sorted without duplicates, and the identity of the
// source's first staged entry.
struct Shown {
    std::vector<std::size_t> pages;
    std::uint64_t bytes_addr = 0;
    std::uint64_t auth = 0;
};
using ShownPages = std::unordered_map<std::uint64_t, Shown>;

// The previewed file's identity and page.
struct PreviewTarget {
    std::uint64_t bytes_addr = 0;
    std::uint64_t auth = 0;
    std::size_t page = 0;
};

// The answer to a look-up while drawing.
struct ThumbLook {
    enum class Kind : std::uint8_t {
        Fresh,    // `texture` is an image of exactly the spec asked for
        Missing,  // queue a want; `texture`, when set, is an older size to draw stretched
        Failed,   // rendering the page failed: show `error`, ask for nothing
    };
    Kind kind = Kind::Missing;
    quorvant_toolkit::TextureHandle texture;
    std::string error;
};

// One thumbnail's state as the control channel reports it.
struct ThumbState {
    enum class Kind : std::uint8_t { None, Pending, Ready, Failed };
    Kind kind = Kind::None;
    std::size_t page = 0;        // Ready
    std::uint32_t width = 0;     // Ready
    std::uint32_t height = 0;    // Ready
    std::string error;           // Failed
    // "None", "Pending", "Ready { page: P, width: W, height: H }" or Failed("…") with quotes,
    // backslashes and control characters escaped.
    std::string text() const;
    friend bool operator==(const ThumbState&, const ThumbState&) = default;
};

inline constexpr std::uint32_t kThumbSideLimit = 3072;
inline constexpr std::uint32_t kPreviewSideLimit = 2048;
inline constexpr std::size_t kResultsPerFrame = 4;
inline constexpr std::size_t kUploadBudget = std::size_t{8} << 20;
inline constexpr std::size_t kThreadCap = 3;
inline constexpr std::size_t kIdlePools = 3;
inline constexpr double kIdleSeconds = 2.0;
inline constexpr std::size_t kCacheBudget = std::size_t{32} << 20;

// How `finish` asked for the next frame.
enum class Repaint : std::uint8_t { Now, After16ms, After100ms, After2s, Nothing };

class Thumbs {
  public:
    using RenderPool = quorvant_render::raster::pool::RenderPool;
    using Retiring = quorvant_render::raster::pool::Retiring;

    // Builds a pool's renderer; the cache's own uses the page rasteriser with the want's
    // password and nothing else set. Tests put a renderer of their own here.
    using PoolMaker = std::function<RenderPool(const Want&)>;

    Thumbs();
    explicit Thumbs(PoolMaker make_pool);
    Thumbs(Thumbs&&) noexcept;
    Thumbs& operator=(Thumbs&&) noexcept;
    ~Thumbs();

    // Requests queued while drawing this frame; `finish` takes them all.
    std::vector<Want> wants;

    ThumbLook look(const ThumbKey& key, const ThumbSpec& spec);
    ThumbState state(const ThumbKey& key) const;
    // The end of the frame: schedules, collects, prunes and asks the context for the next
    // repaint (also answered), then counts the frame.
    Repaint finish(quorvant_toolkit::Context& ctx, const ShownPages& shown,
                   const std::optional<PreviewTarget>& preview);
    // Drops every image and want and retires every pool, waiting for none of them.
    void clear();

    // Worker threads of thumbnail pools still alive: the jobs' and idle pools' own plus those
    // of retired pools still running (which lets go of the handles of ended ones).
    std::size_t threads_alive();
    std::size_t job_count() const { return jobs_.size(); }
    std::size_t idle_count() const { return opens_.size(); }
    std::size_t retiring_count() const { return retiring_.size(); }
    std::size_t entry_count() const { return entries_.size(); }
    std::uint64_t frame() const { return frame_; }

  private:
    struct Job {
        RenderPool pool;
        ThumbKey key;
        ThumbSpec spec;
        std::uint64_t ticket = 0;
    };
    struct Open {
        RenderPool pool;
        std::uint64_t bytes_addr = 0;
        std::uint64_t auth = 0;
        double idle_since = 0.0;
    };
    struct Entry {
        quorvant_toolkit::TextureHandle texture;
        std::optional<std::string> error;
        ThumbSpec spec;
        std::uint64_t last_used = 0;
        std::size_t byte_count = 0;
    };

    void retire(RenderPool&& pool);
    void send(RenderPool& pool, const Want& want);

    PoolMaker make_pool_;
    std::vector<Job> jobs_;
    std::vector<Open> opens_;
    std::vector<Retiring> retiring_;
    std::unordered_map<ThumbKey, Entry, ThumbKeyHash> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t ticket_ = 0;
};

}  // namespace quorvant_ui::workflows::combine_grid::thumbs
