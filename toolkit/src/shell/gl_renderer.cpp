#include "gl_renderer.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <time.h>

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "quorvant_toolkit/upload_clock.hpp"

namespace quorvant_toolkit {

namespace {

// Let-go textures kept for the next picture of the same size. A scroll through a document
// lets a page picture go and takes in one of the same size nearly every frame; filling the
// old storage spares a software renderer the fresh memory (and its first-touch faults) of a
// new one. Bounded so that memory stays flat: a few full-window pictures.
constexpr std::size_t kStockCount = 8;
constexpr std::uint64_t kStockBytes = std::uint64_t{64} << 20;
// Frames a let-go texture rests before its storage is filled again: filling storage that a
// frame still being drawn reads waits for that frame (a software renderer draws on its own
// threads after the swap), which would tie each frame to the drawing of the one before.
constexpr std::uint64_t kStockRest = 3;

thread_local std::uint64_t upload_ns = 0;

std::uint64_t thread_now_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// u_uv_scale maps an image's texture coordinates into storage that holds only its upper rows
// (a power of two of them, so that the scaling is exact).
const char* kVert33 = R"(#version 330 core
uniform vec2 u_screen;
uniform vec2 u_uv_scale;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
out vec2 v_uv;
out vec4 v_col;
void main() {
    v_uv = a_uv * u_uv_scale;
    // Straight alpha in, premultiplied out: antialiased fringes fade by alpha alone.
    v_col = vec4(a_col.rgb * a_col.a, a_col.a);
    gl_Position = vec4(2.0 * a_pos.x / u_screen.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen.y, 0.0, 1.0);
}
)";

const char* kFrag33 = R"(#version 330 core
uniform sampler2D u_tex;
in vec2 v_uv;
in vec4 v_col;
out vec4 o_col;
void main() { o_col = v_col * texture(u_tex, v_uv); }
)";

// Untextured shapes (the white texture): the colour alone, without a texture fetch per pixel,
// which a software renderer pays for in every pixel of every fill.
const char* kFill33 = R"(#version 330 core
in vec4 v_col;
out vec4 o_col;
void main() { o_col = v_col; }
)";

const char* kVert12 = R"(#version 120
uniform vec2 u_screen;
uniform vec2 u_uv_scale;
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_col;
varying vec2 v_uv;
varying vec4 v_col;
void main() {
    v_uv = a_uv * u_uv_scale;
    v_col = vec4(a_col.rgb * a_col.a, a_col.a);
    gl_Position = vec4(2.0 * a_pos.x / u_screen.x - 1.0, 1.0 - 2.0 * a_pos.y / u_screen.y, 0.0, 1.0);
}
)";

const char* kFrag12 = R"(#version 120
uniform sampler2D u_tex;
varying vec2 v_uv;
varying vec4 v_col;
void main() { gl_FragColor = v_col * texture2D(u_tex, v_uv); }
)";

const char* kFill12 = R"(#version 120
varying vec4 v_col;
void main() { gl_FragColor = v_col; }
)";

std::string shader_log(GLuint s) {
    GLint n = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
    glGetShaderInfoLog(s, n, nullptr, log.data());
    return log;
}

GLuint compile(GLenum kind, const char* src, std::string& err) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        err = shader_log(s);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Compiles and links one program; 0 with `err` set when that failed.
GLuint link(bool core33, const char* vert, const char* frag, std::string& err) {
    GLuint vs = compile(GL_VERTEX_SHADER, vert, err);
    if (!vs) {
        err = "vertex shader: " + err;
        return 0;
    }
    GLuint fs = compile(GL_FRAGMENT_SHADER, frag, err);
    if (!fs) {
        glDeleteShader(vs);
        err = "fragment shader: " + err;
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    if (!core33) {
        glBindAttribLocation(p, 0, "a_pos");
        glBindAttribLocation(p, 1, "a_uv");
        glBindAttribLocation(p, 2, "a_col");
    }
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        err = "the shader program did not link";
        return 0;
    }
    return p;
}

// No texel with less than full alpha (RGBA bytes). Read at memory speed, without a branch
// per texel.
bool fully_opaque(const std::vector<std::uint8_t>& rgba) {
    const std::size_t n = rgba.size() / 4;
    std::uint32_t all = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t px;
        std::memcpy(&px, rgba.data() + i * 4, 4);
        all &= px;
    }
    std::uint8_t alpha_bytes[4];
    std::memcpy(alpha_bytes, &all, 4);
    return n > 0 && alpha_bytes[3] == 255;
}

