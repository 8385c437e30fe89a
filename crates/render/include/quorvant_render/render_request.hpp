#pragma once
// What a caller asks of the page renderer and what it gets back: the request, its identity
// pieces and the finished (or failed) page.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_render::text {
class PageText;
}

namespace quorvant_render::raster {

// A rectangle of a page raster in device pixels.
struct Tile {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Tile&, const Tile&) = default;
};

enum class RequestKind : std::uint8_t { Page = 0, Text = 1 };

// Bit 60 of a scale key asks for the document's own colours (no reading-colour replacement).
inline constexpr std::uint64_t kScaleKeyOwnColors = std::uint64_t{1} << 60;

// One wanted render. Two requests are the same work when their `work_queue::Key`s are equal;
// `operator==` compares every field (the scale by value, so NaN never equals itself).
struct RenderRequest {
    std::uint32_t page_index = 0; // 0-based
    RequestKind kind = RequestKind::Page;
    std::optional<Tile> tile;    // absent: the whole page
    float scale = 1.0f;          // raster pixels per point
    std::uint64_t scale_key = 0; // the caller's identity of the zoom level
    bool image_option = false;   // handed to the rasteriser for this render
    friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

enum class RenderWarning : std::uint8_t {
    Truncated,     // content cut short by one of the rasteriser's limits
    ColorFallback, // a Separation/DeviceN colour was drawn with a fallback colour
};

// The answer to one request: an RGBA image, a page's text, or an error text.
struct RenderedPage {
    std::vector<std::uint8_t> pixels; // width × height × 4 bytes, R G B A, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<RenderWarning> warnings;
    std::optional<std::string> error; // present exactly when the request failed
    RenderRequest request;
    std::shared_ptr<const text::PageText> text; // only for a successful text request
    std::uint64_t elapsed_ms = 0;
};

// A page and kind that failed for good within one render pool.
struct RequestFailureKey {
    std::uint32_t page_index = 0;
    RequestKind kind = RequestKind::Page;
    friend auto operator<=>(const RequestFailureKey&, const RequestFailureKey&) = default;
};

} // namespace quorvant_render::raster
