// Cache textures as toolkit textures: the render's buffer moves into the toolkit's image
// without a copy and is uploaded by the renderer at the end of the pass.

#include <quorvant_render/pixel_buffers.hpp>
#include <quorvant_toolkit/context.hpp>
#include <quorvant_ui/canvas/toolkit_textures.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

namespace quorvant_ui::canvas::cache {

ToolkitTextures::ToolkitTextures(quorvant_toolkit::Context& ctx) : ctx_(&ctx) {}

std::uint32_t ToolkitTextures::max_texture_side() const {
    return static_cast<std::uint32_t>(std::max(ctx_->textures().max_side(), 0));
}

TextureId ToolkitTextures::upload(const std::string& name, std::uint32_t w, std::uint32_t h,
                                  std::vector<std::uint8_t>&& rgba) {
    // Sides come from results already held to the maximum texture side, far below INT_MAX.
    constexpr auto kIntMax = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    // Once uploaded, the buffer goes back to the render workers' stock instead of to malloc.
    auto held = std::make_unique<std::vector<std::uint8_t>>(std::move(rgba));
    quorvant_toolkit::ImageData image{
        static_cast<int>(std::min(w, kIntMax)), static_cast<int>(std::min(h, kIntMax)),
        std::shared_ptr<const std::vector<std::uint8_t>>(
            held.release(), [](const std::vector<std::uint8_t>* pixels) {
                std::unique_ptr<std::vector<std::uint8_t>> owned(
                    const_cast<std::vector<std::uint8_t>*>(pixels));
                quorvant_render::raster::pixel_buffers::give_back(std::move(*owned));
            })};
    auto handle = ctx_->textures().load(name, std::move(image));
    const TextureId id = handle.id().value;
    handles_.insert_or_assign(id, std::move(handle));
    return id;
}

void ToolkitTextures::free(TextureId id) {
    handles_.erase(id);
}

void ToolkitTextures::request_repaint() {
    ctx_->request_repaint();
}

void ToolkitTextures::keep_only(std::span<const TextureId> referenced) {
    if (referenced.size() == handles_.size()) {
        // The common case: nothing was dropped without being freed.
        bool all = true;
        for (TextureId id : referenced)
            if (!handles_.contains(id)) {
                all = false;
                break;
            }
        if (all) return;
    }
    const std::unordered_set<TextureId> keep(referenced.begin(), referenced.end());
    std::erase_if(handles_, [&](const auto& kv) { return !keep.contains(kv.first); });
}

std::uint64_t ToolkitTextures::live_bytes() const {
    std::uint64_t sum = 0;
    for (const auto& [id, h] : handles_) {
        const auto b = texture_bytes(static_cast<std::uint32_t>(std::max(h.width(), 0)),
                                     static_cast<std::uint32_t>(std::max(h.height(), 0)));
        sum = b > std::numeric_limits<std::uint64_t>::max() - sum
                  ? std::numeric_limits<std::uint64_t>::max()
                  : sum + b;
    }
    return sum;
}

quorvant_toolkit::TextureHandle ToolkitTextures::handle(TextureId id) const {
    auto it = handles_.find(id);
    return it == handles_.end() ? quorvant_toolkit::TextureHandle{} : it->second;
}

} // namespace quorvant_ui::canvas::cache
