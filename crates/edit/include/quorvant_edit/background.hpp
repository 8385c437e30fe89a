#pragma once
// A page's plain background colour, read from its content: the colour of the first thing it
// paints when that is an opaque fill of rectangles covering the whole visible page. The
// interpretation stops at the first painting operator.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_edit::background {

using Doc = quorvant_cos::document::Document;
// Four points x0 y0 x1 y1 x2 y2 x3 y3.
using Quad = std::array<double, 8>;

// The graphics state followed, saved by "q" and restored by "Q".
struct State {
    enum class Space : std::uint8_t { Gray = 0, Rgb = 1, Cmyk = 2, Other = 3 };
    std::optional<Rgb> fill = Rgb{0, 0, 0};  // none: undetermined
    // The intersection of these; empty: no clip; none: a clip that cannot be followed.
    std::optional<std::vector<Quad>> clip = std::vector<Quad>{};
    quorvant_content::Matrix ctm;
    double fill_alpha = 1.0;
    bool normal = true;  // no soft mask, a Normal or Compatible blend mode
    Space space = Space::Gray;
};

// The colour, each component clamped to 0..1, or none. Fails for a page past the last and when
// the content is too large to read.
Result<std::optional<Rgb>> page_background(const Doc& doc, std::uint64_t page);
// The fill alpha (/ca), soft mask and blend mode of an ExtGState dictionary.
void apply_gstate(const Doc& doc, const quorvant_cos::Dict& gstate, State& state);
// The corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) through the matrix.
Quad quad(const quorvant_content::Matrix& m, double x0, double y0, double x1, double y1);
// Whether the quadrilateral covers the rectangle (corners in any order) pulled in by 0.5 % of
// its width and height on each side.
bool covers(const Quad& q, const quorvant_content::Rect& r);
// A copy of the dictionary of a resolved dictionary or stream.
std::optional<quorvant_cos::Dict> dictionary_of(const quorvant_cos::Object& object);

}  // namespace quorvant_edit::background
