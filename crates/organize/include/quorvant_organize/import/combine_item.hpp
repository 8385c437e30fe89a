#pragma once
// The plain values of combining and splitting, for callers that only build requests: the page
// ranges of a split and one entry of a grouped combine. The operations are in combine.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::import::combine {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
// (old full name, new full name) of a form field renamed apart by an import.
using Renames = std::vector<std::pair<std::string, std::string>>;
// Half-open ranges [first, end) of zero-based page indices.
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The ranges of a split: a new part every n pages (0 counts as 1), or at each cut point
// (points outside 1 … page_count − 1 are dropped, the rest sorted and counted once). The ranges
// cover every page once, in order; 0 pages give none. Never fails.
Ranges split_ranges(std::uint64_t page_count, const SplitRule& rule);

// One entry of a grouped combine, in the order its pages are to appear. Items with equal
// `group` draw on one source, imported once.
struct CombineItem {
    std::uint64_t group = 0;
    std::string title;           // the item's top-level bookmark
    const Doc* source = nullptr;  // borrowed for the call
    std::optional<Pages> pages;  // zero-based, repeats allowed; none: every page in order
};

}  // namespace quorvant_organize::import::combine
