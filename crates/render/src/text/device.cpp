// The text extraction device: drawn glyphs become recorded glyphs with their text, cell and
// direction; marked content is filtered; /ActualText spans are replaced by one glyph.

#include "quorvant_render/text/device.hpp"

#include "text/float_util.hpp"
#include "text/unicode.hpp"

#include <fmt/core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace quorvant_render::text::device {
namespace {

using detail::dmax_nan;
using detail::dmin_nan;

// The 32-bit float 0.15 widened to 64 bits (ISO 32000-1 leaves the tolerance to us; one value
// serves every direction test of the text layer).
constexpr double kAlongTolerance = static_cast<double>(0.15f);
// Limit on the width and height of a glyph's box after all transforms; draw_glyph drops a glyph
// that exceeds it on either side.
constexpr float kMaxGlyphExtent = 10000.0f;
constexpr std::size_t kInitialGlyphs = 4096;

// Points are row vectors, so the result applies first and only afterwards then. With a scale by 2
// as first and a shift of 10 as then, e is 10; with the two swapped it is 20.
Matrix concat(const Matrix& first, const Matrix& then) {
    return Matrix{
        first.a * then.a + first.b * then.c,          first.a * then.b + first.b * then.d,
        first.c * then.a + first.d * then.c,          first.c * then.b + first.d * then.d,
        first.e * then.a + first.f * then.c + then.e, first.e * then.b + first.f * then.d + then.f};
}

// NaN and overflow of either sign all become +infinity, so the sign is lost. Callers may only ask
// whether the result is finite. The range test precedes the cast because converting an
// out-of-range double to float is undefined.
float narrow(double v) {
    if (!std::isfinite(v)) return std::numeric_limits<float>::infinity();
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Returns 0 for +x, 1 for +y, 2 for -x and 3 for -y, by the larger component. An exact diagonal
// counts as horizontal: (1, 1) gives 0 and (-1, 1) gives 2.
std::uint8_t quadrant_of(double dx, double dy) {
    if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0.0 ? 0 : 2;
    return dy > 0.0 ? 1 : 3;
}

// The result is in the same units as the -200 to 800 cell in draw_glyph, and is finite and
// positive on each path, so a cell does not collapse for want of a width.
double advance_width(const DrawnGlyph& g) {
    if (g.kind == GlyphKind::Type3) {
        if (g.code <= 255 && g.width) {
            // Type 3 widths are in the font's own glyph space, so the font matrix brings them to
            // thousandths: 0.01 * 50 * 1000 gives 500. A zero, negative or non-finite product
            // falls through to 600.
            const float w = g.font_matrix_a * narrow(*g.width) * 1000.0f;
            if (std::isfinite(w) && w > 0.0f) return static_cast<double>(w);
        }
        return 600.0;
    }
    if (g.width && std::isfinite(*g.width) && *g.width > 0.0) return *g.width;
    // Infinity must be replaced here, since dmax_nan ignores only NaN. The outline width then
    // counts from 500 upwards: 320 gives 500, 730 stays 730.
    const double bbox = std::isfinite(g.outline_width) ? g.outline_width : 0.0;
    return dmax_nan(bbox, 500.0);
}

std::string fmt_matrix(const Matrix& m) {
    return fmt::format("[{}, {}, {}, {}, {}, {}]", m.a, m.b, m.c, m.d, m.e, m.f);
}

const char* kind_name(const DrawnGlyph& g) {
    return g.kind == GlyphKind::Type3 ? "t3" : "ol";
}

bool is_table_tag(std::string_view tag) {
    return tag == "Table" || tag == "TBody" || tag == "THead" || tag == "TFoot" || tag == "TR" ||
           tag == "TH" || tag == "TD";
}

} // namespace

// The environment is read once per process, so setting the variable later has no effect. Its
// presence counts, not its value.
bool text_debug() {
    static std::once_flag once;
    static bool on = false;
    std::call_once(once, [] { on = std::getenv("QUORVANT_TEXT_DEBUG") != nullptr; });
    return on;
}

// A page of body text records a few thousand glyphs: growing the list from empty would move
// it a dozen times, each time into freshly faulted memory, which showed as a tenth of the
// extraction time of text-heavy documents.
TextDevice::TextDevice(TextFilter filter) : filter_(std::move(filter)) {
    glyphs_.reserve(kInitialGlyphs);
}

void TextDevice::draw_path(const Rect& bounds) {
    if (!filter_.drawings || drawings_.size() >= kMaxDrawings) return;
    // Zero width or height passes, so thin rules are kept; only inverted or non-finite bounds are
    // dropped.
    if (!(std::isfinite(bounds.x0) && std::isfinite(bounds.y0) && std::isfinite(bounds.x1) &&
          std::isfinite(bounds.y1)) ||
        bounds.x1 < bounds.x0 || bounds.y1 < bounds.y0)
        return;
    drawings_.push_back(bounds);
}

void TextDevice::draw_glyph(const DrawnGlyph& glyph, const Matrix& transform,
                            const Matrix& glyph_transform, DrawMode mode) {
    // A glyph filtered out while a span is open marks the span as mixed, because the span's
    // replacement text would also stand for the filtered glyph. end_actual_text acts on the mark.
    if (suppressed_from_ || (filter_.exclude_images && mode == DrawMode::Invisible)) {
        if (open_span_) span_mixed_ = true;
        return;
    }
    const Matrix m = concat(glyph_transform, transform);
    std::string text;
    // Inside a span a glyph without text is still recorded, with an empty string, because merge
    // needs its cell for the extent of the replaced area. Outside a span it has nothing to
    // contribute. The same holds for blank text below.
    if (glyph.unicode) {
        text = *glyph.unicode;
    } else if (!open_span_) {
        if (text_debug())
            fmt::print(stderr, "\nNOUNICODE {} {}\n", kind_name(glyph), fmt_matrix(m));
        return;
    }
    if (!open_span_ && !detail::has_visible(text)) return;
    if (text_debug()) {
        fmt::print(stderr, "{} {:?} transform={} glyph_transform={}\n", kind_name(glyph), text,
                   fmt_matrix(transform), fmt_matrix(glyph_transform));
    }

    const double w = advance_width(glyph);
    const double ux = m.a, uy = m.b, vx = m.c, vy = m.d;
    double dx = ux, dy = uy;
    const bool vertical = glyph.kind == GlyphKind::Cid && glyph.vertical;
    // Vertical writing advances down the glyph's own y axis, hence the negated second matrix row.
    if (vertical) dx = -vx, dy = -vy;
    RecordedGlyph rec;
    rec.glyph.text = std::move(text);
    // Corner 0 to corner 1 runs along the writing direction in both modes, and corners 3 and 2
    // form the opposite side. For w = 500, horizontal cells go (0,-200), (500,-200), (500,800),
    // (0,800); vertical ones go (0,800), (0,-200), (500,-200), (500,800). merge and the flow
    // measurements depend on this order.
    const double gx[4] = {0.0, vertical ? 0.0 : w, w, vertical ? w : 0.0};
    const double gy[4] = {vertical ? 800.0 : -200.0, -200.0, vertical ? -200.0 : 800.0, 800.0};
    Rect box{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 4; ++k) {
        const float px = narrow(m.e + gx[k] * ux + gy[k] * vx);
        const float py = narrow(m.f + gx[k] * uy + gy[k] * vy);
        if (!std::isfinite(px) || !std::isfinite(py)) return;
        rec.glyph.quad[static_cast<std::size_t>(k)] = Point{px, py};
        box.x0 = std::min(box.x0, px);
        box.y0 = std::min(box.y0, py);
        box.x1 = std::max(box.x1, px);
        box.y1 = std::max(box.y1, py);
    }
    if (box.x1 - box.x0 > kMaxGlyphExtent || box.y1 - box.y0 > kMaxGlyphExtent) return;
    rec.glyph.box = box;
    // Later tests read dot and cross products as cosine and sine, so the direction must have unit
    // length. A degenerate matrix falls back to +x instead of dividing by zero.
    const double len = std::hypot(dx, dy);
    if (len > 0.0 && std::isfinite(len)) {
        dx /= len;
        dy /= len;
    } else {
        dx = 1.0;
        dy = 0.0;
    }
    rec.dir_x = dx;
    rec.dir_y = dy;
    rec.glyph.direction = Point{static_cast<float>(dx), static_cast<float>(dy)};
    rec.quadrant = quadrant_of(dx, dy);
    if (open_span_)
        open_span_->glyphs.push_back(std::move(rec));
    else
        glyphs_.push_back(std::move(rec));
}

void TextDevice::begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid) {
    // Depth is counted inside suppressed content too, so that each end can be matched to its
    // begin.
    if (depth_ < std::numeric_limits<std::uint32_t>::max()) ++depth_;
    // Only the outermost excluded sequence is remembered. With a Table at depth 2 and a TR at
    // depth 3 the mark stays 2, so the end of the TR does not switch text back on.
    if (suppressed_from_) return;
    const bool excluded = (filter_.exclude_tables && is_table_tag(tag)) ||
                          (filter_.exclude_code && tag == "Code") ||
                          (filter_.exclude_images && tag == "Figure") ||
                          (mcid && filter_.excluded_mcids.contains(*mcid));
    if (excluded) suppressed_from_ = depth_;
}

