#pragma once
// Reading a few pages of a file through its own page tree, with their records: for a change
// that kept the tree and touched only those pages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raster/mupdf.hpp"

namespace quorvant_cos::document {
class Document;
}

namespace quorvant_render::raster {

// check_touched that also reads each page's record into `records` (when given), in the order
// of `pages`; a record that can't be read fails the check as an unreadable page.
std::optional<quorvant_core::Result<void, OpenError>> read_touched(
    SharedBytes bytes, const std::string* password, std::uint32_t expected,
    const std::vector<std::uint32_t>& pages, std::vector<PageRecord>* records);

// The records of `pages` read from `store` the way the open's page list reads them (the store's
// page-tree walk, plain entries only), loading nothing through the rasteriser: for the document
// the bytes were just written from by a change that kept its page tree. Nullopt when the walk
// ends before a page asked for (or one is past `expected`) or a page's entries are not plain
// enough to read without the rasteriser.
std::optional<std::vector<PageRecord>> walked_records(const quorvant_cos::document::Document& store,
                                                     std::uint32_t expected,
                                                     const std::vector<std::uint32_t>& pages);

}  // namespace quorvant_render::raster
