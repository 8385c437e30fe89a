/*
 * Turns glyphs into lists of polygon points measured in ems. The font reader sends font-unit
 * drawing commands to a FlattenPen, which passes them to a Flatten; that places each point,
 * samples the curves and stores finished contours. bounded_outline does this for one glyph and
 * adds its box, japanese_glyph_from checks a face before calling it, and script_outline sets a
 * whole text along one baseline. Flatten's scale, slant and x_offset apply to whatever is drawn
 * next, so they must be set before a glyph is drawn. Its over_limit must be read afterwards,
 * because points past the limit are dropped without any other sign.
 */
#include "quorvant_fonts/script.hpp"

#include "morvo_script_face.hpp"
#include "quorvant_fonts/morvo.hpp"

#include "sfnt.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvant_fonts::script {

std::string GlyphError::message() const {
    switch (kind) {
    case Kind::NoFace:
        return "no compiled-in face serves this script";
    case Kind::NoGlyph:
        return "the face has no glyph for this character";
    case Kind::TooComplex:
        return "the glyph outline is too complex";
    }
    // A kind without a case above would end up here, which is undefined behaviour, so a new Kind
    // needs its own case.
    std::unreachable();
}

// The slant acts on the scaled height, so points on the baseline stay put. With scale 0.001,
// x_offset 2 and slant 0.21, the point (500, 700) lands at x = 0.5 + 2 + 0.147 = 2.647 and y =
// 0.7.
Point Flatten::place(float x, float y) const {
    const double fx = static_cast<double>(x);
    const double fy = static_cast<double>(y);
    return {fx * scale + x_offset + slant * fy * scale, fy * scale};
}

// A curve begins at the last stored point. With no contour under way it begins at the glyph
// origin, which is where place(0, 0) would put it.
Point Flatten::start() const {
    return current.empty() ? Point{x_offset, 0} : current.back();
}

// The count runs over the whole Flatten, not one contour, which bounds the memory a huge outline
// or a long text can take.
void Flatten::add(Point p) {
    if (points >= point_limit) {
        over_limit = true;
        return;
    }
    ++points;
    current.push_back(p);
}

// Fewer than three points enclose no area, so such a contour is dropped, though its points still
// count towards the limit. The clear also brings the moved-from vector back to a known empty
// state.
void Flatten::finish() {
    if (current.size() >= 3) contours.push_back(std::move(current));
    current.clear();
}

void Flatten::move_to(float x, float y) {
    finish();
    add(place(x, y));
}

void Flatten::line_to(float x, float y) {
    add(place(x, y));
}

// Eight equal steps replace the curve. The start point is already in the contour, so j begins at
// 1, and j = 8 gives t = 1, which is exactly the end point. At j = 4 the weights of start, control
// and end are 0.25, 0.5 and 0.25. p0 is read before the loop because every add moves the point
// that start() returns.
void Flatten::quad_to(float cx, float cy, float x, float y) {
    const Point p0 = start();
    const Point c = place(cx, cy);
    const Point e = place(x, y);
    for (int j = 1; j <= 8; ++j) {
        const double t = 0.125 * j;
        const double u = 1 - t;
        add({u * u * p0.x + 2 * u * t * c.x + t * t * e.x,
             u * u * p0.y + 2 * u * t * c.y + t * t * e.y});
    }
}

// Same sampling as quad_to with the cubic weights; at j = 4 they are 0.125, 0.375, 0.375 and
// 0.125.
void Flatten::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    const Point p0 = start();
    const Point c1 = place(c1x, c1y);
    const Point c2 = place(c2x, c2y);
    const Point e = place(x, y);
    for (int j = 1; j <= 8; ++j) {
        const double t = 0.125 * j;
        const double u = 1 - t;
        const double a = u * u * u;
        const double b = 3 * u * u * t;
        const double c = 3 * u * t * t;
        const double d = t * t * t;
        add({a * p0.x + b * c1.x + c * c2.x + d * e.x, a * p0.y + b * c1.y + c * c2.y + d * e.y});
    }
}