// Call this after begin_marked_content of the same sequence, since the current depth decides which
// end closes the span. A span nested in an open one is ignored, so the outer text wins.
void TextDevice::actual_text(std::string_view bytes) {
    if (open_span_ || suppressed_from_) return;
    open_span_ = Span{pdf_text_string(bytes), depth_, {}};
}

void TextDevice::end_marked_content() {
    // Both comparisons need the depth of the sequence being closed, so the decrement comes last. A
    // surplus end leaves the depth at 0.
    if (open_span_ && open_span_->depth == depth_) end_actual_text();
    if (suppressed_from_ && *suppressed_from_ == depth_) suppressed_from_.reset();
    if (depth_ > 0) --depth_;
}

void TextDevice::end_actual_text() {
    if (!open_span_) return;
    Span span = std::move(*open_span_);
    open_span_.reset();
    // A mixed span loses both its replacement text and its collected glyphs; page_mixed_ records
    // that glyphs were given up this way.
    if (span_mixed_) {
        span_mixed_ = false;
        if (!span.glyphs.empty()) page_mixed_ = true;
        return;
    }
    std::optional<RecordedGlyph> merged = merge(span.glyphs, span.text);
    if (!merged) {
        // When the glyphs cannot be merged they are kept one by one with their own text and the
        // replacement is discarded. Blank ones, held only for their cells, are filtered out now.
        for (RecordedGlyph& g : span.glyphs) {
            if (detail::has_visible(g.glyph.text)) glyphs_.push_back(std::move(g));
        }
        return;
    }
    Replaced rep;
    for (const RecordedGlyph& g : span.glyphs) {
        if (detail::has_visible(g.glyph.text)) rep.sources.emplace_back(g.glyph.text, g.glyph.box);
    }
    // Blank replacement text removes the glyphs from the page but still leaves a record of their
    // sources. The index is taken before the push, so it points at the merged glyph.
    if (detail::has_visible(span.text)) {
        rep.glyph = glyphs_.size();
        glyphs_.push_back(std::move(*merged));
    }
    rep.text = std::move(span.text);
    replaced_.push_back(std::move(rep));
}

