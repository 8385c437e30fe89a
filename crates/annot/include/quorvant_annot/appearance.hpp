#pragma once
// Normal appearances of annotations: `build` draws one from an annotation dictionary, and the
// small shared operations every drawing uses (number and colour operators, colour and number
// arrays, dash pattern, border width, the ExtGState and Helvetica resources, the form wrapper).
// Everything here reads the dictionary directly: a value stored as a reference counts as one of
// the wrong type. Pure functions; nothing is cached.

#include "quorvant_annot/types.hpp"
#include "quorvant_cos/object.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_annot::appearance {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Box = std::array<double, 4>; // x0, y0, x1, y1 with x0 <= x1 and y0 <= y1

// What `build` reads once and lends to a drawing.
struct DrawContext {
    std::optional<Rgb> color; // /C
    const Dict* dict = nullptr;
    std::string_view subtype; // borrowed from `dict`
    Box rect{};               // /Rect normalised
    double opacity = 1;       // /CA clamped to 0..1
    double width = 1;         // border_width
    bool cloudy = false;      // a Polygon with the cloudy border effect
};

// The appearance under construction.
struct AppearanceDrawing {
    Dict resources;
    std::string content; // begins with "/GS0 gs" when the drawing has a graphics state
    std::string overlay; // appended after `content` once the drawing returned
};

struct ColorEntry {
    enum class Kind : std::uint8_t { None, Rgb, Invalid };
    Kind kind = Kind::None;
    types::Rgb rgb{};
    friend bool operator==(const ColorEntry&, const ColorEntry&) = default;
};

// The annotation's normal appearance: a Flate-compressed form XObject whose /BBox is the
// normalised /Rect, in page coordinates. Nothing when it cannot be drawn (an unusable /Rect,
// /C or /BE, a /Measure without its value, a subtype without a drawing, or a drawing that
// refuses); callers report that as NotRestylable.
std::optional<Stream> build(const Dict& annot);

// "r g b rg\n" and "r g b RG\n".
std::string rg(const Rgb& c);
std::string rg_stroke(const Rgb& c);
// A colour array of 0 (none), 1, 3 or 4 components, as RGB; not clamped.
ColorEntry color(const Dict& dict, std::string_view key);
// A number array; nothing when absent, not an array, or holding anything but numbers.
std::optional<std::vector<double>> nums(const Dict& dict, std::string_view key);
// The dash operator of /BS or /Border with its line feed, or empty text.
std::string dash(const Dict& dict);
// The border width of /BS or /Border; 1 when unusable.
double border_width(const Dict& dict);
// The value for /ExtGState, naming /GS0; nothing for an opaque drawing without blending.
std::optional<Dict> ext_gstate(bool multiply, double opacity);
// The value for /Font, naming /Helv (Helvetica in WinAnsi).
Object helvetica_resource();
// The appearance stream: the form XObject over `bbox` with the content compressed.
Stream form(const Box& bbox, std::string_view content, Dict resources);

// The first character of the text an annotation draws with a standard font that WinAnsi cannot
// encode, with the words naming that text in messages ("the comment's text").
struct Undrawable {
    std::string_view words;
    char32_t character = 0;
    friend bool operator==(const Undrawable&, const Undrawable&) = default;
};
std::optional<Undrawable> undrawable_text(const Dict& dict);

// The text colour and font size of a /DA string; black and 12 where it sets none.
struct DefaultAppearance {
    Rgb color{0, 0, 0};
    double size = 12;
    friend bool operator==(const DefaultAppearance&, const DefaultAppearance&) = default;
};
DefaultAppearance parse_da(const Dict& dict);

// Drawings of the dispatch. The ones answering bool answer false when they cannot draw this
// annotation; the others always draw.
bool draw_markup(const DrawContext& ctx, AppearanceDrawing& drawing);
void draw_box(const DrawContext& ctx, AppearanceDrawing& drawing);
void draw_caret(const DrawContext& ctx, AppearanceDrawing& drawing);
bool draw_redaction(const DrawContext& ctx, AppearanceDrawing& drawing);
bool draw_line(const DrawContext& ctx, AppearanceDrawing& drawing);
bool draw_polygon(const DrawContext& ctx, AppearanceDrawing& drawing);
bool draw_ink(const DrawContext& ctx, AppearanceDrawing& drawing);
// These three return the whole stream (or nothing) and take the drawing's resources.
std::optional<Stream> draw_icon(const DrawContext& ctx, std::string_view default_name,
                                const Rgb& default_color, AppearanceDrawing& drawing);
std::optional<Stream> draw_stamp(const DrawContext& ctx, AppearanceDrawing& drawing);
std::optional<Stream> draw_free_text(const DrawContext& ctx, AppearanceDrawing& drawing);

// Appends the ending `name` (PDF name bytes) at the tip of a path whose next point is
// `toward`; path and painting operators only. False for a name that is no line ending or for
// geometry that is not finite; a zero-length direction draws nothing and is no failure.
bool line_end(std::string& content, std::string_view name, Point tip, Point toward, double width);

// The closed cloudy outline of the polygon (a ring of vertices), bumps of radius about `r`
// bulging outwards whichever way the vertices run; path operators only.
std::string cloud_path(std::span<const Point> vertices, double r);

// A quarter turn as stored ("QVStampRotate", "QVPictureRotate", "QVTextRotate"): an integer,
// or a finite whole real; anything else 0. Reduced into 0, 90, 180 or 270.
int quarter_turn(const Object* value);

// A cubic Bézier segment from the end of the one before: two control points and its end.
struct CubicSegment {
    Point c1{};
    Point c2{};
    Point end{};
    friend bool operator==(const CubicSegment&, const CubicSegment&) = default;
};
// The uniform Catmull–Rom spline through the points as Bézier segments, one per pair of
// neighbours; fewer than two points give none.
std::vector<CubicSegment> smooth_segments(std::span<const Point> points);
// One segment as "x1 y1 x2 y2 x3 y3 c" and a line feed.
std::string smooth_curve(const CubicSegment& segment);

} // namespace quorvant_annot::appearance
