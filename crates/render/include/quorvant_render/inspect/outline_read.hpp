#pragma once
// The bookmark tree read on its own from the document store, as the whole inspection reads it,
// for a window to list the bookmarks with the first page while the rest of the inspection is
// still being read.

#include <cstdint>
#include <optional>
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

}  // namespace quorvant_render::inspect::core