// Works in the frame of the first glyph's direction and the axis 90 degrees from it. Returns
// nothing if the glyphs are empty, diverge in direction, spread too far across the line or leave
// the float range.
std::optional<RecordedGlyph> merge(const std::vector<RecordedGlyph>& glyphs, std::string text) {
    if (glyphs.empty()) return std::nullopt;
    const RecordedGlyph& first = glyphs.front();
    const double dx = first.dir_x;
    const double dy = first.dir_y;
    const double nx = -dy;
    const double ny = dx;
    const auto along = [&](Point p) {
        return dx * static_cast<double>(p.x) + dy * static_cast<double>(p.y);
    };
    const auto across = [&](Point p) {
        return nx * static_cast<double>(p.x) + ny * static_cast<double>(p.y);
    };
    // NaN seeds work because dmin_nan and dmax_nan return the other operand, so the first corner
    // replaces them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double along_min = nan, along_max = nan, across_min = nan, across_max = nan;
    for (const RecordedGlyph& g : glyphs) {
        // Accepts directions within about 8.6 degrees of the first (sine up to 0.15). The negated
        // form makes a NaN fail as well.
        if (!(dx * g.dir_x + dy * g.dir_y > 0.0) ||
            !(std::fabs(nx * g.dir_x + ny * g.dir_y) <= kAlongTolerance))
            return std::nullopt;
        for (const Point& p : g.glyph.quad) {
            along_min = dmin_nan(along_min, along(p));
            along_max = dmax_nan(along_max, along(p));
            across_min = dmin_nan(across_min, across(p));
            across_max = dmax_nan(across_max, across(p));
        }
    }
    const double h = across(first.glyph.quad[0]) - across(first.glyph.quad[3]);
    if (!std::isfinite(along_min) || !std::isfinite(along_max) || !std::isfinite(across_min) ||
        !std::isfinite(across_max) || !(2.0 * std::fabs(h) >= across_max - across_min))
        return std::nullopt;
    // b is the side of corners 0 and 1, a that of 3 and 2, so the merged quad keeps the corner
    // order of draw_glyph whichever way the axis points.
    const double b = h >= 0.0 ? across_max : across_min;
    const double a = h >= 0.0 ? across_min : across_max;
    const auto corner = [&](double al, double ac) {
        return Point{narrow(al * dx + ac * nx), narrow(al * dy + ac * ny)};
    };
    RecordedGlyph out;
    out.quadrant = first.quadrant;
    out.dir_x = first.dir_x;
    out.dir_y = first.dir_y;
    out.glyph.direction = first.glyph.direction;
    out.glyph.text = std::move(text);
    out.glyph.quad = {corner(along_min, b), corner(along_max, b), corner(along_max, a),
                      corner(along_min, a)};
    Rect box = {out.glyph.quad[0].x, out.glyph.quad[0].y, out.glyph.quad[0].x, out.glyph.quad[0].y};
    for (const Point& p : out.glyph.quad) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    // Corners beyond the float range would break the layer's finite-geometry invariant.
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) ||
        !std::isfinite(box.y1))
        return std::nullopt;
    out.glyph.box = box;
    return out;
}

} // namespace quorvant_render::text::device
