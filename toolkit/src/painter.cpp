// Shapes become triangles through the immediate-mode layer's draw lists, which antialias edges
// with a one-pixel fringe that fades by alpha alone (hence straight vertex colours).

#include "quorvant_toolkit/painter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <numbers>

#include "context_impl.hpp"
#include "quorvant_toolkit/context.hpp"

namespace quorvant_toolkit {

namespace {

ImU32 col(Color c, float opacity) {
    auto a = static_cast<std::uint8_t>(std::lround(static_cast<float>(c.a) * std::clamp(opacity, 0.0f, 1.0f)));
    return IM_COL32(c.r, c.g, c.b, a);
}

// Painter::mesh copies vertices straight into the draw list at full opacity: a vertex and a
// draw-list vertex must then be the same bytes, the colour's r, g, b, a in the packed colour's
// order.
static_assert(sizeof(Vertex) == sizeof(ImDrawVert) && offsetof(Vertex, pos) == offsetof(ImDrawVert, pos) &&
              offsetof(Vertex, uv) == offsetof(ImDrawVert, uv) &&
              offsetof(Vertex, color) == offsetof(ImDrawVert, col));
static_assert(sizeof(Color) == sizeof(ImU32) && std::endian::native == std::endian::little);
#if IM_COL32_R_SHIFT != 0 || IM_COL32_G_SHIFT != 8 || IM_COL32_B_SHIFT != 16 || IM_COL32_A_SHIFT != 24
#error "the packed colour's byte order differs from Color's"
#endif

ImTextureID tex(TextureId id) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id.value));
}

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

// A soft shadow with square corners as a ramp drawn once: the stack of layers the rounded
// shadow uses reaches alpha 1 - (1 - target)^f at the fraction f of the blur inside its outer
// edge; here that curve is followed in three linear steps across rings of trapezoids (whose
// mitred corners are the square corners of the stack), then the core. Each pixel is drawn
// once: a page's shadow drawn as the stack blends a whole page a dozen times, which a software
// renderer pays for on every frame.
void square_shadow(ImDrawList* dl, Rect base, float half, Color color, float target) {
    constexpr int kRings = 3;
    Rect rects[kRings + 1];
    ImU32 cols[kRings + 1];
    for (int j = 0; j <= kRings; ++j) {
        const float f = static_cast<float>(j) / kRings;
        rects[j] = base.expand(half - 2 * half * f);
        Color c = color;
        c.a = static_cast<std::uint8_t>(std::lround((1.0f - std::pow(1.0f - std::min(target, 0.999f), f)) * 255.0f));
        cols[j] = col(c, 1);
    }
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    auto corners = [](const Rect& r) {
        return std::array<ImVec2, 4>{ImVec2{r.min.x, r.min.y}, ImVec2{r.max.x, r.min.y},
                                     ImVec2{r.max.x, r.max.y}, ImVec2{r.min.x, r.max.y}};
    };
    dl->PrimReserve(kRings * 24 + 6, (kRings + 1) * 4);
    const auto base_idx = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    for (int j = 0; j <= kRings; ++j) {
        for (const ImVec2& p : corners(rects[j])) dl->PrimWriteVtx(p, uv, cols[j]);
    }
    auto idx = [&](int ring, int corner) { return static_cast<ImDrawIdx>(base_idx + ring * 4 + corner % 4); };
    for (int j = 0; j < kRings; ++j) {
        for (int k = 0; k < 4; ++k) {
            const ImDrawIdx o0 = idx(j, k), o1 = idx(j, k + 1), i0 = idx(j + 1, k), i1 = idx(j + 1, k + 1);
            dl->PrimWriteIdx(o0), dl->PrimWriteIdx(o1), dl->PrimWriteIdx(i1);
            dl->PrimWriteIdx(o0), dl->PrimWriteIdx(i1), dl->PrimWriteIdx(i0);
        }
    }
    dl->PrimWriteIdx(idx(kRings, 0)), dl->PrimWriteIdx(idx(kRings, 1)), dl->PrimWriteIdx(idx(kRings, 2));
    dl->PrimWriteIdx(idx(kRings, 0)), dl->PrimWriteIdx(idx(kRings, 2)), dl->PrimWriteIdx(idx(kRings, 3));
}

