#pragma once
// Draws a pass's primitives with OpenGL: 3.3 core, or the legacy path (GLSL 1.20, no vertex
// array objects). Textures hold premultiplied RGBA; vertex colours are straight and are
// premultiplied in the shader, then blended ONE, ONE_MINUS_SRC_ALPHA.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "quorvant_core/result.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/texture.hpp"
#include "quorvant_toolkit/window.hpp"

namespace quorvant_toolkit {

class GlRenderer {
public:
    // Needs a current GL context. The error text says what failed.
    static quorvant_core::Result<std::unique_ptr<GlRenderer>, std::string> create(bool core33);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    const RendererInfo& info() const { return info_; }
    // Uploads new textures (before painting).
    void upload(const TexturesDelta& delta);
    // Frees textures (after painting).
    void free(const TexturesDelta& delta);
    void paint(const Primitives& prims, int fb_width, int fb_height, float pixels_per_point,
               std::array<float, 4> clear_rgba);
    // The back buffer as straight RGBA, top row first, alpha forced opaque.
    Screenshot read_pixels(int fb_width, int fb_height) const;
    std::size_t texture_count() const { return textures_.size(); }

private:
    GlRenderer() = default;
    bool core33_ = true;
    unsigned program_ = 0;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int loc_screen_ = -1;
    int loc_tex_ = -1;
    int loc_pos_ = 0;
    int loc_uv_ = 1;
    int loc_col_ = 2;
    std::unordered_map<std::uint64_t, unsigned> textures_;
    RendererInfo info_;
};

}  // namespace quorvant_toolkit
