#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/png_encode.hpp"

#include <png.h>
#include <librsvg/rsvg.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <csetjmp>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "quorvant_core/log.hpp"
#include "svg_hold.hpp"

namespace quorvant_toolkit {

namespace {

constexpr int kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

// librsvg and the cairo and GLib calls that go with it, loaded on the first SVG drawn rather
// than with the program: with its graphics and text libraries it is about a fifth of the
// libraries the executable loads, and nothing before the first frame's icons needs it (the
// start-up's first drawing, on a thread of its own, loads it there).
struct SvgLibrary {
    decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
    decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&cairo_image_surface_create) image_surface_create = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
    decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;

    // The library once per process (never unloaded: GLib's types stay registered), or null
    // when it or one of its calls is missing.
    static const SvgLibrary* get() {
        static const SvgLibrary* const lib = load();
        return lib;
    }

private:
    static const SvgLibrary* load() {
        svg_hold::wait();
        void* h = ::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!h) return nullptr;
        static SvgLibrary lib;
        bool all = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(h, name));
            all = all && fn != nullptr;
        };
        bind(lib.handle_new_from_data, "rsvg_handle_new_from_data");
        bind(lib.handle_render_document, "rsvg_handle_render_document");
        bind(lib.error_free, "g_error_free");
        bind(lib.object_unref, "g_object_unref");
        bind(lib.image_surface_create, "cairo_image_surface_create");
        bind(lib.create, "cairo_create");
        bind(lib.destroy, "cairo_destroy");
        bind(lib.surface_flush, "cairo_surface_flush");
        bind(lib.image_surface_get_data, "cairo_image_surface_get_data");
        bind(lib.image_surface_get_stride, "cairo_image_surface_get_stride");
        bind(lib.surface_destroy, "cairo_surface_destroy");
        return all ? &lib : nullptr;
    }
};

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::string error;
};

void png_read_fn(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (r->at + n > r->bytes.size()) png_error(png, "the PNG data is cut short");
    std::memcpy(out, r->bytes.data() + r->at, n);
    r->at += n;
}

void png_error_fn(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
    r->error = msg;
    png_longjmp(png, 1);
}

void png_warning_fn(png_structp, png_const_charp) {}

struct Hold {
    std::mutex m;
    std::condition_variable cv;
    bool used = false;  // hold() was called
    bool held = false;
    std::thread::id holder;
};
Hold& the_hold() {
    static Hold h;
    return h;
}

}  // namespace

namespace svg_hold {

void hold() {
    Hold& h = the_hold();
    std::lock_guard lock(h.m);
    if (std::exchange(h.used, true)) return;
    h.held = true;
    h.holder = std::this_thread::get_id();
}

void release() {
    Hold& h = the_hold();
    {
        std::lock_guard lock(h.m);
        h.held = false;
    }
    h.cv.notify_all();
}

void wait() {
    constexpr auto kLongest = std::chrono::seconds(3);
    Hold& h = the_hold();
    std::unique_lock lock(h.m);
    if (h.holder == std::this_thread::get_id()) return;
    h.cv.wait_for(lock, kLongest, [&] { return !h.held; });
}

}  // namespace svg_hold

std::string ImageError::message() const {
    switch (kind) {
    case Kind::UnknownFormat: return "not a PNG or SVG image" + (detail.empty() ? "" : ": " + detail);
    case Kind::Png: return "couldn't read the PNG image: " + detail;
    case Kind::Svg: return "couldn't read the SVG image: " + detail;
    case Kind::TooLarge: return "the image is too large: " + detail;
    }
    return detail;
}

