/*
 * Gives the grid the pages a ready, problem-free file takes, both in the order taken and sorted,
 * from a cache keyed by file id that is rebuilt only when the file's range or page count changes.
 */
#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"

#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <algorithm>

namespace quorvant_ui::workflows::combine_grid {

namespace files = combine_ui::files;

std::optional<PageList> pages_shown(PageLists& page_lists, const files::CombineFile& file) {
    if (file.lock != files::Lock::Ready || file.problem) return std::nullopt;
    auto it = page_lists.find(file.id);
    if (it == page_lists.end() || it->second.range != file.range ||
        it->second.page_count != file.page_count) {
        auto taken = file.pages_taken();
        // Returning before the insert leaves an outdated entry in place; its range or count still
        // differs, so the next call tries again.
        if (!taken) return std::nullopt;
        auto in_order = std::make_shared<std::vector<std::size_t>>(taken->begin(), taken->end());
        auto sorted = std::make_shared<std::vector<std::size_t>>(*in_order);
        std::sort(sorted->begin(), sorted->end());
        PageList list;
        list.range = file.range;
        list.page_count = file.page_count;
        list.taken = std::move(in_order);
        list.sorted = std::move(sorted);
        it = page_lists.insert_or_assign(file.id, std::move(list)).first;
    }
    // An empty or over-long list stays cached but is answered with nullopt, so it isn't built
    // again on each call.
    const std::size_t n = it->second.taken ? it->second.taken->size() : 0;
    if (n < 1 || n > kMaxExpandedPages) return std::nullopt;
    return it->second;
}

}  // namespace quorvant_ui::workflows::combine_grid
