#pragma once
// Page labels (ISO 32000-1 §12.4.2): the ranges of the catalog's PageLabels number tree, read
// into a checked list under fixed limits and written back as a whole.
//
// Every failure that belongs to labels is a Message error reading "Page labels could not be
// processed: {reason}"; page-tree errors pass through as they are. Reading returns the whole
// list or an error, never part of it; writers check everything before their first change.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::labels {

template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;

// The longest prefix, and the longest label, read or written.
inline constexpr std::size_t kMaxLabelBytes = 1024;
// The most ranges one tree may hold (read budget of nodes and entries; ranges written at once
// stay below it).
inline constexpr std::size_t kMaxTreeUnits = 200'000;

// The number text of `n` alone, without prefix: decimal digits, a roman numeral (0 gives the
// empty text) or letters (1 a, 26 z, 27 aa; 0 counts as 1); empty for None. Fails with "a
// label exceeds 1024 UTF-8 bytes" when the text would be longer than `max_bytes` (or 1024).
Result<std::string> format_checked(LabelStyle style, std::uint32_t n, std::size_t max_bytes);
// The number text within 1024 bytes, or the decimal digits of `n` when it would not fit. Never
// fails: previews show it as it is.
std::string format(LabelStyle style, std::uint32_t n);

// One range: from page `start` (0-based) to the page before the next range's start, numbered
// from `first`.
struct LabelRange {
    std::string prefix;
    std::uint64_t start = 0;
    std::uint32_t first = 1;
    LabelStyle style = LabelStyle::Decimal;

    // The number this range gives page `page`: `first` for every page of a None range;
    // errors "a page number is too large" (before the start, or 2^32 pages or more past it)
    // and "a page number overflows" (beyond 32 bits).
    Result<std::uint32_t> number(std::uint64_t page) const;

    friend bool operator==(const LabelRange&, const LabelRange&) = default;
};

// The labelling of a document without PageLabels.
inline LabelRange default_range() { return {}; }

// Checks that every numbered range that begins on a page of the document gives labels of at
// most 1024 bytes and page numbers within 32 bits. `ranges` sorted by start. Walks at most
// about 2,000 numbers per range, whatever its length.
Result<void> check_spans(std::span<const LabelRange> ranges, std::uint64_t page_count);

// The document's ranges sorted by start (the later of two entries with one start wins), empty
// when it has no labels; ranges past the last page are kept. Reading is bounded: 200,000
// nodes and entries, 32 levels, reference chains of 32, each node once, 4 MiB of prefixes.
Result<std::vector<LabelRange>> checked_ranges(const quorvant_cos::document::Document& doc);

// Replaces the document's labels with `ranges` (any order), written as one new flat leaf of
// new objects; the old tree's objects stay unreferenced. An empty list removes PageLabels.
// Page organization calls this with the ranges it shifted.
Result<void> set_page_label_ranges(quorvant_cos::document::Document& doc,
                                   const std::vector<LabelRange>& ranges);

// Gives pages `from` to `to` (0-based, inclusive) a range of their own; the pages after keep
// the labels they had. Ranges that run on from the one before merge into it, and a document
// left with only the default labelling loses PageLabels. A first number of 0 counts as 1.
Result<void> number_pages(quorvant_cos::document::Document& doc, std::uint64_t from,
                          std::uint64_t to, LabelStyle style, const std::string& prefix,
                          std::uint32_t first);

// The ranges of a document after `count` pages were inserted before page `at` of `ranges`
// (sorted by start, not empty): ranges starting at or after `at` move by `count`, the pages
// that followed the insertion (when `pages_follow`) keep the labels they had, and the inserted
// pages are labelled by `block` (ranges from 0 over the inserted pages; empty: decimal from
// 1). Ranges that only continue the one before them are left out.
std::vector<LabelRange> inserted_label_ranges(const std::vector<LabelRange>& ranges,
                                              std::uint64_t at, std::uint64_t count,
                                              const std::vector<LabelRange>& block,
                                              bool pages_follow);

// The labels `source` gives its pages `pages` (in that order), as ranges over a block of
// those pages numbered from 0: a page continues the range of the one before it when its label
// follows on; empty when the source's labels cannot be read.
std::vector<LabelRange> block_label_ranges(const quorvant_cos::document::Document& source,
                                           std::span<const std::uint64_t> pages);

// After `count` pages were inserted at `at` of `doc`: rewrites its labels with
// inserted_label_ranges when it has any (a document without labels stays without). A label
// tree that cannot be read is left as it is; one that cannot be written is the error.
Result<void> label_inserted_pages(quorvant_cos::document::Document& doc, std::uint64_t at,
                                  std::uint64_t count, const std::vector<LabelRange>& block);

}  // namespace quorvant_organize::labels
