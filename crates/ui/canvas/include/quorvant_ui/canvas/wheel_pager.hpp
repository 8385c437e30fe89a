#pragma once
// Turns wheel and trackpad input into page steps when one page (or spread) is shown at a time.

#include <cstdint>
#include <limits>

#include "quorvant_toolkit/event.hpp"

namespace quorvant_ui::canvas::wheel_pager {

enum class Step : std::uint8_t { Previous = 0, Next = 1, None = 2 };
enum class Phase : std::uint8_t { Fresh = 0, Continuation = 1, None = 2 };

struct WheelPager {
    bool ended_fresh = false;  // the last gesture that ended had started fresh
    double ended_at = 0;
    double last_event = -std::numeric_limits<double>::infinity();
    double last_taken = -std::numeric_limits<double>::infinity();
    float total = 0;       // points accumulated toward the next step
    bool blocked = false;  // no more steps in this gesture
    Step last_step = Step::None;
    Phase phase = Phase::None;

    // Feeds one wheel event's vertical delta (positive toward the top of the document). `lines`:
    // the event's unit is lines or pages. `may_page`: a step may happen now. `block`: when it may
    // not, the rest of the gesture may not either. Returns the step to make, if any.
    Step feed_inner(bool lines, quorvant_toolkit::TouchPhase phase, bool may_page, bool block,
                    float delta, double now);
};

}  // namespace quorvant_ui::canvas::wheel_pager
