#pragma once
// The TrueType or OpenType program a PDF font embeds (ISO 32000-1 §9.9), checked to be a usable
// font file whose character map reaches its glyphs, so new text can be shaped and drawn with
// the document's own font. The document is never changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvant_cos::object {
class Dict;
} // namespace quorvant_cos::object
namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document
namespace quorvant_cos::budget {
struct DecodeBudget;
} // namespace quorvant_cos::budget

namespace quorvant_fonts::pdf {

// The decoded /FontFile2 or /FontFile3 program of the font (through its first descendant when
// it has one), or, for a simple font whose program maps no character, a copy with a Unicode
// character map rebuilt from the PDF font's own code texts. Nothing when no usable program is
// found; never fails otherwise. Every stream decode, also of a rejected program, is charged to
// `budget`.
std::optional<std::vector<std::uint8_t>>
embedded_sfnt_within(const quorvant_cos::document::Document& doc,
                     const quorvant_cos::object::Dict& font,
                     quorvant_cos::budget::DecodeBudget& budget);

// The same under a fresh budget of 32 MiB.
std::optional<std::vector<std::uint8_t>> embedded_sfnt(const quorvant_cos::document::Document& doc,
                                                       const quorvant_cos::object::Dict& font);

// Budget of a single lookup.
inline constexpr std::size_t kEmbeddedSfntBudget = 33554432;

} // namespace quorvant_fonts::pdf
