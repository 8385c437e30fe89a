#pragma once
// The text engine behind the context's label painter: labels shaped, wrapped and painted from
// the glyph atlas, whose pages become the context's textures.

#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace quorvant_toolkit {

class Context;

// A label painter over `fonts` for `ctx` (which must outlive it). The engine's pass starts with
// the first label call of each context pass.
std::shared_ptr<LabelPainter> make_text_label_painter(Context& ctx,
                                                      std::shared_ptr<text::Fonts> fonts);

// The engine's pass bookkeeping and atlas textures, for widgets that lay out their own jobs
// (text fields): `sync` once before laying out in a pass, `paint` to draw a galley.
class TextPainting {
public:
    TextPainting(Context& ctx, std::shared_ptr<text::Fonts> fonts);
    ~TextPainting();
    TextPainting(const TextPainting&) = delete;
    TextPainting& operator=(const TextPainting&) = delete;

    text::Fonts& fonts() { return *fonts_; }
    void sync();
    // Paints a galley with its top left at `pos`; the placeholder colour becomes `color`.
    void paint(const Painter& painter, Vec2 pos, const text::Galley& galley, Color color);
    // The same for a shared galley, whose meshes are kept for the next passes: a label painted
    // again at the same place in the same colour is not tessellated again.
    void paint(const Painter& painter, Vec2 pos, const std::shared_ptr<const text::Galley>& galley,
               Color color);
    // Paints a galley with its centre at `center`, turned counter-clockwise (as seen on the
    // screen) by `radians` about that point: every quad's corners are turned, so the glyphs
    // are drawn turned rather than placed upright along a slope.
    void paint_turned(const Painter& painter, Vec2 center, const text::Galley& galley, Color color,
                      float radians);
    // Marks the atlas pages behind `textures` used in this pass, as painting their glyphs
    // would: output repeated from an earlier pass keeps its pages from being dropped.
    void keep_textures(std::span<const TextureId> textures);

    struct Pages;

private:
    void tessellate(Vec2 pos, const text::Galley& galley, Color color,
                    const std::function<void(const Mesh&, std::uint32_t page)>& emit);

    Context* ctx_;
    std::shared_ptr<text::Fonts> fonts_;
    std::unique_ptr<Pages> pages_;
    std::uint64_t last_pass_ = ~std::uint64_t{0};
};

// The painting helper installed with the label painter (null when another painter is installed).
TextPainting* text_painting(Context& ctx);

// Lays out `text` as a label and paints it turned about its centre, placed at `center` (see
// TextPainting::paint_turned). False, painting nothing, when the context's label painter is
// not the text engine's.
bool paint_label_turned(Context& ctx, const Painter& painter, Vec2 center, std::string_view text,
                        const LabelFont& font, Color color, float radians);

text::Color32 to_text_color(Color c);

}  // namespace quorvant_toolkit
