#pragma once
// Clearing the pixels of an image XObject that lie under redaction marks. Only images whose
// samples can be rewritten exactly are cleared; everything else is to be removed whole, never
// guessed at. The image object itself is never changed: a copy is made.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_redact::image {

// Images larger than this are removed rather than cleared.
inline constexpr std::uint64_t kMaxPixels = 1ULL << 26;

struct Unchanged {
    friend bool operator==(Unchanged, Unchanged) { return true; }
};
struct Remove {
    friend bool operator==(Remove, Remove) { return true; }
};
// A new image stream, no pixel left under a mark untouched; or nothing to do; or remove whole.
using Cleared = std::variant<quorvant_cos::Stream, Unchanged, Remove>;

// Colour components of the image's /ColorSpace, or nothing when not one this clearing knows.
std::optional<std::uint32_t> components(const quorvant_cos::document::Document& doc,
                                        const quorvant_cos::Dict& image);

// Whether every filter of the image is lossless and general purpose (the value as written).
bool clearable_filters(const quorvant_cos::Dict& image);

// The image drawn under `ctm` with every pixel whose page box overlaps a mark set to the cleared
// value. With a budget, the decode is charged to it and held to what it has left.
Cleared clear(const quorvant_cos::document::Document& doc, const quorvant_cos::Stream& image,
              const quorvant_content::Matrix& ctm, std::span<const Area> marks,
              quorvant_cos::budget::DecodeBudget* budget = nullptr);

// Whether the image drawn under `ctm` still shows something under a mark: a pixel there not yet
// at the cleared value, or an image `clear` would remove whole. A cleared copy shows nothing.
bool shows_under(const quorvant_cos::document::Document& doc, const quorvant_cos::Stream& image,
                 const quorvant_content::Matrix& ctm, std::span<const Area> marks,
                 quorvant_cos::budget::DecodeBudget* budget = nullptr);

// The decoding and clearing step of `clear` once the geometry is known: W x H samples of
// `bits_per_pixel` bits, rows of `row_bytes`, cleared to ones when `fill_ones`.
struct Geometry {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bits_per_pixel = 0;
    std::uint64_t row_bytes = 0;
    bool fill_ones = false;
};
Cleared decode_and_clear(const quorvant_cos::Stream& image, const Geometry& g,
                         const quorvant_content::Matrix& ctm, std::span<const Area> marks,
                         quorvant_cos::budget::DecodeBudget* budget);

}  // namespace quorvant_redact::image