quorvant_core::Result<ImageData, ImageError> decode_png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return std::unexpected(ImageError{ImageError::Kind::UnknownFormat, "no PNG signature"});
    }
    PngReader reader{bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, png_error_fn, png_warning_fn);
    if (!png) return std::unexpected(ImageError{ImageError::Kind::Png, "out of memory"});
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 w = 0, h = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected(ImageError{ImageError::Kind::Png, reader.error});
    }
    png_set_read_fn(png, &reader, png_read_fn);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    if (static_cast<std::uint64_t>(w) * h > kMaxPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::unexpected(ImageError{ImageError::Kind::TooLarge, std::to_string(w) + "×" + std::to_string(h)});
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels.resize(static_cast<std::size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return ImageData::from_straight(static_cast<int>(w), static_cast<int>(h), pixels);
}

namespace {

void png_write_fn(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void png_flush_fn(png_structp) {}

}  // namespace

quorvant_core::Result<std::vector<std::uint8_t>, ImageError> encode_png(
    int width, int height, std::span<const std::uint8_t> rgba) {
    return encode_png(width, height, rgba, PngEncoding{false, nullptr});
}

quorvant_core::Result<std::vector<std::uint8_t>, ImageError> encode_png(
    int width, int height, std::span<const std::uint8_t> rgba, const PngEncoding& how) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return std::unexpected(ImageError{ImageError::Kind::Png, "the pixels do not match the size"});
    }
    std::vector<std::uint8_t> out;
    PngReader err{{}, 0, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, png_error_fn, png_warning_fn);
    if (!png) return std::unexpected(ImageError{ImageError::Kind::Png, "out of memory"});
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected(ImageError{ImageError::Kind::Png, err.error});
    }
    png_set_write_fn(png, &out, png_write_fn, png_flush_fn);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (how.fast) {
        // The Up filter alone keeps most of the adaptive choice's gain on photographs without
        // trying five filters on every row.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        if (how.stop && how.stop->load(std::memory_order_relaxed)) {
            png_destroy_write_struct(&png, &info);
            return std::unexpected(ImageError{ImageError::Kind::Png, "the encoding was stopped"});
        }
        png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

quorvant_core::Result<ImageData, ImageError> rasterize_svg(std::span<const std::uint8_t> bytes,
                                                           int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return std::unexpected(ImageError{ImageError::Kind::TooLarge, "bad pixel size"});
    }
    const SvgLibrary* lib = SvgLibrary::get();
    if (!lib) return std::unexpected(ImageError{ImageError::Kind::Svg, "librsvg could not be loaded"});
    GError* err = nullptr;
    RsvgHandle* h = lib->handle_new_from_data(bytes.data(), bytes.size(), &err);
    if (!h) {
        std::string msg = err ? err->message : "unknown error";
        if (err) lib->error_free(err);
        return std::unexpected(ImageError{ImageError::Kind::Svg, msg});
    }
    cairo_surface_t* surf = lib->image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = lib->create(surf);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    gboolean ok = lib->handle_render_document(h, cr, &viewport, &err);
    lib->destroy(cr);
    lib->surface_flush(surf);
    std::string msg;
    if (!ok) {
        msg = err ? err->message : "render failed";
        if (err) lib->error_free(err);
    }
    std::vector<std::uint8_t> out;
    if (ok) {
        // cairo keeps premultiplied ARGB in native-endian 32-bit words: BGRA bytes here.
        const unsigned char* data = lib->image_surface_get_data(surf);
        int stride = lib->image_surface_get_stride(surf);
        out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                std::uint32_t px;
                std::memcpy(&px, row + x * 4, 4);
                std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
                out[o] = static_cast<std::uint8_t>(px >> 16);
                out[o + 1] = static_cast<std::uint8_t>(px >> 8);
                out[o + 2] = static_cast<std::uint8_t>(px);
                out[o + 3] = static_cast<std::uint8_t>(px >> 24);
            }
        }
    }
    lib->surface_destroy(surf);
    lib->object_unref(h);
    if (!ok) return std::unexpected(ImageError{ImageError::Kind::Svg, msg});
    return ImageData::from_premultiplied(width, height, std::move(out));
}

// The cache's keys are members of ImageCache::State, so outside the file's own namespace.

