#pragma once
// Image sources by identifier: PNG and SVG bytes decoded to textures, cached per identifier and
// pixel size. A broken image draws a placeholder and is logged once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_toolkit {

struct ImageSource {
    std::string uri;  // the cache key; ".svg" (or bytes starting "<") selects the SVG loader
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

struct ImageError {
    enum class Kind : std::uint8_t { UnknownFormat, Png, Svg, TooLarge };
    Kind kind = Kind::UnknownFormat;
    std::string detail;
    std::string message() const;
};

// Decoders (any thread). PNG keeps its own size; SVG is rasterised to width × height pixels.
quorvant_core::Result<ImageData, ImageError> decode_png(std::span<const std::uint8_t> bytes);
quorvant_core::Result<ImageData, ImageError> rasterize_svg(std::span<const std::uint8_t> bytes,
                                                           int width, int height);
// PNG bytes from straight RGBA (for the clipboard and screenshots).
quorvant_core::Result<std::vector<std::uint8_t>, ImageError> encode_png(
    int width, int height, std::span<const std::uint8_t> straight_rgba);

class ImageCache {
public:
    explicit ImageCache(TextureManager& textures);
    ~ImageCache();
    // The texture for `source` at `width` × `height` pixels (SVG) or its own size (PNG);
    // none when it cannot be decoded (logged once per identifier).
    std::optional<TextureHandle> get(const ImageSource& source, int width, int height);
    // What get would answer for an SVG source named `svg_uri` (ending ".svg") that it has
    // already made at this size, found without the source's bytes; none otherwise, and then
    // get decides.
    std::optional<TextureHandle> made_svg(std::string_view svg_uri, int width, int height) const;
    // The same texture for a caller that draws nothing when the image cannot be made (an
    // icon): an SVG not yet drawn gets its handle at once and its pixels at the end of the pass
    // (finish_pending), where the pass's new SVGs are drawn side by side on a few threads.
    // One that fails leaves its handle without pixels for this pass (the renderer skips a
    // texture that has none, so nothing shows, as with get()) and is none from then on.
    std::optional<TextureHandle> get_deferred(const ImageSource& source, int width, int height);
    // Draws the SVGs get_deferred() handed out since the last call and sets their pixels; the
    // context calls it before it takes the pass's texture uploads.
    void finish_pending();
    std::size_t size() const;
    void clear();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvant_toolkit