// A box of whole device pixels, top row first, ends excluded.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool inside(const PixelBox& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

// The pixels a batch's scissor lets through.
PixelBox scissor_box(const Rect& clip, float ppp, int fbw, int fbh) {
    const auto edge = [&](float v, int hi) {
        return static_cast<int>(std::lround(std::clamp(v * ppp, 0.0f, static_cast<float>(hi))));
    };
    return {edge(clip.min.x, fbw), edge(clip.min.y, fbh), edge(clip.max.x, fbw), edge(clip.max.y, fbh)};
}

constexpr float kEdgeSlack = 1e-3f;

// The pixels whose centres may fall inside [lo, hi] (in points) on one axis.
std::pair<int, int> touched(float lo, float hi, float ppp) {
    return {static_cast<int>(std::ceil(lo * ppp - 0.5f - kEdgeSlack)),
            static_cast<int>(std::floor(hi * ppp - 0.5f + kEdgeSlack)) + 1};
}

// The pixels whose centres lie surely inside (lo, hi) on one axis.
std::pair<int, int> surely_inside(float lo, float hi, float ppp) {
    return {static_cast<int>(std::floor(lo * ppp - 0.5f + kEdgeSlack)) + 1,
            static_cast<int>(std::ceil(hi * ppp - 0.5f - kEdgeSlack))};
}

PixelBox clamp_to(PixelBox b, const PixelBox& s) {
    return {std::max(b.x0, s.x0), std::max(b.y0, s.y0), std::min(b.x1, s.x1), std::min(b.y1, s.y1)};
}

// Leaves out the triangles that opaque rectangles drawn later hide entirely (the panels under
// a page column, the shadow and paper under a page's picture): a software renderer shades
// every pixel of every layer. A rectangle is opaque when its colour is and its texture is the
// white one or has no texel that is not. Fills `out` with the indices kept and `ranges` with each batch's
// offset and count in it.
template <typename OpaqueTexture>
void cull_hidden(const Primitives& prims, float ppp, int fbw, int fbh, const OpaqueTexture& opaque_texture,
                 std::vector<std::uint32_t>& out,
                 std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::vector<char>& keep) {
    constexpr std::size_t kMaxCovers = 32;
    constexpr long kMinCoverArea = 64 * 64;
    const auto& idx = prims.indices;
    const auto& vtx = prims.vertices;
    keep.assign(idx.size() / 3 + 1, 1);
    std::vector<PixelBox> covers;
    auto hidden = [&](const PixelBox& b) {
        if (b.empty()) return true;
        for (const PixelBox& c : covers) {
            if (b.inside(c)) return true;
        }
        return false;
    };
    for (std::size_t bi = prims.batches.size(); bi-- > 0;) {
        const ClippedBatch& b = prims.batches[bi];
        if (b.index_offset % 3 != 0 || b.index_count % 3 != 0 ||
            std::size_t{b.index_offset} + b.index_count > idx.size()) {
            continue;
        }
        const PixelBox sc = scissor_box(b.clip, ppp, fbw, fbh);
        const bool solid = b.texture == kWhiteTexture || opaque_texture(b.texture);
        const std::size_t first = b.index_offset / 3;
        for (std::size_t t = first + b.index_count / 3; t-- > first;) {
            const std::uint32_t* tri = &idx[t * 3];
            if (tri[0] >= vtx.size() || tri[1] >= vtx.size() || tri[2] >= vtx.size()) continue;
            // Two triangles (a, b, c), (a, c, d) of an axis-aligned rectangle, as rectangles are
            // emitted.
            if (t > first) {
                const std::uint32_t* prev = &idx[(t - 1) * 3];
                if (prev[0] == tri[0] && prev[2] == tri[1] && prev[1] < vtx.size() && prev[0] < vtx.size()) {
                    const Vertex &a = vtx[prev[0]], &bv = vtx[prev[1]], &c = vtx[prev[2]], &d = vtx[tri[2]];
                    if (a.pos.y == bv.pos.y && bv.pos.x == c.pos.x && c.pos.y == d.pos.y && d.pos.x == a.pos.x &&
                        a.pos.x != c.pos.x && a.pos.y != c.pos.y) {
                        const float x0 = std::min(a.pos.x, c.pos.x), x1 = std::max(a.pos.x, c.pos.x);
                        const float y0 = std::min(a.pos.y, c.pos.y), y1 = std::max(a.pos.y, c.pos.y);
                        const auto [tx0, tx1] = touched(x0, x1, ppp);
                        const auto [ty0, ty1] = touched(y0, y1, ppp);
                        if (hidden(clamp_to({tx0, ty0, tx1, ty1}, sc))) {
                            keep[t] = keep[t - 1] = 0;
                        } else if (solid && a.color.a == 255 && bv.color.a == 255 && c.color.a == 255 &&
                                   d.color.a == 255 && covers.size() < kMaxCovers) {
                            const auto [cx0, cx1] = surely_inside(x0, x1, ppp);
                            const auto [cy0, cy1] = surely_inside(y0, y1, ppp);
                            const PixelBox cover = clamp_to({cx0, cy0, cx1, cy1}, sc);
                            if (!cover.empty() &&
                                static_cast<long>(cover.x1 - cover.x0) * (cover.y1 - cover.y0) >= kMinCoverArea) {
                                covers.push_back(cover);
                            }
                        }
                        --t;
                        continue;
                    }
                }
            }
            const Vec2 p0 = vtx[tri[0]].pos, p1 = vtx[tri[1]].pos, p2 = vtx[tri[2]].pos;
            const auto [tx0, tx1] = touched(std::min({p0.x, p1.x, p2.x}), std::max({p0.x, p1.x, p2.x}), ppp);
            const auto [ty0, ty1] = touched(std::min({p0.y, p1.y, p2.y}), std::max({p0.y, p1.y, p2.y}), ppp);
            if (hidden(clamp_to({tx0, ty0, tx1, ty1}, sc))) keep[t] = 0;
        }
    }
    out.clear();
    ranges.clear();
    for (const ClippedBatch& b : prims.batches) {
        const auto start = static_cast<std::uint32_t>(out.size());
        const std::size_t end = std::min<std::size_t>(std::size_t{b.index_offset} + b.index_count, idx.size());
        for (std::size_t i = b.index_offset; i < end; ++i) {
            if (keep[i / 3]) out.push_back(idx[i]);
        }
        ranges.emplace_back(start, static_cast<std::uint32_t>(out.size()) - start);
    }
}

