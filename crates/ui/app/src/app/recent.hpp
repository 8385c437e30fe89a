#pragma once
// The recent files list: the newest entry first, one entry a path, at most twelve.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "quorvant_ui/state/workspace.hpp"

namespace quorvant_ui::app::recent {

inline constexpr std::size_t kMaxRecent = 12;

// Puts `entry` first, in place of an older entry of its path, whose figures it replaces.
inline void note(std::vector<state::RecentFile>& list, state::RecentFile entry) {
    std::erase_if(list, [&](const state::RecentFile& r) { return r.path == entry.path; });
    list.insert(list.begin(), std::move(entry));
    if (list.size() > kMaxRecent) list.resize(kMaxRecent);
}

}  // namespace quorvant_ui::app::recent
