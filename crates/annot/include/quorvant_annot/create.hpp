#pragma once
// Creating annotations: the request checked, the dictionary built in a fixed key order, its
// appearance drawn and its reference appended to the page's /Annots; the rectangle of a new
// annotation (everything its appearance draws: the shape, half the border on every side, line
// endings, cloudy borders and a small margin) with the refusal of empty, degenerate or
// out-of-range geometry; and the small dictionary builders the editing operations share.

#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_annot::create {

using Doc = quorvant_cos::document::Document;
template <class T> using Result = quorvant_core::Result<T, AnnotError>;

// A coordinate is usable when finite and below 1e7 in magnitude.
inline constexpr double kCoordinateLimit = 1e7;

// The /Rect [x1 y1 x2 y2] (lower left, upper right) for the shape drawn with a border of
// `width` (negative or NaN counts as 0); Invalid "invalid {what}" when the geometry is refused.
quorvant_core::Result<Rect, AnnotError> rect_for(const Shape& shape, double width);

// The smallest rectangle holding the points; nothing for no points. A NaN coordinate never
// replaces a bound already found.
std::optional<Rect> bounds(std::span<const Point> points);

// Adds the annotation with its appearance to the page and returns its position in the page's
// /Annots (a note's pop-up follows it there). Every check runs before the first object is
// added, so a refused request leaves the document as it was; a failure after that (the
// appearance, /Annots) can leave objects no page lists, and the caller drops its working copy.
Result<std::uint64_t> add_annotation(Doc& doc, const NewAnnotation& annotation, const Meta& meta);
// The same for many annotations, in order, each with its own meta (as many metas as
// annotations): the page tree is read once for all of them, so thousands of marks from one
// search cost one walk. Stops at the first refusal, with the annotations before it added.
Result<void> add_annotations(Doc& doc, std::span<const NewAnnotation> annotations,
                             std::span<const Meta> metas);

// Turns a picture stamp's appearance (its form's /Matrix) so that the picture stands upright on
// a page shown turned by `rotation`; any rotation but 90, 180 and 270 does nothing.
Result<void> orient_image_stamp(Doc& doc, std::uint64_t page, std::uint64_t index, int rotation);

// The entries every annotation begins with, in this order: /Type /Annot, /Subtype, /Rect (four
// reals), /Contents (even empty), /T (a non-empty author only), /M and /CreationDate (the date
// bytes, when there is a date), /NM (a non-empty name only), /P and /F 4.
quorvant_cos::Dict base_dict(std::string_view subtype, const Rect& rect, quorvant_cos::ObjRef page,
                             std::string_view contents, std::string_view author, const Meta& meta);

// Three reals clamped to 0..1 (NaN counts as 0).
quorvant_cos::Array rgb(const Rgb& color);
// Reals holding the values unchanged.
quorvant_cos::Array num_array(std::span<const double> values);
// The names of the two endings, for /LE.
quorvant_cos::Array ending_pair(LineEnding start, LineEnding end);

} // namespace quorvant_annot::create