// The outline of a rounded rectangle with a radius per corner, clockwise from the top left.
void path_rounded(ImDrawList* dl, Rect r, CornerRadius rad) {
    float maxr = std::max(0.0f, std::min(r.width(), r.height()) * 0.5f);
    auto cl = [&](float v) { return std::clamp(v, 0.0f, maxr); };
    float nw = cl(rad.nw), ne = cl(rad.ne), se = cl(rad.se), sw = cl(rad.sw);
    constexpr float pi = std::numbers::pi_v<float>;
    if (nw > 0) dl->PathArcTo({r.min.x + nw, r.min.y + nw}, nw, pi, pi * 1.5f);
    else dl->PathLineTo(iv(r.min));
    if (ne > 0) dl->PathArcTo({r.max.x - ne, r.min.y + ne}, ne, pi * 1.5f, pi * 2.0f);
    else dl->PathLineTo({r.max.x, r.min.y});
    if (se > 0) dl->PathArcTo({r.max.x - se, r.max.y - se}, se, 0, pi * 0.5f);
    else dl->PathLineTo(iv(r.max));
    if (sw > 0) dl->PathArcTo({r.min.x + sw, r.max.y - sw}, sw, pi * 0.5f, pi);
    else dl->PathLineTo({r.min.x, r.max.y});
    // Where a radius is half the side, one arc ends where the next begins. The stroker takes the
    // zero-length edge between them for a sharp corner and draws a spike there, so repeated
    // points (the closing one included) go.
    ImVector<ImVec2>& path = dl->_Path;
    auto same = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
    int kept = 0;
    for (int i = 0; i < path.Size; ++i) {
        if (kept > 0 && same(path[kept - 1], path[i])) continue;
        path[kept++] = path[i];
    }
    while (kept > 1 && same(path[kept - 1], path[0])) --kept;
    path.resize(kept);
}

CornerRadius grow(CornerRadius r, float by) {
    auto g = [by](float v) { return v > 0 ? std::max(0.0f, v + by) : 0.0f; };
    return {g(r.nw), g(r.ne), g(r.sw), g(r.se)};
}

}  // namespace

Painter::Painter(Context& ctx, LayerId layer, Rect clip) : ctx_(&ctx), layer_(layer), clip_(clip) {}

Painter Painter::with_clip(Rect clip) const {
    Painter p = *this;
    p.clip_ = clip_.intersect(clip);
    return p;
}

Painter Painter::with_opacity(float factor) const {
    Painter p = *this;
    p.opacity_ *= factor;
    return p;
}

Painter Painter::on_layer(LayerId layer) const {
    Painter p = *this;
    p.layer_ = layer;
    return p;
}

namespace {

// The draw list of the painter's layer with its clip pushed; pops on destruction.
class Scope {
public:
    Scope(Context& ctx, LayerId layer, Rect clip, TextureId texture = kWhiteTexture)
        : dl_(ctx.impl().layer(layer).list.get()) {
        Rect c = clip.intersect(Rect{{-1e6f, -1e6f}, {1e6f, 1e6f}});
        dl_->PushClipRect(iv(c.min), iv(c.max), false);
        dl_->PushTextureID(tex(texture));
        ctx.impl().layer(layer).rect = ctx.impl().layer(layer).rect;  // keep the layer alive
    }
    ~Scope() {
        dl_->PopTextureID();
        dl_->PopClipRect();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ImDrawList* operator->() const { return dl_; }
    ImDrawList* get() const { return dl_; }

private:
    ImDrawList* dl_;
};

}  // namespace

void Painter::rect_filled(Rect r, CornerRadius radius, Color fill) const {
    if (fill.a == 0 || !r.is_positive() || !clip_.intersects(r)) return;
    Scope dl(*ctx_, layer_, clip_);
    if (radius.is_zero()) {
        dl->AddRectFilled(iv(r.min), iv(r.max), col(fill, opacity_));
        return;
    }
    path_rounded(dl.get(), r, radius);
    dl->PathFillConvex(col(fill, opacity_));
}

void Painter::rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind) const {
    if (stroke.is_empty() || !clip_.intersects(r.expand(stroke.width))) return;
    float half = stroke.width * 0.5f;
    float shift = kind == StrokeKind::Inside ? -half : kind == StrokeKind::Outside ? half : 0;
    Rect sr = r.expand(shift);
    if (sr.width() <= 0 || sr.height() <= 0) {
        // Thicker than the rectangle: the stroke covers it.
        rect_filled(r.expand(shift + half), grow(radius, shift + half), stroke.color);
        return;
    }
    Scope dl(*ctx_, layer_, clip_);
    path_rounded(dl.get(), sr, grow(radius, shift));
    dl->PathStroke(col(stroke.color, opacity_), ImDrawFlags_Closed, stroke.width);
}

