// Laying out and painting text jobs for the kit, with or without the window's text engine.

#include "kit.hpp"
#include "kit_row_height.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_labels.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace quorvant_ui::widgets::kit {

namespace qt = quorvant_toolkit;

qt::text::FontId font_id(const qt::LabelFont& font) {
    qt::text::FontId id;
    id.size = font.size;
    if (!font.family.empty()) id.family = font.family;
    else if (font.strong) id.family = "semibold";
    return id;
}

Laid lay_out(qt::Context& ctx, const qt::text::LayoutJob& job) {
    Laid laid;
    laid.text = job.text;
    if (!job.sections.empty()) {
        const qt::text::FontId& f = job.sections.front().format.font;
        laid.font.size = f.size;
        if (f.family != qt::text::kProportional) laid.font.family = f.family;
    }
    const float wrap = job.wrap.max_width;
    laid.wrap = std::isfinite(wrap) && wrap > 0 ? wrap : 0;
    if (qt::TextPainting* painting = qt::text_painting(ctx)) {
        painting->sync();
        laid.galley = painting->fonts().layout(job);
        laid.size = {laid.galley->rect.x1, laid.galley->rect.y1};
        return laid;
    }
    laid.size = ctx.labels().measure(laid.text, laid.font, laid.wrap);
    return laid;
}

void paint(qt::Context& ctx, const qt::Painter& painter, qt::Vec2 pos, const Laid& laid,
           qt::Color color) {
    if (laid.galley) {
        if (qt::TextPainting* painting = qt::text_painting(ctx)) {
            painting->paint(painter, pos, laid.galley, color);
            return;
        }
    }
    ctx.labels().paint(painter, pos, laid.text, laid.font, color, laid.wrap);
}

namespace {

// What one font's printable ASCII characters measure alone: each laid out the first time a
// text asks for it.
struct AsciiFont {
    qt::text::TextFormat format;  // colour and decorations left at their defaults
    float height = 0;             // of a one-row layout drawn by the family's first face
    std::array<float, 95> advance{};
    std::array<std::uint8_t, 95> state{};  // 0 not yet laid out, 1 first face, 2 any other
};

struct AsciiFonts {
    std::uint64_t epoch = ~std::uint64_t{0};
    float pixels_per_point = 0;
    std::vector<AsciiFont> fonts;
};

qt::Id ascii_fonts_id() { return qt::Id::root().with("quorvant_ui::widgets::kit::one_row_height"); }

// The format with only what places glyphs kept.
qt::text::TextFormat placing_format(const qt::text::TextFormat& f) {
    qt::text::TextFormat out;
    out.font = f.font;
    out.italic_slant = f.italic_slant;
    out.line_height = f.line_height;
    return out;
}

}  // namespace

std::optional<float> one_row_height(qt::Context& ctx, const qt::text::LayoutJob& job) {
    qt::TextPainting* painting = qt::text_painting(ctx);
    if (!painting || job.text.empty() || job.sections.size() != 1) return std::nullopt;
    const qt::text::LayoutSection& section = job.sections.front();
    if (section.begin != 0 || section.end != job.text.size() || section.leading_space != 0 ||
        section.format.letter_spacing != 0 || job.wrap.max_width <= 0)
        return std::nullopt;
    for (const char ch : job.text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u > 0x7E) return std::nullopt;
    }
    painting->sync();
    qt::text::Fonts& fonts = painting->fonts();
    const qt::text::FaceId first = fonts.primary_face(section.format.font.family);
    if (first == qt::text::kNoFace) return std::nullopt;

    AsciiFonts& memo = ctx.memory().get_temp_mut_or_insert(ascii_fonts_id(), AsciiFonts{});
    if (memo.epoch != fonts.layout_epoch() || memo.pixels_per_point != fonts.pixels_per_point()) {
        memo = AsciiFonts{};
        memo.epoch = fonts.layout_epoch();
        memo.pixels_per_point = fonts.pixels_per_point();
    }
    const qt::text::TextFormat format = placing_format(section.format);
    AsciiFont* font = nullptr;
    for (AsciiFont& f : memo.fonts)
        if (f.format == format) font = &f;
    if (!font) {
        memo.fonts.push_back(AsciiFont{format});
        font = &memo.fonts.back();
    }

    float width = 0;
    for (const char ch : job.text) {
        const std::size_t i = static_cast<unsigned char>(ch) - 0x20;
        if (font->state[i] == 0) {
            qt::text::LayoutJob one;
            one.append(std::string_view(&ch, 1), 0, format);
            const auto galley = fonts.layout_uncached(one);
            font->state[i] = 2;
            if (galley->rows.size() == 1 && galley->rows.front().glyphs.size() == 1) {
                const qt::text::PositionedGlyph& g = galley->rows.front().glyphs.front();
                const float h = galley->rect.y1;
                // Every character of the first face gives its row the same height.
                if (g.face == first && g.glyph != 0 && (font->height == 0 || font->height == h)) {
                    font->height = h;
                    font->advance[i] = galley->rows.front().rect.x1;
                    font->state[i] = 1;
                }
            }
        }
        if (font->state[i] != 1) return std::nullopt;
        width += font->advance[i];
    }
    // Kerning and ligatures move a shaped text's width by a small part of it; a quarter more
    // and a point are far beyond that, so a text this narrow cannot wrap.
    if (width * 1.25f + 1 > job.wrap.max_width) return std::nullopt;
    return font->height;
}

}  // namespace quorvant_ui::widgets::kit
