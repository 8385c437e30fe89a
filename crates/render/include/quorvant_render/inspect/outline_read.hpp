#pragma once
// The bookmark tree and the page labels read on their own from the document store, as the
// whole inspection reads them, for a window to list the bookmarks and name the page it opens on
// with the first page while the rest of the inspection is still being read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_render/inspect.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_render::inspect::core {

struct OutlineRead {
    std::vector<OutlineItem> items;
    bool truncated = false;
    // The pages the destinations were counted against; the outline stands only for a page list
    // of this length.
    std::uint64_t pages = 0;
};

// The outline of `store` (a copy shares its caches), with the same items, bounds and page
// numbers as the inspection's store pass. Nothing when that pass would not serve: the store
// needed a repair or an object failed to read.
std::optional<OutlineRead> outline_of(const quorvant_cos::document::Document& store);

// The ranges of the catalog's PageLabels tree, read under the inspection's limits.
struct LabelsRead {
    struct Range {
        std::uint64_t start = 0;  // its first page, 0-based
        std::uint64_t first = 1;  // the number that page takes
        std::string prefix;
        std::optional<std::string> style;  // the S name as written
    };
    std::vector<Range> ranges;  // by start, each start once

    // The label the inspection gives page `page` of `pages`; nothing when the page keeps its
    // physical number. It differs from the inspection's only where the labels of all pages
    // together pass the 4 MiB that the inspection alone measures.
    std::optional<std::string> label(std::uint64_t page, std::uint64_t pages) const;
};

// The page labels of `store`: a walk of the whole number tree (bounded in nodes, entries and
// depth) and of none of the pages. Nothing when the catalog has none, when the tree breaks a
// limit or fails to read (the inspection then keeps every physical number), or when the store
// needed a repair (the inspection's store pass does not serve then).
std::optional<LabelsRead> labels_of(const quorvant_cos::document::Document& store);

}  // namespace quorvant_render::inspect::core
