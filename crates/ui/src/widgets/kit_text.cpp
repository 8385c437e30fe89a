// Laying out and painting text jobs for the kit, with or without the window's text engine.

#include "kit.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_labels.hpp"

#include <cmath>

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

}  // namespace quorvant_ui::widgets::kit
