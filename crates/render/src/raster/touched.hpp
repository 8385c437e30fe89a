#pragma once
// Reading a few pages of a file through its own page tree, with their records: for a change
// that kept the tree and touched only those pages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "raster/mupdf.hpp"

namespace quorvant_render::raster {

// check_touched that also reads each page's record into `records` (when given), in the order
// of `pages`; a record that can't be read fails the check as an unreadable page.
std::optional<quorvant_core::Result<void, OpenError>> read_touched(
    SharedBytes bytes, const std::string* password, std::uint32_t expected,
    const std::vector<std::uint32_t>& pages, std::vector<PageRecord>* records);

}  // namespace quorvant_render::raster
