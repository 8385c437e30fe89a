#pragma once
// Small writers and readers shared by every operation that changes an existing comment, and the
// number format of every content stream the library writes.

#include "quorvant_annot/error.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document
namespace quorvant_cos::object {
class Dict;
} // namespace quorvant_cos::object

namespace quorvant_annot::modify {

// Annotation flags (ISO 32000-1 §12.5.3).
inline constexpr std::int64_t kHidden = 2;
inline constexpr std::int64_t kPrint = 4;
inline constexpr std::int64_t kNoZoom = 8;
inline constexpr std::int64_t kNoRotate = 16;
inline constexpr std::int64_t kNoView = 32;
inline constexpr std::int64_t kLocked = 128;

// A number for a content stream: three decimals from the exact value (ties to even), trailing
// zeros and point dropped, never an exponent or "-0"; values below 0.0005 in magnitude print
// as 0. Not-finite values, which valid dictionaries never give, print as 0.
std::string n(double x);

// The annotation's /F (resolved): an integer, or a finite whole real saturated to 64 bits;
// 0 when missing, of another type or when the object is no dictionary.
std::int64_t flags(const quorvant_cos::document::Document& doc, quorvant_cos::ObjRef annot);

// Stamps /M with the meta's date text, byte for byte; without a date /M stays as it is.
void touch(quorvant_cos::object::Dict& annot, const Meta& meta);

// Refuses to redraw a comment whose present appearance was made elsewhere (it has /AP /N and no
// undrawn mark) when its drawn text holds a character the standard fonts lack: the redraw
// would show that character as "?". Fails with Undrawable naming the character; reads only.
quorvant_core::Result<void, AnnotError>
refuse_foreign_text(const quorvant_cos::document::Document& doc,
                    const quorvant_cos::object::Dict& annot);

// Rewrites a text box's "DS" and "RC" (its rich text) from its "Contents", "DA" and "Q".
void rich_text(quorvant_cos::object::Dict& annot);

// Changes to an existing comment, addressed by page index and position in the page's /Annots.
// Every check runs before the first write, so a refused change leaves the document as it was;
// a comment whose appearance cannot be drawn again gets its earlier dictionary back.
using Doc = quorvant_cos::document::Document;
template <class T> using Result = quorvant_core::Result<T, AnnotError>;

// Shifts the comment's geometry held directly in /Rect, /QuadPoints, /L, /CL, /Vertices and
// /InkList (numbers become reals) and its pop-up's /Rect; the appearance is not redrawn.
Result<void> move_annotation(Doc& doc, std::uint64_t page, std::uint64_t index, double dx,
                             double dy, const Meta& meta);
// A new rectangle: ink is scaled into it keeping its margins, a stamp takes it as it is, and
// rectangles, ovals and text boxes are placed by `apply_text_box`.
Result<void> set_rect(Doc& doc, std::uint64_t page, std::uint64_t index, const Rect& rect,
                      const Meta& meta);
// The points of a line (two), polygon or polyline, with the rectangle they need.
Result<void> set_points(Doc& doc, std::uint64_t page, std::uint64_t index,
                        const std::vector<Point>& points, const Meta& meta);
// Places a box-shaped comment into `rect`: a callout's line is routed to the box by its knee and
// /RD records the box inside /Rect. `new_text`: the caller has just given the comment its text,
// so the redraw is not refused for characters of the old one.
Result<void> apply_text_box(Doc& doc, quorvant_cos::ObjRef annot, const Rect& rect,
                            const Meta& meta, bool new_text);
// The numbers of `key` (held directly) as (x, y) pairs; nothing for fewer than four numbers, an
// odd count or a value that is not finite.
std::optional<std::vector<Point>> pair_points(const quorvant_cos::object::Dict& annot,
                                              std::string_view key);

// The comment's text; a text box is fitted to it and redrawn, other kinds keep their look. The
// lock does not stop it.
Result<void> set_contents(Doc& doc, std::uint64_t page, std::uint64_t index,
                          std::string_view text, const Meta& meta);
// A text box's font size, 1 to 400 points; the box is fitted again but a plain text box never
// gets lower than it was.
Result<void> set_font_size(Doc& doc, std::uint64_t page, std::uint64_t index, double size,
                           const Meta& meta);
// The box [left bottom right top] a text box needs for `text` at its font size, keeping its
// top-left corner and width; nothing when its /Rect (or a callout's /RD) does not read.
std::optional<Rect> fitted_box(const Doc& doc, quorvant_cos::ObjRef annot, std::string_view text);

// Colour, opacity, width and line endings; absent members stay as they are.
Result<void> set_style(Doc& doc, std::uint64_t page, std::uint64_t index,
                       const StyleChange& change, const Meta& meta);
// The interior colour (a text box's background); nothing removes it.
Result<void> set_fill(Doc& doc, std::uint64_t page, std::uint64_t index,
                      const std::optional<Rgb>& fill, const Meta& meta);
// Sets or clears the Locked flag only; never refused for the lock itself.
Result<void> set_locked(Doc& doc, std::uint64_t page, std::uint64_t index, bool locked);
// Appends a hidden state annotation in the "Marked" model answering the comment; its position.
Result<std::uint64_t> set_marked(Doc& doc, std::uint64_t page, std::uint64_t index, bool marked,
                                 std::string_view author, const Meta& meta);
// /BS /W held directly, at least 0; 1 without one.
double border_width_of(const quorvant_cos::object::Dict& annot);

} // namespace quorvant_annot::modify
