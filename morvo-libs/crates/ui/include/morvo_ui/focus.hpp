#pragma once
// Whether the window has just lost keyboard focus, once per frame, so that drags and similar
// gestures can be cancelled.

#include <cstdint>
#include <optional>
#include <utility>

namespace quorvant_toolkit {
class Context;
}

namespace morvo_ui::focus {

// What was seen in one pass: kept per window in the toolkit's temporary memory.
struct Seen {
    std::uint64_t pass = 0;
    bool before = false;  // the focus flag of the pass before `pass`
    bool now = false;     // the focus flag of `pass`
    bool operator==(const Seen&) const = default;
};

// One question in pass `pass` with the window's focus flag: returns the answer (focus was there
// in the pass before and is gone now) and the record to store. A record of the same pass gives
// the same answer to every caller; one older than the pass before counts as no record.
std::pair<bool, Seen> step(std::optional<Seen> stored, std::uint64_t pass, bool focused);

// True in the first frame in which the window no longer has keyboard focus after having had it
// in the frame before. Main thread, inside a pass.
bool lost(quorvant_toolkit::Context& ctx);

}  // namespace morvo_ui::focus
