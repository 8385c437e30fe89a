/*
 * Turns a laid-out galley into textured quads, appended to a mesh whose batches each cover a
 * contiguous index range on one atlas page. Each row first groups its glyphs into horizontal
 * spans, then emits backgrounds, glyphs and finally line decorations, and that emission order is
 * the paint order. Layout coordinates are in points; glyphs are placed in physical pixels and
 * divided back by the pixel density. Existing contents of the output are kept, since new indices
 * are offset by the current vertex count.
 */
#include "quorvant_toolkit/text_mesh.hpp"

#include <cmath>

namespace quorvant_toolkit::text {

namespace {

class Builder {
public:
    explicit Builder(TextMesh& m) : m_(m) {}

    // Starts a new batch only when the page differs from the last batch's, so pages 0, 0, 1, 0
    // give three batches. Merging the two page 0 runs would save a draw but change the paint
    // order.
    void quad(std::uint32_t page, Box pos, Box uv, Color32 c) {
        if (m_.batches.empty() || m_.batches.back().page != page) {
            m_.batches.push_back({page, static_cast<std::uint32_t>(m_.indices.size()), 0});
        }
        // Must be read before the four pushes, because the indices are relative to the first new
        // corner.
        const auto base = static_cast<std::uint32_t>(m_.vertices.size());
        m_.vertices.push_back({pos.x0, pos.y0, uv.x0, uv.y0, c});
        m_.vertices.push_back({pos.x1, pos.y0, uv.x1, uv.y0, c});
        m_.vertices.push_back({pos.x1, pos.y1, uv.x1, uv.y1, c});
        m_.vertices.push_back({pos.x0, pos.y1, uv.x0, uv.y1, c});
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m_.indices.push_back(base + k);
        m_.batches.back().index_count += 6;
    }

private:
    TextMesh& m_;
};

Color32 resolve(Color32 c, Color32 placeholder) { return c == kPlaceholderColor ? placeholder : c; }

} // namespace

void tessellate(Fonts& fonts, const Galley& galley, Point origin, Color32 placeholder,
                TextMesh& out) {
    if (!galley.job) return;
    Builder b(out);
    const LayoutJob& job = *galley.job;
    const float ppp = fonts.pixels_per_point();
    const float page = static_cast<float>(fonts.atlas_page_size());
    // Returns null for a section index outside the job, so callers must test the result before
    // use.
    auto section_format = [&](std::uint32_t s) -> const TextFormat* {
        return s < job.sections.size() ? &job.sections[s].format : nullptr;
    };

    for (const Row& row : galley.rows) {
        // Backgrounds, under everything on the row: one box per visual run of a section.
        // Underlines and strikethrough, over the glyphs, likewise.
        struct Span {
            std::uint32_t section;
            float x0, x1;
            FaceId face;
            float size;
        };
        std::vector<Span> spans;
        for (const PositionedGlyph& g : row.glyphs) {
            const float pen = g.x; // offsets are small against a run's extent
            // A glyph extends the span when it has the same section and starts within half a point
            // of the span's end: after an end of 20, a pen at 20.3 joins and one at 21 opens a new
            // span. Face and size stay those of the first glyph.
            if (!spans.empty() && spans.back().section == g.section &&
                std::abs(spans.back().x1 - pen) < 0.5f + std::abs(g.x - pen)) {
                spans.back().x1 = std::max(spans.back().x1, pen + g.advance);
            } else {
                spans.push_back({g.section, pen, pen + g.advance, g.face, g.size});
            }
        }
        for (const Span& s : spans) {
            const TextFormat* f = section_format(s.section);
            if (!f || f->background.a == 0) continue;
            b.quad(kSolidPage,
                   {origin.x + s.x0, origin.y + row.rect.y0, origin.x + s.x1, origin.y + row.rect.y1},
                   {}, resolve(f->background, placeholder));
        }

        // The baseline is snapped to a whole pixel once per row, so glyphs sitting on it share one
        // pixel line.
        const float baseline_px = std::round((origin.y + row.baseline) * ppp);
        for (const PositionedGlyph& g : row.glyphs) {
            const TextFormat* f = section_format(g.section);
            const Color32 color = resolve(f ? f->color : Color32{}, placeholder);
            if (color.a == 0) continue; // transparent glyphs: the caller paints over them
            const float pen_px = (origin.x + g.x) * ppp;
            // The whole pixel positions the quad and the remainder, in [0, 1), goes to the atlas
            // lookup: a pen at 26.4 gives 26 and about 0.4.
            const float ix = std::floor(pen_px);
            const float y_px = baseline_px + std::round((g.y - row.baseline) * ppp);
            const AtlasGlyph* a = fonts.atlas_glyph(g.face, g.glyph, g.size * ppp, pen_px - ix,
                                                    f ? f->italic_slant : 0);
            if (!a || a->w == 0) continue;
            const float x0 = ix + static_cast<float>(a->left);
            const float y0 = y_px - static_cast<float>(a->top);
            b.quad(a->page,
                   {x0 / ppp, y0 / ppp, (x0 + a->w) / ppp, (y0 + a->h) / ppp},
                   {a->x / page, a->y / page, (a->x + a->w) / page, (a->y + a->h) / page}, color);
        }

        for (const Span& s : spans) {
            const TextFormat* f = section_format(s.section);
            if (!f) continue;
            const auto m = fonts.face_metrics(s.face, s.size);
            if (f->underline.width > 0) {
                const float y = origin.y + row.baseline + m.underline_position;
                // Keeps the line at least one physical pixel thick: at 2 pixels per point, a width
                // of 0.2 becomes 0.5.
                const float w = std::max(f->underline.width, 1 / ppp);
                b.quad(kSolidPage, {origin.x + s.x0, y, origin.x + s.x1, y + w}, {},
                       resolve(f->underline.color, placeholder));
            }
            if (f->strikethrough.width > 0) {
                const float y = origin.y + row.baseline - m.ascent * 0.3f;
                const float w = std::max(f->strikethrough.width, 1 / ppp);
                b.quad(kSolidPage, {origin.x + s.x0, y - w / 2, origin.x + s.x1, y + w / 2}, {},
                       resolve(f->strikethrough.color, placeholder));
            }
        }
    }
}

} // namespace quorvant_toolkit::text
