#include "quorvant_toolkit/text_labels.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_mesh.hpp"
#include "quorvant_toolkit/texture.hpp"

#include <string>
#include <unordered_map>

namespace quorvant_toolkit {

text::Color32 to_text_color(Color c) { return {c.r, c.g, c.b, c.a}; }

struct TextPainting::Pages {
    std::unordered_map<std::uint32_t, TextureHandle> handles;
    text::TextMesh mesh;
    Mesh batch;  // one batch handed to the painter; its storage is kept from call to call
};

TextPainting::TextPainting(Context& ctx, std::shared_ptr<text::Fonts> fonts)
    : ctx_(&ctx), fonts_(std::move(fonts)), pages_(std::make_unique<Pages>()) {}

TextPainting::~TextPainting() = default;

void TextPainting::sync() {
    const std::uint64_t pass = ctx_->pass_number();
    if (pass == last_pass_) return;
    last_pass_ = pass;
    fonts_->begin_pass(ctx_->pixels_per_point());
    for (std::uint32_t page : fonts_->take_dropped_pages()) pages_->handles.erase(page);
}

void TextPainting::paint(const Painter& painter, Vec2 pos, const text::Galley& galley, Color color) {
    sync();
    auto& mesh = pages_->mesh;
    mesh.clear();
    text::tessellate(*fonts_, galley, {pos.x, pos.y}, to_text_color(color), mesh);
    // Pages that took new glyphs: their textures read the pixels when this pass ends, so a
    // glyph first needed now still draws now.
    const int side = fonts_->atlas_page_size();
    for (std::uint32_t page : fonts_->take_dirty_pages()) {
        auto pixels = fonts_->atlas_page_shared(page);
        if (!pixels) continue;
        ImageData image{side, side, pixels};
        auto it = pages_->handles.find(page);
        if (it == pages_->handles.end()) {
            pages_->handles.emplace(page, ctx_->textures().load("text atlas " + std::to_string(page),
                                                               std::move(image)));
        } else {
            it->second.set(std::move(image));
        }
    }
    for (const text::TextBatch& b : mesh.batches) {
        Mesh& m = pages_->batch;
        m.vertices.clear();
        m.indices.clear();
        if (b.page == text::kSolidPage) {
            m.texture = kWhiteTexture;
        } else {
            auto it = pages_->handles.find(b.page);
            if (it == pages_->handles.end()) continue;
            m.texture = it->second.id();
        }
        // Vertices of this batch only, renumbered from zero.
        std::uint32_t lo = ~0u, hi = 0;
        for (std::uint32_t k = 0; k < b.index_count; ++k) {
            lo = std::min(lo, mesh.indices[b.first_index + k]);
            hi = std::max(hi, mesh.indices[b.first_index + k]);
        }
        if (b.index_count == 0) continue;
        m.vertices.reserve(hi - lo + 1);
        for (std::uint32_t v = lo; v <= hi; ++v) {
            const auto& tv = mesh.vertices[v];
            const Vec2 uv = b.page == text::kSolidPage ? Vec2{0, 0} : Vec2{tv.u, tv.v};
            m.vertices.push_back({{tv.x, tv.y}, uv, {tv.color.r, tv.color.g, tv.color.b, tv.color.a}});
        }
        m.indices.reserve(b.index_count);
        for (std::uint32_t k = 0; k < b.index_count; ++k)
            m.indices.push_back(mesh.indices[b.first_index + k] - lo);
        painter.mesh(m);
    }
}

namespace {

class TextLabelPainter final : public LabelPainter {
public:
    TextLabelPainter(Context& ctx, std::shared_ptr<text::Fonts> fonts) : painting_(ctx, std::move(fonts)) {}

    Vec2 measure(std::string_view text, const LabelFont& font, float wrap_width) override {
        auto g = layout(text, font, wrap_width);
        return {g->rect.x1, g->rect.y1};
    }

    void paint(const Painter& painter, Vec2 pos, std::string_view text, const LabelFont& font,
               Color color, float wrap_width) override {
        auto g = layout(text, font, wrap_width);
        painting_.paint(painter, pos, *g, color);
    }

    TextPainting& painting() { return painting_; }

private:
    std::shared_ptr<const text::Galley> layout(std::string_view text, const LabelFont& font,
                                               float wrap_width) {
        painting_.sync();
        text::FontId id;
        id.size = font.size;
        if (!font.family.empty()) id.family = font.family;
        else if (font.strong) id.family = "semibold";
        auto job = text::LayoutJob::simple(std::string(text), id, text::kPlaceholderColor,
                                           wrap_width > 0 ? wrap_width
                                                          : std::numeric_limits<float>::infinity());
        return painting_.fonts().layout(std::move(job));
    }

    TextPainting painting_;
};

} // namespace

std::shared_ptr<LabelPainter> make_text_label_painter(Context& ctx, std::shared_ptr<text::Fonts> fonts) {
    return std::make_shared<TextLabelPainter>(ctx, std::move(fonts));
}

TextPainting* text_painting(Context& ctx) {
    auto* p = dynamic_cast<TextLabelPainter*>(&ctx.labels());
    return p ? &p->painting() : nullptr;
}

}  // namespace quorvant_toolkit
