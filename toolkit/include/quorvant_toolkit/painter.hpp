#pragma once
// Drawing into a layer: clipped shapes, images and shadows, tessellated at the end of the pass.

#include <cstdint>
#include <span>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/texture.hpp"

namespace quorvant_toolkit {

struct CornerRadius {
    float nw = 0, ne = 0, sw = 0, se = 0;
    static constexpr CornerRadius same(float r) { return {r, r, r, r}; }
    constexpr bool is_zero() const { return nw == 0 && ne == 0 && sw == 0 && se == 0; }
};

struct Stroke {
    float width = 0;
    Color color = Color::transparent();
    constexpr bool is_empty() const { return width <= 0 || color.a == 0; }
};

// Where a rectangle's stroke sits against its edge.
enum class StrokeKind : std::uint8_t { Inside, Middle, Outside };

struct Shadow {
    Vec2 offset;
    float blur = 0;    // width of the soft edge
    float spread = 0;  // grows the shadow's rectangle before blurring
    Color color = Color::transparent();
};

struct Vertex {
    Vec2 pos;
    Vec2 uv;
    Color color;  // straight alpha
};

struct Mesh {
    TextureId texture = kWhiteTexture;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

// Layers: each area or popup draws on its own; they are painted by order, then by when they
// were last raised.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

struct LayerId {
    Order order = Order::Middle;
    std::uint64_t id = 0;  // an Id's value
    friend constexpr bool operator==(LayerId, LayerId) = default;
};

class Context;

// A place kept in a layer's draw order for a textured shape decided later in the same pass
// (an editor that only knows after its contents whether a background goes under them).
struct ShapeSlot {
    LayerId layer;
    std::uint64_t pass = 0;
    int vtx_start = -1;  // first reserved vertex of the layer's list; -1 = no slot
    int idx_start = 0;
    std::uint32_t base = 0;  // the index value of the first reserved vertex
    int max_vertices = 0;
    int max_indices = 0;
    TextureId texture;
    float opacity = 1;
    bool valid() const { return vtx_start >= 0; }
};

// A cheap value: where to draw (layer), the clip and an opacity factor (disabled regions).
class Painter {
public:
    Painter(Context& ctx, LayerId layer, Rect clip);
    Painter with_clip(Rect clip) const;  // intersected with the current clip
    Painter with_opacity(float factor) const;
    Painter on_layer(LayerId layer) const;
    Rect clip() const { return clip_; }
    LayerId layer() const { return layer_; }
    float opacity() const { return opacity_; }
    Context& ctx() const { return *ctx_; }

    void rect_filled(Rect r, CornerRadius radius, Color fill) const;
    void rect_stroke(Rect r, CornerRadius radius, Stroke stroke, StrokeKind kind) const;
    void rect(Rect r, CornerRadius radius, Color fill, Stroke stroke, StrokeKind kind) const;
    void line(Vec2 a, Vec2 b, Stroke stroke) const;
    // A polyline; `fill` is drawn first when closed (convex paths only).
    void path(std::span<const Vec2> points, bool closed, Color fill, Stroke stroke) const;
    void circle_filled(Vec2 center, float radius, Color fill) const;
    void circle_stroke(Vec2 center, float radius, Stroke stroke) const;
    void mesh(const Mesh& mesh) const;
    // `tint` multiplies the premultiplied texels (white keeps them).
    void image(TextureId texture, Rect r, Rect uv = {{0, 0}, {1, 1}},
               Color tint = Color::white()) const;
    // A soft shadow of a rounded rectangle, drawn under whatever comes next.
    void shadow(Rect r, CornerRadius radius, Shadow shadow) const;
    // Keeps room for a mesh of `texture` with at most that many vertices and indices here in
    // the draw order; it draws nothing until fill_slot. Ignoring the clip, the room is kept.
    ShapeSlot reserve_slot(TextureId texture, int max_vertices, int max_indices) const;
    // Puts `mesh` into a slot reserved in this pass. Returns false (drawing nothing) for a
    // slot of another pass, another texture or a mesh larger than the room kept.
    bool fill_slot(const ShapeSlot& slot, const Mesh& mesh) const;

private:
    Context* ctx_;
    LayerId layer_;
    Rect clip_;
    float opacity_ = 1;
};

// The tessellated output of a pass, in paint order: what the renderer and draw-list tests see.
struct ClippedBatch {
    Rect clip;  // in points
    TextureId texture = kWhiteTexture;
    std::uint32_t index_offset = 0;
    std::uint32_t index_count = 0;
};
struct Primitives {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<ClippedBatch> batches;
    std::vector<LayerId> batch_layers;  // the layer of each batch, for inspection
};

}  // namespace quorvant_toolkit
