#pragma once
// Two running copies of the program share one settings store, and the preferences are one
// stored value. When the other copy saved them since this copy read them, the two sets of
// changes are merged: a preference this copy changed is its own, every other one is the other
// copy's; in the lists that grow one entry at a time (recent files, pinned folders, stamps,
// saved views, digital IDs, trusted certificates, actions) entries each copy added or removed
// are kept added or removed.

#include <string>
#include <string_view>

namespace quorvant_ui::persist {

// `base`: the preferences as this copy last read or saved them; `mine`: this copy's now;
// `theirs`: what the store holds now. Text that is not a JSON object leaves `mine` unchanged.
std::string merge_prefs(std::string_view base, std::string_view mine, std::string_view theirs);

}  // namespace quorvant_ui::persist
