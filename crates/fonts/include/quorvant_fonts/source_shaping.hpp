#pragma once
// Shaping one line of new text with the font program a document already embeds, so that
// right-to-left, joining and mark-bearing scripts come out as that program's own glyphs in
// visual order. Stateless: every function may run on any thread.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_fonts::source_shaping {

struct ShapedGlyph {
    // The source characters this glyph stands for: the whole cluster text on the first glyph
    // (in output order) of its cluster, empty on the cluster's further glyphs.
    std::string text;
    double x = 0;            // pen position before the glyph plus its horizontal offset, em
    double y = 0;            // vertical offset, em
    std::uint32_t glyph = 0; // never 0
};

struct ShapedRun {
    std::vector<ShapedGlyph> glyphs; // visual order, left to right; fewer than 65,535
    double advance = 0;              // total horizontal advance in em; always finite
};

// True when the text holds a character that the plain one-code-per-character path cannot
// write: combining marks, the right-to-left and complex scripts up to Tibetan, Khmer, the
// zero-width joiners and the bidirectional controls. Text rewriting uses this same test.
bool required(std::string_view text);

// Shapes one line (no CR or LF, at most 262,144 bytes) with the program's bytes. Errors are
// user-facing sentences; a failed call leaves nothing behind.
quorvant_core::Result<ShapedRun, std::string> shape(std::span<const std::uint8_t> program,
                                                    std::string_view text);

} // namespace quorvant_fonts::source_shaping