// An image's identifier and the size it was rasterised at (0 × 0 for a bitmap).
struct ImageKey {
    std::string uri;
    int width = 0;
    int height = 0;
};
struct ImageKeyView {
    std::string_view uri;
    int width = 0;
    int height = 0;
    ImageKeyView(std::string_view u, int w, int h) : uri(u), width(w), height(h) {}
    ImageKeyView(const ImageKey& k) : uri(k.uri), width(k.width), height(k.height) {}  // NOLINT
};
struct ImageKeyHash {
    using is_transparent = void;
    std::size_t operator()(ImageKeyView k) const {
        std::size_t h = std::hash<std::string_view>{}(k.uri);
        h ^= (static_cast<std::size_t>(static_cast<std::uint32_t>(k.width)) << 32 |
              static_cast<std::uint32_t>(k.height)) * 0x9E3779B97F4A7C15ull;
        return h;
    }
};
struct ImageKeyEq {
    using is_transparent = void;
    bool operator()(ImageKeyView a, ImageKeyView b) const {
        return a.width == b.width && a.height == b.height && a.uri == b.uri;
    }
};

namespace {

// Whether `src` is drawn as an SVG (at a size) rather than decoded as a bitmap.
bool is_svg(const ImageSource& src) {
    return src.uri.ends_with(".svg") ||
           (src.bytes && !src.bytes->empty() && src.bytes->front() == '<');
}

}  // namespace

// An SVG handed out by get_deferred() whose pixels are still to be drawn.
struct PendingSvg {
    ImageKey key;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    TextureHandle handle;
};

// At most this many threads draw a pass's new SVGs, the calling one among them. Each thread
// has handles, surfaces and contexts of its own and no object crosses threads; drawing them
// one at a time measured twice as slow for a first screen of icons (bench_toolkit_icons).
constexpr std::size_t kSvgThreads = 4;

struct ImageCache::State {
    TextureManager* textures;
    std::vector<PendingSvg> pending;
    // Looked up with a view of the identifier, by hash: icons are asked for every pass, and
    // their identifiers share long prefixes that an ordered lookup compares again and again.
    std::unordered_map<ImageKey, TextureHandle, ImageKeyHash, ImageKeyEq> cache;
    std::set<std::string, std::less<>> failed;

    // The last answers of made_svg in a small table, a slot chosen by the identifier's bytes
    // and the size and checked against them: the same few dozen icons are asked for on every
    // pass, and one slot in a short array costs less than the map's bucket and node. It holds
    // only what the cache holds: whatever takes an entry out of the cache or marks an
    // identifier failed empties it.
    struct Recent {
        std::string uri;
        int width = 0;
        int height = 0;
        std::optional<TextureHandle> handle;
    };
    std::array<Recent, 256> recent;
    static std::size_t recent_slot(std::string_view uri, int width, int height) {
        std::uint32_t h = 2166136261u;  // FNV-1a
        for (const char c : uri) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        h = (h ^ static_cast<std::uint32_t>(width)) * 16777619u;
        h = (h ^ static_cast<std::uint32_t>(height)) * 16777619u;
        return h & 255;
    }
    void forget_recent() {
        for (Recent& r : recent) r.handle.reset();
    }
};

ImageCache::ImageCache(TextureManager& textures) : state_(std::make_unique<State>()) {
    state_->textures = &textures;
}
ImageCache::~ImageCache() = default;