// Every vertex of the batch fully opaque: its untextured triangles cover what is beneath.
bool opaque(const Primitives& prims, const ClippedBatch& b) {
    const std::size_t end = std::min<std::size_t>(std::size_t{b.index_offset} + b.index_count, prims.indices.size());
    for (std::size_t i = b.index_offset; i < end; ++i) {
        const std::uint32_t v = prims.indices[i];
        if (v >= prims.vertices.size() || prims.vertices[v].color.a != 255) return false;
    }
    return true;
}

// One batch's mark: what decides its pixels (clip, texture, its vertices in drawing order,
// wherever they sit in this frame's buffers) and the pixels it may touch.
template <typename Mark>
Mark mark_of(const Primitives& prims, const ClippedBatch& b, float ppp, int fbw, int fbh) {
    Mark m;
    m.texture = b.texture.value;
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    const auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return std::uint64_t{u};
    };
    mix(bits(b.clip.min.x) | bits(b.clip.min.y) << 32);
    mix(bits(b.clip.max.x) | bits(b.clip.max.y) << 32);
    mix(b.texture.value);
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    const std::size_t end = std::min<std::size_t>(std::size_t{b.index_offset} + b.index_count, prims.indices.size());
    mix(end - std::min<std::size_t>(b.index_offset, end));
    for (std::size_t i = b.index_offset; i < end; ++i) {
        const std::uint32_t v = prims.indices[i];
        if (v >= prims.vertices.size()) {
            mix(~std::uint64_t{0});
            continue;
        }
        const Vertex& vx = prims.vertices[v];
        std::uint32_t col;
        std::memcpy(&col, &vx.color, sizeof col);
        mix(bits(vx.pos.x) | bits(vx.pos.y) << 32);
        mix(bits(vx.uv.x) | bits(vx.uv.y) << 32);
        mix(col);
        x0 = std::min(x0, vx.pos.x);
        y0 = std::min(y0, vx.pos.y);
        x1 = std::max(x1, vx.pos.x);
        y1 = std::max(y1, vx.pos.y);
    }
    m.hash = h;
    if (x1 < x0 || y1 < y0) return m;  // touches nothing
    const PixelBox sc = scissor_box(b.clip, ppp, fbw, fbh);
    // A pixel of slack each way: what the rounding of a scissor or an edge may reach.
    const auto [tx0, tx1] = touched(x0, x1, ppp);
    const auto [ty0, ty1] = touched(y0, y1, ppp);
    const PixelBox box = clamp_to({tx0 - 1, ty0 - 1, tx1 + 1, ty1 + 1}, sc);
    if (!box.empty()) {
        m.x0 = box.x0;
        m.y0 = box.y0;
        m.x1 = box.x1;
        m.y1 = box.y1;
    }
    return m;
}

