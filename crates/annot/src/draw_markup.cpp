// Text markup, rectangles and ovals, carets and redaction marks: drawings that need no font
// metrics beyond the caret's one character. Coordinates are the page's: the form has no matrix.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace quorvant_annot::appearance {
namespace {

using modify::n;

// Appends path operators built from the quads or the rectangle of the drawing context. draw_markup
// and draw_redaction start from quads_of and return false without usable quads, while draw_box and
// draw_caret report no failure. squiggle_count serves both the budget check and the drawing, so
// what is counted is what is written. The caret's paragraph sign goes to drawing.overlay and needs
// a font resource; everything else here goes to drawing.content.
constexpr Rgb kCaretBlue{0, 0.47, 0.84};
constexpr Rgb kRedactionRed{0.89, 0.13, 0.13};
constexpr std::size_t kMaxSquiggles = 10'000;
// The zigzag segments of one squiggly annotation, all its quads together. Each quad is capped
// above, but a file can hold a great many long quads in little space; past this budget the
// content would run to gigabytes, so such an annotation is not drawn.
constexpr std::size_t kMaxSquigglesInAll = 1'000'000;
constexpr std::uint8_t kPilcrow = 182; // WinAnsi code of "¶"

struct Vec {
    double x = 0;
    double y = 0;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y}; }
    Vec operator*(double k) const { return {x * k, y * k}; }
};

// P1–P2 is a quad's top edge and P3–P4 its bottom edge, the baseline.
struct QuadPoints {
    Vec p1, p2, p3, p4;
};

// The quadrilaterals of /QuadPoints: a non-empty multiple of eight numbers.
std::optional<std::vector<QuadPoints>> quads_of(const Dict& dict) {
    const auto q = nums(dict, "QuadPoints");
    // One incomplete quad rejects them all: twelve numbers draw nothing rather than one quad.
    if (!q || q->empty() || q->size() % 8 != 0) return std::nullopt;
    std::vector<QuadPoints> out;
    for (std::size_t i = 0; i < q->size(); i += 8) {
        const double* v = q->data() + i;
        out.push_back({{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}});
    }
    return out;
}

std::string point(Vec p) {
    return fmt::format("{} {}", n(p.x), n(p.y));
}

// The number of zigzag segments along a quad's baseline: 1 to kMaxSquiggles.
std::size_t squiggle_count(const QuadPoints& q) {
    const Vec up = q.p1 - q.p3;
    const double h = std::hypot(up.x, up.y);
    const Vec base = q.p4 - q.p3;
    const double length = std::hypot(base.x, base.y);
    // The step is a quarter of the quad's height but at least 1.5. A height of 12 and a baseline
    // of 100 give steps of 3 and, rounded up, 34 segments.
    const double period = std::fmax(0.25 * h, 1.5);
    const double steps = std::ceil(length / period);
    std::size_t count = 0;
    // Compared before the conversion, because turning a double too large for size_t into one is
    // undefined. A NaN fails the first test and ends up as 1.
    if (steps > 0) count = steps >= double(kMaxSquiggles) ? kMaxSquiggles : std::size_t(steps);
    return count == 0 ? 1 : count;
}

void squiggle(const QuadPoints& q, const Rgb& color, std::string& out) {
    const Vec up = q.p1 - q.p3;
    const double h = std::hypot(up.x, up.y);
    // Half the height of the zigzag: a quad 20 high gives 1.2, so the peaks stand 2.4 over the
    // baseline; low quads keep at least 1.5.
    const double a = std::fmax(0.06 * h, 0.75);
    const Vec base = q.p4 - q.p3;
    const std::size_t count = squiggle_count(q);
    // A quad without height has no up direction of its own, so the page's is taken and the
    // division by zero avoided.
    const Vec u = h > 0 ? up * (1 / h) : Vec{0, 1};
    out +=
        fmt::format("{}{} w 1 j\n", rg_stroke(color), n(std::fmin(2.0, std::fmax(0.5, 0.05 * h))));
    // Starts on a peak; odd points then fall to the baseline and even ones rise again.
    out += fmt::format("{} m\n", point(q.p3 + u * (2 * a)));
    for (std::size_t i = 1; i <= count; ++i) {
        // A fraction of the whole baseline rather than a summed step, so the last point falls at
        // the end of the quad.
        const double t = double(i) / double(count);
        const double lift = i % 2 == 0 ? 2 * a : 0;
        out += fmt::format("{} l\n", point(q.p3 + base * t + u * lift));
    }
    out += "S\n";
}

} // namespace

