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

// The preferences as this copy read them, in the form it writes them: `defaults` (what the
// copy writes before anything is restored) with each member of `stored` over them. A save
// counts as this copy's own change only what differs from this, so a preference the stored
// text lacked and the copy never touched is no change, while whatever the copy itself sets at
// start (the session's files, a theme given on the command line, a layout read in an older
// form) is one and is written at the next save. Stored text that is not a JSON object, or
// nests deeper than the program reads, counts as nothing read.
std::string prefs_as_read(std::string_view defaults, std::string_view stored);

}  // namespace quorvant_ui::persist