// The storage rows for an image `height` tall whose first `rows` are in use: a power of two
// of them, at least 64, when the image's own height is a power of two (the texture coordinates
// then scale exactly); else all of them.
int storage_rows(int rows, int height) {
    if (rows >= height || height <= 0 || (height & (height - 1)) != 0) return height;
    int n = 64;
    while (n < rows && n < height) n *= 2;
    return std::min(n, height);
}

std::string gl_string(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

}  // namespace

std::uint64_t texture_upload_thread_ns() { return upload_ns; }

quorvant_core::Result<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create(bool core33) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->core33_ = core33;
    std::string err;
    GLuint p = link(core33, core33 ? kVert33 : kVert12, core33 ? kFrag33 : kFrag12, err);
    if (!p) return std::unexpected(err);
    r->program_ = p;
    r->loc_screen_ = glGetUniformLocation(p, "u_screen");
    r->loc_tex_ = glGetUniformLocation(p, "u_tex");
    r->loc_uv_scale_ = glGetUniformLocation(p, "u_uv_scale");
    GLuint f = link(core33, core33 ? kVert33 : kVert12, core33 ? kFill33 : kFill12, err);
    if (!f) return std::unexpected(err);
    r->fill_program_ = f;
    r->loc_fill_screen_ = glGetUniformLocation(f, "u_screen");
    if (core33) glGenVertexArrays(1, &r->vao_);
    glGenBuffers(1, &r->vbo_);
    glGenBuffers(1, &r->ebo_);

    // The white pixel every untextured shape samples.
    GLuint white = 0;
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    const std::uint8_t px[4] = {255, 255, 255, 255};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    Gl white_gl;
    white_gl.name = white;
    white_gl.width = white_gl.height = white_gl.image_height = white_gl.rows = 1;
    r->textures_[kWhiteTexture.value] = white_gl;

    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    r->info_.backend = core33 ? "gl3" : "gl2";
    r->info_.gl_renderer = gl_string(GL_RENDERER);
    r->info_.gl_version = gl_string(GL_VERSION);
    r->info_.max_texture_side = max_side;
    r->info_.software = r->info_.gl_renderer.find("llvmpipe") != std::string::npos ||
                        r->info_.gl_renderer.find("softpipe") != std::string::npos ||
                        r->info_.gl_renderer.find("Software") != std::string::npos;
    if (glGetError() != GL_NO_ERROR) return std::unexpected(std::string("OpenGL reported an error while setting up"));
    return r;
}

GlRenderer::~GlRenderer() {
    if (frame_fence_) glDeleteSync(static_cast<GLsync>(frame_fence_));
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
    for (Gl& t : stock_) glDeleteTextures(1, &t.name);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (picture_fbo_) glDeleteFramebuffers(1, &picture_fbo_);
    if (picture_tex_) glDeleteTextures(1, &picture_tex_);
    if (program_) glDeleteProgram(program_);
    if (fill_program_) glDeleteProgram(fill_program_);
}

std::optional<GlRenderer::Gl> GlRenderer::take_from_stock(int width, int height) {
    for (auto it = stock_.begin(); it != stock_.end(); ++it) {
        if (it->width != width || it->height != height || it->let_go + kStockRest > frame_) continue;
        Gl t = *it;
        stock_.erase(it);
        stock_bytes_ -= t.bytes();
        return t;
    }
    return std::nullopt;
}

bool GlRenderer::put_in_stock(Gl t) {
    if (t.bytes() == 0 || t.bytes() > kStockBytes) return false;
    // Make room by deleting the oldest.
    while (!stock_.empty() && (stock_.size() >= kStockCount || stock_bytes_ + t.bytes() > kStockBytes)) {
        glDeleteTextures(1, &stock_.front().name);
        stock_bytes_ -= stock_.front().bytes();
        stock_.erase(stock_.begin());
    }
    t.let_go = frame_;
    stock_.push_back(t);
    stock_bytes_ += t.bytes();
    return true;
}

