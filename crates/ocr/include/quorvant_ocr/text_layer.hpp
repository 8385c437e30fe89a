#pragma once
// The invisible text layer of a recognized page: every word drawn in text rendering mode 3
// (neither filled nor stroked, ISO 32000-1 §9.3.6) with Helvetica, sized and stretched so that
// its glyphs cover the word's box in the scan. The page looks as before; selection, search and
// text extraction find the words where the reader sees them.

#include <cstdint>
#include <span>
#include <vector>

#include "quorvant_ocr/types.hpp"

namespace quorvant_ocr {

// The tag of the layer's marked content and of the content stream that holds it. The layer draws
// with the font resource /QVHelv at size 1 (Helvetica, WinAnsiEncoding).
inline constexpr const char* kLayerTag = "OCR";

// The content stream of one page's layer, in the words' order. Words without width (an empty
// text) or without height (a zero `up`), and words whose placement is not a finite matrix, are
// left out. Pure; any thread.
std::vector<std::uint8_t> text_layer(std::span<const PlacedWord> words);

}  // namespace quorvant_ocr