void Painter::rect(Rect r, CornerRadius radius, Color fill, Stroke stroke, StrokeKind kind) const {
    rect_filled(r, radius, fill);
    rect_stroke(r, radius, stroke, kind);
}

void Painter::line(Vec2 a, Vec2 b, Stroke stroke) const {
    if (stroke.is_empty()) return;
    Scope dl(*ctx_, layer_, clip_);
    dl->AddLine(iv(a), iv(b), col(stroke.color, opacity_), stroke.width);
}

void Painter::path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke) const {
    if (points.size() < 2) return;
    Scope dl(*ctx_, layer_, clip_);
    if (closed && fill.a != 0 && points.size() >= 3) {
        for (Vec2 p : points) dl->PathLineTo(iv(p));
        dl->PathFillConvex(col(fill, opacity_));
    }
    if (!stroke.is_empty()) {
        for (Vec2 p : points) dl->PathLineTo(iv(p));
        dl->PathStroke(col(stroke.color, opacity_), closed ? ImDrawFlags_Closed : 0, stroke.width);
    }
}

void Painter::circle_filled(Vec2 center, float radius, Color fill) const {
    if (fill.a == 0 || radius <= 0) return;
    Scope dl(*ctx_, layer_, clip_);
    dl->AddCircleFilled(iv(center), radius, col(fill, opacity_));
}

void Painter::circle_stroke(Vec2 center, float radius, Stroke stroke) const {
    if (stroke.is_empty() || radius <= 0) return;
    Scope dl(*ctx_, layer_, clip_);
    dl->AddCircle(iv(center), radius, col(stroke.color, opacity_), 0, stroke.width);
}

void Painter::mesh(const Mesh& m) const {
    if (m.indices.empty()) return;
    Scope dl(*ctx_, layer_, clip_, m.texture);
    auto nv = static_cast<int>(m.vertices.size());
    auto ni = static_cast<int>(m.indices.size());
    // Large meshes go in pieces that fit 16-bit indices when the layer uses them.
    if (sizeof(ImDrawIdx) == 2 && nv > 0xFFFF) return;
    dl->PrimReserve(ni, nv);
    ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    if (opacity_ >= 1.0f) {
        // At full opacity a vertex is stored as it is given: its colour's bytes are the packed
        // colour's, so the whole list is copied at once (most of an idle pass's text).
        std::memcpy(static_cast<void*>(dl->_VtxWritePtr), m.vertices.data(),
                    m.vertices.size() * sizeof(Vertex));
        dl->_VtxWritePtr += nv;
        dl->_VtxCurrentIdx += static_cast<unsigned int>(nv);
    } else {
        // A mesh mostly has one colour (a label's glyphs): converted once per run of it.
        Color last = m.vertices.empty() ? Color{} : m.vertices.front().color;
        ImU32 packed = col(last, opacity_);
        for (const Vertex& v : m.vertices) {
            if (v.color.r != last.r || v.color.g != last.g || v.color.b != last.b || v.color.a != last.a) {
                last = v.color;
                packed = col(last, opacity_);
            }
            dl->PrimWriteVtx(iv(v.pos), iv(v.uv), packed);
        }
    }
    ImDrawIdx* out = dl->_IdxWritePtr;
    const std::uint32_t count = static_cast<std::uint32_t>(nv);
    for (std::size_t k = 0; k < m.indices.size(); ++k) {
        const std::uint32_t i = m.indices[k];
        // A bad index draws a degenerate triangle.
        out[k] = static_cast<ImDrawIdx>(base + (i < count ? i : 0u));
    }
    dl->_IdxWritePtr += ni;
}

void Painter::image(TextureId texture, Rect r, Rect uv, Color tint) const {
    if (!r.is_positive() || !clip_.intersects(r)) return;
    Scope dl(*ctx_, layer_, clip_, texture);
    dl->AddImage(tex(texture), iv(r.min), iv(r.max), iv(uv.min), iv(uv.max), col(tint, opacity_));
}

