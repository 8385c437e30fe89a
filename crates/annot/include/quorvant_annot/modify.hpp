#pragma once
// Small writers and readers shared by every operation that changes an existing comment, and the
// number format of every content stream the library writes.

#include "quorvant_annot/error.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document
namespace quorvant_cos::object {
class Dict;
class Object;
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

// ---- Replies, review states, text replacements, deletion and erasing ----
//
// Comments are addressed by page index and position in the page's /Annots. The errors of the
// lookup, of creation and of the document store pass through unchanged.

// Appends a Text annotation answering the comment (/IRT), with the comment's /Rect and /C, F 28,
// the Comment icon and an empty appearance; with a state it also records /State, /StateModel
// "Review" and /Subj "Status". The answered comment is left alone, locked or not. Returns the
// reply's position. Pop-ups are refused.
quorvant_core::Result<std::uint64_t, AnnotError>
reply(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t position,
      std::string_view contents, std::string_view author, const Meta& meta,
      std::optional<ReviewState> state);

// A state reply whose contents read "{state} set by {author}" ("unknown" for an empty author,
// which is then not written as /T).
quorvant_core::Result<std::uint64_t, AnnotError>
set_review_state(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t position,
                 ReviewState state, std::string_view author, const Meta& meta);

// Adds the strike-out ("IT" /StrikeOutTextEdit) and after it the caret grouped with it (/IRT,
// /RT /Group, /Subj "Replace Text"); returns the strike-out's position. What was added before a
// failure stays: the caller drops its working copy.
quorvant_core::Result<std::uint64_t, AnnotError>
add_text_replacement(quorvant_cos::document::Document& doc, const TextReplacement& request);

// Removes the entry at the position from the page's /Annots together with everything of that
// page that belongs to it: its pop-up, its replies, their replies and their pop-ups. A locked
// comment stored by reference is refused; one stored as a direct dictionary goes whatever its
// flags say. The removed objects stay in the document, unlisted.
quorvant_core::Result<void, AnnotError>
delete_annotation(quorvant_cos::document::Document& doc, std::uint64_t page,
                  std::uint64_t position);

// Whether an /Annots entry belongs to the removal set: a reference in the set, or a direct
// dictionary whose /IRT or /Parent is one.
bool goes_with(const quorvant_cos::object::Object& entry,
               const std::unordered_set<quorvant_cos::ObjRef>& set);

// The most samples an erase may lay along all strokes of one drawing.
inline constexpr std::uint64_t kMaxEraseSamples = 4'000'000;

// Rubs out every part of the ink drawing's strokes within `radius` of the eraser path (one point
// is a single touch). True when something was erased: the strokes are stored as their kept
// samples, with a new rectangle, "M" and appearance, or the drawing is deleted when nothing is
// left. False, with nothing written, when the eraser touched nothing.
quorvant_core::Result<bool, AnnotError>
erase_ink(quorvant_cos::document::Document& doc, std::uint64_t page, std::uint64_t position,
          std::span<const Point> path, double radius, const Meta& meta);

} // namespace quorvant_annot::modify
