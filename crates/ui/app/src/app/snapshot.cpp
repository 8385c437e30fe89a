// The area snapshot: a page area rendered at the screen's resolution, with the document's own
// colours, onto the clipboard as a PNG image.

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/zoom_snap.hpp"

namespace quorvant_ui::app {

namespace {

namespace qt = quorvant_toolkit;
namespace zs = canvas::zoom_snap;

// The page area is turned into a pixel rectangle at the tab's zoom, rendered as a single tile,
// converted to straight alpha, encoded and put on the clipboard. Each stage returns its own error
// text and ends the work, and the clipboard is written last, so an earlier failure leaves its
// contents alone. The texts here are what the caller gets for clipboard and conversion failures.
constexpr std::string_view kUnsupported =
    "The selected clipboard is not supported with the current system configuration.";
constexpr std::string_view kEmpty =
    "The clipboard contents were not available in the requested format or the clipboard is "
    "empty.";
constexpr std::string_view kConversion =
    "The image or the text that was about the be transferred to/from the clipboard could not "
    "be converted to the appropriate format.";
constexpr std::string_view kUnknown = "Unknown error while interacting with the clipboard: {}";

std::string clipboard_text(const qt::ClipboardError& e) {
    switch (e.kind) {
    case qt::ClipboardError::Kind::NoDisplay:
    case qt::ClipboardError::Kind::ToolMissing:
        return std::string(kUnsupported);
    case qt::ClipboardError::Kind::Empty:
        return std::string(kEmpty);
    case qt::ClipboardError::Kind::Failed:
        return fmt::format(fmt::runtime(kUnknown), e.detail);
    }
    // Reached only for a kind outside the cases above; it gets the same wording as Failed.
    return fmt::format(fmt::runtime(kUnknown), e.detail);
}

// Premultiplied RGBA in place to straight RGBA, as PNG stores it.
void unpremultiply(std::vector<std::uint8_t>& px) {
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        if (a == 255) continue;
        // Adding a / 2 rounds to the nearest value: colour 64 at alpha 128 gives (16320 + 64) /
        // 128 = 128. A colour above its alpha would pass 255, as 101 at alpha 100 gives 258, hence
        // the min. Alpha 0 gives black and avoids a division by zero.
        for (std::size_t c = 0; c < 3; ++c)
            px[i + c] = a == 0 ? 0
                               : static_cast<std::uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
    }
}

}  // namespace

// Returns the width and height of the picture in pixels once it is on the clipboard, or the text
// of the first failure.
quorvant_core::Result<std::pair<std::uint32_t, std::uint32_t>, std::string> QuorvantApp::snapshot(
    std::size_t tab, std::uint64_t page, std::array<float, 4> rect) {
    if (tab >= docs.size()) return std::unexpected(std::string("no document"));
    auto found = session.find(docs[tab].doc);
    if (!found || !*found) return std::unexpected(std::string("no document"));
    const quorvant_engine::document::Document& doc = **found;
    // Without a context the scale is worked out with no screen density, and the call later ends as
    // unsupported because there is no clipboard either.
    const std::optional<float> ppp =
        ctx ? std::optional<float>(ctx->pixels_per_point()) : std::nullopt;
    const float s = zs::scale(ppp, docs[tab].zoom);
    const zs::PixelRect px = zs::pixel_rect(rect, s);
    // Tested before rendering, so an oversized area is refused before any pixels are made for it.
    if (!zs::fits(px)) return std::unexpected(std::string(zs::kTooLarge));
    // The request holds a 32-bit index. Without this test page 4294967296 would be cast to 0 and
    // the first page copied instead.
    if (page > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(std::string("no such page"));

    // The kept password opens the bytes again; reading colours stay off so that the picture
    // shows the page as it is.
    quorvant_render::raster::RenderConfig config = doc.render_config;
    // config is a copy, so the document's own view keeps its reading colours.
    config.reading.reset();
    quorvant_render::raster::PageRenderer renderer(doc.display_bytes, config);
    quorvant_render::raster::RenderRequest req;
    req.page_index = static_cast<std::uint32_t>(page);
    req.kind = quorvant_render::raster::RequestKind::Page;
    req.scale = s;
    req.scale_key = quorvant_render::raster::kScaleKeyOwnColors;
    req.tile = quorvant_render::raster::Tile{px.x, px.y, px.width, px.height};
    quorvant_render::raster::RenderedPage out = renderer.render(req);
    if (out.error) return std::unexpected(*out.error);
    // unpremultiply and the encoder count on four bytes for each pixel: 200 by 100 must be 80000
    // bytes. An empty or short buffer ends here.
    if (out.width == 0 || out.height == 0 ||
        out.pixels.size() != static_cast<std::size_t>(out.width) * out.height * 4)
        return std::unexpected(std::string(kConversion));

    qt::Clipboard* clipboard = ctx ? ctx->clipboard() : nullptr;
    if (!clipboard) return std::unexpected(std::string(kUnsupported));
    unpremultiply(out.pixels);
    auto png = qt::encode_png(static_cast<int>(out.width), static_cast<int>(out.height), out.pixels,
                              qt::PngEncoding{});
    if (!png) return std::unexpected(std::string(kConversion));
    if (auto put = clipboard->set_png(std::move(*png)); !put)
        return std::unexpected(clipboard_text(put.error()));
    // The size the renderer delivered, which is also the size of the encoded image.
    return std::pair{out.width, out.height};
}

}  // namespace quorvant_ui::app
