#pragma once
// Comparing the words of two versions of a document: the word diff, the changes with where they
// stand on the old and the new pages, the plain-text report and the regions where two page
// images differ. Nothing here knows PDF; every function is pure and any thread may call it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_compare {

// x0, y0, x1, y1 in PDF user space (y upwards), x0 <= x1 and y0 <= y1.
using Rect = std::array<double, 4>;

// One word of a document.
struct Word {
    std::string text;
    std::size_t page = 0;  // 0-based
    Rect rect{};
    friend bool operator==(const Word&, const Word&) = default;
};

// One step of a diff. Walking a diff consumes an old word with Same and Removed and a new word
// with Same and Added.
enum class Op : std::uint8_t { Same = 0, Removed = 1, Added = 2 };

enum class ChangeKind : std::uint8_t { Inserted = 0, Deleted = 1, Replaced = 2 };
// "Inserted", "Deleted", "Replaced".
std::string_view display_name(ChangeKind kind);

// One side (old or new) of one change.
struct Side {
    std::string text;          // the words joined by single spaces
    std::size_t page = 0;      // the first word's, else the neighbour's, else 0
    std::vector<Rect> boxes;   // the words merged into line boxes
    std::optional<Rect> at;    // without words: the neighbour's box, where the text would stand
    friend bool operator==(const Side&, const Side&) = default;
};

struct Change {
    Side old_side;
    Side new_side;
    ChangeKind kind = ChangeKind::Inserted;
    friend bool operator==(const Change&, const Change&) = default;
};

// An old page and the new page that shows it.
struct PagePair {
    std::size_t old_page = 0;
    std::size_t new_page = 0;
    friend bool operator==(const PagePair&, const PagePair&) = default;
};

struct Comparison {
    std::vector<Change> changes;  // in document order
    // The pages paired by the words they keep: each page at most once, both in increasing
    // order; a pair keeps at least half the words of the smaller of its two pages.
    std::vector<PagePair> pages;
    std::size_t old_words = 0;
    std::size_t new_words = 0;
    friend bool operator==(const Comparison&, const Comparison&) = default;
};

// RGBA pixels, 4 bytes a pixel, rows top to bottom without padding. The view does not own
// them; they must outlive the call that reads them.
struct ImageView {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Pixels of the first image; x1 and y1 exclusive.
struct Region {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
    friend bool operator==(const Region&, const Region&) = default;
};

// The digest two words are matched by: SipHash-1-3, both keys 0, over the UTF-8 bytes and one
// 0xFF byte.
std::uint64_t hash(std::string_view text);

// Appends the diff of two digest lists to `out`; callers start at depth 0. Middles of up to
// 3,000 words in total are diffed exactly (Myers); larger ones are split at words seen once on
// each side that keep their order, down to 9 levels, else reported as removed, then added.
void diff(std::span<const std::uint64_t> old_digests, std::span<const std::uint64_t> new_digests,
          std::vector<Op>& out, unsigned depth);

// One side of a change from its words and the word beside it (null when there is none). The
// words and the neighbour are read during the call only.
Side side(std::span<const Word* const> words, const Word* neighbour);

Comparison compare(std::span<const Word> old_words, std::span<const Word> new_words);

// For each of the new document's `new_count` pages, the old page it shows: the pages paired by
// their words, and between two pairs (or before the first, after the last) the pages left over
// on both sides one to one from the first; none where only the new document has pages there.
std::vector<std::optional<std::size_t>> old_page_of(const Comparison& comparison,
                                                    std::size_t old_count, std::size_t new_count);

// The report's plain-text body.
std::string report(const Comparison& comparison, std::string_view old_name,
                   std::string_view new_name);

// The regions of 8 × 8 cells in which the two images differ by more than `threshold` in red,
// green or blue; `b` is sampled proportionally onto the pixels of `a`.
std::vector<Region> visual_regions(ImageView a, ImageView b, std::uint8_t threshold);

}  // namespace quorvant_compare
