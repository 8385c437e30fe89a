#pragma once
// A page's content streams joined into one buffer (ISO 32000-1 §7.8.2: an array of streams is
// read as their concatenation), tokenized as one, and split back into one rebuilt byte string
// per stream after byte-range replacements.

#include "quorvant_content/op.hpp"
#include "quorvant_content/ops.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvant_content {

struct Parsed {
    std::vector<Op> ops;
    // One pair per piece end given to parse_pieces.
    std::vector<CommentFlags> comment_flags;
    std::size_t skipped = 0;
    std::size_t uncertain_images = 0;
};

// Tokenizes `bytes` whole. `ends` are the piece ends of a joined buffer (Pieces::ends), or
// empty for a single stream. Never fails.
Parsed parse_pieces(std::span<const std::uint8_t> bytes, std::span<const std::size_t> ends);

struct Replacement {
    ByteRange range; // in Pieces::bytes
    std::vector<std::uint8_t> bytes;
};

struct Pieces {
    // Each piece followed by exactly one space.
    std::vector<std::uint8_t> bytes;
    // Per piece, the offset just after its separating space; the last equals bytes.size().
    std::vector<std::size_t> ends;

    static Pieces join(std::span<const std::span<const std::uint8_t>> parts);
    static Pieces join(std::span<const std::vector<std::uint8_t>> parts);

    // The piece holding `offset`: a separator belongs to the piece before it, an offset at or
    // past the end to the last piece; 0 when there are no pieces.
    std::size_t piece_of(std::size_t offset) const;
    // The flags of `parsed`, padded with (false, false) to one pair per end.
    std::vector<CommentFlags> comment_edges(const Parsed& parsed) const;
    // One byte string per piece: every byte outside the replaced ranges in its own piece,
    // unchanged and in order, and each replacement's new bytes in the piece where its range
    // starts. Replacements are taken in the order given; one that starts before the end of the
    // one before it takes effect from there. Separators are never copied.
    std::vector<std::vector<std::uint8_t>> splice(std::vector<Replacement> replacements) const;
};

} // namespace quorvant_content
