#include "quorvant_ui/canvas/fit_visible.hpp"

#include <algorithm>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"

namespace quorvant_ui::canvas {

namespace {

constexpr float kRenderSide = 800;   // pixels on the longer page side
constexpr float kUnknownSide = 792;  // points, when the page is not in the list

}  // namespace

quorvant_core::Result<void, std::string> fit_visible(
    DocView& view, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
    const std::optional<std::string>& password, std::span<const quorvant_render::inspect::PageInfo> pages) {
    namespace raster = quorvant_render::raster;
    const float longer = view.page < pages.size()
                             ? std::max(pages[view.page].size.first, pages[view.page].size.second)
                             : kUnknownSide;
    const float scale = std::clamp(kRenderSide / longer, 0.1f, 4.0f);
    raster::RenderConfig config;
    if (password) config.password = std::make_shared<const std::string>(*password);
    raster::PageRenderer renderer(std::move(bytes), config);
    raster::RenderRequest request;
    request.page_index = static_cast<std::uint32_t>(std::min<std::uint64_t>(view.page, UINT32_MAX));
    request.scale = scale;
    // The document's own colours: reading colours would turn every background pixel into ink.
    request.scale_key = raster::kScaleKeyOwnColors;
    const raster::RenderedPage page = renderer.render(request);
    if (page.error) return std::unexpected(*page.error);
    view.fit_ink(page.pixels, page.width, page.height);
    return {};
}

}  // namespace quorvant_ui::canvas
