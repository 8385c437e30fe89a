#pragma once
// What the Combine tab works out every frame before anything of it is drawn: each file's checked
// page range, which files were added more than once, the selection mask and what keeps the
// Combine action from running; selections, expansions and page lists that no longer match the
// list are dropped on the way. The staged list itself is never changed here.

#include "quorvant_ui/workflows/combine_ui/files.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::workflows::combine_ui::checks {

// Work of the tab that keeps the list from being combined whatever it holds.
enum class Busy : std::uint8_t { None, Adding, Combining };

struct Readiness {
    std::vector<files::RangeResult> ranges;              // one per staged file, in list order
    std::shared_ptr<const std::vector<bool>> duplicates;  // one per staged file; shared, not copied
    std::vector<bool> selected;                          // one per staged file: its id is selected
    // One per staged file: the field renames combining would make for it.
    std::vector<std::vector<std::pair<std::string, std::string>>> renames;
    std::size_t selected_count = 0;
    std::optional<std::string> blocker;  // why Combine can't run; none when it can
};

// One flag per staged file: added more than once (same name, size and bytes under another
// source). Entries of one source are never flagged.
std::vector<bool> duplicate_flags(const std::vector<files::CombineFile>& staged);

// The blocker for the staged list and its checked ranges (one per file), leaving busy work aside.
std::optional<std::string> blocker(const std::vector<files::CombineFile>& staged,
                                   const std::vector<files::RangeResult>& ranges);

// The checks of one frame, in order; `list_view` is whether the list view (not the grid) shows.
// Prunes `tab`'s selections, expansions and page lists, and renews its duplicate flags when its
// revision moved.
Readiness run(CombineTab& tab, std::vector<files::CombineFile>& staged, bool list_view,
              Busy busy);

}  // namespace quorvant_ui::workflows::combine_ui::checks
