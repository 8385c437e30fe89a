// Saved items painted in a rectangle, and the raster of a typed signature.

#include "quorvant_ui/tools/fill_sign/preview.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quorvant_fonts/script.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"

namespace quorvant_ui::tools::fill_sign {

namespace {

namespace qt = quorvant_toolkit;

// Halves away from zero.
long round_half_away(double v) { return std::lround(v); }

// A rectangle of `w` : `h` proportions fitted into `r` and centred.
qt::Rect fitted(qt::Rect r, float w, float h) {
    // Written as negated comparisons so that a NaN size is caught along with zero and negative
    // ones; the result is then an empty rectangle at the centre.
    if (!(w > 0) || !(h > 0)) return {r.center(), r.center()};
    // The tighter side decides: 480 by 104 in a space of 164 by 36 gives min(0.342, 0.346), so the
    // picture fills the width and is about 35.5 high.
    const float s = std::min(r.width() / w, r.height() / h);
    const qt::Vec2 half{w * s / 2, h * s / 2};
    return {r.center() - half, r.center() + half};
}

// Uploads the pixels and notes in the slot which item they show. Callers compare `shown` with the
// item they want and come here only on a difference, so the two must change together.
void set_texture(qt::Context& ctx, PreviewSlot& slot, const SavedSig& item, std::string_view name,
                 int w, int h, const std::vector<std::uint8_t>& rgba) {
    qt::ImageData image = qt::ImageData::from_straight(w, h, rgba);
    // A live texture of the same name has its pixels replaced; an empty slot, or one holding a
    // texture of another name, gets a newly loaded one.
    if (slot.texture && slot.texture.name() == name) slot.texture.set(std::move(image));
    else slot.texture = ctx.textures().load(std::string(name), std::move(image));
    slot.shown = item;
}

}  // namespace

// Fills the outline scanline by scanline with the nonzero winding rule. The result is `width` *
// `height` * 4 bytes in RGBA order, top row first, each pixel either opaque black or fully
// transparent, with no smoothed edges.
std::vector<std::uint8_t> script_preview(std::string_view text, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4, 0);
    const auto outline = quorvant_fonts::script::script_outline(text);
    // The box starts as the text's advance by its descent and ascent and can only grow from there,
    // so letters that reach beyond their nominal space are not cut off.
    double x0 = 0, x1 = outline.advance, y0 = outline.descent, y1 = outline.ascent;
    for (const auto& contour : outline.contours) {
        for (const auto& p : contour) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    // The floors keep the scale finite when the text is empty or has no extent.
    const double bw = std::max(x1 - x0, 0.01), bh = std::max(y1 - y0, 0.1);
    const double W = width, H = height;
    // Leaves at least 5% of the width and 10% of the height free. A box 10 wide and 1 high on 480
    // by 104 gives min(45.6, 93.6) = 45.6.
    const double s = std::min(0.95 * W / bw, 0.9 * H / bh);
    const double dx = (W - (x1 - x0) * s) / 2;
    // The raster row of the baseline, y = 0. The outline's y points up and the rows run down,
    // hence `mid - y * s` below. With y from -0.2 to 0.8 and a scale of 45.6, `mid` is 65.68, and
    // the box's middle, 0.3, lands on row 52 of 104.
    const double mid = H / 2 + (y0 + y1) / 2 * s;
    struct Edge {
        double ax, ay, bx, by;
    };
    std::vector<Edge> edges;
    for (const auto& contour : outline.contours) {
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const auto& a = contour[i];
            // The modulo joins the last point to the first, so every contour is closed.
            const auto& b = contour[(i + 1) % contour.size()];
            edges.push_back({(a.x - x0) * s + dx, mid - a.y * s, (b.x - x0) * s + dx, mid - b.y * s});
        }
    }
    std::vector<std::pair<double, int>> crossings;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Each row is sampled once, through the centres of its pixels.
        const double y = row + 0.5;
        crossings.clear();
        for (const Edge& e : edges) {
            // Exactly one end at or above the line's y (in raster terms).
            if ((e.ay <= y) == (e.by <= y)) continue;
            // Can't divide by zero: a horizontal edge has both ends on the same side and was
            // skipped above.
            const double t = (y - e.ay) / (e.by - e.ay);
            crossings.emplace_back(e.ax + t * (e.bx - e.ax), e.by > e.ay ? 1 : -1);
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // Counts the contours around the current x by direction. Overlapping shapes that run the
        // same way stay filled, and one that runs the other way cuts a hole.
        int winding = 0;
        double start = 0;
        for (const auto& [x, dir] : crossings) {
            const int before = winding;
            winding += dir;
            if (before == 0 && winding != 0) start = x;
            if (before != 0 && winding == 0) {
                // The span is half open: 2.4 to 5.6 rounds to 2 and 6 and fills pixels 2 to 5. The
                // clamp keeps the writes inside the row.
                const long from = std::clamp<long>(round_half_away(start), 0, width);
                const long to = std::clamp<long>(round_half_away(x), 0, width);
                for (long px = from; px < to; ++px) {
                    std::uint8_t* p = out.data() + (std::size_t{row} * width + static_cast<std::size_t>(px)) * 4;
                    p[0] = p[1] = p[2] = 0;
                    p[3] = 255;
                }
            }
        }
    }
    return out;
}

