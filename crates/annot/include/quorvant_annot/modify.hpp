#pragma once
// Small writers and readers shared by every operation that changes an existing comment, and the
// number format of every content stream the library writes.

#include "quorvant_annot/error.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_core/result.hpp"

#include <cstdint>
#include <string>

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

} // namespace quorvant_annot::modify
