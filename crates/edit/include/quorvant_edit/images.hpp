#pragma once
// The image and form placements a page's own content draws, with the clipping in force at each,
// and the edits that turn, crop, replace or delete one of them by rewriting only the operators
// around its Do.
//
// A listing is a snapshot: operator and stream positions hold while the page content is
// unchanged, so every edit lists the page again before it acts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/op.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/reading_lines.hpp"
#include "quorvant_edit/page_image.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_geom/path.hpp"

namespace quorvant_edit::images {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_content::Rect;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;

// What q saves and Q restores.
struct Placement {
    Clips clips;
    Matrix ctm;
    Rect clip_box;
};

// Follows the matrix, clips and saved states of one content walk.
class ImageState {
public:
    explicit ImageState(Rect crop_box) { current.clip_box = crop_box; }
    // Fails on coordinates that are not finite or beyond 1e12, and past the complexity budget
    // (16384 path elements, 4096 saved states, 256 clips).
    Result<void> apply(const Op& op);

    Placement current;
    std::vector<Placement> saved;
    quorvant_geom::path::Path path;  // page space
    enum class Pending : std::uint8_t { None, NonZero, EvenOdd };
    Pending pending_clip = Pending::None;
};

// The overlap of two rectangles; nothing when it is empty or touches only at an edge.
std::optional<Rect> intersection(const Rect& a, const Rect& b);

// The page's image and form placements in drawing order. Fails past the last page (NoPage),
// on unreadable content, on the tracker's limits and past 100000 drawings.
Result<std::vector<PageImage>> page_images(const Document& doc, std::uint64_t page);

// The placements the object tool may select: all but those drawn by a content stream whose
// /Contents entry is one of `added` (positions kept).
std::vector<std::pair<std::size_t, PageImage>> selectable_images(
    std::span<const PageImage> images, const text::lines::StreamList& streams,
    const std::set<ObjRef>& added);

// Every image a page shows, in drawing order, including those drawn inside forms (at the place
// of the form's Do, depth first): each entry's `matrix` and `ctm` are the full matrix at its Do.
// For an image inside a form, `stream_index` names the page stream holding the outermost form's
// Do and `op_index` counts in the form's own content. Placements that are degenerate or not
// finite are listed without a visible rectangle; images stored directly in an /XObject table are
// not listed. Forms over the nesting, count or decode limits are left out silently.
Result<std::vector<PageImage>> reading_images(const Document& doc, std::uint64_t page);
// The same, asking `going` at every Do with the share of the page's content listed so far; an
// answer of false stops the listing, which then fails with `text::lines::kStopped`.
Result<std::vector<PageImage>> reading_images(const Document& doc, std::uint64_t page,
                                              const std::function<bool(double)>& going);

namespace reading {

// What one reading-order listing shares across its levels: the forms being drawn (outermost
// first; a form reached through a direct object has no entry), the decode budget of the page's
// content and every form's, the forms entered so far and whether one was left out.
struct Forms {
    std::vector<ObjRef> entered;
    text::lines::FormLimits limits;
    // Contents being walked, and the share of the page's own content walked.
    std::size_t depth = 0;
    double read = 0.0;
};

// The `stream_index` to record for the operator whose index in the walked content is given.
using PieceOf = std::function<std::uint64_t(std::size_t op_index, const Op& op)>;

// Walks one content (the page's or a form's) with `state` and appends the images it draws,
// entering forms through `forms`.
Result<void> walk(const Document& doc, std::span<const Op> ops,
                  const quorvant_cos::Dict& resources, ImageState& state,
                  const PieceOf& piece_of, Forms& forms, std::vector<PageImage>& out);

}  // namespace reading

// Changes image `index` of the page's listing.
Result<void> change_image(Document& doc, std::uint64_t page, std::uint64_t index,
                          const ImageChange& change);

// The run of operators (first, last) that moves with the image drawn at `target`, and the
// matrix in force at its start.
struct Scope {
    std::size_t first = 0;
    std::size_t last = 0;
    Matrix ctm;
};
Result<std::optional<Scope>> image_transform_scope(std::span<const Op> ops, std::size_t target);

// The cm of a q, cm, ..., Q already written right around the run, with its matrix.
std::optional<std::pair<std::size_t, Matrix>> enclosing_transform(std::span<const Op> ops,
                                                                  std::size_t first,
                                                                  std::size_t last);

// The two steps behind Transform and Crop, once `image`'s Do has been found.
Result<void> transform_image(Document& doc, ObjRef page, const text::lines::StreamList& streams,
                             const PageImage& image, const Matrix& t);
Result<void> crop_image(Document& doc, ObjRef page, const text::lines::StreamList& streams,
                        const PageImage& image, const Rect& rect);

// Turns that keep the rectangle's centre in place: quarter turns clockwise on the page, then
// mirrored left to right (flip_h) or top to bottom (flip_v).
Matrix turn_about_centre(const Rect& r, std::int64_t quarter_turns, bool flip_h, bool flip_v);
// Clockwise by the angle; nothing for an angle that is not finite.
std::optional<Matrix> turn_by_degrees(const Rect& r, double degrees);

// Moves the listed images at `positions` by the page-space offset (dx, dy) in one rewrite; any
// image that cannot move fails the whole group. An empty list reads nothing.
Result<void> translate_images(Document& doc, std::uint64_t page,
                              std::span<const std::uint64_t> positions,
                              std::pair<double, double> offset);

// The streams' decoded bytes joined as every reader and writer joins them.
quorvant_content::Pieces joined(const text::lines::StreamList& streams);

}  // namespace quorvant_edit::images
