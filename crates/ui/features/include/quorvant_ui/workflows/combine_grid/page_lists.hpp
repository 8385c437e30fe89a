#pragma once
// The page list of a staged file shown expanded in the grid, remembered per file id so that it is
// worked out once per change of the file's range text or page count.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvant_ui::workflows::combine_ui::files {
struct CombineFile;
}  // namespace quorvant_ui::workflows::combine_ui::files

namespace quorvant_ui::workflows::combine_grid {

// Largest number of pages a file may take and still be shown expanded.
inline constexpr std::size_t kMaxExpandedPages = 2000;

// Copies share the two arrays.
struct PageList {
    std::string range;          // the range text the list was worked out from
    std::uint64_t page_count = 0;  // the file's page count then
    // The 0-based pages the range takes, in the range's order.
    std::shared_ptr<const std::vector<std::size_t>> taken;
    // The same pages in ascending order.
    std::shared_ptr<const std::vector<std::size_t>> sorted;
};

using PageLists = std::unordered_map<std::uint64_t, PageList>;

// The page list of `file` for its expanded view: none when the file is not ready, has a problem,
// its range takes nothing or does not parse (then nothing is remembered), or it takes more than
// kMaxExpandedPages pages.
std::optional<PageList> pages_shown(PageLists& page_lists,
                                    const combine_ui::files::CombineFile& file);

}  // namespace quorvant_ui::workflows::combine_grid
