#include "quorvant_engine/step_join.hpp"

#include <utility>

namespace quorvant_engine::history {

std::optional<HeldStep> hold_newest(Editor& editor) {
    if (editor.undo.empty()) return std::nullopt;
    HeldStep held{std::move(editor.undo.back()), editor.undo.size()};
    editor.undo.pop_back();
    return held;
}

void rejoin(Editor& editor, HeldStep held) {
    // A step made by the edit in between is the only change the history can have had: the
    // held step was its top, and an applied edit pushes exactly one.
    if (editor.undo.size() == held.size) editor.undo.back() = std::move(held.entry);
    else editor.undo.push_back(std::move(held.entry));
}

}  // namespace quorvant_engine::history
