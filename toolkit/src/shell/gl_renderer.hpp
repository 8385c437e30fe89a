#pragma once
// Draws a pass's primitives with OpenGL: 3.3 core, or the legacy path (GLSL 1.20, no vertex
// array objects). Textures hold premultiplied RGBA; vertex colours are straight and are
// premultiplied in the shader, then blended ONE, ONE_MINUS_SRC_ALPHA.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
    // Draws, in the back buffer before the first frame, one small shape with each program and
    // state a frame uses (untextured with and without blending, textured with each filter),
    // through paint() itself: a driver that builds its shader variants at their first draw (a
    // software one compiles them) builds them here, where the window still waits for other
    // work such as the first document's open, instead of in the first full frame. The next
    // paint clears the buffer, and the textures it used are gone again.
    void warm_up(int fb_width, int fb_height);
    // The window shows the back buffer without swapping it (a copy of a box of it), so that
    // it keeps the last frame's pixels: the kept picture is then copied into it only where
    // the frame changed. Off (a swap), every frame copies the whole picture.
    void keep_back_buffer(bool on) { back_kept_ = on; }
    // The back buffer was swapped after all (or resized): the next frame copies the whole
    // picture into it.
    void back_buffer_lost() { back_w_ = back_h_ = 0; }
    // Where the last paint changed the back buffer, in pixels from its lower-left corner (as
    // GL and the window system's copy count); empty when it changed nothing.
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Box changed() const { return changed_; }
    // The back buffer as straight RGBA, top row first, alpha forced opaque.
    Screenshot read_pixels(int fb_width, int fb_height) const;
    std::size_t texture_count() const { return textures_.size(); }
    // Let-go textures whose storage waits to be filled again, and their bytes.
    std::size_t stock_count() const { return stock_.size(); }
    std::uint64_t stock_bytes() const { return stock_bytes_; }

private:
    GlRenderer() = default;
    bool core33_ = true;
    unsigned program_ = 0;
    unsigned fill_program_ = 0;  // untextured shapes
    int loc_fill_screen_ = -1;
    unsigned vao_ = 0;
    unsigned vbo_ = 0;
    unsigned ebo_ = 0;
    int loc_screen_ = -1;
    int loc_tex_ = -1;
    int loc_uv_scale_ = -1;
    int loc_pos_ = 0;
    int loc_uv_ = 1;
    int loc_col_ = 2;
    struct Gl {
        unsigned name = 0;
        int width = 0, height = 0;  // the storage's; 0 × 0 until storage is given
        // The image's height, which its texture coordinates count in: taller than the storage
        // while the image's lower rows are still empty (a glyph page's), which the storage
        // leaves out until they are used.
        int image_height = 0;
        int rows = 0;  // the rows from the top that hold the image; below, nothing drawn yet
        std::uint64_t let_go = 0;  // the frame that let it go, while in the stock
        bool opaque = false;       // every texel's alpha is full
        std::uint64_t bytes() const { return std::uint64_t(width) * std::uint64_t(height) * 4; }
    };
    // Takes a let-go texture of exactly this size, or none.
    std::optional<Gl> take_from_stock(int width, int height);
    // Keeps a let-go texture for reuse; false when it should be deleted instead.
    bool put_in_stock(Gl t);
    std::unordered_map<std::uint64_t, Gl> textures_;
    // A frame's indices after leaving out what is hidden, and each batch's range in them.
    std::vector<std::uint32_t> kept_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
    std::vector<char> keep_;
    std::vector<Gl> stock_;  // oldest first
    // A software renderer shades every pixel it is asked to, and most frames change a small
    // part of the window or none (a pointer's hover, a caret, a frame drawn to answer a
    // question): it draws into a picture of its own that lasts from frame to frame, only where
    // this frame's batches differ from the last one's, and copies the picture to the window.
    struct BatchMark {
        std::uint64_t hash = 0;  // clip, texture and the vertices in drawing order
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the pixels it may touch, top row first
        std::uint64_t texture = 0;
    };
    bool kept_picture() const { return core33_ && info_.software; }
    struct PixelArea {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // Makes the kept picture this size (its contents then count as lost); false when the
    // driver offers none, and the frame is drawn into the window straight.
    bool keep_picture(int fb_width, int fb_height);
    // Marks this frame's batches; the pixels where they differ from the last frame's.
    PixelArea changed_box(const Primitives& prims, int fb_width, int fb_height, float ppp,
                          std::array<float, 4> clear);
    // Copies the kept picture into the window's back buffer: where `damage` says when the back
    // buffer holds the last picture, else all of it. Sets `changed_`.
    void show_picture(int fb_width, int fb_height, PixelArea damage);
    bool back_kept_ = false;
    int back_w_ = 0, back_h_ = 0;  // the size of the picture last copied whole into it
    Box changed_;
    unsigned picture_fbo_ = 0;
    unsigned picture_tex_ = 0;
    int picture_w_ = 0, picture_h_ = 0;
    bool picture_valid_ = false;  // holds the last frame as marked below
    std::vector<BatchMark> marks_;  // the last frame's batches
    std::vector<BatchMark> next_marks_;
    std::array<float, 4> picture_clear_{};
    float picture_ppp_ = 0;
    std::vector<std::uint64_t> updated_;  // textures whose pixels changed since the last frame
    // The last marked frame's primitives and size: a frame that repeats them byte for byte
    // (most frames drawn only to answer or to wait) changed nothing, without marking again.
    Primitives marked_;
    int marked_w_ = 0, marked_h_ = 0;
    std::uint64_t frame_ = 0;  // frames drawn
    std::uint64_t stock_bytes_ = 0;
    RendererInfo info_;
    // A software renderer draws a frame on its own threads after it was handed over, and keeps
    // each frame's bins, and the textures they read, until that memory is taken for a later
    // frame: when frames are handed over faster than they are drawn it makes more sets, up to
    // dozens, each holding its textures, deleted ones too (a long manual's scroll held twice
    // its page pictures). Waiting before a frame for the one before to be drawn (it normally
    // is: frames are a display refresh apart) keeps one set in use.
    void* frame_fence_ = nullptr;  // GLsync of the last frame handed over (3.3 core only)
    void wait_for_previous_frame();
    void hand_over_frame();
};

}  // namespace quorvant_toolkit
