#pragma once
// Field proposals for one page from its boxes, horizontal lines and words: text fields on
// underlines, in wide empty boxes and on typed underscores, comb fields on rows of equal cells,
// check boxes on small squares, each labelled from the words beside or above it and named
// uniquely, in reading order. Coordinates are PDF points with y growing upward; nothing here
// fails or reads a document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_forms::detect {

using Rect = std::array<double, 4>;  // x0, y0, x1, y1

// A page's shapes in the order a finder met them (admission is first come, first served):
// closed boxes with x0 <= x1 and y0 <= y1, and horizontal lines [x0, y, x1, y].
struct Shapes {
    std::vector<Rect> boxes;
    std::vector<Rect> lines;
    friend bool operator==(const Shapes&, const Shapes&) = default;
};

// One word of the page text with its box.
struct Word {
    std::string text;
    Rect rect{};
    friend bool operator==(const Word&, const Word&) = default;
};

// The kind of field to make; a comb carries its number of cells.
struct CandidateKind {
    enum class Kind : std::uint8_t { Text, CheckBox, Comb };
    Kind kind = Kind::Text;
    std::size_t cells = 0;  // Comb only

    static CandidateKind text() { return {}; }
    static CandidateKind check_box() { return {Kind::CheckBox, 0}; }
    static CandidateKind comb(std::size_t cells) { return {Kind::Comb, cells}; }
    friend bool operator==(const CandidateKind&, const CandidateKind&) = default;
};

// One proposal: while proposals are collected `name` holds the label (possibly empty), in the
// result the field name, unique among the taken names and the other proposals.
struct Candidate {
    CandidateKind kind;
    std::string name;
    Rect rect{};
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Whether two rectangles overlap by more than one point in both directions.
bool overlap(const Rect& a, const Rect& b);

// The proposals of one page, top to bottom and left to right. `words` in text order, `shapes`
// as found, `occupied` the rectangles of the widgets already on the page (no proposal overlaps
// one), `taken_names` the document's field names. Words, shapes and widgets share one space.
std::vector<Candidate> detect(std::span<const Word> words, const Shapes& shapes, std::span<const Rect> occupied,
                              std::span<const std::string> taken_names);

// The label of a field rectangle from the label words: to the right when `right` (check
// boxes), else to the left, then above. Cleaned; empty when none.
std::string label_for(std::span<const Word> label_words, const Rect& rect, bool right);

// Raw label text as a field-name-friendly text: Unicode letters and digits, "-" and "/" kept,
// everything else a space; runs of white space one space; at most 40 characters; trimmed.
std::string clean(std::string_view text);

// The most boxes, and the most lines, one page gives.
inline constexpr std::size_t kMostShapes = 4000;
// The most decoded content bytes one page is read with, all its streams together.
inline constexpr std::size_t kMostContentBytes = 1'073'741'824;

// The boxes, thin bars and near-horizontal lines painted by the content of page `page` (from
// 0), in default user space as the content's own cm operators leave it (no /Rotate, no crop
// box); form XObjects are not entered. Empty for a missing page; never fails.
Shapes page_shapes(const quorvant_cos::document::Document& doc, std::uint64_t page);

// The same over content bytes already joined (`ends` as Pieces::ends, or empty).
Shapes content_shapes(std::span<const std::uint8_t> bytes, std::span<const std::size_t> ends = {});

} // namespace quorvant_forms::detect

namespace quorvant_forms::detect::raster {

// The boxes and horizontal rules found in an image of a page: RGBA bytes, rows top to bottom,
// `s` pixels per point. In points with the origin at the image's bottom-left corner. Empty
// unless s is in 0.25..20, both sides are at least 8, the image has at most 12,000,000 pixels
// and the byte count is exactly 4 x width x height.
Shapes shapes(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, double s);

// The positions of each row (`horizontal`) or column lying on a run of dark pixels at least
// `min_run` long, bridging up to `gap` light pixels, at least 75 per cent dark.
std::vector<std::uint8_t> runs(const std::vector<std::uint8_t>& dark, std::uint32_t width, std::uint32_t height,
                               std::size_t min_run, std::size_t gap, bool horizontal);

} // namespace quorvant_forms::detect::raster
