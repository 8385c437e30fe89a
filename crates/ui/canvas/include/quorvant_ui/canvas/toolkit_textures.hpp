#pragma once
// The caches' textures as the GUI toolkit's named textures. A cache texture id is the toolkit's
// own texture id, so page painting draws a cache entry with `toolkit_texture(entry)` and no
// lookup. The toolkit frees a texture when its last handle drops; the handles live here.

#include <quorvant_toolkit/texture.hpp>
#include <quorvant_ui/canvas/cache.hpp>

#include <cstddef>
#include <span>
#include <unordered_map>

namespace quorvant_toolkit {
class Context;
}

namespace quorvant_ui::canvas::cache {

inline quorvant_toolkit::TextureId toolkit_texture(const Texture& t) {
    return quorvant_toolkit::TextureId{t.id};
}

// One per window, shared by every tab's caches. Main thread only; the context must outlive it.
class ToolkitTextures final : public TextureSink {
  public:
    explicit ToolkitTextures(quorvant_toolkit::Context& ctx);

    std::uint32_t max_texture_side() const override;
    TextureId upload(const std::string& name, std::uint32_t w, std::uint32_t h,
                     std::vector<std::uint8_t>&& rgba) override;
    void free(TextureId id) override;
    void request_repaint() override;
    void keep_only(std::span<const TextureId> referenced) override;

    std::size_t live() const { return handles_.size(); }
    std::uint64_t live_bytes() const;
    // The handle of a texture made here (empty when unknown), for code that wants the toolkit's
    // own size and name.
    quorvant_toolkit::TextureHandle handle(TextureId id) const;

  private:
    quorvant_toolkit::Context* ctx_;
    std::unordered_map<TextureId, quorvant_toolkit::TextureHandle> handles_;
};

} // namespace quorvant_ui::canvas::cache