bool draw_markup(const DrawContext& ctx, AppearanceDrawing& drawing) {
    const auto quads = quads_of(*ctx.dict);
    if (!quads || !ctx.color) return false;
    const Rgb& color = *ctx.color;
    // Any subtype but these three is drawn as a squiggle.
    const bool squiggly =
        ctx.subtype != "Highlight" && ctx.subtype != "Underline" && ctx.subtype != "StrikeOut";
    if (squiggly) {
        std::size_t total = 0;
        // Runs before anything is written, so a refusal leaves the content untouched. A hundred
        // quads at the cap of 10,000 just pass; one more segment is too many.
        for (const QuadPoints& q : *quads) {
            total += squiggle_count(q);
            if (total > kMaxSquigglesInAll) return false;
        }
    }
    std::string& out = drawing.content;
    for (const QuadPoints& q : *quads) {
        if (ctx.subtype == "Highlight") {
            out += rg(color);
            // The fourth point comes before the third, since the points run left to right on both
            // edges; in numeric order the outline would cross itself.
            out += fmt::format("{} m {} l {} l {} l h f\n", point(q.p1), point(q.p2), point(q.p4),
                               point(q.p3));
        } else if (ctx.subtype == "Underline" || ctx.subtype == "StrikeOut") {
            const Vec up = q.p1 - q.p3;
            const double h = std::hypot(up.x, up.y);
            // Share of the quad's height above the baseline: for a height of 10 the line sits at
            // 0.8 or 4.2, and is 0.7 thick.
            const double f = ctx.subtype == "Underline" ? 0.08 : 0.42;
            const double width = std::fmin(3.0, std::fmax(0.5, 0.07 * h));
            // Each end climbs its own side of the quad, so the line follows a slanted or tapering
            // one.
            out += fmt::format("{}{} w\n{} m {} l S\n", rg_stroke(color), n(width),
                               point(q.p3 + up * f), point(q.p4 + (q.p2 - q.p4) * f));
        } else {
            squiggle(q, color, out);
        }
    }
    return true;
}

void draw_box(const DrawContext& ctx, AppearanceDrawing& drawing) {
    const ColorEntry interior = color(*ctx.dict, "IC");
    const std::optional<Rgb> fill =
        interior.kind == ColorEntry::Kind::Rgb ? std::optional(interior.rgb) : std::nullopt;
    const bool stroke = ctx.color.has_value();
    if (!fill && !stroke) return;
    const double w = ctx.width;
    // Half the line width inwards on each side keeps the stroke within the rectangle: with 0 to
    // 100 and width 4 the path runs from 2 to 98. The inset applies to a box that is only filled
    // as well.
    const double x0 = ctx.rect[0] + w / 2;
    const double y0 = ctx.rect[1] + w / 2;
    const double x1 = ctx.rect[2] - w / 2;
    const double y1 = ctx.rect[3] - w / 2;
    std::string& out = drawing.content;
    if (fill) out += rg(*fill);
    if (stroke) out += fmt::format("{}{} w\n{}", rg_stroke(*ctx.color), n(w), dash(*ctx.dict));
    // Any other subtype becomes an oval.
    if (ctx.subtype == "Square") {
        out += fmt::format("{} {} {} {} re\n", n(x0), n(y0), n(x1 - x0), n(y1 - y0));
    } else {
        out += symbols::ellipse(x0, y0, x1, y1);
    }
    // The operator has to match what was set above. A fill with a zero-width border stays at "f",
    // because stroking at width 0 would still paint a hairline in PDF.
    const char* op = "f";
    if (stroke && w > 0) {
        op = fill ? "B" : "S";
    } else if (stroke && !fill) {
        op = "n"; // a zero-width border paints nothing
    }
    out += op;
    out += '\n';
}