std::optional<TextureHandle> ImageCache::get(const ImageSource& src, int width, int height) {
    if (state_->failed.contains(src.uri)) return std::nullopt;
    const bool svg = is_svg(src);
    const ImageKeyView view{src.uri, svg ? width : 0, svg ? height : 0};
    if (auto it = state_->cache.find(view); it != state_->cache.end()) return it->second;
    ImageKey key{src.uri, view.width, view.height};
    quorvant_core::Result<ImageData, ImageError> img =
        std::unexpected(ImageError{ImageError::Kind::UnknownFormat, "no bytes"});
    if (src.bytes) {
        std::span<const std::uint8_t> b(*src.bytes);
        img = svg ? rasterize_svg(b, width, height) : decode_png(b);
    }
    if (!img) {
        state_->failed.insert(src.uri);
        state_->forget_recent();
        quorvant_core::log::write(quorvant_core::log::Level::Warn, "quorvant_toolkit::image",
                                  src.uri + ": " + img.error().message());
        return std::nullopt;
    }
    TextureHandle h = state_->textures->load(src.uri, std::move(*img));
    state_->cache.emplace(std::move(key), h);
    return h;
}

std::optional<TextureHandle> ImageCache::made_svg(std::string_view svg_uri, int width,
                                                  int height) const {
    if (!svg_uri.ends_with(".svg")) return std::nullopt;
    State::Recent& r = state_->recent[State::recent_slot(svg_uri, width, height)];
    if (r.handle && r.width == width && r.height == height && r.uri == svg_uri) return r.handle;
    if (state_->failed.contains(svg_uri)) return std::nullopt;
    if (auto it = state_->cache.find(ImageKeyView{svg_uri, width, height}); it != state_->cache.end()) {
        r.uri.assign(svg_uri);
        r.width = width;
        r.height = height;
        r.handle = it->second;
        return it->second;
    }
    return std::nullopt;
}

std::optional<TextureHandle> ImageCache::get_deferred(const ImageSource& src, int width,
                                                     int height) {
    const bool svg = is_svg(src);
    if (!svg || !src.bytes) return get(src, width, height);
    if (state_->failed.contains(src.uri)) return std::nullopt;
    const ImageKeyView view{src.uri, width, height};
    if (auto it = state_->cache.find(view); it != state_->cache.end()) return it->second;
    ImageKey key{src.uri, width, height};
    // Checked here as rasterize_svg() would, so that a bad size fails at once.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return get(src, width, height);
    }
    TextureHandle h = state_->textures->load(src.uri, ImageData{});
    state_->cache.emplace(key, h);
    state_->pending.push_back({std::move(key), src.bytes, h});
    return h;
}

void ImageCache::finish_pending() {
    std::vector<PendingSvg> jobs = std::move(state_->pending);
    state_->pending.clear();
    if (jobs.empty()) return;
    using Drawn = quorvant_core::Result<ImageData, ImageError>;
    std::vector<std::optional<Drawn>> drawn(jobs.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            const PendingSvg& j = jobs[i];
            try {
                drawn[i] = rasterize_svg(*j.bytes, j.key.width, j.key.height);
            } catch (const std::bad_alloc&) {
                drawn[i] = std::unexpected(ImageError{ImageError::Kind::Svg, "out of memory"});
            } catch (...) {
                drawn[i] = std::unexpected(ImageError{ImageError::Kind::Svg, "could not be drawn"});
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = std::min(jobs.size(), kSvgThreads) - 1;
    helpers.reserve(extra);
    try {
        for (std::size_t t = 0; t < extra; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No thread to be had: this one draws what the others would have.
    }
    work();
    for (auto& t : helpers) t.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        PendingSvg& j = jobs[i];
        Drawn& d = *drawn[i];
        if (d) {
            j.handle.set(std::move(*d));
            continue;
        }
        if (auto it = state_->cache.find(ImageKeyView{j.key}); it != state_->cache.end()) {
            state_->cache.erase(it);
        }
        state_->forget_recent();
        if (state_->failed.insert(j.key.uri).second) {
            quorvant_core::log::write(quorvant_core::log::Level::Warn, "quorvant_toolkit::image",
                                      j.key.uri + ": " + d.error().message());
        }
    }
}

std::size_t ImageCache::size() const { return state_->cache.size(); }
void ImageCache::clear() {
    state_->cache.clear();
    state_->failed.clear();
    state_->forget_recent();
}

}  // namespace quorvant_toolkit
