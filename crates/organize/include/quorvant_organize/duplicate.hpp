#pragma once
// Page operations that bring pages in through the page import: duplicating pages of the
// document itself, and replacing pages by pages of another document while the replaced pages
// keep their identity (links, bookmarks, labels and comments that point at them stay valid).

#include <cstdint>
#include <optional>
#include <vector>

#include "quorvant_organize/pages.hpp"

namespace quorvant_organize::pages {

// Copies of the listed pages (ascending, each once) as one block at `at`, or right after the
// largest listed page. Links on a copy to other pages of the document keep their targets; links
// between duplicated pages go to the copies. An empty list changes nothing.
Result<void> duplicate_pages(Doc& doc, const std::vector<std::uint64_t>& list,
                             std::optional<std::uint64_t> at);

// Gives each target page the contents, resources, boxes and turn of the source page at the same
// position of `source_pages`; the targets keep every other key and their object. Errors, before
// anything changes: the index check of the targets, Other "{} pages can't replace {}" (source
// count, target count) for an empty or unequal list, NoSuchPage for a source index.
Result<void> replace_pages(Doc& doc, const std::vector<std::uint64_t>& targets, const Doc& source,
                           const std::vector<std::uint64_t>& source_pages);

}  // namespace quorvant_organize::pages