void GlRenderer::upload(const TexturesDelta& delta) {
    if (delta.set.empty()) return;
    for (const auto& u : delta.set) updated_.push_back(u.id.value);
    const std::uint64_t start = thread_now_ns();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const auto& u : delta.set) {
        if (!u.image.valid()) continue;
        const int w = u.image.width, h = u.image.height;
        // Rows below these are transparent and not drawn from yet: new storage leaves them out.
        const int rows = u.rows_in_use ? std::clamp(*u.rows_in_use, 0, h) : h;
        auto it = textures_.find(u.id.value);
        // Only a texture this renderer filled before holds the pixels a changed part updates:
        // storage taken from the stock holds another picture's.
        const bool known = it != textures_.end();
        const bool update = known && u.changed && it->second.width == w && it->second.image_height == h;
        const int storage_h = update ? it->second.height : storage_rows(rows, h);
        if (!known) {
            Gl t;
            if (auto stocked = take_from_stock(w, storage_h)) t = *stocked;
            else glGenTextures(1, &t.name);
            it = textures_.emplace(u.id.value, t).first;
        }
        Gl& t = it->second;
        glBindTexture(GL_TEXTURE_2D, t.name);
        GLint filter = u.filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (update) {
            // The texture holds the earlier pixels: only the changed part goes up, read in
            // place from the whole image.
            TexelRect c = *u.changed;
            if (c.h > 0 && c.y + c.h > t.rows) {
                // The part reaches rows never filled: whole rows go up, from the first of them
                // (or the part's top) to the part's end; all the rows in use when the storage
                // must grow to hold them.
                const int bottom = std::max(c.y + c.h, u.rows_in_use ? rows : 0);
                int top = std::min(c.y, t.rows);
                if (bottom > t.height) {
                    t.height = storage_rows(bottom, h);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                    top = 0;
                }
                c = {0, top, w, bottom - top};
                t.rows = bottom;
            }
            if (c.w > 0 && c.h > 0) {
                glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
                glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.x);
                glPixelStorei(GL_UNPACK_SKIP_ROWS, c.y);
                glTexSubImage2D(GL_TEXTURE_2D, 0, c.x, c.y, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE,
                                u.image.rgba->data());
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
                glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
            }
        } else {
            const bool fresh = t.width != w || t.height != storage_h;
            if (fresh) {
                // New storage, given the pixels at once when it takes them all.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, storage_h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             rows == h ? u.image.rgba->data() : nullptr);
                t.width = w;
                t.height = storage_h;
            }
            if (rows > 0 && !(fresh && rows == h)) {
                // Storage of this size already (or left empty): the rows in use, in place.
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                                u.image.rgba->data());
            }
            t.image_height = h;
            t.rows = rows;
        }
        // Rows not filled are transparent.
        t.opaque = t.rows == h && fully_opaque(*u.image.rgba);
    }
    upload_ns += thread_now_ns() - start;
}

void GlRenderer::free(const TexturesDelta& delta) {
    ++frame_;
    bool let_go = false, deleted = false;
    for (TextureId id : delta.freed) {
        auto it = textures_.find(id.value);
        if (it == textures_.end() || id == kWhiteTexture) continue;
        const std::size_t stocked = stock_.size();
        if (!put_in_stock(it->second)) {
            glDeleteTextures(1, &it->second.name);
            deleted = true;
        } else if (stock_.size() <= stocked) {
            deleted = true;  // room was made by deleting older ones
        }
        textures_.erase(it);
        let_go = true;
    }
    if (!let_go) return;
    // A deleted texture's memory is let go of only once the drawing that read it has been
    // done. A software renderer whose swap does not draw (an offscreen surface) would keep
    // every texture ever deleted, gigabytes over a long scroll of pages: wait for the drawing.
    // Elsewhere the driver frees by itself once it has drawn: hand it the work. A stocked
    // texture needs no wait: it rests a few frames before its storage is filled again.
    if (deleted && info_.software) glFinish();
    else glFlush();
}

