#pragma once
// Shaping one line of new text with the font program a document already embeds, so that
// right-to-left, joining and mark-bearing scripts come out as that program's own glyphs in
// visual order. Every function may run on any thread.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <memory>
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
// user-facing sentences; a failed call leaves nothing behind. Builds the shaping engine's objects
// for the program on every call: a caller shaping more than one line with a program holds a
// `SourceFace` instead.
quorvant_core::Result<ShapedRun, std::string> shape(std::span<const std::uint8_t> program,
                                                    std::string_view text);

// A font program opened once for shaping many lines. The engine's objects for it are built when
// the face is made and only read afterwards, so one face (and every copy, which shares them) may
// shape on any number of threads at once. The face borrows the program: its bytes must stay
// unchanged and alive as long as the face or any copy of it.
class SourceFace {
  public:
    explicit SourceFace(std::span<const std::uint8_t> program);

    // What `shape(program, text)` returns for this face's program, with the same errors.
    quorvant_core::Result<ShapedRun, std::string> shape(std::string_view text) const;

  private:
    struct Engine;
    std::shared_ptr<const Engine> engine_; // null when the program is not an sfnt font
};

} // namespace quorvant_fonts::source_shaping