// Uploads only when the slot is empty or shows something else, so calling it every frame with the
// same picture costs a comparison and no upload.
qt::TextureHandle image_texture(qt::Context& ctx, const SignatureImage& image, PreviewSlot& slot) {
    const SavedSig item{SavedSig::Image{image}};
    if (!slot.texture || !slot.shown || !(*slot.shown == item)) {
        set_texture(ctx, slot, item, "signature-image", static_cast<int>(image.width()),
                    static_cast<int>(image.height()), *image.pixels());
    }
    return slot.texture;
}

// Strokes are drawn as vectors on every call and never touch the slot; typed text and pictures go
// through its texture. `name` is used for typed text alone, since `image_texture` has its own.
void paint_saved(const qt::Painter& painter, qt::Rect rect, const SavedSig& saved, PreviewSlot& slot,
                 std::string_view name) {
    if (const auto* d = saved.drawn()) {
        float bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
        for (const auto& s : d->strokes) {
            for (const auto& p : s) {
                if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
                bx0 = std::min(bx0, p[0]), bx1 = std::max(bx1, p[0]);
                by0 = std::min(by0, p[1]), by1 = std::max(by1, p[1]);
            }
        }
        // With no finite point the bounds are still +infinity and -infinity, so there is nothing
        // to paint.
        if (!(bx0 <= bx1)) return;
        // A perfectly horizontal or vertical stroke has no extent on one axis; the floor lets the
        // other axis set the scale.
        const float scale = std::min(rect.width() / std::max(bx1 - bx0, 0.01f),
                                     rect.height() / std::max(by1 - by0, 0.01f));
        const qt::Vec2 c = rect.center();
        const float mx = (bx0 + bx1) / 2, my = (by0 + by1) / 2;
        std::vector<qt::Vec2> path;
        for (const auto& s : d->strokes) {
            path.clear();
            for (const auto& p : s) {
                if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
                // The y is subtracted because stroke coordinates point up and the screen's point
                // down.
                path.push_back({c.x + (p[0] - mx) * scale, c.y - (p[1] - my) * scale});
            }
            if (path.size() >= 2) painter.path(path, false, qt::Color::transparent(), qt::Stroke{1.5f, qt::Color::black()});
        }
        return;
    }
    qt::Context& ctx = painter.ctx();
    if (const auto* t = saved.typed()) {
        constexpr std::uint32_t kW = 480, kH = 104;
        // The raster has a fixed size whatever the rectangle, so resizing only rescales the
        // texture; a change of the saved item draws it anew.
        if (!slot.texture || !slot.shown || !(*slot.shown == saved))
            set_texture(ctx, slot, saved, name, kW, kH, script_preview(t->text, kW, kH));
        painter.image(slot.texture.id(), fitted(rect, kW, kH));
        return;
    }
    const SignatureImage& image = saved.image()->image;
    const auto texture = image_texture(ctx, image, slot);
    painter.image(texture.id(), fitted(rect, static_cast<float>(image.width()), static_cast<float>(image.height())));
}

}  // namespace quorvant_ui::tools::fill_sign