void Flatten::close() {
    finish();
}

namespace {

// Forwards the font-file reader's drawing commands to a Flatten.
class FlattenPen final : public detail::Sfnt::OutlinePen {
  public:
    explicit FlattenPen(Flatten& f) : f_(f) {}
    void move_to(float x, float y) override { f_.move_to(x, y); }
    void line_to(float x, float y) override { f_.line_to(x, y); }
    void quad_to(float cx, float cy, float x, float y) override { f_.quad_to(cx, cy, x, y); }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        f_.cubic_to(c1x, c1y, c2x, c2y, x, y);
    }
    void close() override { f_.close(); }

  private:
    // Held by reference, so the Flatten must outlive the pen, and changes to its scale or slant
    // between glyphs take effect at once.
    Flatten& f_;
};

// A character's glyph through the face's Unicode map; symbol fonts keep codes below U+0100 at
// U+F000 and up.
std::uint32_t char_glyph(const detail::Sfnt& face, char32_t c) {
    // Glyph 0 stands for "no glyph" throughout. In a symbol font 'A' (0x41) is tried as it is and
    // then as 0xF041.
    if (!face.has_unicode_map()) return 0;
    std::uint32_t g = face.unicode_glyph(c);
    if (g == 0 && c < 0x100 && face.unicode_map_is_symbol()) g = face.unicode_glyph(c + 0xF000);
    return g;
}

// A face that reports 0 units per em is read at scale 1, which avoids dividing by zero.
double per_em(unsigned units_per_em) {
    return 1.0 / (units_per_em == 0 ? 1.0 : static_cast<double>(units_per_em));
}

} // namespace

quorvant_core::Result<GlyphOutline, GlyphError>
bounded_outline(const detail::Sfnt& face, std::uint32_t glyph, double advance) {
    const unsigned upem = face.units_per_em();
    const double scale = 1.0 / (upem < 2 ? 1.0 : static_cast<double>(upem));
    Flatten flat(scale, 0, 0, kGlyphPointLimit);
    FlattenPen pen(flat);
    const auto contours = face.draw_outline(glyph, pen);
    if (!contours) return std::unexpected(GlyphError{GlyphError::Kind::NoGlyph});
    flat.finish();
    // The second test uses the face's own contour count, which includes contours that finish()
    // dropped for having too few points.
    if (flat.over_limit || *contours > kGlyphContourLimit)
        return std::unexpected(GlyphError{GlyphError::Kind::TooComplex});

    GlyphOutline out;
    out.advance = advance;
    // Without any points the box keeps this width, so a space still spans its advance.
    out.max_x = advance;
    bool first = true;
    for (const auto& contour : flat.contours) {
        for (const auto& p : contour) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return std::unexpected(GlyphError{GlyphError::Kind::NoGlyph});
            // The first point replaces the initial box instead of widening it; otherwise the box
            // would always reach out to the origin and the advance.
            if (first) {
                out.min_x = out.max_x = p.x;
                out.min_y = out.max_y = p.y;
                first = false;
            }
            out.min_x = std::min(out.min_x, p.x);
            out.max_x = std::max(out.max_x, p.x);
            out.min_y = std::min(out.min_y, p.y);
            out.max_y = std::max(out.max_y, p.y);
        }
    }
    out.contours = std::move(flat.contours);
    return out;
}

