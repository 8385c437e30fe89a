#pragma once
// One undo step for a run of edits: a control dragged over many frames applies its value each
// frame so that the page follows it, yet one undo must take the whole drag back.

#include <optional>

#include "quorvant_engine/document.hpp"

namespace quorvant_engine::history {

// The newest step of a document, held off its history while the next edit applies.
struct HeldStep {
    UndoEntry entry;
    std::size_t size = 0;  // the history's length with the step on it
};

// Takes the newest undo step off, so that the next applied edit cannot push the history past its
// limit and drop an older step; none when there is no step.
std::optional<HeldStep> hold_newest(Editor& editor);

// After the next edit: when it made a step, that step (the state between the two edits) is
// replaced by the held one, so one undo returns to before both; otherwise the held step goes
// back as it was.
void rejoin(Editor& editor, HeldStep held);

}  // namespace quorvant_engine::history
