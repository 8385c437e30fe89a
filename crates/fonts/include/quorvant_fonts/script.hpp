#pragma once
// Glyph outlines as plain polygons, in em units (font size 1) with y up: typed signatures laid
// out in the compiled-in script face, and single glyphs of compiled-in or document faces that
// are drawn as Type 3 glyph procedures. Curves are cut into a fixed 8 segments; every outline
// is bounded in points and contours so a hostile face stays small.

#include "quorvant_core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_fonts::detail {
class Sfnt;
} // namespace quorvant_fonts::detail

namespace quorvant_fonts::morvo {
struct MorvoFont;
} // namespace quorvant_fonts::morvo

namespace quorvant_fonts::script {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// At least three points, implicitly closed (the first point is not repeated at the end).
using Contour = std::vector<Point>;

struct ScriptOutline {
    std::vector<Contour> contours; // in drawing order
    double advance = 0;            // total advance of the text, em
    double ascent = 0;             // script face ascent ÷ units per em
    double descent = 0;            // script face descent ÷ units per em (negative below)
};

struct GlyphOutline {
    std::vector<Contour> contours;
    double advance = 0; // as the caller gave it, em
    // Box of all contour points; a glyph without points has (0, 0) to (advance, 0).
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;
};

struct GlyphError {
    enum class Kind {
        NoFace,     // no compiled-in face serves the script
        NoGlyph,    // character not mapped, no outline, or a coordinate that is not finite
        TooComplex, // more than the point or contour limit
    };
    Kind kind;
    std::string message() const;
};

// The outline pen: receives drawing commands in font units and keeps flattened contours in em.
// A point (x, y) lands at (x × scale + x_offset + slant × y × scale, y × scale).
class Flatten {
  public:
    Flatten(double scale_, double slant_, double x_offset_, std::size_t point_limit_)
        : scale(scale_), slant(slant_), x_offset(x_offset_), point_limit(point_limit_) {}

    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();
    // Keeps the current contour when it has 3 points or more, drops it otherwise.
    void finish();

    std::vector<Contour> contours; // finished contours
    Contour current;               // the contour being drawn
    double scale;
    double slant;
    double x_offset;
    std::size_t points = 0; // points added so far
    std::size_t point_limit;
    bool over_limit = false; // a point was refused

  private:
    Point place(float x, float y) const;
    Point start() const;
    void add(Point p);
};

inline constexpr std::size_t kGlyphPointLimit = 4096;
inline constexpr std::size_t kGlyphContourLimit = 256;
inline constexpr std::size_t kTextPointLimit = 262144;
inline constexpr std::size_t kTextCharLimit = 256;

// A typed text (UTF-8) in Dancing Script Regular, with Inter Regular, slanted and scaled to the
// script's cap height, for characters the script face lacks. Never fails: a text over 256
// characters or 262,144 points gives the empty outline; characters neither face maps are left
// out.
ScriptOutline script_outline(std::string_view text);

// One glyph of a face opened by the library's font-file reader, with the caller's advance (em).
quorvant_core::Result<GlyphOutline, GlyphError>
bounded_outline(const detail::Sfnt& face, std::uint32_t glyph, double advance);

// One character of a compiled-in face, with the face's own advance (above 0, at most 2 em).
quorvant_core::Result<GlyphOutline, GlyphError> japanese_glyph_from(const morvo::MorvoFont& face,
                                                                    char32_t c);

} // namespace quorvant_fonts::script