quorvant_core::Result<GlyphOutline, GlyphError> japanese_glyph_from(const morvo::MorvoFont& face,
                                                                    char32_t c) {
    const auto no_glyph = std::unexpected(GlyphError{GlyphError::Kind::NoGlyph});
    const auto& d = face.data;
    // The signature test reads the first four bytes, and anything shorter than the 12-byte sfnt
    // header is turned away first. Font collections, which start with "ttcf", do not pass.
    if (d.size() <= 11) return no_glyph;
    const bool sfnt = (d[0] == 0 && d[1] == 1 && d[2] == 0 && d[3] == 0) ||
                      (d[0] == 'O' && d[1] == 'T' && d[2] == 'T' && d[3] == 'O') ||
                      (d[0] == 't' && d[1] == 'r' && d[2] == 'u' && d[3] == 'e');
    if (!sfnt) return no_glyph;
    const auto f = detail::Sfnt::borrow(d);
    if (!f) return no_glyph;
    const std::uint32_t g = char_glyph(*f, c);
    if (g == 0) return no_glyph;
    const double advance =
        static_cast<double>(f->advance(g).value_or(0)) * per_em(f->units_per_em());
    // Written as a negation so that NaN is refused too. A missing advance has become 0 and fails
    // here; 1000 units at 1000 per em give 1 and pass, while 2100 give 2.1 and do not.
    if (!(advance > 0 && advance <= 2)) return no_glyph;
    return bounded_outline(*f, g, advance);
}

ScriptOutline script_outline(std::string_view text) {
    const std::u32string chars = detail::chars_of(text);
    if (chars.size() > kTextCharLimit) return {};
    const auto script = detail::Sfnt::borrow(morvo::detail::script_face_data());
    const auto inter = detail::Sfnt::borrow(morvo::INTER_REGULAR_FACE.data);
    // Both faces are compiled in; failing to open them is a broken build, not bad input.
    if (!script || !inter) return {};

    const double script_scale = per_em(script->units_per_em());
    const double inter_plain = per_em(inter->units_per_em());
    // Inter's capitals are brought to the script's cap height so fallback letters sit level.
    double r = 1;
    const auto script_cap = script->cap_height();
    const auto inter_cap = inter->cap_height();
    if (script_cap && inter_cap && *script_cap > 0 && *inter_cap > 0) {
        // With script capitals of 600 in 1000 units and Inter capitals of 1500 in 2000, r = 0.6 /
        // 0.75 = 0.8. Inter's scale becomes 0.0005 * 0.8 = 0.0004, and its capitals come out at
        // 0.6 as well. The clamp keeps odd metrics from shrinking or enlarging letters more than
        // twofold.
        r = (static_cast<double>(*script_cap) * script_scale) /
            (static_cast<double>(*inter_cap) * inter_plain);
        r = std::clamp(r, 0.5, 2.0);
    }
    const double inter_scale = std::isfinite(r) ? inter_plain * r : inter_plain;

    Flatten flat(script_scale, 0, 0, kTextPointLimit);
    FlattenPen pen(flat);
    for (const char32_t c : chars) {
        // The script face is asked first and Inter only when it has no glyph. A character that
        // neither face maps draws nothing and takes no width.
        if (const std::uint32_t g = char_glyph(*script, c); g != 0) {
            flat.scale = script_scale;
            flat.slant = 0;
            (void)script->draw_outline(g, pen);
            flat.finish();
            // The offset moves only after drawing, since place() adds it to every point of the
            // current glyph. A glyph that fails to draw still takes up its advance.
            flat.x_offset += static_cast<double>(script->advance(g).value_or(0)) * script_scale;
        } else if (const std::uint32_t h = char_glyph(*inter, c); h != 0) {
            flat.scale = inter_scale;
            flat.slant = 0.21; // the lean of the script face
            (void)inter->draw_outline(h, pen);
            flat.finish();
            flat.x_offset += static_cast<double>(inter->advance(h).value_or(0)) * inter_scale;
        }
    }
    // A text over the point limit gives an empty result, not a cut-off one.
    if (flat.over_limit) return {};
    ScriptOutline out;
    out.contours = std::move(flat.contours);
    out.advance = flat.x_offset;
    out.ascent = static_cast<double>(script->ascender()) * script_scale;
    out.descent = static_cast<double>(script->descender()) * script_scale;
    return out;
}

} // namespace quorvant_fonts::script