void draw_caret(const DrawContext& ctx, AppearanceDrawing& drawing) {
    const Rgb color = ctx.color.value_or(kCaretBlue);
    const auto [ox0, oy0, ox1, oy1] = ctx.rect;
    double x0 = ox0, y0 = oy0, x1 = ox1, y1 = oy1;
    // /RD insets left, top, right and bottom in that order: rectangle 0 0 20 30 with 1 2 3 4 gives
    // 1 4 17 28. A negative or non-finite number, or insets that leave no area, bring back the
    // full rectangle.
    if (const auto rd = nums(*ctx.dict, "RD"); rd && rd->size() == 4) {
        const auto& m = *rd;
        const bool usable =
            std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v) && v >= 0; });
        const double ix0 = ox0 + m[0], iy1 = oy1 - m[1], ix1 = ox1 - m[2], iy0 = oy0 + m[3];
        if (usable && ix0 < ix1 && iy0 < iy1) {
            x0 = ix0;
            y0 = iy0;
            x1 = ix1;
            y1 = iy1;
        }
    }

    // The paragraph sign of an inserted paragraph sits right of the caret, inside the rectangle:
    // the caret narrows (by at most half) and the sign shrinks to make room for it.
    std::optional<std::string> sign;
    if (ctx.dict->name("Sy") == std::string_view("P")) {
        const double s = 0.6 * (y1 - y0);
        const auto& widths = quorvant_fonts::std14_metrics::WIDTHS[quorvant_fonts::Std14{}.index()];
        // Glyph widths are in thousandths of the text size.
        const double t = widths[kPilcrow] * s / 1000;
        const double g = 0.1 * s;
        const double need = t + g;
        // Room is what /RD has left free to the right of the caret.
        double room = ox1 - x1;
        // If the sign needs 8, there is no room and the caret is 10 wide, the caret gives up 5 and
        // the sign shrinks to 5/8 of its size.
        if (need > room) {
            x1 -= std::fmin(need - room, 0.5 * (x1 - x0));
            room = ox1 - x1;
        }
        const double k = need > room ? room / need : 1;
        const double fs = s * k;
        // A rectangle without height gives no usable text size; the caret is then drawn without
        // its sign.
        if (fs > 0 && std::isfinite(fs)) {
            // The byte B6 is the same code as kPilcrow, whose width was used above, so the two
            // must change together.
            sign = fmt::format("BT /Helv {} Tf {} {} Td (\xB6) Tj ET\n", n(fs), n(x1 + g * k),
                               n(y0 + 0.18 * fs));
        }
    }

    // Worked out only now, since making room for the sign may have moved x1.
    const double mx = (x0 + x1) / 2;
    const double d = 0.1 * (x1 - x0);
    const double h = y1 - y0;
    // Two mirrored curves rise from the bottom corners to a tip at the top centre, and h closes
    // the base.
    drawing.content +=
        fmt::format("{}{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c h f\n", rg(color), n(x0),
                    n(y0), n(mx - d), n(y0 + 0.2 * h), n(mx), n(y1 - 0.25 * h), n(mx), n(y1), n(mx),
                    n(y1 - 0.25 * h), n(mx + d), n(y0 + 0.2 * h), n(x1), n(y0));
    if (sign) {
        drawing.overlay += *sign;
        drawing.resources.set("Font", helvetica_resource());
    }
}

bool draw_redaction(const DrawContext& ctx, AppearanceDrawing& drawing) {
    const auto quads = quads_of(*ctx.dict);
    if (!quads) return false;
    std::string& out = drawing.content;
    // Unlike draw_markup, a missing colour does not stop the drawing; the default red takes its
    // place.
    out += fmt::format("{}1 w\n", rg_stroke(ctx.color.value_or(kRedactionRed)));
    for (const QuadPoints& q : *quads) {
        out += fmt::format("{} m {} l {} l {} l h S\n", point(q.p1), point(q.p2), point(q.p4),
                           point(q.p3));
    }
    return true;
}

namespace symbols {

// Four quarter curves, counter-clockwise from the rightmost point, left unpainted so that the
// caller picks the operator. The box 0 0 20 10 starts at (20, 5) with its first handle near (20,
// 7.76).
std::string ellipse(double x0, double y0, double x1, double y1) {
    constexpr double k = 0.55228475; // handle length of a quarter circle as a cubic
    const double cx = (x0 + x1) / 2;
    const double cy = (y0 + y1) / 2;
    const double rx = (x1 - x0) / 2;
    const double ry = (y1 - y0) / 2;
    std::string out = fmt::format("{} {} m\n", n(cx + rx), n(cy));
    auto curve = [&](double ax, double ay, double bx, double by, double ex, double ey) {
        out += fmt::format("{} {} {} {} {} {} c\n", n(ax), n(ay), n(bx), n(by), n(ex), n(ey));
    };
    curve(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    curve(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    curve(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    curve(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    out += "h\n";
    return out;
}

} // namespace symbols

} // namespace quorvant_annot::appearance