void Painter::shadow(Rect r, CornerRadius radius, Shadow sh) const {
    if (sh.color.a == 0) return;
    Rect base = r.translate(sh.offset).expand(sh.spread);
    if (sh.blur <= 0) {
        rect_filled(base, radius, sh.color);
        return;
    }
    // Stacked rounded rectangles from half the blur inside the edge to half outside, each with
    // the alpha that makes the stack reach the shadow's alpha at the core: a smooth falloff
    // without a per-pixel blur.
    float half = sh.blur * 0.5f;
    if (!clip_.intersects(base.expand(half))) return;
    int steps = std::clamp(static_cast<int>(sh.blur / 1.5f), 3, 16);
    float target = static_cast<float>(sh.color.a) / 255.0f * opacity_;
    float each = 1.0f - std::pow(1.0f - std::min(target, 0.999f), 1.0f / static_cast<float>(steps));
    Scope dl(*ctx_, layer_, clip_);
    if (radius.is_zero() && base.expand(-half).is_positive()) {
        square_shadow(dl.get(), base, half, sh.color, target);
        return;
    }
    for (int i = 0; i < steps; ++i) {
        float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(steps);
        float by = half - t * sh.blur;  // outermost first
        Rect rr = base.expand(by);
        if (!rr.is_positive()) continue;
        Color c = sh.color;
        c.a = static_cast<std::uint8_t>(std::lround(each * 255.0f));
        path_rounded(dl.get(), rr, grow(radius, by));
        dl->PathFillConvex(col(c, 1));
    }
}

ShapeSlot Painter::reserve_slot(TextureId texture, int max_vertices, int max_indices) const {
    ShapeSlot slot;
    if (max_vertices <= 0 || max_indices <= 0 || max_vertices > 0xFFFF) return slot;
    Scope dl(*ctx_, layer_, clip_, texture);
    dl->PrimReserve(max_indices, max_vertices);
    slot.layer = layer_;
    slot.pass = ctx_->pass_number();
    slot.vtx_start = dl->VtxBuffer.Size - max_vertices;
    slot.idx_start = dl->IdxBuffer.Size - max_indices;
    slot.base = static_cast<std::uint32_t>(dl->_VtxCurrentIdx);
    slot.max_vertices = max_vertices;
    slot.max_indices = max_indices;
    slot.texture = texture;
    slot.opacity = opacity_;
    // Transparent and degenerate until filled.
    for (int i = 0; i < max_vertices; ++i) dl->PrimWriteVtx({0, 0}, {0, 0}, 0);
    for (int i = 0; i < max_indices; ++i) dl->PrimWriteIdx(static_cast<ImDrawIdx>(slot.base));
    return slot;
}

bool Painter::fill_slot(const ShapeSlot& slot, const Mesh& m) const {
    ctx_->impl().note_slot_fill(slot);
    if (!slot.valid() || !ctx_->in_pass() || slot.pass != ctx_->pass_number() ||
        !(m.texture == slot.texture)) {
        return false;
    }
    if (m.vertices.size() > static_cast<std::size_t>(slot.max_vertices) ||
        m.indices.size() > static_cast<std::size_t>(slot.max_indices)) {
        return false;
    }
    ImDrawList* dl = ctx_->impl().layer(slot.layer).list.get();
    if (dl->VtxBuffer.Size < slot.vtx_start + slot.max_vertices ||
        dl->IdxBuffer.Size < slot.idx_start + slot.max_indices) {
        return false;
    }
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const Vertex& v = m.vertices[i];
        ImDrawVert& out = dl->VtxBuffer[slot.vtx_start + static_cast<int>(i)];
        out.pos = iv(v.pos);
        out.uv = iv(v.uv);
        out.col = col(v.color, slot.opacity);
    }
    for (std::size_t i = 0; i < m.indices.size(); ++i) {
        std::uint32_t k = m.indices[i] < m.vertices.size() ? m.indices[i] : 0;
        dl->IdxBuffer[slot.idx_start + static_cast<int>(i)] =
            static_cast<ImDrawIdx>(slot.base + k);
    }
    return true;
}

}  // namespace quorvant_toolkit
