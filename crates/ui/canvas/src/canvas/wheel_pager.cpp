/*
 * Turns a stream of wheel and touchpad events into single page steps. Start and End events move
 * the phase, and movement then either counts as a discrete click or adds up in total until it
 * reaches a step. last_step allows one step per direction in a gesture, so momentum does not run
 * through several pages.
 */
#include "quorvant_ui/canvas/wheel_pager.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::canvas::wheel_pager {

namespace {

constexpr double kPhaseTimeout = 1.0;     // no wheel for this long ends any gesture
constexpr double kContinuation = 0.1;     // a start this soon after a fresh end continues it
constexpr double kClickQuiet = 0.15;      // a discrete click comes after this long
constexpr double kClickGap = 0.02;
constexpr float kClickPoints = 8;
constexpr float kStepPoints = 40;

}  // namespace

Step WheelPager::feed_inner(bool lines, quorvant_toolkit::TouchPhase event_phase, bool may_page,
                            bool block, float delta, double now) {
    using quorvant_toolkit::TouchPhase;
    // A bad time must not reach last_event, where a NaN would spoil the next gap.
    if (!std::isfinite(now)) return Step::None;
    const double gap = now - last_event;
    last_event = now;
    if (gap > kPhaseTimeout) phase = Phase::None;

    if (event_phase == TouchPhase::End || event_phase == TouchPhase::Cancel) {
        ended_fresh = phase == Phase::Fresh;
        ended_at = now;
        phase = Phase::None;
        return Step::None;
    }
    if (event_phase == TouchPhase::Start) {
        // A start 0.05 s after a fresh gesture's end keeps last_step and blocked, so the tail
        // cannot step again. The end of a continuation is not fresh, so the start after it begins
        // anew.
        if (ended_fresh && now - ended_at <= kContinuation) {
            phase = Phase::Continuation;
        } else {
            phase = Phase::Fresh;
            total = 0;
            blocked = false;
            last_step = Step::None;
        }
        ended_fresh = false;
        return Step::None;
    }

    if (!std::isfinite(delta) || delta == 0) return Step::None;
    const Step dir = delta < 0 ? Step::Next : Step::Previous;
    if (phase == Phase::None) {
        if (now - last_taken > kClickQuiet &&
            (lines || (std::fabs(delta) >= kClickPoints && gap >= kClickGap))) {
            if (!may_page) return Step::None;
            total = 0;
            last_step = dir;
            return dir;
        }
        if (gap > kClickQuiet) {
            total = 0;
            blocked = false;
            last_step = Step::None;
        }
    }
    last_taken = now;
    if (!may_page) {
        total = 0;
        // Once set, the block outlasts may_page turning true again; a fresh start or a quiet spell
        // clears it.
        if (block) blocked = true;
        return Step::None;
    }
    if (blocked || last_step == dir) return Step::None;
    // Half a line counts as 20 points, so two such events make a step. The clamp limits a jump of
    // 300 to 40, and nothing is carried over.
    const float d = std::clamp(lines ? delta * kStepPoints : delta, -kStepPoints, kStepPoints);
    total += d;
    if (std::fabs(total) >= kStepPoints) {
        total = 0;
        last_step = dir;
        return dir;
    }
    return Step::None;
}

}  // namespace quorvant_ui::canvas::wheel_pager
