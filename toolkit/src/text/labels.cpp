#include "quorvant_toolkit/text_labels.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_memo.hpp"
#include "quorvant_toolkit/text_mesh.hpp"
#include "quorvant_toolkit/texture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

namespace quorvant_toolkit {

text::Color32 to_text_color(Color c) { return {c.r, c.g, c.b, c.a}; }

// The label cache's parts are members of TextPainting::Pages, so outside the file's own namespace.

// A galley painted at one place in one colour: the same meshes each pass while the atlas keeps
// its glyphs where they are. Positions are compared bit for bit, so a label that moved by any
// fraction is tessellated anew and draws exactly as it would have.
struct MeshKey {
    const text::Galley* galley;
    std::uint32_t x, y;
    std::uint32_t color;
    friend bool operator==(const MeshKey&, const MeshKey&) = default;
};

struct MeshKeyHash {
    std::size_t operator()(const MeshKey& k) const noexcept {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.galley);
        h = h * 0x9E3779B97F4A7C15ull + k.x;
        h = h * 0x9E3779B97F4A7C15ull + k.y;
        h = h * 0x9E3779B97F4A7C15ull + k.color;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct CachedMeshes {
    MeshKey key;
    std::shared_ptr<const text::Galley> galley;  // keeps the key's address from being reused
    std::vector<Mesh> meshes;
    std::vector<std::uint32_t> pages;  // atlas pages the meshes draw from
    std::uint64_t last_pass = 0;
};

// Meshes unused for this many passes are dropped: a still window paints the same labels each
// pass, a moving one new ones that are of no use later.
constexpr std::uint64_t kMeshIdlePasses = 2;

struct TextPainting::Pages {
    std::unordered_map<std::uint32_t, TextureHandle> handles;
    text::TextMesh mesh;
    Mesh batch;  // one batch handed to the painter; its storage is kept from call to call
    // Meshes kept, most recently used first, all made while the atlas, the layouts and the
    // scale were as recorded here.
    std::list<CachedMeshes> recent;
    std::unordered_map<MeshKey, std::list<CachedMeshes>::iterator, MeshKeyHash> cached;
    std::uint64_t atlas_epoch = 0, layout_epoch = 0;
    float pixels_per_point = 0;

