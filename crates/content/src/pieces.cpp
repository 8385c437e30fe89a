/*
 * Lets several content streams be parsed as one and edited separately. Joining puts a space after
 * each part and records where it ends; parsing runs over the joined bytes, and splicing hands each
 * piece its own bytes back with the replacements applied and the added spaces left out.
 */
#include "quorvant_content/pieces.hpp"

#include <algorithm>

namespace quorvant_content {
namespace {

template <class Part> Pieces join_parts(std::span<const Part> parts) {
    Pieces out;
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size() + 1;
    out.bytes.reserve(total);
    out.ends.reserve(parts.size());
    for (const auto& part : parts) {
        out.bytes.insert(out.bytes.end(), part.begin(), part.end());
        out.bytes.push_back(' ');
        // Each end lies one past the added space: "q" and "Q" become "q Q " with ends 2 and 4. The
        // space keeps the last token of one part from fusing with the first of the next.
        out.ends.push_back(out.bytes.size());
    }
    return out;
}

} // namespace

Parsed parse_pieces(std::span<const std::uint8_t> bytes, std::span<const std::size_t> ends) {
    Parsed out;
    out.ops.reserve(4);
    Ops ops(bytes, ends);
    while (auto op = ops.next())
        out.ops.push_back(std::move(*op));
    // Taken only after the loop, because the flags are filled in while the operators are read.
    out.comment_flags = ops.take_comment_flags();
    out.skipped = ops.skipped();
    out.uncertain_images = ops.uncertain_images();
    return out;
}

Pieces Pieces::join(std::span<const std::span<const std::uint8_t>> parts) {
    return join_parts(parts);
}

Pieces Pieces::join(std::span<const std::vector<std::uint8_t>> parts) {
    return join_parts(parts);
}

std::size_t Pieces::piece_of(std::size_t offset) const {
    if (ends.empty()) return 0;
    // An offset equal to an end belongs to the next piece: with ends 2 and 4, offset 1 is in piece
    // 0 and offset 2 in piece 1. Offset 4 is held to the last piece.
    const auto at_or_below =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), offset) - ends.begin());
    return std::min(at_or_below, ends.size() - 1);
}

std::vector<CommentFlags> Pieces::comment_edges(const Parsed& parsed) const {
    std::vector<CommentFlags> out = parsed.comment_flags;
    // Missing entries read as no comment at either edge, so callers can index by piece.
    if (out.size() < ends.size()) out.resize(ends.size(), CommentFlags{false, false});
    return out;
}

std::vector<std::vector<std::uint8_t>> Pieces::splice(std::vector<Replacement> replacements) const {
    // With no pieces there is no output to take new bytes: nothing to return.
    if (ends.empty()) return {};
    const std::size_t total = bytes.size();
    auto piece_start = [&](std::size_t i) { return i == 0 ? 0 : std::min(ends[i - 1], total); };
    // The separator position; the ends are clamped so a malformed Pieces cannot read past bytes.
    auto content_end = [&](std::size_t i) {
        return std::max(piece_start(i), std::min(ends[i] == 0 ? 0 : ends[i] - 1, total));
    };

    std::vector<std::vector<std::uint8_t>> outputs(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i)
        outputs[i].reserve(content_end(i) - piece_start(i));

    auto copy = [&](std::size_t lo, std::size_t hi) {
        // Copies [lo, hi) piece by piece, stopping at each `content_end`, which drops the added
        // spaces.
        for (std::size_t i = piece_of(lo); lo < hi && i < ends.size() && piece_start(i) < hi; ++i) {
            const std::size_t from = std::max(lo, piece_start(i));
            const std::size_t to = std::min(hi, content_end(i));
            if (from < to) {
                outputs[i].insert(outputs[i].end(),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(to));
            }
        }
    };

    std::size_t cursor = 0;
    for (Replacement& r : replacements) {
        // Replacements are expected in ascending order. A start behind the cursor is moved up to
        // it: after 3..8, a range 5..10 acts as 8..10, so no byte is copied twice.
        const std::size_t from = std::clamp(r.range.start, cursor, total);
        copy(cursor, from);
        if (!r.bytes.empty()) {
            // New bytes all go to the piece holding the start, even if the range runs into later
            // pieces; those only lose the bytes it covers.
            auto& out = outputs[piece_of(from)];
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        }
        cursor = std::clamp(r.range.end, from, total);
    }
    copy(cursor, total);
    return outputs;
}

} // namespace quorvant_content