void GlRenderer::paint(const Primitives& prims, int fbw, int fbh, float ppp,
                       std::array<float, 4> clear) {
    if (info_.software) wait_for_previous_frame();
    glViewport(0, 0, fbw, fbh);
    // Where this frame draws: the whole window, or with a kept picture only where it changed.
    PixelBox damage{0, 0, fbw, fbh};
    const bool kept = kept_picture() && fbw > 0 && fbh > 0 && keep_picture(fbw, fbh);
    if (kept) {
        const PixelArea a = changed_box(prims, fbw, fbh, ppp, clear);
        damage = {a.x0, a.y0, a.x1, a.y1};
        glBindFramebuffer(GL_FRAMEBUFFER, picture_fbo_);
    }
    updated_.clear();
    if (damage.empty()) {
        show_picture(fbw, fbh, {damage.x0, damage.y0, damage.x1, damage.y1});
        if (info_.software) hand_over_frame();
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(damage.x0, fbh - damage.y1, damage.x1 - damage.x0, damage.y1 - damage.y0);
    // The clear colour is straight alpha; the framebuffer holds premultiplied colour.
    glClearColor(clear[0] * clear[3], clear[1] * clear[3], clear[2] * clear[3], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    if (prims.batches.empty()) {
        show_picture(fbw, fbh, {damage.x0, damage.y0, damage.x1, damage.y1});
        if (info_.software) hand_over_frame();
        return;
    }

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    float screen[2] = {static_cast<float>(fbw) / ppp, static_cast<float>(fbh) / ppp};
    glUseProgram(fill_program_);
    glUniform2fv(loc_fill_screen_, 1, screen);
    glUseProgram(program_);
    glUniform2fv(loc_screen_, 1, screen);
    glUniform1i(loc_tex_, 0);
    float uv_scale = 1;
    glUniform2f(loc_uv_scale_, 1, uv_scale);
    unsigned in_use = program_;
    bool blending = true;
    glActiveTexture(GL_TEXTURE0);
    if (core33_) glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(prims.vertices.size() * sizeof(Vertex)),
                 prims.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    auto opaque_texture = [this](TextureId id) {
        auto it = textures_.find(id.value);
        return it != textures_.end() && it->second.opaque;
    };
    cull_hidden(prims, ppp, fbw, fbh, opaque_texture, kept_, ranges_, keep_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kept_.size() * sizeof(std::uint32_t)),
                 kept_.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    for (std::size_t bi = 0; bi < prims.batches.size(); ++bi) {
        const ClippedBatch& b = prims.batches[bi];
        const auto [offset, count] = ranges_[bi];
        if (count == 0) continue;
        auto it = textures_.find(b.texture.value);
        if (it == textures_.end()) continue;  // not uploaded (a bad image): skip, never crash
        float x0 = std::clamp(b.clip.min.x * ppp, 0.0f, static_cast<float>(fbw));
        float y0 = std::clamp(b.clip.min.y * ppp, 0.0f, static_cast<float>(fbh));
        float x1 = std::clamp(b.clip.max.x * ppp, 0.0f, static_cast<float>(fbw));
        float y1 = std::clamp(b.clip.max.y * ppp, 0.0f, static_cast<float>(fbh));
        if (x1 <= x0 || y1 <= y0) continue;
        auto ix0 = static_cast<GLint>(std::lround(x0));
        auto iy0 = static_cast<GLint>(std::lround(y0));
        auto ix1 = static_cast<GLint>(std::lround(x1));
        auto iy1 = static_cast<GLint>(std::lround(y1));
        ix0 = std::max(ix0, damage.x0);
        iy0 = std::max(iy0, damage.y0);
        ix1 = std::min(ix1, damage.x1);
        iy1 = std::min(iy1, damage.y1);
        if (ix1 <= ix0 || iy1 <= iy0) continue;
        glScissor(ix0, fbh - iy1, ix1 - ix0, iy1 - iy0);
        // Untextured batches skip the texture; opaque ones also skip reading what is beneath.
        const bool fill = b.texture == kWhiteTexture;
        const unsigned want = fill ? fill_program_ : program_;
        if (want != in_use) {
            glUseProgram(want);
            in_use = want;
        }
        const bool blend = !fill || !opaque(prims, b);
        if (blend != blending) {
            if (blend) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            blending = blend;
        }
        if (!fill) {
            glBindTexture(GL_TEXTURE_2D, it->second.name);
            const Gl& t = it->second;
            const float scale = t.height > 0 && t.height != t.image_height
                                    ? static_cast<float>(t.image_height) / static_cast<float>(t.height)
                                    : 1.0f;
            if (scale != uv_scale) {
                glUniform2f(loc_uv_scale_, 1, scale);
                uv_scale = scale;
            }
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset) * sizeof(std::uint32_t)));
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    if (core33_) glBindVertexArray(0);
    show_picture(fbw, fbh, {damage.x0, damage.y0, damage.x1, damage.y1});
    if (info_.software) hand_over_frame();
}

bool GlRenderer::keep_picture(int fbw, int fbh) {
    if (picture_fbo_ && picture_w_ == fbw && picture_h_ == fbh) return true;
    if (!picture_fbo_) glGenFramebuffers(1, &picture_fbo_);
    if (!picture_tex_) glGenTextures(1, &picture_tex_);
    glBindTexture(GL_TEXTURE_2D, picture_tex_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fbw, fbh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, picture_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture_tex_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    picture_valid_ = false;
    if (!complete) {
        // Drawn straight into the window as before.
        glDeleteFramebuffers(1, &picture_fbo_);
        glDeleteTextures(1, &picture_tex_);
        picture_fbo_ = picture_tex_ = 0;
        picture_w_ = picture_h_ = 0;
        return false;
    }
    picture_w_ = fbw;
    picture_h_ = fbh;
    return true;
}

namespace {

// Whether two lists hold the same bytes (padding too: a difference there only costs the marking).
template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

GlRenderer::PixelArea GlRenderer::changed_box(const Primitives& prims, int fbw, int fbh, float ppp,
                                              std::array<float, 4> clear) {
    const bool valid = picture_valid_ && clear == picture_clear_ && ppp == picture_ppp_;
    if (valid && updated_.empty() && fbw == marked_w_ && fbh == marked_h_ &&
        same_bytes(prims.batches, marked_.batches) && same_bytes(prims.indices, marked_.indices) &&
        same_bytes(prims.vertices, marked_.vertices)) {
        // Every batch's mark would be its last one: nothing to draw again.
        return {fbw, fbh, 0, 0};
    }
    marked_.vertices.assign(prims.vertices.begin(), prims.vertices.end());
    marked_.indices.assign(prims.indices.begin(), prims.indices.end());
    marked_.batches.assign(prims.batches.begin(), prims.batches.end());
    marked_w_ = fbw;
    marked_h_ = fbh;
    next_marks_.clear();
    next_marks_.reserve(prims.batches.size());
    for (const ClippedBatch& b : prims.batches) {
        next_marks_.push_back(mark_of<BatchMark>(prims, b, ppp, fbw, fbh));
    }
    PixelBox out{fbw, fbh, 0, 0};
    const auto add = [&](const BatchMark& m) {
        if (m.x1 <= m.x0 || m.y1 <= m.y0) return;
        out = {std::min(out.x0, m.x0), std::min(out.y0, m.y0), std::max(out.x1, m.x1),
               std::max(out.y1, m.y1)};
    };
    const auto updated = [&](std::uint64_t texture) {
        return std::find(updated_.begin(), updated_.end(), texture) != updated_.end();
    };
    if (!valid) {
        out = {0, 0, fbw, fbh};
    } else {
        // Batch by batch in drawing order: one that differs, or whose texture's pixels
        // changed, is drawn again where it was and where it is now, with everything over and
        // under it there.
        const std::size_t n = std::max(marks_.size(), next_marks_.size());
        for (std::size_t i = 0; i < n; ++i) {
            const BatchMark* was = i < marks_.size() ? &marks_[i] : nullptr;
            const BatchMark* now = i < next_marks_.size() ? &next_marks_[i] : nullptr;
            const bool same = was && now && was->hash == now->hash && was->x0 == now->x0 &&
                              was->y0 == now->y0 && was->x1 == now->x1 && was->y1 == now->y1 &&
                              !updated(now->texture);
            if (same) continue;
            if (was) add(*was);
            if (now) add(*now);
        }
    }
    std::swap(marks_, next_marks_);
    picture_valid_ = true;
    picture_clear_ = clear;
    picture_ppp_ = ppp;
    return {out.x0, out.y0, out.x1, out.y1};
}

void GlRenderer::show_picture(int fbw, int fbh, PixelArea damage) {
    const auto gl_box = [&](const PixelArea& a) {
        return Box{a.x0, fbh - a.y1, a.x1 - a.x0, a.y1 - a.y0};
    };
    if (!kept_picture() || !picture_fbo_ || picture_w_ != fbw || picture_h_ != fbh) {
        // Drawn into the back buffer straight, where it drew.
        changed_ = damage.x1 > damage.x0 && damage.y1 > damage.y0 ? gl_box(damage) : Box{};
        back_w_ = back_h_ = 0;
        return;
    }
    // A swapped back buffer, or one of another size, holds nothing of the last picture.
    if (!back_kept_ || back_w_ != fbw || back_h_ != fbh) damage = {0, 0, fbw, fbh};
    back_w_ = fbw;
    back_h_ = fbh;
    if (damage.x1 <= damage.x0 || damage.y1 <= damage.y0) {
        changed_ = {};
        return;
    }
    changed_ = gl_box(damage);
    const Box& b = changed_;
    // Drawn as one textured rectangle with the frame's own program, nearest texel and no
    // blending: a copy texel for texel. A software renderer builds a blit's shaders of its own
    // on its first use (some 20 ms before the first frame); this program's are built already.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbw, fbh);
    glDisable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(b.x, b.y, b.width, b.height);
    glUseProgram(program_);
    const float screen[2] = {static_cast<float>(fbw), static_cast<float>(fbh)};
    glUniform2fv(loc_screen_, 1, screen);
    glUniform1i(loc_tex_, 0);
    glUniform2f(loc_uv_scale_, 1, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture_tex_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Top row first on screen; the picture's first row is the bottom one, as GL counts.
    const Color white{255, 255, 255, 255};
    const Vertex quad[4] = {{{0, 0}, {0, 1}, white},
                            {{screen[0], 0}, {1, 1}, white},
                            {{screen[0], screen[1]}, {1, 0}, white},
                            {{0, screen[1]}, {0, 0}, white}};
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

void GlRenderer::warm_up(int fbw, int fbh) {
    // Drawn straight into the back buffer, which then holds no kept picture.
    const bool kept = std::exchange(back_kept_, false);
    // Ids the texture manager never hands out.
    constexpr TextureId kLinear{~std::uint64_t{0}}, kNearest{~std::uint64_t{0} - 1};
    TexturesDelta textures;
    for (auto [id, filter] : {std::pair{kLinear, TextureFilter::Linear},
                              std::pair{kNearest, TextureFilter::Nearest}}) {
        textures.set.push_back({id, ImageData::from_premultiplied(1, 1, {128, 128, 128, 128}), filter});
    }
    upload(textures);
    Primitives prims;
    // Side by side, so that none covers another and is left out as hidden.
    const std::pair<TextureId, std::uint8_t> shapes[] = {
        {kWhiteTexture, 255}, {kWhiteTexture, 128}, {kLinear, 255}, {kNearest, 255}};
    for (const auto& [texture, alpha] : shapes) {
        const auto first = static_cast<std::uint32_t>(prims.vertices.size());
        const float x = static_cast<float>(first);
        const Color c{255, 255, 255, alpha};
        prims.vertices.push_back({{x, 0}, {0, 0}, c});
        prims.vertices.push_back({{x + 2, 0}, {1, 0}, c});
        prims.vertices.push_back({{x, 2}, {0, 1}, c});
        const auto offset = static_cast<std::uint32_t>(prims.indices.size());
        prims.indices.insert(prims.indices.end(), {first, first + 1, first + 2});
        prims.batches.push_back({Rect{{0, 0}, {64, 64}}, texture, offset, 3});
    }
    paint(prims, std::max(fbw, 1), std::max(fbh, 1), 1, {0, 0, 0, 0});
    back_kept_ = kept;
    // The next frame draws the whole window.
    picture_valid_ = false;
    for (TextureId id : {kLinear, kNearest}) {
        if (auto it = textures_.find(id.value); it != textures_.end()) {
            glDeleteTextures(1, &it->second.name);
            textures_.erase(it);
        }
    }
}

void GlRenderer::wait_for_previous_frame() {
    if (!frame_fence_) return;
    // Bounded: a driver that never signals must not hang the window.
    constexpr GLuint64 kMaxWaitNs = 1'000'000'000;
    (void)glClientWaitSync(static_cast<GLsync>(frame_fence_), GL_SYNC_FLUSH_COMMANDS_BIT, kMaxWaitNs);
    glDeleteSync(static_cast<GLsync>(frame_fence_));
    frame_fence_ = nullptr;
}

void GlRenderer::hand_over_frame() {
    // A swap to a surface that is never shown (an offscreen window) flushes nothing: frame
    // after frame piled up in the driver's bins. Hand each frame over as a shown window's
    // swap would, and mark where it ends for the next frame's wait.
    if (core33_) frame_fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
}

Screenshot GlRenderer::read_pixels(int w, int h) const {
    const std::size_t row = static_cast<std::size_t>(std::max(w, 0)) * 4;
    const std::size_t rows = static_cast<std::size_t>(std::max(h, 0));
    auto out = std::make_shared<std::vector<std::uint8_t>>(row * rows);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
    // GL gives the bottom row first: the rows are turned over where they lie (a second picture
    // of the window's size for every screenshot cost more than the reading).
    std::uint8_t* px = out->data();
    for (std::size_t top = 0, bottom = rows; top + 1 < bottom; ++top) {
        --bottom;
        std::swap_ranges(px + top * row, px + top * row + row, px + bottom * row);
    }
    for (std::size_t i = 3; i < out->size(); i += 4) (*out)[i] = 255;
    return {w, h, std::move(out)};
}

}  // namespace quorvant_toolkit