    // Drops every kept mesh when glyphs moved or went since they were made, or when a galley
    // kept by a caller would now be snapped to other pixels.
    void check(const text::Fonts& fonts) {
        if (fonts.atlas_epoch() == atlas_epoch && fonts.layout_epoch() == layout_epoch &&
            fonts.pixels_per_point() == pixels_per_point)
            return;
        recent.clear();
        cached.clear();
        atlas_epoch = fonts.atlas_epoch();
        layout_epoch = fonts.layout_epoch();
        pixels_per_point = fonts.pixels_per_point();
    }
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
    Pages& p = *pages_;
    p.check(*fonts_);
    while (!p.recent.empty() && pass - p.recent.back().last_pass > kMeshIdlePasses) {
        p.cached.erase(p.recent.back().key);
        p.recent.pop_back();
    }
}

void TextPainting::paint(const Painter& painter, Vec2 pos, const text::Galley& galley, Color color) {
    sync();
    tessellate(pos, galley, color, [&](const Mesh& m, std::uint32_t) { painter.mesh(m); });
}

void TextPainting::paint(const Painter& painter, Vec2 pos,
                         const std::shared_ptr<const text::Galley>& galley, Color color) {
    sync();
    Pages& p = *pages_;
    p.check(*fonts_);
    const MeshKey key{galley.get(), std::bit_cast<std::uint32_t>(pos.x),
                      std::bit_cast<std::uint32_t>(pos.y),
                      std::bit_cast<std::uint32_t>(to_text_color(color))};
    if (auto it = p.cached.find(key); it != p.cached.end()) {
        CachedMeshes& c = *it->second;
        c.last_pass = last_pass_;
        p.recent.splice(p.recent.begin(), p.recent, it->second);
        for (std::uint32_t page : c.pages) fonts_->touch_atlas_page(page);
        for (const Mesh& m : c.meshes) painter.mesh(m);
        return;
    }
    CachedMeshes c;
    c.key = key;
    c.galley = galley;
    tessellate(pos, *galley, color, [&](const Mesh& m, std::uint32_t page) {
        painter.mesh(m);
        c.meshes.push_back(m);
        if (page != text::kSolidPage && std::find(c.pages.begin(), c.pages.end(), page) == c.pages.end())
            c.pages.push_back(page);
    });
    // A glyph placed now may have dropped an old page, and with it what was kept before.
    p.check(*fonts_);
    c.last_pass = last_pass_;
    p.recent.push_front(std::move(c));
    p.cached.emplace(key, p.recent.begin());
}

void TextPainting::paint_turned(const Painter& painter, Vec2 center, const text::Galley& galley,
                                Color color, float radians) {
    sync();
    const Vec2 half{galley.rect.x1 / 2, galley.rect.y1 / 2};
    const float c = std::cos(radians), s = std::sin(radians);
    Mesh turned;
    tessellate(center - half, galley, color, [&](const Mesh& m, std::uint32_t) {
        turned = m;
        // Counter-clockwise on a screen whose y runs down.
        for (Vertex& v : turned.vertices) {
            const Vec2 d = v.pos - center;
            v.pos = {center.x + d.x * c + d.y * s, center.y - d.x * s + d.y * c};
        }
        painter.mesh(turned);
    });
}

void TextPainting::keep_textures(std::span<const TextureId> textures) {
    sync();
    for (const auto& [page, handle] : pages_->handles) {
        if (std::find(textures.begin(), textures.end(), handle.id()) != textures.end())
            fonts_->touch_atlas_page(page);
    }
}

void TextPainting::tessellate(Vec2 pos, const text::Galley& galley, Color color,
                              const std::function<void(const Mesh&, std::uint32_t page)>& emit) {
    auto& mesh = pages_->mesh;
    mesh.clear();
    text::tessellate(*fonts_, galley, {pos.x, pos.y}, to_text_color(color), mesh);
    // Pages that took new glyphs: their textures read the pixels when this pass ends, so a
    // glyph first needed now still draws now.
    const int side = fonts_->atlas_page_size();
    // A page already a texture changed only where glyphs were added.
    for (const text::Fonts::DirtyPage& dirty : fonts_->take_dirty_pages()) {
        const std::uint32_t page = dirty.page;
        auto pixels = fonts_->atlas_page_shared(page);
        if (!pixels) continue;
        ImageData image{side, side, pixels};
        auto it = pages_->handles.find(page);
        if (it == pages_->handles.end()) {
            // A new page holds nothing below the glyphs placed so far.
            pages_->handles.emplace(page, ctx_->textures().load_top_rows(
                                              "text atlas " + std::to_string(page), std::move(image),
                                              dirty.y + dirty.h));
        } else {
            it->second.set_changed(std::move(image), {dirty.x, dirty.y, dirty.w, dirty.h});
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
        emit(m, b.page);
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
        painting_.paint(painter, pos, layout(text, font, wrap_width), color);
    }

    TextPainting& painting() { return painting_; }

    void paint_turned(const Painter& painter, Vec2 center, std::string_view text, const LabelFont& font,
                      Color color, float radians) {
        painting_.paint_turned(painter, center, *layout(text, font, 0), color, radians);
    }

private:
    std::shared_ptr<const text::Galley> layout(std::string_view text, const LabelFont& font,
                                               float wrap_width) {
        painting_.sync();
        text::Fonts& fonts = painting_.fonts();
        if (const auto* kept = memo_.find(fonts.layout_epoch(), text, font, wrap_width)) return *kept;
        text::FontId id;
        id.size = font.size;
        if (!font.family.empty()) id.family = font.family;
        else if (font.strong) id.family = "semibold";
        auto job = text::LayoutJob::simple(std::string(text), id, text::kPlaceholderColor,
                                           wrap_width > 0 ? wrap_width
                                                          : std::numeric_limits<float>::infinity());
        auto g = fonts.layout(std::move(job));
        memo_.put(text, font, wrap_width, g);
        return g;
    }

    LabelMemo<std::shared_ptr<const text::Galley>> memo_;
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

bool paint_label_turned(Context& ctx, const Painter& painter, Vec2 center, std::string_view text,
                        const LabelFont& font, Color color, float radians) {
    auto* p = dynamic_cast<TextLabelPainter*>(&ctx.labels());
    if (!p) return false;
    p->paint_turned(painter, center, text, font, color, radians);
    return true;
}

}  // namespace quorvant_toolkit
